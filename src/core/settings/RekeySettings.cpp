/*
 * Re-encrypts each authenticated value of a settings file under a new random key, holding the
 * file's lock through loading, key file replacement and saving. The new key file is written before
 * the INI is saved. If that save throws, the old key file is put back, or the new one is removed
 * when there was none.
 */
#include "settings/RekeySettings.h"

#include "CoreError.h"
#include "settings/IniFile.h"
#include "settings/IniFileLock.h"
#include "settings/SettingsCipher.h"
#include "settings/SettingsKey.h"
#include "settings/WritePrivateFile.h"

#include <QDir>
#include <QFile>
#include <optional>

namespace {

// Returns nullopt only when no key file exists, so the rollback can tell "no earlier key" apart
// from an unreadable file, which throws here before anything is written.
std::optional<QByteArray> readKeyFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("The key file %1 cannot be read: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    return file.readAll();
}

} // namespace

int RekeySettings(const QString &iniPath)
{
    const IniFileLock lock(iniPath);
    IniFile ini(iniPath);
    const SettingsKey newKey = SettingsKey::random();
    int rewritten = 0;
    for (const QString &section : ini.sections()) {
        for (const QString &key : ini.keys(section)) {
            // This plain read only tests for the authenticated marker; values in the older form
            // are left untouched.
            if (!IsSealedText(ini.value(section, key, QString())))
                continue;
            QString plain = ini.value(section, key, QString(), true);
            ini.setValue(section, key, EncryptText(plain, newKey));
            // The decrypted secret is overwritten before the string goes away.
            plain.fill(QChar(0));
            ++rewritten;
        }
    }

    const QString keyPath = SettingsKey::keyFilePath(iniPath);
    const std::optional<QByteArray> previous = readKeyFile(keyPath);
    WritePrivateFile(keyPath, newKey.fileContent(), QStringLiteral("key file"));
    try {
        ini.save(lock);
    } catch (const CoreError &) {
        if (previous)
            WritePrivateFile(keyPath, *previous, QStringLiteral("key file"));
        else
            QFile::remove(keyPath);
        throw;
    }
    return rewritten;
}

/*
 * Provides the 32-byte key that guards a settings file's authenticated secrets. forSettingsFile
 * reads a Base64 key file beside the ini file when one exists and otherwise falls back to
 * fromBuild. fromBuild hashes a purpose string followed by the build's settings key with
 * libsodium's generic hash (BLAKE2b). Every factory goes through the private constructor, which
 * initialises libsodium first, and the destructor wipes the key bytes. Buffers that briefly hold
 * key material are zeroed as soon as the key has been copied out of them.
 */
#include "settings/SettingsKey.h"

#include "BuildSettings.h"
#include "CoreError.h"
#include "Sodium.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sodium.h>
#include <string>
#include <string_view>

namespace {

const QString keyFileName = QStringLiteral("cman.key");

// Hashed before the build's key, so the derived key serves this purpose only.
constexpr std::string_view buildKeyContext = "cman.ini authenticated secrets\n";

// Used only to show paths in error messages in the platform's own form.
QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

SettingsKey::SettingsKey()
{
    // Every factory builds its key through this constructor, so libsodium is ready before any hash
    // or random call.
    InitSodium();
}

SettingsKey::~SettingsKey()
{
    // Each copy made by the default copy operations runs this destructor too, so every copy wipes
    // its own bytes.
    sodium_memzero(m_bytes.data(), m_bytes.size());
}

SettingsKey SettingsKey::forSettingsFile(const QString &iniPath)
{
    const QString path = keyFilePath(iniPath);
    const QFileInfo info(path);
    // Without a key file the build key is used, so removing cman.key makes values sealed with the
    // site key undecryptable.
    if (!info.exists())
        return fromBuild();
#ifdef Q_OS_UNIX
    // Any group or other bit refuses the file before its content is read.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (info.permissions() & others)
        throw FileError(QStringLiteral("The key file %1 can be read or changed by other users; allow its owner only "
                                       "(chmod 600 %1).")
                            .arg(nativePath(path)));
#endif
    QFile file(path);
    // isFile also catches a directory of that name; the message then says "not a file" instead of
    // an open error.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("The key file %1 cannot be read: %2")
                            .arg(nativePath(path), info.isFile() ? file.errorString() : QStringLiteral("not a file")));
    // A key line is 44 Base64 characters plus a newline, so 256 bytes is ample; longer content
    // decodes to more than 32 bytes and is refused.
    QByteArray content = file.read(256);
    // Aborting on bad characters makes stray text fail instead of being skipped into a wrong key.
    auto result = QByteArray::fromBase64Encoding(content.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    sodium_memzero(content.data(), static_cast<size_t>(content.size()));
    SettingsKey key;
    // The result converts to false on a decoding error, and the size must be exactly 32 bytes.
    const bool valid = result && result.decoded.size() == static_cast<qsizetype>(size);
    if (valid)
        std::copy(result.decoded.cbegin(), result.decoded.cend(), key.m_bytes.begin());
    // Wiped whether or not it was valid, and before any throw.
    sodium_memzero(result.decoded.data(), static_cast<size_t>(result.decoded.size()));
    if (!valid)
        throw FileError(
            QStringLiteral("The key file %1 does not hold a settings key (32 bytes in Base64).").arg(nativePath(path)));
    return key;
}

SettingsKey SettingsKey::fromBuild()
{
    // The purpose string comes first, so the derived key differs from any other hash of the build
    // key.
    const std::string input = std::string(buildKeyContext) + CMAN_SETTINGS_KEY;
    SettingsKey key;
    crypto_generichash(key.m_bytes.data(), key.m_bytes.size(), reinterpret_cast<const unsigned char *>(input.data()),
        input.size(), nullptr, 0);
    return key;
}

SettingsKey SettingsKey::random()
{
    SettingsKey key;
    randombytes_buf(key.m_bytes.data(), key.m_bytes.size());
    return key;
}

QString SettingsKey::keyFilePath(const QString &iniPath)
{
    // absoluteDir resolves a relative ini path against the current directory.
    return QFileInfo(iniPath).absoluteDir().filePath(keyFileName);
}

QByteArray SettingsKey::fileContent() const
{
    // 32 bytes give 44 Base64 characters; forSettingsFile trims the newline back off.
    return QByteArray(reinterpret_cast<const char *>(m_bytes.data()), static_cast<qsizetype>(m_bytes.size())).toBase64()
        + '\n';
}

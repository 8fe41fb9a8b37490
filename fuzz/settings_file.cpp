// A settings file of any content: every value read as each type and as a
// secret through the cipher, then the file saved unchanged and read again.
#include "FuzzFolder.h"

#include "CoreError.h"
#include "settings/IniFile.h"
#include "settings/SettingsCipher.h"
#include "settings/SettingsKey.h"

#include <QDateTime>
#include <QList>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

struct Setting
{
    QString section;
    QString key;
    QString text;

    bool operator==(const Setting &) const = default;
};

// By section name: a save writes the keys outside any section first, as an
// INI file must, wherever an empty section header stood.
QList<Setting> settingsOf(const IniFile &ini)
{
    QStringList sections = ini.sections();
    std::sort(sections.begin(), sections.end());
    QList<Setting> settings;
    for (const QString &section : sections) {
        for (const QString &key : ini.keys(section))
            settings.append({ section, key, ini.value(section, key, QString()) });
    }
    return settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzFolder folder;
    static const SettingsKey cipherKey = SettingsKey::fromBuild();
    const QString path = folder.write(QStringLiteral("cman.ini"), FuzzBytes(data, size));

    std::optional<IniFile> ini;
    try {
        ini.emplace(path);
    } catch (const FileError &) {
        return 0;
    }
    const QList<Setting> settings = settingsOf(*ini);
    for (const Setting &s : settings) {
        ini->value(s.section, s.key, 0);
        ini->value(s.section, s.key, 0.0);
        ini->value(s.section, s.key, false);
        ini->value(s.section, s.key, QDateTime());
        try {
            // A secret that reads is one the cipher can store again.
            const QString secret = ini->value(s.section, s.key, QString(), true);
            if (DecryptText(EncryptText(secret, cipherKey), cipherKey) != secret)
                std::abort();
        } catch (const InputError &) {
        }
    }

    ini->save();
    if (settingsOf(IniFile(path)) != settings)
        std::abort();
    return 0;
}

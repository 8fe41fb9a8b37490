#include "exchange/SignSettings.h"

#include "db/PathSettings.h"
#include "settings/IniFile.h"

#include <QFileInfo>

namespace {

const QString signSection = QStringLiteral("Sign");
const QString programKey = QStringLiteral("PG");
const QString userKey = QStringLiteral("USER");
const QString pinKey = QStringLiteral("PIN");
const QString timeLimitKey = QStringLiteral("TimeLimit");

} // namespace

SignSettings SignSettings::stored(const QString &iniPath, const QString &pathSettingsFile)
{
    const IniFile ini(iniPath);
    SignSettings settings;
    settings.program = ini.value(signSection, programKey, QString());
    if (!QFileInfo(settings.program).isFile()) {
        // Without a fallback the stored path stays, so that a message can name it.
        const QString fallback = PathSettings(pathSettingsFile).signPath();
        if (!fallback.isEmpty())
            settings.program = fallback;
    }
    settings.user = ini.value(signSection, userKey, QString());
    settings.pin = ini.value(signSection, pinKey, QString(), true);
    const int limit = ini.value(signSection, timeLimitKey, defaultTimeLimitSeconds);
    settings.timeLimitSeconds = limit > 0 ? limit : defaultTimeLimitSeconds;
    return settings;
}

void SignSettings::store(const QString &iniPath) const
{
    IniFile ini(iniPath);
    ini.setValue(signSection, programKey, program);
    ini.setValue(signSection, userKey, user);
    ini.setValue(signSection, pinKey, pin, true);
    ini.save();
}

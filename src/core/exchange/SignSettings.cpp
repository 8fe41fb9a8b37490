/*
 * Reads and writes the signer settings in the Sign section of an INI file. When PG names no
 * existing file, the program falls back to the path settings file. stored reads five keys and
 * validates PinVia. store writes back only the program, the user and the PIN, the PIN through
 * IniFile's encrypted form.
 */
#include "exchange/SignSettings.h"

#include "CoreError.h"
#include "db/PathSettings.h"
#include "settings/IniFile.h"

#include <QFileInfo>

namespace {

const QString signSection = QStringLiteral("Sign");
const QString programKey = QStringLiteral("PG");
const QString userKey = QStringLiteral("USER");
const QString pinKey = QStringLiteral("PIN");
const QString timeLimitKey = QStringLiteral("TimeLimit");
const QString pinViaKey = QStringLiteral("PinVia");

// The value is trimmed first. Empty or "argument" gives Argument and "stdin" gives Stdin, in any
// letter case, so " STDIN " works.
SignSettings::PinVia PinViaOf(const QString &stored)
{
    const QString value = stored.trimmed();
    if (value.isEmpty() || value.compare(QStringLiteral("argument"), Qt::CaseInsensitive) == 0)
        return SignSettings::PinVia::Argument;
    if (value.compare(QStringLiteral("stdin"), Qt::CaseInsensitive) == 0)
        return SignSettings::PinVia::Stdin;
    // Guessing could put the PIN on a command line its owner meant to keep it off.
    throw InputError(QStringLiteral("The setting Sign/PinVia is \"%1\": it must be argument or stdin").arg(value));
}

} // namespace

SignSettings SignSettings::stored(const QString &iniPath, const QString &pathSettingsFile)
{
    const IniFile ini(iniPath);
    SignSettings settings;
    settings.program = ini.value(signSection, programKey, QString());
    // isFile is also false for an empty PG, so a missing key tries the fallback too.
    if (!QFileInfo(settings.program).isFile()) {
        // Without a fallback the stored path stays, so that a message can name it.
        const QString fallback = PathSettings(pathSettingsFile).signPath();
        if (!fallback.isEmpty())
            settings.program = fallback;
    }
    settings.user = ini.value(signSection, userKey, QString());
    // The final true makes the PIN use IniFile's encrypted form, which store writes the same way.
    settings.pin = ini.value(signSection, pinKey, QString(), true);
    const int limit = ini.value(signSection, timeLimitKey, defaultTimeLimitSeconds);
    // A stored 0 or -5 becomes defaultTimeLimitSeconds (120), while 30 stays 30.
    settings.timeLimitSeconds = limit > 0 ? limit : defaultTimeLimitSeconds;
    settings.pinVia = PinViaOf(ini.value(signSection, pinViaKey, QString()));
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

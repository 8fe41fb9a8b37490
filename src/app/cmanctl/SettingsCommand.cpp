/*
 * settings reads, writes or rekeys values in cman.ini under the home folder. The form is chosen by
 * the number of remaining arguments and the first word. --encrypted is passed on to get and set,
 * and rekey refuses it.
 */
#include "SettingsCommand.h"

#include "PasswordPrompt.h"
#include "settings/IniFile.h"
#include "settings/RekeySettings.h"
#include "settings/SettingsKey.h"

#include <QDir>

int SettingsCommand::run(const CtlContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    const bool encrypted = takeFlag(args, QStringLiteral("--encrypted"));
    refuseOptions(args);
    const QString ini = QDir(context.home).filePath(QStringLiteral("cman.ini"));
    if (args.size() == 3 && args.at(0) == u"get") {
        context.out << Ini_Get_Value(ini, args.at(1), args.at(2), QString(), encrypted) << Qt::endl;
        return 0;
    }
    // This is checked before the three-word set, so a value given on the command line is used as
    // given, even with --encrypted.
    if (args.size() == 4 && args.at(0) == u"set") {
        Ini_Save_Value(ini, args.at(1), args.at(2), args.at(3), encrypted);
        return 0;
    }
    // A secret typed or piped in stays out of the process list and the shell's history.
    if (args.size() == 3 && args.at(0) == u"set" && encrypted) {
        QString value = ReadSecret(QStringLiteral("Value of %1 in [%2]: ").arg(args.at(2), args.at(1)));
        Ini_Save_Value(ini, args.at(1), args.at(2), value, true);
        // Overwrites the QString's characters once the value is saved.
        value.fill(QChar(0));
        return 0;
    }
    if (args.size() == 1 && args.at(0) == u"rekey" && !encrypted) {
        const int rewritten = RekeySettings(ini);
        context.out << QStringLiteral("New key file %1; %2 encrypted values rewritten.")
                           .arg(QDir::toNativeSeparators(SettingsKey::keyFilePath(ini)))
                           .arg(rewritten)
                    << Qt::endl;
        return 0;
    }
    // Anything else, e.g. set with three words but without --encrypted, is a usage error.
    throw UsageError("expected get SECTION KEY, set SECTION KEY VALUE, set SECTION KEY --encrypted or rekey");
}

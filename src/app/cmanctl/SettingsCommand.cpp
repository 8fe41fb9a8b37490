#include "SettingsCommand.h"

#include "settings/IniFile.h"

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
    if (args.size() == 4 && args.at(0) == u"set") {
        Ini_Save_Value(ini, args.at(1), args.at(2), args.at(3), encrypted);
        return 0;
    }
    throw UsageError("expected get SECTION KEY or set SECTION KEY VALUE");
}

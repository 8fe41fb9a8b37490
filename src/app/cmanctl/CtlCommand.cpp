#include "CtlCommand.h"

bool CtlCommand::takeFlag(QStringList &args, const QString &flag)
{
    return args.removeAll(flag) > 0;
}

void CtlCommand::refuseOptions(const QStringList &args)
{
    for (const QString &arg : args) {
        if (arg.startsWith(QStringLiteral("--")))
            throw UsageError("unknown option " + arg.toStdString());
    }
}

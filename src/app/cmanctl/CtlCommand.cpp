/*
 * Shared argument helpers for cmanctl subcommands: known flags and options are taken out of the
 * list first, then anything left that starts with "--" is refused.
 */
#include "CtlCommand.h"

#include "TerminalText.h"

#include <QDir>

QString PrintedPath(const QString &path)
{
    return QDir::toNativeSeparators(EscapeControls(path));
}

bool CtlCommand::takeFlag(QStringList &args, const QString &flag)
{
    // Removes every occurrence, so a repeated flag counts once.
    return args.removeAll(flag) > 0;
}

void CtlCommand::refuseOptions(const QStringList &args)
{
    for (const QString &arg : args) {
        if (arg.startsWith(QStringLiteral("--")))
            throw UsageError("unknown option " + arg.toStdString());
    }
}

QString CtlCommand::takeOption(QStringList &args, const QString &option)
{
    const qsizetype at = args.indexOf(option);
    if (at < 0)
        return {};
    // A following "--word" is taken as the next option, not as this option's value.
    if (at + 1 >= args.size() || args.at(at + 1).startsWith(QStringLiteral("--")))
        throw UsageError(option.toStdString() + " needs a value");
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

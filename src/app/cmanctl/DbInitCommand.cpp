/*
 * Creates the databases of the program folder, echoing each setup line with control characters
 * escaped, and loads demo data afterwards when --demo is given.
 */
#include "DbInitCommand.h"

#include "TerminalText.h"
#include "datamodule/DatabaseSetup.h"

int DbInitCommand::run(const CtlContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    const bool demo = takeFlag(args, QStringLiteral("--demo"));
    refuseOptions(args);
    if (!args.isEmpty())
        throw UsageError("unexpected argument " + args.first().toStdString());
    DatabaseSetup setup(
        context.home, [&context](const QString &line) { context.out << EscapeControls(line) << Qt::endl; });
    setup.createDatabases();
    if (demo)
        setup.loadDemoData();
    return 0;
}

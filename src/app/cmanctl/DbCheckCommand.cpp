/*
 * Checks every connection for the program folder and prints each state. A failure becomes a
 * DatabaseError only after all states are printed, so the output shows every connection.
 */
#include "DbCheckCommand.h"

#include "CoreError.h"
#include "TerminalText.h"
#include "datamodule/ConnectionCheck.h"

int DbCheckCommand::run(const CtlContext &context, const QStringList &args)
{
    refuseOptions(args);
    if (!args.isEmpty())
        throw UsageError("unexpected argument " + args.first().toStdString());
    const QList<ConnectionState> states = CheckConnections(context.home);
    int failed = 0;
    for (const ConnectionState &state : states) {
        // A failure quotes the server.
        context.out << EscapeControls(state.describe()) << Qt::endl;
        if (!state.connected)
            ++failed;
    }
    // Example: one failure out of three throws "1 of 3 connections failed".
    if (failed > 0)
        throw DatabaseError(QStringLiteral("%1 of %2 connections failed").arg(failed).arg(states.size()));
    return 0;
}

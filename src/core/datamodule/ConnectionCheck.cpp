/*
 * Opens each connection section of the data module in turn and records the parameters used,
 * whether it connected and the connection's last error; describe turns each record into one line.
 */
#include "datamodule/ConnectionCheck.h"

#include "datamodule/TDMD.h"

QString ConnectionState::describe() const
{
    // The result has the form user@server:port/database, e.g. sa@db1:3306/cman; the password field
    // is never read.
    const QString where
        = QStringLiteral("%1@%2:%3/%4").arg(param.UserName, param.ServerName).arg(param.Port).arg(param.DBName);
    if (connected)
        return QStringLiteral("%1 %2 connected").arg(section, where);
    return QStringLiteral("%1 %2 failed: %3").arg(section, where, reason);
}

QList<ConnectionState> OpenConnections(TDMD &dmd)
{
    QList<ConnectionState> states;
    for (const QString &section : TDMD::sectionNames()) {
        ConnectionState state;
        state.section = section;
        state.param = dmd.connectParam(section);
        DbConnection *connection = dmd.connection(section);
        state.connected = ConnectDB(section, connection, state.param);
        // A failed section does not stop the loop, and the sections after it are still tried.
        if (!state.connected)
            state.reason = connection->lastError();
        states.append(state);
    }
    return states;
}

QList<ConnectionState> CheckConnections(const QString &programFolder)
{
    TDMD dmd(programFolder);
    return OpenConnections(dmd);
}

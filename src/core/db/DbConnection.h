#pragma once

#include "settings/TDBConnectParam.h"

#include <QSqlDatabase>
#include <QString>

// One named MariaDB connection. Every session runs with NO_BACKSLASH_ESCAPES
// and strict mode, so a doubled quote is the complete quoting of a literal and
// text the tables cannot hold is refused instead of stored as "?".
class DbConnection
{
public:
    explicit DbConnection(const QString &connectionName);
    ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    // Closes, applies the settings and opens. An empty DBName connects to the
    // server only. With TLS the server's certificate must verify against the
    // CA file and name the host; any failure there leaves the connection
    // closed with a lastError() that says so, never a plain-text session.
    bool open(const TDBConnectParam &param);
    void close();
    bool isOpen() const;

    QSqlDatabase database() const;
    QString connectionName() const { return m_name; }
    TDBConnectParam param() const { return m_param; }
    // Why the last open() failed; empty after a success.
    QString lastError() const { return m_lastError; }
    // The TLS cipher of the open session, empty for a plain-text one.
    QString sessionCipher() const;

private:
    QString m_name;
    TDBConnectParam m_param;
    QString m_lastError;
};

// Opens connection with param; false with connection->lastError() when it fails.
bool ConnectDB(const QString &section, DbConnection *connection, const TDBConnectParam &param);

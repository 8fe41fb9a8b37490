#include "db/DbConnection.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

constexpr auto sessionSetup = "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                              "'NO_BACKSLASH_ESCAPES', 'STRICT_ALL_TABLES')";

} // namespace

DbConnection::DbConnection(const QString &connectionName)
    : m_name(connectionName)
{
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
}

DbConnection::~DbConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DbConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool DbConnection::isOpen() const
{
    return database().isOpen();
}

void DbConnection::close()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
}

bool DbConnection::open(const TDBConnectParam &param)
{
    close();
    m_param = param;
    m_lastError.clear();
    QSqlDatabase db = database();
    if (!db.isValid()) {
        m_lastError = QStringLiteral("the MySQL driver (QMYSQL) is not available");
        return false;
    }
    db.setHostName(param.ServerName);
    db.setPort(param.Port);
    db.setUserName(param.UserName);
    db.setPassword(param.Password);
    db.setDatabaseName(param.DBName);
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"));
    if (!db.open()) {
        const QSqlError error = db.lastError();
        m_lastError = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        return false;
    }
    QSqlQuery setup(db);
    if (!setup.exec(QString::fromLatin1(sessionSetup))) {
        m_lastError = setup.lastError().text();
        db.close();
        return false;
    }
    return true;
}

bool ConnectDB(const QString &section, DbConnection *connection, const TDBConnectParam &param)
{
    if (!connection || section.isEmpty())
        return false;
    return connection->open(param);
}

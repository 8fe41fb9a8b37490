#pragma once

#include "db/DbConnection.h"
#include "settings/TDBConnectParam.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// The private MariaDB server started by scripts/dev-db. Tests that need it
// fail (never skip) when it is not running.
namespace TestServer {

// Account of the private server, without a database.
TDBConnectParam param();

// The CA that signed the private server's certificate (for 127.0.0.1 and
// localhost), made anew by each scripts/dev-db start.
QString tlsCaFile();

// A fresh connection name for each call.
QString uniqueName(const QString &stem);

} // namespace TestServer

// A database of its own for one test, dropped again at the end.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();

    QString name() const { return m_name; }
    TDBConnectParam param() const;
    // A connection opened on the database.
    DbConnection &connection() { return *m_connection; }
    QSqlDatabase db() { return m_connection->database(); }

private:
    QString m_name;
    std::unique_ptr<DbConnection> m_connection;
};

// A program folder of its own (cman.ini, tmp, ...), removed at the end.
class TempHome
{
public:
    TempHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Writes content as UTF-8 to the file name; returns its path.
    QString write(const QString &name, const QString &content) const;

private:
    QTemporaryDir m_dir;
};

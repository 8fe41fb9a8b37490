/*
 * Finds the private MariaDB test server through files in its dev-db folder and gives each test a
 * database of its own that is dropped afterwards. TestServer::param reads the account from
 * connection.ini, and uniqueName makes names that differ per process and per call. TestDatabase
 * opens a short admin connection to drop and create its database, then keeps a second connection
 * opened on that database until it is destroyed. When a server file is missing, a gtest failure is
 * recorded and an exception thrown, so the test fails rather than skips.
 */
#include "support/TestServer.h"

#include "db/Sql.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// The environment variable overrides the folder compiled in as CMAN_DEV_DB_DIR; an empty variable
// counts as unset.
QString devDbDir()
{
    const QByteArray env = qgetenv("CMAN_DEV_DB_DIR");
    return env.isEmpty() ? QStringLiteral(CMAN_DEV_DB_DIR) : QString::fromLocal8Bit(env);
}

// One counter for the whole process; fetchAndAddRelaxed hands each call a distinct number even
// from several threads.
QAtomicInt counter;

QString serverFile(const QString &name)
{
    const QString file = devDbDir() + QLatin1Char('/') + name;
    // ADD_FAILURE only marks the test failed and carries on, so the throw is what stops the
    // caller.
    if (!QFile::exists(file)) {
        ADD_FAILURE() << "The private MariaDB server is not running: start it with scripts/dev-db start ("
                      << file.toStdString() << " is missing)";
        throw std::runtime_error("no test server");
    }
    return file;
}

} // namespace

namespace TestServer {

TDBConnectParam param()
{
    const QString file = serverFile(QStringLiteral("connection.ini"));
    QSettings settings(file, QSettings::IniFormat);
    TDBConnectParam p;
    p.ServerName = settings.value(QStringLiteral("host")).toString();
    p.Port = settings.value(QStringLiteral("port")).toInt();
    p.UserName = settings.value(QStringLiteral("user")).toString();
    p.Password = settings.value(QStringLiteral("password")).toString();
    return p;
}

QString tlsCaFile()
{
    return serverFile(QStringLiteral("tls/ca.pem"));
}

// Example: stem "admin" in process 4242 gives "admin_4242_0" on the first call and "admin_4242_1"
// on the next.
QString uniqueName(const QString &stem)
{
    return QStringLiteral("%1_%2_%3")
        .arg(stem)
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1));
}

} // namespace TestServer

TestDatabase::TestDatabase()
    : m_name(TestServer::uniqueName(QStringLiteral("cmantest")))
{
    {
        // The admin connection lives in this inner block, so it is closed before the connection on
        // the new database opens.
        DbConnection admin(TestServer::uniqueName(QStringLiteral("admin")));
        if (!admin.open(TestServer::param()))
            throw std::runtime_error("cannot reach the test server: " + admin.lastError().toStdString());
        // The name holds this process's id: a database of that name was left by
        // an earlier process of the same id that ended before its clean-up.
        Sql::exec(admin.database(), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(Sql::quoteIdentifier(m_name)));
        Sql::exec(admin.database(),
            QStringLiteral("CREATE DATABASE %1 CHARACTER SET tis620 COLLATE tis620_thai_ci")
                .arg(Sql::quoteIdentifier(m_name)));
    }
    m_connection = std::make_unique<DbConnection>(TestServer::uniqueName(QStringLiteral("test")));
    // This param() is the member one, which adds DBName = m_name, so the connection opens on the
    // database just created.
    if (!m_connection->open(param()))
        throw std::runtime_error("cannot open the test database: " + m_connection->lastError().toStdString());
}

TestDatabase::~TestDatabase()
{
    // The test connection is closed first, so the drop does not run while this object still holds
    // a connection on the database.
    m_connection.reset();
    DbConnection admin(TestServer::uniqueName(QStringLiteral("admin")));
    // A destructor must not throw, and TestServer::param throws once connection.ini is gone, so
    // every exception is swallowed here.
    try {
        if (admin.open(TestServer::param()))
            Sql::exec(admin.database(), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(Sql::quoteIdentifier(m_name)));
    } catch (const std::exception &) {
        // A database left behind is dropped with the private server's data.
    }
}

TDBConnectParam TestDatabase::param() const
{
    TDBConnectParam p = TestServer::param();
    p.DBName = m_name;
    return p;
}

TempHome::TempHome()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

// An existing file is overwritten; a failed open or a failed write throws.
QString TempHome::write(const QString &name, const QString &content) const
{
    const QString path = file(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content.toUtf8()) < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

/*
 * Gives one SQLite file a Qt connection of its own under a process-wide unique name. The
 * connection is registered at construction, opened on demand by open, and closed and removed again
 * at destruction.
 */
#include "db/SqliteConnection.h"

#include "CoreError.h"

#include <QAtomicInt>
#include <QDir>
#include <QSqlError>

namespace {
QAtomicInt connectionCounter;
} // namespace

QString UniqueConnectionName(const QString &stem)
{
    // fetchAndAddRelaxed answers the value before adding, so the first name is "sqlite#0". One
    // counter serves every stem.
    return QStringLiteral("%1#%2").arg(stem).arg(connectionCounter.fetchAndAddRelaxed(1));
}

SqliteConnection::SqliteConnection(const QString &file)
    : m_name(UniqueConnectionName(QStringLiteral("sqlite")))
{
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name).setDatabaseName(file);
}

SqliteConnection::~SqliteConnection()
{
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase SqliteConnection::open() const
{
    QSqlDatabase db = database();
    if (!db.isOpen() && !db.open())
        throw FileError(QStringLiteral("Cannot open the file %1: %2")
                            .arg(QDir::toNativeSeparators(db.databaseName()), db.lastError().text()));
    return db;
}

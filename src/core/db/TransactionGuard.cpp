/*
 * Gives each connection one real transaction, however many guards nest on it. A shared map, locked
 * by one mutex and keyed by connection name, holds how deep the guards are nested and whether any
 * level was left without commit(). Only the first guard begins the transaction. An inner commit()
 * only marks its guard done, and the outermost guard commits or rolls back for all of them.
 */
#include "db/TransactionGuard.h"

#include "CoreError.h"

#include <QHash>
#include <QMutex>
#include <QSqlError>

namespace {

struct Level
{
    int depth = 0;
    bool failed = false;
};

QMutex mutex;
QHash<QString, Level> levels; // by connection name

} // namespace

TransactionGuard::TransactionGuard(const QSqlDatabase &db)
    : m_db(db)
{
    QMutexLocker lock(&mutex);
    Level &level = levels[m_db.connectionName()];
    if (level.depth == 0) {
        if (!m_db.transaction())
            throw DatabaseError(
                QStringLiteral("Database error: cannot begin a transaction: %1").arg(m_db.lastError().text()));
        level.failed = false;
        m_outermost = true;
    }
    ++level.depth;
}

TransactionGuard::~TransactionGuard()
{
    QMutexLocker lock(&mutex);
    Level &level = levels[m_db.connectionName()];
    // A level left without commit(), by an exception or an early return, marks the whole
    // transaction failed, so the outermost commit() refuses even though this guard did not roll
    // back.
    if (!m_done)
        level.failed = true;
    --level.depth;
    if (m_outermost && !m_done)
        m_db.rollback();
    // The entry is removed at depth zero, so the next guard on this connection begins afresh and
    // the map does not grow.
    if (level.depth == 0)
        levels.remove(m_db.connectionName());
}

bool TransactionGuard::isOpen(const QSqlDatabase &db)
{
    QMutexLocker lock(&mutex);
    return levels.value(db.connectionName()).depth > 0;
}

void TransactionGuard::commit()
{
    QMutexLocker lock(&mutex);
    Level &level = levels[m_db.connectionName()];
    if (!m_outermost) {
        m_done = true;
        return;
    }
    if (level.failed)
        throw DatabaseError(QStringLiteral("Database error: an inner step failed; nothing was saved"));
    if (!m_db.commit()) {
        const QSqlError error = m_db.lastError();
        // Marked done after this rollback, so the destructor does not roll back a second time.
        m_db.rollback();
        m_done = true;
        throw DatabaseError(
            QStringLiteral("Database error: cannot commit: %1").arg(error.text()), error.nativeErrorCode().toInt());
    }
    m_done = true;
}

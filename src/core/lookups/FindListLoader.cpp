#include "lookups/FindListLoader.h"

#include "CoreError.h"
#include "db/DbConnection.h"
#include "db/ResultTable.h"
#include "db/SqliteConnection.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>

// Shared by the loader and its worker. The worker hands its rows over only
// while the receiver is still there; the receiver's destructor clears it.
struct FindListLoader::State
{
    QMutex mutex;
    FindListLoader *receiver = nullptr;
    std::unique_ptr<ResultTable> table;
    QString error;
};

FindListLoader::FindListLoader(QObject *parent)
    : QObject(parent)
{
}

FindListLoader::~FindListLoader()
{
    if (!m_state)
        return;
    std::unique_ptr<ResultTable> dropped;
    QMutexLocker lock(&m_state->mutex);
    m_state->receiver = nullptr;
    dropped = std::move(m_state->table); // handed over to this thread: freed here
}

void FindListLoader::start(const TDBConnectParam &param, const FindQuery &query)
{
    Q_ASSERT(!m_state);
    auto state = std::make_shared<State>();
    state->receiver = this;
    m_state = state;
    QThread *target = thread();
    QThreadPool::globalInstance()->start([state, param, query, target] {
        std::unique_ptr<ResultTable> table;
        QString error;
        {
            DbConnection connection(UniqueConnectionName(QStringLiteral("find_list")));
            if (!connection.open(param)) {
                error = QStringLiteral("Database error: %1").arg(connection.lastError());
            } else {
                try {
                    table = std::make_unique<ResultTable>();
                    table->load(connection.database(), query.sql, query.params);
                } catch (const CoreError &e) {
                    table.reset();
                    error = e.message();
                }
            }
        } // the connection closes in this thread

        QMutexLocker lock(&state->mutex);
        if (!state->receiver)
            return; // nobody waits: the rows are freed in this thread
        if (table)
            table->moveToThread(target);
        state->table = std::move(table);
        state->error = error;
        // Dropped unseen when the receiver goes before the call runs.
        QMetaObject::invokeMethod(state->receiver, &FindListLoader::deliver, Qt::QueuedConnection);
    });
}

bool FindListLoader::isRunning() const
{
    return m_state != nullptr;
}

void FindListLoader::deliver()
{
    if (!m_state)
        return;
    QString error;
    {
        QMutexLocker lock(&m_state->mutex);
        m_table = std::move(m_state->table);
        error = m_state->error;
        m_state->receiver = nullptr;
    }
    m_state.reset();
    if (m_table)
        emit loaded();
    else
        emit failed(error);
}

std::unique_ptr<ResultTable> FindListLoader::takeTable()
{
    return std::move(m_table);
}

bool FindListLoader::waitForAll(int msecs)
{
    return QThreadPool::globalInstance()->waitForDone(msecs);
}

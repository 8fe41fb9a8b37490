/*
 * Runs a GenerationBatch on a worker thread made by QThread::create. start() hands the worker
 * copies of the connection parameters, settings and reference numbers; runBatch opens its own
 * connection, runs the batch and fills a shared Outcome; the finished handler then runs in the
 * runner's thread and copies the error and report into the runner. The Outcome is held by a shared
 * pointer, so the worker lambda and the finished handler each keep it alive. A second start() is
 * refused while m_thread is set.
 */
#include "documents/GenerationRunner.h"

#include "CoreError.h"
#include "db/DbConnection.h"
#include "db/SqliteConnection.h"

#include <QThread>
#include <algorithm>
#include <memory>

namespace {

// Written only by the worker and read only after the thread has finished, so no lock guards it.
struct Outcome
{
    std::exception_ptr error; // a CoreError
    GenerationReport report;
};

void runBatch(const TDBConnectParam &param, const GenerationSettings &settings, const QStringList &refnos,
    const GenerationBatch::Progress &progress, Outcome &outcome)
{
    // The connection is opened here, in the worker, because a Qt database connection may only be
    // used from the thread that created it.
    DbConnection connection(UniqueConnectionName(QStringLiteral("generation")));
    if (!connection.open(param)) {
        outcome.error = std::make_exception_ptr(
            DatabaseError(QStringLiteral("Cannot open the manifest database: %1").arg(connection.lastError())));
        return;
    }
    GenerationBatch batch(connection.database(), settings);
    try {
        batch.run(refnos, progress);
    } catch (const CoreError &) {
        outcome.error = std::current_exception();
    } catch (const std::exception &error) {
        // Other standard exceptions are wrapped, so the error handed back is a CoreError in both
        // caught cases.
        outcome.error = std::make_exception_ptr(CoreError(QString::fromLocal8Bit(error.what())));
    }
    // Taken after the catch as well, so files written before an error still reach the runner.
    outcome.report = batch.report();
}

} // namespace

GenerationRunner::GenerationRunner(QObject *parent)
    : QObject(parent)
{
}

GenerationRunner::~GenerationRunner()
{
    if (m_thread) {
        // Blocks until the worker ends; the queued finished handler may not have run yet, so the
        // thread is deleted here.
        m_thread->wait();
        delete m_thread;
    }
}

bool GenerationRunner::start(
    const TDBConnectParam &param, const GenerationSettings &settings, const QStringList &refnos)
{
    if (m_thread)
        return false;
    auto outcome = std::make_shared<Outcome>();
    // Emitted from the worker: queued to this object's thread. A few hundred
    // steps are enough for a progress bar.
    const GenerationBatch::Progress report = [this](int done, int total) {
        // Thins the calls to about 250: total 1000 gives a step of 4, emitting at 0, 4, 8 … and at
        // 1000; for a total below 250 the step is 1 and every call is emitted.
        if (done == total || done % std::max(1, total / 250) == 0)
            emit progress(done, total);
    };
    m_thread = QThread::create(
        [param, settings, refnos, report, outcome] { runBatch(param, settings, refnos, report, *outcome); });
    m_error = {};
    // QThread::finished comes from the worker; with this as context the lambda runs in the
    // runner's thread, after run() has returned, so the Outcome is complete.
    connect(m_thread, &QThread::finished, this, [this, outcome] {
        m_thread->deleteLater();
        m_thread = nullptr;
        m_error = outcome->error;
        m_report = outcome->report;
        // Emitted after m_error and m_report are set, so slots may read lastError() and
        // lastReport().
        emit finished(m_report.files);
    });
    m_thread->start();
    return true;
}

/*
 * Drives one SignBatch at a time on its own QThread and hands the results back to the runner's
 * thread. The stop flag and the outcome list are shared pointers held by both the worker lambda
 * and the runner, so each outlives either side. When the thread finishes, a handler in the
 * runner's thread clears the running state, copies the outcomes and emits finished.
 */
#include "exchange/SignRunner.h"

SignRunner::SignRunner(QObject *parent)
    : QObject(parent)
{
}

SignRunner::~SignRunner()
{
    if (m_thread) {
        // wait comes before delete because Qt aborts when a QThread that is still running is
        // destroyed.
        stop();
        m_thread->wait();
        delete m_thread;
    }
}

void SignRunner::stop()
{
    if (m_stop)
        *m_stop = true;
}

bool SignRunner::start(const SignSettings &settings, const QStringList &xmlPaths)
{
    // m_thread is cleared only by the finished handler, so a new run is refused until that handler
    // has run.
    if (m_thread)
        return false;
    auto stopFlag = std::make_shared<std::atomic_bool>(false);
    auto outcomes = std::make_shared<QList<SignOutcome>>();
    // Posted from the worker to this object's thread, so that every receiver
    // hears of the run there, whatever its connection.
    const SignBatch::Started started = [this](const QString &path, int index, int count) {
        QMetaObject::invokeMethod(
            this, [this, path, index, count] { emit fileStarted(path, index, count); }, Qt::QueuedConnection);
    };
    const SignBatch::Done done = [this](const SignOutcome &outcome) {
        QMetaObject::invokeMethod(
            this, [this, outcome] { emit fileDone(outcome); }, Qt::QueuedConnection);
    };
    // The worker captures copies of the settings and paths, so the caller may change its own
    // copies once start returns.
    m_thread = QThread::create([settings, xmlPaths, started, done, stopFlag, outcomes] {
        *outcomes = SignBatch(settings).run(xmlPaths, started, done, stopFlag.get());
    });
    m_stop = stopFlag;
    // The handler has this as its context, so it runs queued in the runner's thread and not in the
    // worker.
    connect(m_thread, &QThread::finished, this, [this, outcomes] {
        m_thread->deleteLater();
        m_thread = nullptr;
        m_stop.reset();
        m_outcomes = *outcomes;
        emit finished();
    });
    m_thread->start();
    return true;
}

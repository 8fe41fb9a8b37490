/*
 * Runs one exchange job at a time on a worker thread. start creates the thread, which opens its
 * own database connection, runs the given work and writes results and errors into a shared
 * Outcome. The callbacks handed to MailExchange also write into that Outcome, and they emit at
 * most one set of status, progress and file signals every 40 ms. When the thread finishes, a slot
 * in this object's thread copies the Outcome into the members, keeps the web API document types
 * for the next startProcessing, and emits the final status, progress and finished(). The Outcome
 * is held by shared pointer, so it lives as long as both the worker and the slot need it.
 */
#include "exchange/ExchangeRunner.h"

#include "CoreError.h"
#include "db/DbConnection.h"
#include "db/SqliteConnection.h"

#include <QElapsedTimer>
#include <memory>

struct ExchangeRunner::Outcome
{
    std::exception_ptr error;
    QList<SentFile> sent;
    ReceiveReport received;
    QList<AnswerFileOutcome> processed;
    // The latest reports; between two emissions at least reportGap passes,
    // so that a fast run does not flood the window thread.
    QElapsedTimer sinceReport;
    QString status;
    int done = 0;
    int total = 0;
    QString file;

    // Returns true at most once per 40 ms, and always on the first call, when the timer has not
    // been started. Example: reports at 0, 10 and 45 ms are emitted at 0 and 45 only.
    bool reportDue()
    {
        constexpr qint64 reportGap = 40;
        if (sinceReport.isValid() && sinceReport.elapsed() < reportGap)
            return false;
        sinceReport.start();
        return true;
    }
};

ExchangeRunner::ExchangeRunner(QObject *parent)
    : QObject(parent)
{
}

ExchangeRunner::~ExchangeRunner()
{
    if (m_thread) {
        // Blocks until the worker ends, so the work, which captures this, never runs on a
        // destroyed runner.
        m_thread->wait();
        delete m_thread;
    }
}

bool ExchangeRunner::startSend(const ExchangeJob &job, const QStringList &signedFiles)
{
    return start(job, [this, job, signedFiles](const QSqlDatabase &db, const std::shared_ptr<Outcome> &outcome) {
        outcome->sent = MailExchange(db, job, callbacks(outcome)).send(signedFiles);
    });
}

bool ExchangeRunner::startReceive(const ExchangeJob &job)
{
    return start(job, [this, job](const QSqlDatabase &db, const std::shared_ptr<Outcome> &outcome) {
        outcome->received = MailExchange(db, job, callbacks(outcome)).receive();
    });
}

bool ExchangeRunner::startProcessing(const ExchangeJob &job)
{
    // Works on a copy, so the caller's job is untouched; its web API fields are replaced by those
    // this runner learnt from its last send or receive.
    ExchangeJob processing = job;
    processing.webApiDocumentType = m_webApiDocumentType;
    processing.webApiAnswerTypes = m_webApiAnswerTypes;
    return start(processing, [this, processing](const QSqlDatabase &db, const std::shared_ptr<Outcome> &outcome) {
        const MailExchange::Callbacks reports = callbacks(outcome);
        // Only the progress callback is passed on to the answer processing.
        AnswerProcessing::Callbacks progress;
        progress.progress = reports.progress;
        outcome->processed = MailExchange(db, processing, reports).process(progress);
    });
}

MailExchange::Callbacks ExchangeRunner::callbacks(const std::shared_ptr<Outcome> &outcome)
{
    // Emitted from the worker: queued to this object's thread. The outcome's
    // fields are the worker's until the thread has finished.
    const auto report = [this, outcome] {
        // A skipped report leaves its values in the outcome, and the next report or the finished
        // slot sends them.
        if (!outcome->reportDue())
            return;
        emit status(outcome->status);
        emit progress(outcome->done, outcome->total);
        if (!outcome->file.isEmpty())
            emit fileStarted(outcome->file);
    };
    // The three callbacks follow the order of MailExchange::Callbacks' members; each stores its
    // value first and then tries to report, so a held-back value is not lost.
    return { [outcome, report](const QString &text) {
                outcome->status = text;
                report();
            },
        [outcome, report](int done, int total) {
            outcome->done = done;
            outcome->total = total;
            report();
        },
        [outcome, report](const QString &path) {
            outcome->file = path;
            report();
        } };
}

bool ExchangeRunner::start(
    const ExchangeJob &job, const std::function<void(const QSqlDatabase &, const std::shared_ptr<Outcome> &)> &work)
{
    // A second run is refused while m_thread is set; the finished slot clears it.
    if (m_thread)
        return false;
    auto outcome = std::make_shared<Outcome>();
    m_thread = QThread::create([job, work, outcome] {
        // Each run gets a connection under a fresh name, so it never shares a connection with
        // another thread.
        DbConnection connection(UniqueConnectionName(QStringLiteral("exchange")));
        try {
            if (!connection.open(job.dbParam))
                throw DatabaseError(
                    QStringLiteral("Cannot open the manifest database: %1").arg(connection.lastError()));
            work(connection.database(), outcome);
        } catch (const CoreError &) {
            // A CoreError is kept as it was thrown, with its exact type.
            outcome->error = std::current_exception();
        } catch (const std::exception &error) {
            // Any other std::exception becomes a plain CoreError carrying what(), decoded as local
            // 8-bit text.
            outcome->error = std::make_exception_ptr(CoreError(QString::fromLocal8Bit(error.what())));
        }
    });
    // Cleared before the run, so lastError() does not report an earlier run's failure once this
    // run ends cleanly.
    m_error = {};
    // With this as the context object, the slot runs in this object's thread, after the worker has
    // written its last outcome field.
    connect(m_thread, &QThread::finished, this, [this, outcome] {
        // The thread is marked for deletion, not deleted, because it is still emitting finished.
        m_thread->deleteLater();
        m_thread = nullptr;
        m_error = outcome->error;
        m_sent = outcome->sent;
        m_received = outcome->received;
        m_processed = outcome->processed;
        // The last sent file with a non-empty type decides; files without one leave the previous
        // value in place.
        for (const SentFile &file : std::as_const(m_sent))
            if (!file.webApiDocumentType.isEmpty())
                m_webApiDocumentType = file.webApiDocumentType;
        // A web API receive overrides both the document type and the answer types, whether they
        // are empty or not.
        if (m_received.webApiMode) {
            m_webApiDocumentType = m_received.webApiDocumentType;
            m_webApiAnswerTypes = m_received.webApiAnswerTypes;
        }
        // The last reports, which the gap may have held back.
        if (!outcome->status.isEmpty())
            emit status(outcome->status);
        // Emitted even when nothing has changed, so the window always ends with the final counts.
        emit progress(outcome->done, outcome->total);
        emit finished();
    });
    m_thread->start();
    return true;
}

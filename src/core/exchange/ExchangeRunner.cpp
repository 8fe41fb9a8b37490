#include "exchange/ExchangeRunner.h"

#include "CoreError.h"
#include "db/DbConnection.h"
#include "db/SqliteConnection.h"

#include <memory>

struct ExchangeRunner::Outcome
{
    std::exception_ptr error;
    QList<SentFile> sent;
    ReceiveReport received;
};

ExchangeRunner::ExchangeRunner(QObject *parent)
    : QObject(parent)
{
}

ExchangeRunner::~ExchangeRunner()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool ExchangeRunner::startSend(const ExchangeJob &job, const QStringList &signedFiles)
{
    return start(
        job, [signedFiles](MailExchange &exchange, Outcome &outcome) { outcome.sent = exchange.send(signedFiles); });
}

bool ExchangeRunner::startReceive(const ExchangeJob &job)
{
    return start(job, [](MailExchange &exchange, Outcome &outcome) { outcome.received = exchange.receive(); });
}

bool ExchangeRunner::start(const ExchangeJob &job, const std::function<void(MailExchange &, Outcome &)> &work)
{
    if (m_thread)
        return false;
    auto outcome = std::make_shared<Outcome>();
    // Emitted from the worker: queued to this object's thread.
    const MailExchange::Callbacks callbacks { [this](const QString &text) { emit status(text); },
        [this](int done, int total) { emit progress(done, total); },
        [this](const QString &path) { emit fileStarted(path); } };
    m_thread = QThread::create([job, work, callbacks, outcome] {
        DbConnection connection(UniqueConnectionName(QStringLiteral("exchange")));
        try {
            if (!connection.open(job.dbParam))
                throw DatabaseError(
                    QStringLiteral("Cannot open the manifest database: %1").arg(connection.lastError()));
            MailExchange exchange(connection.database(), job, callbacks);
            work(exchange, *outcome);
        } catch (const CoreError &) {
            outcome->error = std::current_exception();
        } catch (const std::exception &error) {
            outcome->error = std::make_exception_ptr(CoreError(QString::fromLocal8Bit(error.what())));
        }
    });
    m_error = {};
    connect(m_thread, &QThread::finished, this, [this, outcome] {
        m_thread->deleteLater();
        m_thread = nullptr;
        m_error = outcome->error;
        m_sent = outcome->sent;
        m_received = outcome->received;
        emit finished();
    });
    m_thread->start();
    return true;
}

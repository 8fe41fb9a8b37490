#pragma once

#include "exchange/AnswerProcessing.h"
#include "exchange/MailExchange.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <exception>
#include <memory>

// Runs "Send" or "Receive" off the window thread, on a connection of its own
// opened with the job's settings. Status texts, progress and the file under
// work arrive as queued signals in the thread that owns the runner, at most
// one set every 40 ms; the last status and progress come again just before
// finished().
class ExchangeRunner : public QObject
{
    Q_OBJECT

public:
    explicit ExchangeRunner(QObject *parent = nullptr);
    // Waits for a run in progress.
    ~ExchangeRunner() override;

    // Refused (false) while a run is in progress.
    bool startSend(const ExchangeJob &job, const QStringList &signedFiles);
    bool startReceive(const ExchangeJob &job);
    // One run of the answer processing over the job's receive folder, with
    // the document types of this runner's last web API exchange.
    bool startProcessing(const ExchangeJob &job);
    bool isRunning() const { return m_thread != nullptr; }

    // The CoreError that ended the last run early; null when it ran through.
    std::exception_ptr lastError() const { return m_error; }
    const QList<SentFile> &sent() const { return m_sent; }
    const ReceiveReport &received() const { return m_received; }
    const QList<AnswerFileOutcome> &processed() const { return m_processed; }
    // The document type of the last exchange that went by the web API route,
    // empty before any; the processing logs error documents with it.
    QString webApiDocumentType() const { return m_webApiDocumentType; }

signals:
    void status(const QString &text);
    void progress(int done, int total);
    void fileStarted(const QString &path);
    void finished();

private:
    struct Outcome;
    MailExchange::Callbacks callbacks(const std::shared_ptr<Outcome> &outcome);
    bool start(const ExchangeJob &job,
        const std::function<void(const QSqlDatabase &, const std::shared_ptr<Outcome> &)> &work);

    QPointer<QThread> m_thread;
    std::exception_ptr m_error;
    QList<SentFile> m_sent;
    ReceiveReport m_received;
    QList<AnswerFileOutcome> m_processed;
    QString m_webApiDocumentType;
    QHash<QString, QString> m_webApiAnswerTypes; // of the last receive by the web API route
};

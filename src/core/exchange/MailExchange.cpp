/*
 * Carries out one exchange run of a mailbox: sending signed files and receiving answers, each
 * first by the web API route and then by mail. send tries the web API per file and otherwise mails
 * the file over one SMTP session that is reused across files, rebuilt after a failure, and given
 * up for the rest of the run when TLS is refused or the time limit is reached. receive reads POP3
 * mails through MailPrefetch, whose thread retrieves ahead while the caller hands each mail to an
 * AnswerMailBatch. Mails are marked for deletion only after their batch is committed, and the
 * marks go out on the prefetch thread between retrievals.
 */
#include "exchange/MailExchange.h"

#include "CoreError.h"
#include "documents/MailHostMarks.h"
#include "documents/SubjectBuilder.h"
#include "exchange/AnswerMailStore.h"
#include "exchange/ExchangeSettings.h"
#include "exchange/MailEndpoint.h"
#include "exchange/MailSite.h"
#include "exchange/OutgoingMail.h"
#include "exchange/Pop3Session.h"
#include "exchange/SentFiles.h"
#include "exchange/SmtpSession.h"
#include "exchange/WebApiRoute.h"
#include "exchange/XmlRecLog.h"

#include <QDir>
#include <QFileInfo>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Retrieves the mails of a session on a thread of its own, a few ahead of
// their handling, and marks for deletion the numbers handed to it between
// two retrievals. The session is the thread's until finish().
class MailPrefetch
{
public:
    // One retrieved mail; raw stays empty when problem is set.
    struct Mail
    {
        QByteArray raw;
        QString problem; // why this mail could not be retrieved; it stays on the server
    };

    // Retrieval begins at once: the thread is started by the last initializer and blocks only when
    // eight mails are waiting. The session is referenced and must outlive this object.
    MailPrefetch(Pop3Session &session, QList<int> numbers)
        : m_session(session)
        , m_numbers(std::move(numbers))
        , m_thread([this] { run(); })
    {
    }
    // Setting m_stop under the lock and notifying wakes a thread waiting for room, which then ends
    // before its next retrieval; a retrieval already running is waited for by join.
    ~MailPrefetch()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // The next mail in order; none when the connection broke.
    std::optional<Mail> next()
    {
        // Waits until a mail is ahead or the thread is done; taking one frees room, so the notify
        // wakes a thread waiting at eight.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ahead.empty() || m_done; });
        if (m_ahead.empty())
            return std::nullopt;
        Mail mail = std::move(m_ahead.front());
        m_ahead.pop_front();
        m_changed.notify_all();
        return mail;
    }
    // Numbers are only queued here; the thread sends them before its next retrieval, or finish()
    // sends what remains.
    void markDeleted(const QList<int> &numbers)
    {
        const std::lock_guard lock(m_mutex);
        m_toDelete += numbers;
    }
    // True only once the thread has stopped on a network error and every mail it got has been
    // taken; mails retrieved before the break still come out of next().
    bool broken()
    {
        const std::lock_guard lock(m_mutex);
        return m_done && m_ahead.empty() && m_error;
    }
    // Waits for the thread and marks what is still to be marked; throws the
    // error that broke the connection.
    void finish()
    {
        // The thread ends on its own after its last number or a network error, but it waits while
        // eight mails are untaken, so the caller takes them with next() first.
        m_thread.join();
        // A broken connection throws here before any remaining mark is sent.
        if (m_error)
            std::rethrow_exception(m_error);
        // The thread has ended, so the session is the caller's again and the remaining marks go
        // out directly.
        for (const int number : std::as_const(m_toDelete))
            m_session.markDeleted(number);
        m_toDelete.clear();
    }

private:
    // Holding at most eight mails ahead bounds the memory to eight retrieved mails.
    static constexpr std::size_t maxAhead = 8;

    void run()
    {
        for (const int number : m_numbers) {
            QList<int> marks;
            {
                std::unique_lock lock(m_mutex);
                // Waits for room ahead or for the destructor's stop.
                m_changed.wait(lock, [this] { return m_ahead.size() < maxAhead || m_stop; });
                if (m_stop)
                    break;
                // Marks are taken under the lock but sent outside it, so next() and markDeleted
                // are not held up by the network.
                marks.swap(m_toDelete);
            }
            Mail mail;
            // A NetworkError stops the thread and is kept for finish(); any other CoreError
            // concerns this mail only, which is still pushed with its problem so that every number
            // keeps its place in the queue.
            try {
                for (const int mark : std::as_const(marks))
                    m_session.markDeleted(mark);
                mail.raw = m_session.retrieve(number, MailExchange::maxMailBytes);
            } catch (const NetworkError &) {
                const std::lock_guard lock(m_mutex);
                m_error = std::current_exception();
                break;
            } catch (const CoreError &error) {
                mail.problem = error.message();
            }
            const std::lock_guard lock(m_mutex);
            m_ahead.push_back(std::move(mail));
            m_changed.notify_all();
        }
        // Done is set however the loop ended, so a waiting next() returns none once the queue is
        // empty.
        const std::lock_guard lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }

    Pop3Session &m_session;
    const QList<int> m_numbers;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Mail> m_ahead;
    QList<int> m_toDelete;
    std::exception_ptr m_error;
    bool m_done = false;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is made
};

} // namespace

// Only messages with something kept aside count: two such give "2 mail(s) kept aside in <folder>:
// <reason>; <reason>", the folder in native separators; empty when none.
QString ReceiveReport::keptAsideText() const
{
    QStringList reasons;
    for (const ReceivedMessage &message : messages)
        if (!message.keptAside.isEmpty())
            reasons << message.reason;
    if (reasons.isEmpty())
        return {};
    return QStringLiteral("%1 mail(s) kept aside in %2: %3")
        .arg(reasons.size())
        .arg(QDir::toNativeSeparators(quarantineFolder), reasons.join(QStringLiteral("; ")));
}

MailExchange::MailExchange(const QSqlDatabase &db, const ExchangeJob &job, Callbacks callbacks)
    : m_db(db)
    , m_job(job)
    , m_callbacks(std::move(callbacks))
{
}

// Each call makes a new route for the job's mailbox and passes on only the status callback.
std::unique_ptr<WebApiRoute> MailExchange::webApiRoute() const
{
    return std::make_unique<WebApiRoute>(m_db,
        WebApiJob { m_job.iniPath, m_job.programFolder, m_job.userLogin, m_job.box, m_job.receiveFolder },
        WebApiRoute::Callbacks { m_callbacks.status });
}

// Status texts are dropped when no status callback is set.
void MailExchange::status(const QString &text) const
{
    if (m_callbacks.status)
        m_callbacks.status(text);
}

// SMTP and POP3 differ only in the account settings taken and the value that decides implicit TLS:
// the SMTP mail address or the POP3 user name.
MailEndpoint MailExchange::mailEndpoint(MailService service, const MailHostMarks &marks) const
{
    MailEndpoint endpoint;
    const auto account = [&endpoint](const auto &param) {
        endpoint.host = param.ServerName;
        endpoint.port = param.Port;
        endpoint.user = param.UserName;
        endpoint.password = param.Password;
    };
    if (service == MailService::Smtp) {
        account(m_job.smtp);
        endpoint.implicitTls = marks.matchesTls(m_job.smtp.Mail);
    } else {
        account(m_job.pop3);
        endpoint.implicitTls = marks.matchesTls(m_job.pop3.UserName);
    }
    // The site settings are read anew on each call, and limitTo starts the deadline now, so the
    // time limit counts from this call.
    const MailSite site = MailSite::read(m_job.iniPath);
    endpoint.caFile = site.caFile;
    endpoint.plainTextAllowed = site.allowsPlainText(endpoint.host);
    endpoint.limitTo(site.timeLimitSeconds);
    return endpoint;
}

// Returns one SentFile per given path, in order, failures included; progress gets (done, total)
// before each file and once at the end, e.g. (0, 3), (1, 3), (2, 3), (3, 3).
QList<SentFile> MailExchange::send(const QStringList &signedFiles)
{
    const MailHostMarks marks = MailHostMarks::read(m_job.iniPath);
    const QString receiverId
        = ReceiverIdentifier(m_job.receiverIndex, IsCustomsTestAccount(m_job.userLogin), m_job.iniPath);
    const QString recipient = m_job.smtp.Mail;
    const QString serverText
        = QStringLiteral("Cannot Connect to SMTP Server(%1:%2)").arg(m_job.smtp.ServerName).arg(m_job.smtp.Port);

    // Made with the first session: the time limit counts from there, across
    // the fresh connections after a failure.
    std::optional<MailEndpoint> endpoint;
    // Why the mail route ended the run: the files after it are not tried.
    QString ended;
    std::unique_ptr<SmtpSession> session;
    const std::unique_ptr<WebApiRoute> route = webApiRoute();
    // Whether the mailbox has a web API route, looked up once for the whole run.
    const bool webApi = route->Webapi_GetLoginServer(QStringLiteral("CMAN"));
    QList<SentFile> results;
    for (const QString &path : signedFiles) {
        if (m_callbacks.progress)
            m_callbacks.progress(int(results.size()), int(signedFiles.size()));
        if (m_callbacks.fileStarted)
            m_callbacks.fileStarted(path);
        SentFile result;
        result.path = path;
        try {
            // The web API route first, when the mailbox has one.
            if (webApi) {
                result.route = SentFile::webApiRoute();
                const SubjectResult webSubject
                    = BuildSubject({ path, std::nullopt, m_job.smtp.TaxNo, receiverId, true, marks });
                // A true result means the web API took the file: its upload outcome decides sent,
                // and mail is not tried even when the upload was not accepted. On false the file
                // falls through to the mail route.
                if (route->Webapi_SEND(path, webSubject.subject, webSubject.referenceNo, webSubject.documentType)) {
                    const WebApiUploadOutcome &upload = route->lastUpload();
                    result.referenceNo = webSubject.referenceNo;
                    result.sent = upload.accepted;
                    result.backupPath = upload.backupPath;
                    result.message = upload.message;
                    result.webApiDocumentType = webSubject.documentType;
                    results.append(result);
                    continue;
                }
            }
            result.route = SentFile::mailRoute();
            // Once the mail route has ended the run, each later file fails here with the same
            // message, after any web API attempt.
            if (!ended.isEmpty())
                throw NetworkError(ended);
            // Subject, attachment and message are made before any connection, so a file that
            // cannot be prepared fails without opening a session.
            const SubjectResult subject = BuildSubject({ path, recipient, m_job.smtp.TaxNo, receiverId, false, marks });
            result.referenceNo = subject.referenceNo;
            const QString attachment = PrepareAttachment(path, subject.fileTag, marks.matchesRename(recipient));
            const QByteArray message = ComposeMail({ m_job.pop3.Mail, recipient, subject.subject, attachment });
            // The session is opened only when needed and kept for the next files; the endpoint,
            // with its deadline, is made only once.
            if (!session) {
                if (!endpoint)
                    endpoint = mailEndpoint(MailService::Smtp, marks);
                status(QStringLiteral("SMTP Connected..."));
                session = std::make_unique<SmtpSession>(*endpoint);
            }
            status(subject.referenceNo + QStringLiteral(" : Sending...."));
            // Ends the mail route for the rest of the run: the session is dropped, and its message
            // is kept for the later files.
            const auto endRun = [&](const CoreError &error) {
                session.reset();
                ended = error.message();
                status(ended);
            };
            // The catches run from the most derived type: MailTlsRequiredError is a
            // MailConnectError, and it and MailTimeLimitError are both NetworkErrors, so any other
            // order would hide them.
            try {
                session->send(m_job.pop3.Mail, { recipient }, message);
            } catch (const MailTlsRequiredError &error) {
                endRun(error);
                throw;
            } catch (const MailTimeLimitError &error) {
                endRun(error);
                throw;
            } catch (const MailConnectError &error) {
                // A connect failure drops the session but not the run, so the next file tries a
                // new connection; the server text becomes the message and the library's text the
                // detail.
                session.reset();
                status(serverText);
                throw NetworkError(serverText, error.message());
            } catch (const NetworkError &error) {
                // The next file starts on a fresh connection.
                session.reset();
                status(subject.referenceNo + QStringLiteral(" : Sending Fail"));
                throw NetworkError(subject.referenceNo + QStringLiteral(" : Sending Fail"), error.message());
            }
            status(subject.referenceNo + QStringLiteral(" : Sending Completed"));
            result.sent = true;
            // A failure from here on leaves sent true, with the error in message; otherwise the
            // send is recorded in the database with status Send.
            result.backupPath = MoveToSentBackup(attachment, QFileInfo(path).path());
            WriteXmlRec(
                m_db, { subject.documentType, subject.referenceNo, m_job.userLogin, m_job.box, XmlRecStatus::Send });
        } catch (const CoreError &error) {
            result.message = error.message();
            result.detail = error.detail();
        }
        results.append(result);
    }
    if (m_callbacks.progress)
        m_callbacks.progress(int(results.size()), int(signedFiles.size()));
    return results;
}

// In web API mode each accepted answer file is reported to the route by name, and the route's
// status update runs once after all files.
QList<AnswerFileOutcome> MailExchange::process(AnswerProcessing::Callbacks callbacks)
{
    AnswerProcessingJob job;
    job.receiveFolder = m_job.receiveFolder;
    job.userLogin = m_job.userLogin;
    job.box = m_job.box;
    job.documentType = m_job.webApiDocumentType;
    job.downloadTypes = m_job.webApiAnswerTypes;
    job.maxBytes = TfrmCusresXml::maxBytesSetting(m_job.iniPath);
    std::unique_ptr<WebApiRoute> route;
    if (m_job.webApiMode) {
        route = webApiRoute();
        // The callback holds route by reference; the route lives to the end of this function,
        // after run() has returned.
        callbacks.acceptMark = [&route](const QString &fileName) { route->Webapi_UpAcceptfile(fileName); };
    }
    QList<AnswerFileOutcome> outcomes = AnswerProcessing(m_db, job, callbacks).run();
    if (route)
        route->Webapi_Updatestatus();
    return outcomes;
}

// Reads answers from the web API and then from the POP3 mailbox; mailboxRead is true only when the
// mailbox step finished or was skipped by notCheckMail.
ReceiveReport MailExchange::receive()
{
    ReceiveReport report;
    // The web API route first; a failure there leaves the mailbox step to run.
    try {
        const std::unique_ptr<WebApiRoute> route = webApiRoute();
        // If both types return answers, webApiDocumentType ends as "CANMAN", and webApiAnswerTypes
        // tells each file's own type by name; a CoreError on the first type skips the second.
        for (const QString &documentType : { QStringLiteral("CMAN"), QStringLiteral("CANMAN") })
            if (route->Webapi_RECEIVE(documentType)) {
                report.webApiMode = true;
                report.webApiDocumentType = documentType;
                for (const QString &file : route->lastReceipt().extracted) {
                    report.webApiAnswers << file;
                    report.webApiAnswerTypes.insert(QFileInfo(file).fileName(), documentType);
                }
            }
    } catch (const CoreError &error) {
        report.webApiError = error.message();
        status(error.message());
    }
    report.answersArrived = !report.webApiAnswers.isEmpty();
    // Skipping the mailbox counts as read, without any connection.
    if (m_job.notCheckMail) {
        report.mailboxRead = true;
        return report;
    }
    const MailHostMarks marks = MailHostMarks::read(m_job.iniPath);
    status(QStringLiteral("POP3 Connecting...."));
    // The POP3 endpoint's deadline starts here, before the session opens.
    Pop3Session session(mailEndpoint(MailService::Pop3, marks));
    try {
        // A failed open ends receive with the error; web API answers already in the report stay.
        session.open();
    } catch (const NetworkError &error) {
        report.error = QStringLiteral("POP3 Connect Fail!!!: ") + error.message();
        status(report.error);
        return report;
    }
    status(QStringLiteral("POP3 Connected"));
    // Only what the server really lists is read, whatever count it claims.
    QList<int> listed;
    try {
        listed = session.messageNumbers();
    } catch (const NetworkError &error) {
        status(error.message());
        report.error = error.message();
        return report;
    }
    // With nothing listed the loop below does nothing, but commit and finish still run and the
    // session is closed.
    report.onServer = int(listed.size());
    if (report.onServer < 1)
        status(QStringLiteral("No messages on server"));

    AnswerMailContext context;
    context.db = m_db;
    context.rcFolder = m_job.receiveFolder;
    context.userLogin = m_job.userLogin;
    context.box = m_job.box;
    context.renamingHost = marks.matchesRename(m_job.pop3.ServerName);
    context.quarantineFolder = QuarantineFolder(m_job.programFolder);
    context.customsAddress = m_job.smtp.Mail;
    context.site = MailSite::read(m_job.iniPath);
    context.maxAnswerBytes = TfrmCusresXml::maxBytesSetting(m_job.iniPath);
    report.quarantineFolder = context.quarantineFolder;
    AnswerMailBatch batch(std::move(context));
    // Indices into report.messages, not mail numbers, so the commit can update those reports in
    // place.
    QList<qsizetype> inBatch; // the report's messages waiting for the batch's commit
    // The prefetch thread starts retrieving now and has the session until finish() below.
    MailPrefetch prefetch(session, listed);
    // Stored and logged answers become deletable; a failed commit leaves them all on the server.
    const auto commit = [&] {
        QList<int> numbers;
        try {
            batch.commit();
            for (const qsizetype at : std::as_const(inBatch)) {
                numbers << report.messages.at(at).number;
                report.messages[at].removed = true;
            }
        } catch (const CoreError &error) {
            for (const qsizetype at : std::as_const(inBatch)) {
                ReceivedMessage &message = report.messages[at];
                message.storedFiles.clear();
                message.keptAside.clear();
                message.message = error.message();
            }
        }
        prefetch.markDeleted(numbers);
        inBatch.clear();
    };
    // Mails come out of next() in the order of listed, one per number, so listed.at(at) names the
    // mail just taken.
    for (int at = 0; at < report.onServer; ++at) {
        status(QStringLiteral("Messsage %1 of %2").arg(at + 1).arg(report.onServer));
        if (m_callbacks.progress)
            m_callbacks.progress(at, report.onServer);
        const std::optional<MailPrefetch::Mail> mail = prefetch.next();
        if (!mail)
            break; // the connection broke
        ReceivedMessage message;
        message.number = listed.at(at);
        // A mail that could not be retrieved keeps its problem and is not added to the batch.
        if (!mail->problem.isEmpty()) {
            message.message = mail->problem;
        } else {
            try {
                const AnswerMailOutcome outcome = batch.add(mail->raw);
                message.kind = outcome.kind;
                message.referenceNo = outcome.referenceNo;
                message.storedFiles = outcome.storedFiles;
                message.keptAside = outcome.keptAside;
                message.reason = outcome.reason;
                report.answersArrived = report.answersArrived || outcome.answersArrived;
                // Only mails whose outcome asks for removal wait for the commit; the index is the
                // one the append below gives.
                if (outcome.remove)
                    inBatch.append(report.messages.size());
            } catch (const CoreError &error) {
                // This mail stays on the server for the next run.
                message.message = error.message();
            }
        }
        report.messages.append(message);
        // Committing every commitEvery mails lets their numbers be marked while retrieval goes on.
        if (batch.size() >= commitEvery)
            commit();
    }
    try {
        // After a broken connection no final commit is made, so the last batch stays uncommitted
        // and finish() throws the connection's error.
        if (!prefetch.broken())
            commit();
        prefetch.finish();
        session.close();
    } catch (const NetworkError &error) {
        // The session did not end normally: the server deletes nothing, and
        // answers not yet committed are removed with their batch.
        for (ReceivedMessage &message : report.messages)
            message.removed = false;
        for (const qsizetype at : std::as_const(inBatch)) {
            report.messages[at].storedFiles.clear();
            report.messages[at].keptAside.clear();
        }
        status(error.message());
        report.error = error.message();
        return report;
    }
    // Progress reaches (onServer, onServer) only on a normal end.
    if (m_callbacks.progress)
        m_callbacks.progress(report.onServer, report.onServer);
    report.mailboxRead = true;
    return report;
}

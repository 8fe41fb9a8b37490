#include "exchange/MailExchange.h"

#include "CoreError.h"
#include "db/TDMD.h"
#include "exchange/AnswerMailStore.h"
#include "exchange/MailEndpoint.h"
#include "exchange/MailHostMarks.h"
#include "exchange/OutgoingMail.h"
#include "exchange/Pop3Session.h"
#include "exchange/SentFiles.h"
#include "exchange/SmtpSession.h"
#include "exchange/SubjectBuilder.h"
#include "exchange/XmlRecLog.h"

#include <QFileInfo>
#include <memory>

ExchangeJob ExchangeJob::of(TDMD &dmd, const QString &userLogin, const QString &box)
{
    ExchangeJob job;
    job.dbParam = dmd.UniCNT_CMAN.param();
    job.iniPath = dmd.iniPath();
    job.userLogin = userLogin;
    job.box = box;
    dmd.GetMailSetting(box, job.pop3, job.smtp);
    return job;
}

MailExchange::MailExchange(const QSqlDatabase &db, const ExchangeJob &job, Callbacks callbacks)
    : m_db(db)
    , m_job(job)
    , m_callbacks(std::move(callbacks))
{
}

void MailExchange::status(const QString &text) const
{
    if (m_callbacks.status)
        m_callbacks.status(text);
}

QList<SentFile> MailExchange::send(const QStringList &signedFiles)
{
    const MailHostMarks marks = MailHostMarks::read(m_job.iniPath);
    const QString receiverId
        = ReceiverIdentifier(m_job.receiverIndex, IsCustomsTestAccount(m_job.userLogin), m_job.iniPath);
    const QString recipient = m_job.smtp.Mail;
    MailEndpoint endpoint;
    endpoint.host = m_job.smtp.ServerName;
    endpoint.port = m_job.smtp.Port;
    endpoint.user = m_job.smtp.UserName;
    endpoint.password = m_job.smtp.Password;
    endpoint.implicitTls = marks.matchesTls(recipient);
    endpoint.caFile = MailCaFile(m_job.iniPath);
    const QString serverText
        = QStringLiteral("Cannot Connect to SMTP Server(%1:%2)").arg(endpoint.host).arg(endpoint.port);

    std::unique_ptr<SmtpSession> session;
    QList<SentFile> results;
    for (const QString &path : signedFiles) {
        if (m_callbacks.progress)
            m_callbacks.progress(int(results.size()), int(signedFiles.size()));
        if (m_callbacks.fileStarted)
            m_callbacks.fileStarted(path);
        SentFile result;
        result.path = path;
        try {
            const SubjectResult subject = BuildSubject({ path, recipient, m_job.smtp.TaxNo, receiverId, false, marks });
            result.referenceNo = subject.referenceNo;
            const QString attachment = PrepareAttachment(path, subject.fileTag, marks.matchesRename(recipient));
            const QByteArray message = ComposeMail({ m_job.pop3.Mail, recipient, subject.subject, attachment });
            if (!session) {
                status(QStringLiteral("SMTP Connected..."));
                session = std::make_unique<SmtpSession>(endpoint);
            }
            status(subject.referenceNo + QStringLiteral(" : Sending...."));
            try {
                session->send(m_job.pop3.Mail, { recipient }, message);
            } catch (const MailConnectError &error) {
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
            result.backupPath = MoveToSentBackup(attachment, QFileInfo(path).path());
            WriteXmlRec(
                m_db, { subject.documentType, subject.referenceNo, m_job.userLogin, m_job.box, XmlRecStatus::Send });
        } catch (const CoreError &error) {
            result.message
                = error.detail().isEmpty() ? error.message() : error.message() + QStringLiteral(": ") + error.detail();
        }
        results.append(result);
    }
    if (m_callbacks.progress)
        m_callbacks.progress(int(results.size()), int(signedFiles.size()));
    return results;
}

ReceiveReport MailExchange::receive()
{
    ReceiveReport report;
    if (m_job.notCheckMail) {
        report.mailboxRead = true;
        return report;
    }
    const MailHostMarks marks = MailHostMarks::read(m_job.iniPath);
    MailEndpoint endpoint;
    endpoint.host = m_job.pop3.ServerName;
    endpoint.port = m_job.pop3.Port;
    endpoint.user = m_job.pop3.UserName;
    endpoint.password = m_job.pop3.Password;
    endpoint.implicitTls = marks.matchesTls(m_job.pop3.UserName);
    endpoint.caFile = MailCaFile(m_job.iniPath);

    status(QStringLiteral("POP3 Connecting...."));
    Pop3Session session(endpoint);
    try {
        session.open();
    } catch (const NetworkError &error) {
        status(QStringLiteral("POP3 Connect Fail!!!"));
        report.error = QStringLiteral("POP3 Connect Fail!!!: ") + error.message();
        return report;
    }
    status(QStringLiteral("POP3 Connected"));
    const AnswerMailContext context { m_db, m_job.receiveFolder, m_job.userLogin, m_job.box,
        marks.matchesRename(m_job.pop3.ServerName) };
    try {
        report.onServer = session.messageCount();
        if (report.onServer < 1)
            status(QStringLiteral("No messages on server"));
        for (int number = 1; number <= report.onServer; ++number) {
            status(QStringLiteral("Messsage %1 of %2").arg(number).arg(report.onServer));
            if (m_callbacks.progress)
                m_callbacks.progress(number - 1, report.onServer);
            ReceivedMessage message;
            message.number = number;
            const QByteArray raw = session.retrieve(number, maxMailBytes);
            try {
                const AnswerMailOutcome outcome = StoreAnswerMail(context, raw);
                message.kind = outcome.kind;
                message.referenceNo = outcome.referenceNo;
                message.storedFiles = outcome.storedFiles;
                report.answersArrived = report.answersArrived || outcome.answersArrived;
                if (outcome.remove) {
                    session.markDeleted(number);
                    message.removed = true;
                }
            } catch (const NetworkError &) {
                throw;
            } catch (const CoreError &error) {
                // This mail stays on the server for the next run.
                message.message = error.message();
            }
            report.messages.append(message);
        }
        session.close();
    } catch (const NetworkError &error) {
        // The session did not end normally: the server deletes nothing.
        for (ReceivedMessage &message : report.messages)
            message.removed = false;
        status(error.message());
        report.error = error.message();
        return report;
    }
    if (m_callbacks.progress)
        m_callbacks.progress(report.onServer, report.onServer);
    report.mailboxRead = true;
    return report;
}

// The mail servers, the web API service and the signer of the exchange
// tests, started for a demo or a manual try: prints their settings as
// NAME=VALUE lines and "READY", then serves commands read from stdin until
// it ends. The mail servers speak STARTTLS (MAIL_TLS) and the service HTTPS,
// with certificates of a test CA (CA_FILE). Commands:
//   answer SUBJECT|FILE[|FROM]
//                         puts an answer mail with FILE attached into the POP3
//                         mailbox, from the demo mailbox's customs address or FROM
//   received              prints the mails the SMTP server has received
//   left                  prints how many mails wait in the POP3 mailbox
//   webapi-answer TYPE|TRANSACTION|MEMBER|FILE
//                         queues FILE at the web API service as a payload of
//                         document type TYPE, zipped as MEMBER
//   webapi-queued         prints how many answers wait at the web API service
//   webapi-uploads        prints the uploads the web API service has received,
//                         with the file inside each archive
//   webapi-updates        prints the update requests the web API service has received
#include "exchange/OutgoingMail.h"
#include "exchange/ReceivedMail.h"
#include "support/MailPeers.h"
#include "support/TestSigner.h"
#include "support/WebApiPeer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// An access code of the service's form: letters and digits.
QString randomAccessCode()
{
    static const char symbols[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString code;
    for (int i = 0; i < 41; ++i)
        code += QLatin1Char(symbols[QRandomGenerator::global()->bounded(int(sizeof(symbols) - 1))]);
    return code;
}

// One upload as the service received it, and the file inside its archive.
QString describeUpload(const QByteArray &request)
{
    const QJsonObject upload = QJsonDocument::fromJson(request).object();
    const auto member
        = [&upload](const char *name) { return upload.value(QLatin1String(name)).toVariant().toString(); };
    const QByteArray archive = QByteArray::fromBase64(member("payloadContent").toLatin1());
    QString inside;
    const QByteArray content = UnzipFirstMember(archive, &inside);
    return QStringLiteral("upload %1: documentType %2, referenceNo %3, sender %4, receiver %5, payloadFileName %6, "
                          "isPayloadCompress %7; archive of %8 bytes holds %9 (%10 bytes, SHA-256 %11)")
        .arg(member("transactionId"), member("documentType"), member("referenceNo"), member("senderPartnerId"),
            member("receiptPartnerId"), member("payloadFileName"), member("isPayloadCompress"))
        .arg(archive.size())
        .arg(inside)
        .arg(content.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    try {
        TestCa ca;
        SmtpPeer smtp(ca);
        Pop3Peer pop3(ca);
        TestSigner signer;
        const QString accessCode = randomAccessCode();
        WebApiPeer webApi(ca, accessCode);
        const MailEndpoint sending = smtp.endpoint(false);
        const MailEndpoint receiving = pop3.endpoint(false);
        out << "SMTP_HOST=" << sending.host << "\nSMTP_PORT=" << sending.port << "\nSMTP_USER=" << sending.user
            << "\nSMTP_PASSWORD=" << sending.password << "\nPOP3_HOST=" << receiving.host
            << "\nPOP3_PORT=" << receiving.port << "\nPOP3_USER=" << receiving.user
            << "\nPOP3_PASSWORD=" << receiving.password << "\nMAIL_TLS=STARTTLS\nCA_FILE=" << ca.caFile()
            << "\nSIGNER=" << signer.switchSigner() << "\nSIGNER_SCRIPT=" << signer.scriptSigner()
            << "\nSIGNER_PIN=" << signer.pin() << "\nWEBAPI_URL=" << webApi.baseUrl()
            << "\nWEBAPI_ACCESS_CODE=" << accessCode << "\nREADY" << Qt::endl;

        std::string line;
        while (std::getline(std::cin, line)) {
            const QString command = QString::fromStdString(line).trimmed();
            if (command.startsWith(QStringLiteral("answer "))) {
                const QStringList parts = command.mid(7).split(QLatin1Char('|'));
                if (parts.size() != 2 && parts.size() != 3) {
                    out << "error: answer SUBJECT|FILE[|FROM]" << Qt::endl;
                    continue;
                }
                const QString from = parts.value(2, QStringLiteral("customs@localhost"));
                pop3.deliver(ComposeMail({ from, QStringLiteral("demo@localhost"), parts.at(0), parts.at(1) }));
                out << "delivered: " << parts.at(0) << " from " << from << Qt::endl;
            } else if (command == QStringLiteral("received")) {
                const QList<SmtpDelivery> mails = smtp.received();
                for (const SmtpDelivery &mail : mails) {
                    const ReceivedMail parsed = ReceivedMail::parse(mail.raw);
                    QStringList attachments;
                    for (const ReceivedPart &part : parsed.parts)
                        if (part.attachment)
                            attachments << QStringLiteral("%1 (%2 bytes)").arg(part.fileName).arg(part.content.size());
                    out << "mail from " << mail.from << " to " << mail.recipients.join(QStringLiteral(", "))
                        << ", subject \"" << parsed.subject << "\", attached " << attachments.join(QStringLiteral(", "))
                        << Qt::endl;
                }
                out << mails.size() << " mail(s) received" << Qt::endl;
            } else if (command == QStringLiteral("left")) {
                out << pop3.messages().size() << " mail(s) wait in the mailbox" << Qt::endl;
            } else if (command.startsWith(QStringLiteral("webapi-answer "))) {
                const QStringList parts = command.mid(14).split(QLatin1Char('|'));
                QFile file(parts.value(3));
                if (parts.size() != 4 || !file.open(QIODevice::ReadOnly)) {
                    out << "error: webapi-answer TYPE|TRANSACTION|MEMBER|FILE (a file that can be read)" << Qt::endl;
                    continue;
                }
                webApi.queueAnswer(parts.at(1), parts.at(0), parts.at(2), file.readAll());
                out << "queued: " << parts.at(1) << " (" << parts.at(0) << ") holding " << parts.at(2) << Qt::endl;
            } else if (command == QStringLiteral("webapi-queued")) {
                out << webApi.queued() << " answer(s) wait at the web API service" << Qt::endl;
            } else if (command == QStringLiteral("webapi-uploads")) {
                const QList<QByteArray> uploads = webApi.uploads();
                for (const QByteArray &upload : uploads)
                    out << describeUpload(upload) << Qt::endl;
                out << uploads.size() << " upload(s) received" << Qt::endl;
            } else if (command == QStringLiteral("webapi-updates")) {
                const QList<QJsonObject> updates = webApi.updates();
                for (const QJsonObject &update : updates)
                    out << "update " << update.value(QStringLiteral("transactionId")).toString() << ": "
                        << update.value(QStringLiteral("transactionStatus")).toString() << Qt::endl;
                out << updates.size() << " update(s) received" << Qt::endl;
            } else if (!command.isEmpty()) {
                out << "error: unknown command " << command << Qt::endl;
            }
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "exchange peers: %s\n", error.what());
        return 1;
    }
    return 0;
}

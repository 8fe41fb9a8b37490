// The mail servers and the signer of the exchange tests, started for a demo
// or a manual try: prints their settings as NAME=VALUE lines and "READY",
// then serves commands read from stdin until it ends:
//   answer SUBJECT|FILE   puts an answer mail with FILE attached into the POP3 mailbox
//   received              prints the mails the SMTP server has received
//   left                  prints how many mails wait in the POP3 mailbox
#include "exchange/OutgoingMail.h"
#include "exchange/ReceivedMail.h"
#include "support/MailPeers.h"
#include "support/TestSigner.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    try {
        TestCa ca;
        SmtpPeer smtp(ca);
        Pop3Peer pop3(ca);
        TestSigner signer;
        const MailEndpoint sending = smtp.endpoint(false);
        const MailEndpoint receiving = pop3.endpoint(false);
        out << "SMTP_HOST=" << sending.host << "\nSMTP_PORT=" << sending.port << "\nSMTP_USER=" << sending.user
            << "\nSMTP_PASSWORD=" << sending.password << "\nPOP3_HOST=" << receiving.host
            << "\nPOP3_PORT=" << receiving.port << "\nPOP3_USER=" << receiving.user
            << "\nPOP3_PASSWORD=" << receiving.password << "\nCA_FILE=" << ca.caFile()
            << "\nSIGNER=" << signer.switchSigner() << "\nSIGNER_SCRIPT=" << signer.scriptSigner()
            << "\nSIGNER_PIN=" << signer.pin() << "\nREADY" << Qt::endl;

        std::string line;
        while (std::getline(std::cin, line)) {
            const QString command = QString::fromStdString(line).trimmed();
            if (command.startsWith(QStringLiteral("answer "))) {
                const QStringList parts = command.mid(7).split(QLatin1Char('|'));
                if (parts.size() != 2) {
                    out << "error: answer SUBJECT|FILE" << Qt::endl;
                    continue;
                }
                pop3.deliver(ComposeMail({ QStringLiteral("customs@localhost"), QStringLiteral("demo@localhost"),
                    parts.at(0), parts.at(1) }));
                out << "delivered: " << parts.at(0) << Qt::endl;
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

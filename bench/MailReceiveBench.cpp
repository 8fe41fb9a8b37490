// Receiving: 1 000 answer mails in the Dovecot peer's maildir, each retrieved
// in full by one Pop3Session, against the curl program fetching the same
// messages in one run (a URL range, so curl keeps its connection) into
// files. STLS and implicit TLS; medians of a few
// repetitions. Both sides' bytes are compared with what was delivered.
// Then the whole "Receive" of the exchange (each mail read, its answer
// stored in the receive folder, its log rows written, the mail deleted) of
// 1 000 answer mails, against curl fetching the same mails.
//
//   bench_mail_receive [MESSAGES [REPETITIONS]]   default 1000 messages, 5 repetitions

#include "BenchSupport.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "exchange/ExchangeSettings.h"
#include "exchange/MailExchange.h"
#include "exchange/OutgoingMail.h"
#include "exchange/Pop3Session.h"
#include "settings/IniFile.h"
#include "support/MailPeers.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

// The cap handed to every retrieve call is 10 * 1024 * 1024 = 10 485 760 bytes, far above the size
// of the answer mails built here.
constexpr qint64 limit = 10 * 1024 * 1024;

// An answer mail: a short text part and an attachment of about 4 KB.
QByteArray answer(int number)
{
    // Adding 100000000 keeps the numeric part at nine digits for any number below 900 000 000; for
    // example, number 7 gives the suffix 100000007, so every mail's reference differs.
    const QByteArray reference = "A0001" + QByteArray::number(100000000 + number);
    // 3000 random bytes become 4000 base64 characters (4 for every 3), which is the attachment of
    // about 4 KB. Its content differs from mail to mail.
    const QByteArray lines = bench::mimeBase64(bench::randomBytes(3000));
    // Every header and part uses CRLF line ends and the boundary "b". The same reference goes into
    // both the subject and the attachment's name.
    return "From: <customs@example.test>\r\nTo: <box@forwarder.test>\r\nSubject: XML_DATA:CMAN:" + reference
        + ":ES3770079843716227979529374F5\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nAnswer\r\n"
          "--b\r\nContent-Type: application/xml; name=\"CUSRES_"
        + reference + ".xml\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + lines + "--b--\r\n";
}

// The timer covers making the session, opening it and retrieving every listed message. The byte
// comparison runs after the time is read, so it is not counted. A mismatch ends the process, so no
// figure is printed from wrong data.
double sessionSeconds(const MailEndpoint &endpoint, const QList<QByteArray> &expected)
{
    QElapsedTimer timer;
    timer.start();
    Pop3Session session(endpoint);
    session.open();
    QList<QByteArray> got;
    // The messages are kept in the order messageNumbers returns, and got must equal expected
    // element by element, so that order has to match the order of delivery.
    for (const int number : session.messageNumbers())
        got << session.retrieve(number, limit);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (got != expected) {
        std::fprintf(stderr, "the session did not get the messages as delivered\n");
        std::exit(1);
    }
    return seconds;
}

double curlSeconds(const MailEndpoint &endpoint, const QList<QByteArray> &expected, const QString &folder)
{
    // The folder is wiped and made again, so files left by an earlier run cannot pass the byte
    // check below.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString url = QStringLiteral("%1://127.0.0.1:%2/[1-%3]")
                            .arg(endpoint.implicitTls ? QStringLiteral("pop3s") : QStringLiteral("pop3"))
                            .arg(endpoint.port)
                            .arg(expected.size());
    QStringList arguments = { QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--tlsv1.2"),
        QStringLiteral("--cacert"), endpoint.caFile, QStringLiteral("--user"), endpoint.user + u':' + endpoint.password,
        QStringLiteral("--output"), folder + QStringLiteral("/#1"), url };
    // On a plain pop3 URL, --ssl-reqd makes curl require TLS, upgrading the connection, which
    // matches the STLS row of the session.
    if (!endpoint.implicitTls)
        arguments.prepend(QStringLiteral("--ssl-reqd"));
    QProcess curl;
    QElapsedTimer timer;
    // The timer starts before the process is launched, so curl's start-up is part of its figure.
    timer.start();
    curl.start(QStringLiteral("/usr/bin/curl"), arguments);
    // The wait is 600 000 ms. A timeout or a nonzero exit code aborts the whole benchmark.
    if (!curl.waitForFinished(600'000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        std::exit(1);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    for (int i = 0; i < expected.size(); ++i) {
        QFile file(QDir(folder).filePath(QString::number(i + 1)));
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != expected[i]) {
            std::fprintf(stderr, "curl did not get message %d as delivered\n", i + 1);
            std::exit(1);
        }
    }
    return seconds;
}

// The whole "Receive" against curl fetching the same mails first.
void wholeReceive(Pop3Peer &peer, const TestCa &ca, int count, int repetitions, const QString &curlFolder)
{
    TestDatabase db;
    InstallSchema(db.param(), DatabaseKind::Manifest);
    // A fresh database holds the one header row in status W, with the reference number that every
    // composed answer's XML and subject name.
    Sql::exec(db.db(),
        QStringLiteral("INSERT INTO cmanhead (idrefno, idbox, idstatus) VALUES "
                       "('BNCH000000001', 'BNCH', 'W')"));
    TempHome home;
    const QString ini = home.file(QStringLiteral("cman.ini"));
    // The CA file is saved to the ini under Site/MailCAFile. The endpoint is the STLS one (false).
    Ini_Save_Value(ini, QStringLiteral("Site"), QStringLiteral("MailCAFile"), ca.caFile());
    const MailEndpoint endpoint = peer.endpoint(false);
    ExchangeJob job;
    job.iniPath = ini;
    job.userLogin = QStringLiteral("bench");
    job.box = QStringLiteral("BNCH");
    job.pop3.ServerName = endpoint.host;
    job.pop3.Port = endpoint.port;
    job.pop3.UserName = endpoint.user;
    job.pop3.Password = endpoint.password;
    job.smtp.Mail = QStringLiteral("customs@example.test");
    job.programFolder = home.path();

    QList<QByteArray> mails;
    for (int i = 0; i < count; ++i) {
        // Each XML body holds 3000 copies of one letter, and the letter cycles a to z with the
        // index.
        const QString file = home.write(QStringLiteral("CUSRES_%1.xml").arg(i),
            QStringLiteral("<CUSRES><DocumentControl><MessageType>CMAA</MessageType>"
                           "<ReferenceNumber>BNCH000000001</ReferenceNumber><DocumentDetail><ManifestAccept>"
                           "<Message>%1</Message></ManifestAccept></DocumentDetail></DocumentControl></CUSRES>")
                .arg(QString(3000, QChar(u'a' + i % 26))));
        mails << ComposeMail({ job.smtp.Mail, QStringLiteral("box@forwarder.test"),
            QStringLiteral("XML_DATA:CMAN:BNCH000000001:%1").arg(i), file });
    }
    std::vector<double> ours, theirs;
    for (int run = 0; run < repetitions; ++run) {
        // The mails are delivered again on every repetition, because the receive removes what it
        // handled. curl fetches first, so the receive still finds the same mails afterwards.
        for (const QByteArray &mail : mails)
            peer.deliver(mail);
        theirs.push_back(curlSeconds(endpoint, mails, curlFolder));
        // A new temporary receive folder is made on each run, so the file count below counts only
        // this run's stored answers.
        QTemporaryDir rc;
        job.receiveFolder = PrepareReceiveFolder(rc.path(), home.path());
        QElapsedTimer timer;
        timer.start();
        const ReceiveReport report = MailExchange(db.db(), job).receive();
        ours.push_back(timer.nsecsElapsed() / 1e9);
        // A run counts only if the mailbox was read, the peer has no messages left, and the
        // receive folder holds exactly count files.
        if (!report.mailboxRead || !peer.messages().isEmpty()
            || QDir(rc.path()).entryList(QDir::Files).size() != count) {
            std::fprintf(stderr, "the exchange did not receive every mail: %s\n", qPrintable(report.error));
            std::exit(1);
        }
    }
    const double o = bench::median(ours), t = bench::median(theirs);
    std::printf("%-12s %12.3f %12.3f %8.2f\n", "whole Receive", o, t, o / t);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // std::atoi gives 0 for an argument that is not a number, which yields zero messages.
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    TestCa ca;
    Pop3Peer peer(ca);
    QList<QByteArray> answers;
    for (int i = 0; i < count; ++i) {
        answers << answer(i);
        peer.deliver(answers.back());
    }

    std::printf("%d messages of %.1f KB from Dovecot on loopback, %d repetitions\n", count,
        answers.front().size() / 1024.0, repetitions);
    std::printf("%-12s %12s %12s %8s\n", "", "session s", "curl s", "ratio");
    // false comes first, so the STLS row is measured before implicit TLS, and both rows use the
    // same delivered answers and the same curl folder.
    for (const bool tls : { false, true }) {
        const MailEndpoint endpoint = peer.endpoint(tls);
        std::vector<double> ours, theirs;
        for (int run = 0; run < repetitions; ++run) {
            ours.push_back(sessionSeconds(endpoint, answers));
            theirs.push_back(curlSeconds(endpoint, answers, dir.filePath(QStringLiteral("curl"))));
        }
        const double o = bench::median(ours), t = bench::median(theirs);
        std::printf("%-12s %12.3f %12.3f %8.2f\n", tls ? "implicit TLS" : "STLS", o, t, o / t);
    }
    // The whole Receive deletes what it handled: a mailbox of its own.
    Pop3Peer empty(ca);
    // The shared curl folder is passed on as well, and curlSeconds clears it before each use.
    wholeReceive(empty, ca, count, repetitions, dir.filePath(QStringLiteral("curl")));
    return 0;
}

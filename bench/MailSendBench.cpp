// Sending: 1 000 messages, each with a signed-file-sized attachment, through
// one SmtpSession to the local aiosmtpd peer, against the curl program
// sending the same messages to the same peer in one run (one url and
// upload-file pair per message in a config file, so curl keeps its
// connection). STARTTLS and implicit TLS; medians of a few repetitions. Every
// message of each run is checked at the peer.
// Then the whole "Send" of the exchange (subject, composing, mailing, the
// move to BAK and the log row of each file) for 1 000 signed files, against
// curl sending the same composed messages.
//
//   bench_mail_send [MESSAGES [REPETITIONS]]   default 1000 messages, 5 repetitions

#include "BenchSupport.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "documents/SubjectBuilder.h"
#include "exchange/MailExchange.h"
#include "exchange/OutgoingMail.h"
#include "exchange/SmtpSession.h"
#include "settings/IniFile.h"
#include "support/MailPeers.h"
#include "support/TestServer.h"

#include <QDir>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

// Every composed message and every curl config uses this sender and the recipient below, so the
// peer sees the same envelope from both clients.
const QString sender = QStringLiteral("box@forwarder.test");
const QString recipient = QStringLiteral("customs@example.test");

// A mail as Send composes it: an empty text part and a signed file of about 4 KB.
QByteArray message(int number)
{
    // The reference is "A0001" followed by 100000000 + number, so message 7 carries
    // "A0001100000007" in both its subject and its attachment name, which keeps each message
    // distinct.
    const QByteArray reference = "A0001" + QByteArray::number(100000000 + number);
    // 3000 random bytes come to 4000 base64 characters before any line breaks, which is where the
    // roughly 4 KB attachment comes from.
    const QByteArray lines = bench::mimeBase64(bench::randomBytes(3000));
    // The boundary is the single letter b, and the text part has headers but an empty body,
    // matching what Send produces for a file.
    return "From: <box@forwarder.test>\r\nTo: <customs@example.test>\r\n"
           "Subject: XML_DATA:CMAN:"
        + reference
        + ":ES3770079843716227979529374F5\r\n"
          "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
          "--b\r\nContent-Type: text/plain; charset=windows-874\r\nContent-Transfer-Encoding: base64\r\n\r\n\r\n"
          "--b\r\nContent-Type: application/xml; name=\"CMAN_"
        + reference + ".xml.sign\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + lines + "--b--\r\n";
}

// Times a whole session, from opening the connection to the last message, for comparison with one
// curl process that also pays for its own connection setup.
double sessionSeconds(const MailEndpoint &endpoint, const QList<QByteArray> &messages)
{
    // The timer starts before the session is constructed, so connecting, the greeting and any TLS
    // handshake are counted.
    QElapsedTimer timer;
    timer.start();
    SmtpSession session(endpoint);
    for (const QByteArray &m : messages)
        session.send(sender, { recipient }, m);
    // The elapsed time is read before the session goes out of scope, so nothing its destruction
    // does is counted.
    return timer.nsecsElapsed() / 1e9;
}

// Times one curl process, including its startup, running every transfer listed in the config file.
double curlSeconds(const QString &config)
{
    QProcess curl;
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("/usr/bin/curl"), { QStringLiteral("--config"), config });
    // The wait gives up after 600 000 ms (ten minutes). A timeout or a nonzero exit code ends the
    // whole benchmark, so no ratio is ever printed from a failed run.
    if (!curl.waitForFinished(600'000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e9;
}

// Writes each message to its own .eml file and returns a config that lists one url and upload-file
// pair per message. One curl invocation therefore sends them all and can reuse its connection.
QString writeCurlConfig(const QTemporaryDir &dir, const MailEndpoint &endpoint, const QList<QByteArray> &messages)
{
    // ssl-reqd makes curl refuse to continue without TLS. With an smtp URL that means upgrading
    // through STARTTLS, which makes it comparable to the session on the non-implicit endpoint.
    QByteArray config = "silent\nshow-error\nssl-reqd\ntlsv1.2\n";
    config += "cacert = \"" + endpoint.caFile.toUtf8() + "\"\n";
    config += "user = \"" + endpoint.user.toUtf8() + ':' + endpoint.password.toUtf8() + "\"\n";
    config += "mail-from = \"" + sender.toUtf8() + "\"\nmail-rcpt = \"" + recipient.toUtf8() + "\"\n";
    // The scheme follows the endpoint: smtps for implicit TLS from the first byte, and plain smtp
    // (upgraded because of ssl-reqd) otherwise.
    const QByteArray url
        = QByteArray(endpoint.implicitTls ? "smtps" : "smtp") + "://127.0.0.1:" + QByteArray::number(endpoint.port);
    for (int i = 0; i < messages.size(); ++i) {
        const QString file = dir.filePath(QStringLiteral("m%1.eml").arg(i));
        QFile out(file);
        // A short write ends the process, because a truncated message would make the comparison at
        // the peer fail for a reason unrelated to speed.
        if (!out.open(QIODevice::WriteOnly) || out.write(messages[i]) != messages[i].size())
            std::exit(1);
        config += "url = \"" + url + "\"\nupload-file = \"" + file.toUtf8() + "\"\n";
    }
    // The config name includes the port, so the STARTTLS and implicit TLS configs can share one
    // folder without overwriting each other. The message files are rewritten with the same
    // content.
    const QString path = dir.filePath(QStringLiteral("curl-%1.config").arg(endpoint.port));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(config) != config.size())
        std::exit(1);
    return path;
}

// The messages of the last run all arrived intact; the connections they came on.
int checkArrived(const SmtpPeer &peer, qsizetype before, const QList<QByteArray> &messages)
{
    // Only deliveries recorded after the count taken before the run belong to it. They must match
    // the sent messages one for one and in the same order.
    const QList<SmtpDelivery> mails = peer.received().mid(before);
    QSet<int> ports;
    bool same = mails.size() == messages.size();
    // The loop stops at the first difference. A mismatch in count or content ends the benchmark.
    for (qsizetype i = 0; same && i < mails.size(); ++i) {
        same = mails[i].raw == messages[i];
        ports.insert(mails[i].clientPort);
    }
    if (!same) {
        std::fprintf(stderr, "the peer did not get the messages as sent\n");
        std::exit(1);
    }
    // The number of distinct client ports is the number of connections used. With reuse, 1000
    // messages arriving on one port give 1.
    return int(ports.size());
}

// Signed files of about 3 KB in a fresh folder.
QStringList signedFiles(const QString &folder, int count)
{
    // mkpath succeeds if the folder already exists, and wholeSend always passes a path inside a
    // fresh temporary folder.
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QByteArray content = bench::randomBytes(3000);
        // File i is named CMAN_A0001 followed by 100000000 + i, so file 0 is
        // CMAN_A0001100000000.xml.sign.
        paths << QDir(folder).filePath(QStringLiteral("CMAN_A0001%1.xml.sign").arg(100000000 + i));
        QFile out(paths.back());
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            std::exit(1);
    }
    return paths;
}

// The whole "Send" against curl sending the messages it would compose.
void wholeSend(const SmtpPeer &peer, const TestCa &ca, int count, int repetitions)
{
    // The exchange needs a manifest database to write its log rows into, so one is created with
    // the schema installed.
    TestDatabase db;
    InstallSchema(db.param(), DatabaseKind::Manifest);
    TempHome home;
    const QString ini = home.file(QStringLiteral("cman.ini"));
    // The CA file goes into the ini under Site/MailCAFile so the exchange can verify the peer's
    // test certificate.
    Ini_Save_Value(ini, QStringLiteral("Site"), QStringLiteral("MailCAFile"), ca.caFile());
    // Uses the non-implicit endpoint, the one main labels STARTTLS.
    const MailEndpoint endpoint = peer.endpoint(false);
    ExchangeJob job;
    job.iniPath = ini;
    job.userLogin = QStringLiteral("bench");
    job.box = QStringLiteral("BNCH");
    job.pop3.Mail = sender;
    job.smtp.ServerName = endpoint.host;
    job.smtp.Port = endpoint.port;
    job.smtp.UserName = endpoint.user;
    job.smtp.Password = endpoint.password;
    job.smtp.Mail = recipient;
    // The tax number also goes into BuildSubject below, so curl's messages carry the same subjects
    // the exchange builds.
    job.smtp.TaxNo = QStringLiteral("0105599000019");

    std::vector<double> ours, theirs;
    for (int run = 0; run < repetitions; ++run) {
        QTemporaryDir dir;
        // Each run gets fresh files because Send moves the files it has sent (to BAK), so the same
        // files cannot be sent twice.
        const QStringList files = signedFiles(dir.filePath(QStringLiteral("xml")), count);
        QList<QByteArray> composed;
        // The messages for curl are composed before timing starts, with the same subject builder
        // and composer the exchange uses, so curl sends messages of the same shape without paying
        // for building them.
        for (const QString &file : files)
            composed << ComposeMail({ sender, recipient,
                BuildSubject({ file, recipient, job.smtp.TaxNo, ReceiverIdentifier(0, false, ini), false, {} }).subject,
                file });
        const QString config = writeCurlConfig(dir, endpoint, composed);

        const qsizetype before = peer.received().size();
        QElapsedTimer timer;
        timer.start();
        const QList<SentFile> sent = MailExchange(db.db(), job).send(files);
        ours.push_back(timer.nsecsElapsed() / 1e9);
        // Every file must report sent, and the peer must have gained exactly count deliveries.
        // Otherwise the timing would describe an incomplete Send.
        if (std::any_of(sent.begin(), sent.end(), [](const SentFile &file) { return !file.sent; })
            || peer.received().size() - before != count) {
            std::fprintf(stderr, "the exchange did not send every file\n");
            std::exit(1);
        }
        // curl runs after the exchange within the same repetition, so both medians are built from
        // interleaved runs.
        theirs.push_back(curlSeconds(config));
    }
    const double o = bench::median(ours), t = bench::median(theirs);
    // The two connection columns are left blank because this comparison does not count
    // connections.
    std::printf("%-12s %12.3f %12.3f %12s %12s %8.2f\n", "whole Send", o, t, "", "", o / t);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The arguments are read with atoi, so text that is not a number counts as 0.
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
    QList<QByteArray> messages;
    for (int i = 0; i < count; ++i)
        messages << message(i);
    // One temporary folder holds the message files and both configs for the two TLS modes.
    QTemporaryDir dir;
    TestCa ca;
    SmtpPeer peer(ca);

    std::printf("%d messages of %.1f KB to aiosmtpd on loopback, %d repetitions\n", count,
        messages.front().size() / 1024.0, repetitions);
    std::printf("%-12s %12s %12s %12s %12s %8s\n", "", "session s", "curl s", "conns", "curl conns", "ratio");
    // false is the STARTTLS endpoint and true is implicit TLS, as the printed label shows.
    for (const bool tls : { false, true }) {
        const MailEndpoint endpoint = peer.endpoint(tls);
        // The config is written once per mode and reused for every repetition, since the messages
        // do not change.
        const QString config = writeCurlConfig(dir, endpoint, messages);
        std::vector<double> ours, theirs;
        int ourConnections = 0, theirConnections = 0;
        for (int run = 0; run < repetitions; ++run) {
            // The received count is taken again before each client, so each check sees only that
            // client's deliveries.
            qsizetype before = peer.received().size();
            ours.push_back(sessionSeconds(endpoint, messages));
            // The connection counts kept are those of the last repetition. Both clients are
            // checked on every run.
            ourConnections = checkArrived(peer, before, messages);
            before = peer.received().size();
            theirs.push_back(curlSeconds(config));
            theirConnections = checkArrived(peer, before, messages);
        }
        const double o = bench::median(ours), t = bench::median(theirs);
        std::printf("%-12s %12.3f %12.3f %12d %12d %8.2f\n", tls ? "implicit TLS" : "STARTTLS", o, t, ourConnections,
            theirConnections, o / t);
    }
    wholeSend(peer, ca, count, repetitions);
    return 0;
}

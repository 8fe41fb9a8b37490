// Receiving by web API: 1 000 answers queued at the local HTTPS test service
// are downloaded (one download request, one update request per payload),
// logged in the web API exchange database and extracted into the receive
// folder by WebApiRoute::Webapi_RECEIVE, against the curl program sending the
// same HTTPS requests (the download and every update, one process, so curl
// keeps its connection) to the same service in the same run. Medians of a
// few repetitions; every run is checked (all payloads stored and extracted,
// the queue emptied).
//
//   bench_webapi [PAYLOADS [REPETITIONS]]   default 1000 payloads, 5 repetitions
//   WEBAPI_BENCH_TRACE=1 prints the route's status texts with their times.

#include "BenchSupport.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "exchange/WebApiRoute.h"
#include "support/ManifestSeed.h"
#include "support/TestServer.h"
#include "support/WebApiPeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

// The same box is used to configure the mailbox, seed the manifests and build every reference
// number.
const QString box = QStringLiteral("BNCH");
const QString account = QStringLiteral("bench.sender@broker.test");
// The peer is created with this code, and both curl's requests and the route's configuration send
// it back.
const QString accessCode = QStringLiteral("BnChQk2LmX9pRt4WzY6bNc3JfG8sAe5UoKi1MqHvT");

QString referenceNo(int i)
{
    // For example, i = 42 gives BNCH100000042, the reference number of a manifest seeded in main.
    return box + QString::number(100000000 + i);
}

QString transactionId(int run, int i)
{
    // Appends the run as two digits and the index as seven zero-padded digits, so run 3 and index
    // 42 produce "03" followed by "0000042" before the @msh.bench suffix, keeping every id unique
    // across runs.
    return QStringLiteral("20261214%1%2@msh.bench").arg(run, 2, 10, QLatin1Char('0')).arg(i, 7, 10, QLatin1Char('0'));
}

// An answer of about 2 KB.
QByteArray answer(int i)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CusresMSG><ReferenceNumber>"
        + referenceNo(i).toLatin1() + "</ReferenceNumber>";
    for (int line = 0; line < 40; ++line)
        xml += "<Line no=\"" + QByteArray::number(line) + "\">" + QByteArray::number(i * 7919 + line, 16).repeated(3)
            + "</Line>\n";
    return xml + "</CusresMSG>\n";
}

void queue(WebApiPeer &peer, int run, int count)
{
    for (int i = 0; i < count; ++i)
        peer.queueAnswer(transactionId(run, i), QStringLiteral("CMAN"),
            QStringLiteral("CMAA_%1.xml").arg(referenceNo(i)), answer(i));
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile out(path);
    // A short write ends the process, since a truncated request body or config would change what
    // curl sends.
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        std::exit(1);
}

// One curl process: the download request, then an update request for each payload.
double curlSeconds(const QTemporaryDir &dir, const WebApiPeer &peer, const QString &caFile, int run, int count)
{
    // Builds one curl config in which "next" separates the requests, so the common options are
    // repeated for each URL. Only the curl process itself is timed. Writing the body files and
    // config happens before the timer starts.
    const QByteArray base = peer.baseUrl().toUtf8() + "/cloudms/msh/rest/tx/";
    const QByteArray common = "cacert = \"" + caFile.toUtf8()
        + "\"\nheader = \"Content-Type: application/json\"\noutput = \"/dev/null\"\nfail\n";
    QByteArray config = "silent\nshow-error\n";
    const QString download = dir.filePath(QStringLiteral("download.json"));
    // The limit of 5000 is above the default 1000 payloads, so one download request can return the
    // whole queue.
    writeFile(download, "{\"accessCode\":\"" + accessCode.toUtf8() + "\",\"documentType\":\"CMAN\",\"limit\":5000}");
    config += common + "url = \"" + base + "download\"\ndata-binary = \"@" + download.toUtf8() + "\"\n";
    for (int i = 0; i < count; ++i) {
        const QString update = dir.filePath(QStringLiteral("update-%1.json").arg(i));
        // Marking each transaction DOWNLOADED is what empties the queue, which main checks after
        // curl.
        writeFile(update,
            "{\"accessCode\":\"" + accessCode.toUtf8() + "\",\"transactionId\":\"" + transactionId(run, i).toUtf8()
                + "\",\"transactionStatus\":\"DOWNLOADED\"}");
        config += "next\n" + common + "url = \"" + base + "update\"\ndata-binary = \"@" + update.toUtf8() + "\"\n";
    }
    const QString path = dir.filePath(QStringLiteral("curl.config"));
    writeFile(path, config);

    QProcess curl;
    QElapsedTimer timer;
    timer.start();
    curl.start(QStringLiteral("/usr/bin/curl"), { QStringLiteral("--config"), path });
    // The wait is capped at ten minutes, and a timeout or failure ends the benchmark.
    if (!curl.waitForFinished(600'000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The arguments are read with atoi, so text that is not a number counts as 0.
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;

    TestCa ca;
    WebApiPeer peer(ca, accessCode);
    // The route uses two databases: the manifest database for mailboxes and manifests, and the web
    // API exchange database into which it logs payloads.
    TestDatabase manifest;
    InstallSchema(manifest.param(), DatabaseKind::Manifest);
    TestDatabase exchange;
    InstallSchema(exchange.param(), DatabaseKind::WebApi);
    TempHome home;
    const QString ini = home.file(QStringLiteral("cman.ini"));
    ConfigureWebApiSite(ini, exchange.param(), account, accessCode, ca.caFile());
    // The mailbox gets its ediuser row and is pointed at the peer's URL, which gives the route a
    // web API route to follow.
    manifestseed::insertRow(manifest.db(), QStringLiteral("ediuser"), { { QStringLiteral("idbox"), box } });
    PointMailboxAtWebApi(manifest.db(), box, peer.baseUrl(), account);
    // The manifests seeded here carry the same reference numbers as the answers.
    for (int i = 0; i < count; ++i)
        manifestseed::addManifest(manifest.db(), referenceNo(i), box);

    WebApiJob job;
    job.iniPath = ini;
    job.programFolder = home.path();
    job.userLogin = QStringLiteral("bench");
    job.box = box;
    job.receiveFolder = home.file(QStringLiteral("RC"));

    std::vector<double> ours, theirs;
    for (int run = 0; run < repetitions; ++run) {
        QTemporaryDir dir;
        // The curl run uses even transaction ids (run × 2) and the route odd ones (run × 2 + 1),
        // so no id is reused between the two or across runs.
        queue(peer, run * 2, count);
        theirs.push_back(curlSeconds(dir, peer, ca.caFile(), run * 2, count));
        // curl's updates must have emptied the queue. Otherwise answers left over would be picked
        // up by the route's run.
        if (peer.queued() != 0) {
            std::fprintf(stderr, "curl left %d answers queued\n", peer.queued());
            return 1;
        }

        // The receive folder and the log table are emptied first, so the counts checked below are
        // this run's alone.
        QDir(job.receiveFolder).removeRecursively();
        QDir().mkpath(job.receiveFolder);
        Sql::exec(exchange.db(), QStringLiteral("DELETE FROM cusres_webapi"));
        queue(peer, run * 2 + 1, count);
        QElapsedTimer timer;
        timer.start();
        // The timer starts before the route is built. The callback reads the environment on each
        // status text and, when WEBAPI_BENCH_TRACE is set, prints the text with the elapsed time.
        WebApiRoute route(manifest.db(), job, { [&timer](const QString &text) {
            if (qEnvironmentVariableIsSet("WEBAPI_BENCH_TRACE"))
                std::fprintf(stderr, "%8.3f %s\n", timer.nsecsElapsed() / 1e9, qPrintable(text));
        } });
        // A false result here means the mailbox has no web API route, and the benchmark stops.
        if (!route.Webapi_RECEIVE(QStringLiteral("CMAN"))) {
            std::fprintf(stderr, "the mailbox has no web API route\n");
            return 1;
        }
        ours.push_back(timer.nsecsElapsed() / 1e9);
        const int stored = Sql::scalar(exchange.db(), QStringLiteral("SELECT COUNT(*) FROM cusres_webapi")).toInt();
        // A run counts only if count payloads were downloaded, extracted, stored and written as
        // files, and the queue is empty.
        if (route.lastReceipt().downloaded != count || route.lastReceipt().extracted.size() != count || stored != count
            || peer.queued() != 0 || QDir(job.receiveFolder).entryList(QDir::Files).size() != count) {
            std::fprintf(stderr, "the route did not store and extract every payload\n");
            return 1;
        }
    }
    const double o = bench::median(ours), t = bench::median(theirs);
    std::printf("%d answers of %.1f KB from the local HTTPS service, %d repetitions\n", count,
        answer(0).size() / 1024.0, repetitions);
    std::printf("%-30s %10s %14s %8s\n", "", "total s", "per payload ms", "ratio");
    // The per-payload figure is the total time in milliseconds divided by count. For example, 2.5
    // s for 1000 payloads is 2.5 ms.
    std::printf("%-30s %10.3f %14.3f %8s\n", "curl: download + updates", t, t * 1000 / count, "");
    // The ratio is the route's median divided by curl's, so a value above 1 means the route is
    // slower.
    std::printf("%-30s %10.3f %14.3f %8.2f\n", "Webapi_RECEIVE (log, extract)", o, o * 1000 / count, o / t);
    return 0;
}

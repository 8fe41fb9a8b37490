// Generation speed: one manifest of N items (each with 2 container lines and
// 1 dangerous-goods line) against the sum of two baselines measured in the
// same run: reading the same rows with one SELECT per table through the raw
// MariaDB client library, and serialising the same document with pugixml.
// For comparison, not in the ratio: the same SELECTs through Qt's driver with
// every value read ("qt select").
// Then 1 000 manifests of 10 items in one batch, and the peak memory of the
// largest generation (in a child process of its own).
//
//   bench_generation            all figures
//   bench_generation --memory N peak memory of one generation of N items (used by the above)

#include "BenchSupport.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "documents/DocumentCheck.h"
#include "documents/GenerationBatch.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <mysql.h>
#include <pugixml.hpp>
#include <vector>

namespace {

// The same box appears in the cmanhead rows, the ediuser row and the generation settings.
const QString box = QStringLiteral("BNCH");

void addManifest(const QSqlDatabase &db, const QString &refno, int items)
{
    // Only the ctndtail and dgdtail inserts use this map. The header insert and the item insert
    // each bind :r through a map of their own.
    const QVariantMap r { { QStringLiteral("r"), refno }, { QStringLiteral("n"), items } };
    Sql::exec(db,
        QStringLiteral(
            "INSERT INTO cmanhead (idrefno, idbox, idstatus, idmsgfn, idmodetrans, idprocessind, iddriverid, "
            "iddrivername, idcarlicense, idcartype, idcarcountry, idcarbrandname, idmbl, idfreighttaxid, "
            "idfreightbranch, idportloading, idportdischarge, idshednumber, idcararrivaldate) "
            "VALUES (:r, 'BNCH', 'N', '9-Original', '3-ทางรถยนต์, คนเดินทางบก', '23-Import', '3430100012345', "
            "'นายสมชาย ใจดี', '70-1234', '1100', 'LA', 'HINO', 'MBL-1', '0105560000071', '000000', 'LAVTE', "
            "'THNKI', '3102', '03/03/2025')"),
        { { QStringLiteral("r"), refno } });
    // One item per sequence value, numbered with LPAD to 4 digits. For example, seq 12 becomes
    // '0012'.
    Sql::exec(db,
        QStringLiteral("INSERT INTO cmandetail (idrefno, iditem, idhbl, idspname, idspcp, idsppostcode, idspcountry, "
                       "idcnname, idcncp, idcntax, idcnbranch, idcnpostcode, idcncountry, idgross, idgrossunit, idnet, "
                       "idnetunit, idqty, idqtyunit, "
                       "idpackage, idpackageunit, idshippingmark, iddscgoods, idcargotype, idcargomove, idtotalfreval, "
                       "idtotalfrevalunit, idlastitem, idstatus) "
                       "SELECT :r, LPAD(seq, 4, '0'), CONCAT('HBL-', seq), 'Mekong Agro Co., Ltd.', "
                       "'Mekong Agro Co., Ltd. 12 Thadeua Road, Vientiane', '01000', 'LA', 'บริษัท สาธิตอาหาร จำกัด', "
                       "'บริษัท สาธิตอาหาร จำกัด 99/1 ถนนมิตรภาพ หนองคาย', '0105560000021', '000000', '43000', 'TH', "
                       "1000 + seq / 10, 'KGM', 990, 'KGM', 20, 'C62', 20, 'CT', 'N/M', CONCAT('ข้าวสาร ล็อตที่ ', seq), "
                       "'1-General', '6-Through Cargo', 12500.50, 'THB', 'N', 'N' FROM seq_1_to_%1")
            .arg(items),
        { { QStringLiteral("r"), refno } });
    // Two container lines per item. For example, item 5 on the second pass gets container number
    // MSKU0000052. 1 000 items therefore give 2 000 ctndtail rows.
    for (int c = 1; c <= 2; ++c)
        Sql::exec(db,
            QStringLiteral("INSERT INTO ctndtail (idrefno, iditem, idconno, idconsize, idcontype, idsealno, idlast) "
                           "SELECT :r, LPAD(seq, 4, '0'), CONCAT('MSKU', LPAD(seq, 6, '0'), '%1'), '22G1', '8-FCL', "
                           "CONCAT('SL', seq), 'N' FROM seq_1_to_%2")
                .arg(c)
                .arg(items),
            r);
    // One dangerous-goods line per item, keyed by the same 4-digit item numbers as cmandetail.
    Sql::exec(db,
        QStringLiteral("INSERT INTO dgdtail (idrefno, iditem, idcode, idimo, idundg, idlast) "
                       "SELECT :r, LPAD(seq, 4, '0'), 'DG', '3', '1203', 'N' FROM seq_1_to_%1")
            .arg(items),
        r);
}

GenerationSettings settingsFor(const QString &folder, const QString &ini)
{
    GenerationSettings s;
    s.iniPath = ini;
    s.box = box;
    s.userLogin = QStringLiteral("bench");
    s.outputFolder = folder;
    return s;
}

// One SELECT per table through the client library, every row fetched.
double rawSelectSeconds(const TDBConnectParam &p, const QString &refno)
{
    QByteArrayList statements;
    // The reference number is written into the statement between quotes without escaping. The BNCH
    // reference numbers built in main hold only letters and digits.
    for (const char *table : { "cmanhead", "cmandetail", "ctndtail", "dgdtail" })
        statements << QByteArray("select * from ") + table + " where idrefno = '" + refno.toUtf8() + "'";
    // The result is -1 when no value came back, so an empty manifest cannot pass for a fast read.
    return bench::rawReadSeconds(p, statements);
}

// The same SELECTs through Qt's driver, every value of every row read.
double qtSelectSeconds(const QSqlDatabase &db, const QString &refno)
{
    QElapsedTimer timer;
    timer.start();
    qint64 values = 0;
    for (const char *table : { "cmanhead", "cmandetail", "ctndtail", "dgdtail" }) {
        QSqlQuery query(db);
        // A forward-only query lets the driver drop rows once they are read instead of keeping
        // them for scrolling back, which is closer to the unbuffered raw read.
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral("select * from %1 where idrefno = :r").arg(QLatin1String(table))))
            return -1;
        query.bindValue(QStringLiteral(":r"), refno);
        if (!query.exec())
            return -1;
        const int columns = query.record().count();
        while (query.next())
            for (int i = 0; i < columns; ++i)
                values += query.value(i).isValid() ? 1 : 0;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    // The result is -1 on a failed prepare or exec, or when no value was read.
    return values > 0 ? seconds : -1;
}

double serialiseSeconds(const QString &xmlPath, const QString &target)
{
    pugi::xml_document doc;
    // The file is loaded before the timer starts, so only the save with tab indentation in UTF-8
    // is timed.
    doc.load_file(xmlPath.toUtf8().constData());
    QElapsedTimer timer;
    timer.start();
    doc.save_file(target.toUtf8().constData(), "\t", pugi::format_default, pugi::encoding_utf8);
    return timer.nsecsElapsed() / 1e9;
}

// The document check of a written file, and the plain parse it begins with.
double checkSeconds(const QString &xmlPath)
{
    QElapsedTimer timer;
    timer.start();
    DocumentCheck(QFileInfo(xmlPath).size()).check(xmlPath);
    return timer.nsecsElapsed() / 1e9;
}

double parseSeconds(const QString &xmlPath)
{
    QElapsedTimer timer;
    timer.start();
    // The timing includes building the document, which matches how checkSeconds starts from the
    // path.
    pugi::xml_document doc;
    doc.load_file(xmlPath.toUtf8().constData());
    return timer.nsecsElapsed() / 1e9;
}

// Reads VmHWM, the process's peak resident size in kB. For example, the line "VmHWM:   12345 kB"
// gives 12345. It returns -1 if the file cannot be read or has no such line.
qint64 peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Each instance has its own test database with the manifest schema, plus a temporary folder for
// the output and the ini path.
struct BenchDb
{
    TestDatabase db;
    QTemporaryDir dir;
    BenchDb()
    {
        InstallSchema(db.param(), DatabaseKind::Manifest);
        Sql::exec(db.db(),
            QStringLiteral("INSERT INTO ediuser (idbox, refnum, taxno) VALUES ('BNCH', '0', '0105599000019')"));
    }
    QString out() const { return dir.path(); }
    QString ini() const { return dir.filePath(QStringLiteral("cman.ini")); }
};

int memoryMode(int items)
{
    // A database of its own, so the 9999-item manifest is the only one in it.
    BenchDb bench;
    const QString refno = QStringLiteral("BNCH%1").arg(items, 9, 10, QLatin1Char('0'));
    addManifest(bench.db.db(), refno, items);
    // VmHWM is a peak for the whole process. Running this in a child of its own keeps the parent's
    // earlier benchmarks out of both figures.
    const qint64 before = peakKilobytes();
    GenerationBatch(bench.db.db(), settingsFor(bench.out(), bench.ini())).run({ refno });
    // The two numbers go to stdout, before and after, for the parent to parse. It does not print a
    // difference itself.
    std::printf("%lld %lld\n", static_cast<long long>(before), static_cast<long long>(peakKilobytes()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == u"--memory")
        return memoryMode(args.at(2).toInt());

    BenchDb bench;
    std::printf("generation of one manifest (2 container lines and 1 dangerous-goods line per item), median of 5\n");
    std::printf("generate includes the document check; check / parse compares it with a plain parse of the file\n");
    std::printf("%8s %12s %12s %12s %8s %14s %12s %9s %9s %7s\n", "items", "generate s", "select s", "serialise s",
        "ratio", "s per 1000 it.", "qt select s", "check s", "parse s", "c / p");
    for (const int items : { 1000, 3000, 9999 }) {
        // BNCH plus the item count padded to 9 digits. For example, 1000 gives BNCH000001000, so
        // each size has its own manifest.
        const QString refno = QStringLiteral("BNCH%1").arg(items, 9, 10, QLatin1Char('0'));
        addManifest(bench.db.db(), refno, items);
        std::vector<double> generate, select, serialise, qtSelect, check, parse;
        for (int run = 0; run < 5; ++run) {
            GenerationBatch batch(bench.db.db(), settingsFor(bench.out(), bench.ini()));
            QElapsedTimer timer;
            timer.start();
            batch.run({ refno });
            generate.push_back(timer.nsecsElapsed() / 1e9);
            // No file means the generation refused the manifest. The first 2 000 characters of its
            // report are printed and the benchmark stops.
            if (batch.files().isEmpty()) {
                std::fprintf(stderr, "%s not written:\n%s\n", qPrintable(refno),
                    qPrintable(batch.report().lines().join(u'\n').left(2000)));
                return 1;
            }
            select.push_back(rawSelectSeconds(bench.db.param(), refno));
            qtSelect.push_back(qtSelectSeconds(bench.db.db(), refno));
            serialise.push_back(
                serialiseSeconds(batch.files().first().xmlPath, bench.dir.filePath(QStringLiteral("copy.xml"))));
            check.push_back(checkSeconds(batch.files().first().xmlPath));
            parse.push_back(parseSeconds(batch.files().first().xmlPath));
        }
        const double g = bench::median(generate), s = bench::median(select), x = bench::median(serialise);
        const double c = bench::median(check), p = bench::median(parse);
        // The ratio is generate over the sum of the raw select and the serialise. Seconds per 1
        // 000 items is g / items × 1000; for example, 6 s for 3000 items prints 2.000.
        std::printf("%8d %12.3f %12.3f %12.3f %8.2f %14.3f %12.3f %9.3f %9.3f %7.2f\n", items, g, s, x, g / (s + x),
            g / items * 1000, bench::median(qtSelect), c, p, c / p);
    }

    {
        QStringList refnos;
        for (int i = 1; i <= 1000; ++i) {
            // BNCHM plus 8 digits keeps these reference numbers at 13 characters, like the BNCH
            // ones, without colliding with them.
            refnos << QStringLiteral("BNCHM%1").arg(i, 8, 10, QLatin1Char('0'));
            addManifest(bench.db.db(), refnos.last(), 10);
        }
        GenerationBatch batch(bench.db.db(), settingsFor(bench.out(), bench.ini()));
        QElapsedTimer timer;
        timer.start();
        batch.run(refnos);
        const double seconds = timer.nsecsElapsed() / 1e9;
        // Milliseconds per manifest are seconds × 1000 / 1000, which is the same number as the
        // total seconds, so the one value fills both fields.
        std::printf("batch of 1000 manifests x 10 items: %.2f s in all, %.1f ms per manifest\n", seconds, seconds);
    }

    QProcess child;
    // Runs this same program with --memory 9999 and waits up to 600 000 ms for it.
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--memory"), QStringLiteral("9999") });
    child.waitForFinished(600000);
    const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
    // The memory line is printed only when the child wrote exactly two numbers. The growth is
    // after minus before, divided by 1024 to turn kB into MB.
    if (kb.size() == 2) {
        std::printf("peak memory of the 9999-item generation: %.1f MB (process peak %.1f MB, %.1f MB before)\n",
            (kb.at(1).toLongLong() - kb.at(0).toLongLong()) / 1024.0, kb.at(1).toLongLong() / 1024.0,
            kb.at(0).toLongLong() / 1024.0);
    }
    return 0;
}

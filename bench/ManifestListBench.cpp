// The manifest list with 100 000 manifests in one mailbox, each figure as a
// ratio to a baseline measured in the same run (medians of 5 runs):
// (a) "ALL" loaded into a ResultTable and its first rows painted in a
//     DataGrid, against Debian's mariadb client running the same select with
//     its output to /dev/null;
// (b) peak memory of the load (in a child process) against the raw result:
//     the sum of the value lengths as the server sends them as text;
// (c) sorting the 100 000 rows by a column (a title click after a sort by
//     another column), against one second.
// For reference it also times the load alone and an unbuffered read of the
// same select through the client library.
//
//   bench_manifest_list                  all figures
//   bench_manifest_list --memory DBNAME  peak memory of one load (used by the above)

#include "BenchSupport.h"
#include "db/ResultTable.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "manifest/ManifestList.h"
#include "support/TestServer.h"
#include "widgets/DataGrid.h"
#include "widgets/GridHelpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>
#include <mysql.h>
#include <vector>

namespace {

// Every generated manifest and both the list select and the raw-size query are for this box.
const QString box = QStringLiteral("BNCH");
constexpr int manifests = 100000;
// Every figure is the median of this many runs.
constexpr int runs = 5;

// Looks up a line of /proc/self/status, such as "VmRSS:   12345 kB", and returns the first number
// after the key (12345 here). It returns -1 if the file cannot be opened or the key is missing.
qint64 statusKilobytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// 100 000 manifests of one mailbox with the values a border office sees:
// Thai and Lao drivers, Thai plates, a spread of statuses and answer dates.
void generate(const QSqlDatabase &db)
{
    // A single INSERT … SELECT over the seq_1_to_N sequence table builds every row on the server.
    // Values cycle with seq modulo small numbers, so idstatus with seq % 10 gives N, N, W, E, A,
    // A, A, C, C and NULL (20% N, 30% A), and dates spread over 700 days.
    Sql::exec(db,
        QStringLiteral(
            "INSERT INTO cmanhead (idrefno, idjobno, idreceivedcontrol, idmsgfn, idmsgfnindex, idfreightname, "
            "idfreighttaxid, idfreightbranch, iddriverid, iddrivername, idcarlicense, idcartype, idcartypename, "
            "idcarprovince, idcarprovincename, idcarbrandname, idcararrivaldate, idportloading, idportloadingname, "
            "idportdischarge, idportdischargename, idshednumber, idshednumbername, idcontainerno, idcontainercode, "
            "idcontainertype, idcontainertypeindex, idstatus, idgdate, idgtime, idrdate, idrtime, iduserpg, idbox, "
            "idmodetrans, idprocessind, idcarcountry, idcarcountryname, iddeparturedate, ideseal, idcancelitem) "
            "SELECT CONCAT('BNCH', LPAD(seq, 9, '0')), CONCAT('JOB', YEAR(d), '-', LPAD(seq, 6, '0')), "
            "IF(seq % 3 = 0, NULL, CONCAT('A', LPAD(seq * 7 % 1000000, 12, '0'))), '9-Original', 0, "
            "ELT(1 + seq % 4, 'บริษัท สาธิตขนส่ง จำกัด', 'Mekong Logistics Co., Ltd.', "
            "'ห้างหุ้นส่วนจำกัด หนองคายชิปปิ้ง', 'Lao Freight Services'), "
            "ELT(1 + seq % 4, '0105560000021', NULL, '0435561000123', NULL), "
            "ELT(1 + seq % 4, '000000', NULL, '000001', NULL), "
            "LPAD(3430100000000 + seq, 13, '0'), "
            "ELT(1 + seq % 8, 'นายสมชาย ใจดี', 'นายวิชัย ศรีสุข', 'นายประเสริฐ บุญมา', 'นายสมศักดิ์ แก้วมณี', "
            "'นางสาวสุดา พรหมมา', 'Mr. Khamphone Sisavath', 'Mr. Bounmy Phommachanh', 'นายอนุชา ทองดี'), "
            "CONCAT(ELT(1 + seq % 6, '70', '71', 'กข', '3ฒ', '1กก', 'บพ'), '-', LPAD(seq % 9973, 4, '0')), "
            "ELT(1 + seq % 3, '01', '02', '05'), ELT(1 + seq % 3, 'รถบรรทุก 6 ล้อ', 'รถบรรทุก 10 ล้อ', 'รถหัวลาก'), "
            "ELT(1 + seq % 4, '10', '43', '41', '30'), "
            "ELT(1 + seq % 4, 'กรุงเทพมหานคร', 'หนองคาย', 'อุดรธานี', 'นครราชสีมา'), "
            "ELT(1 + seq % 4, 'ISUZU', 'HINO', 'FUSO', 'VOLVO'), DATE_FORMAT(d, '%d/%m/%Y'), "
            "ELT(1 + seq % 2, 'LAVTE', 'THBKK'), ELT(1 + seq % 2, 'Vientiane', 'Bangkok'), "
            "ELT(1 + seq % 2, 'THNKI', 'LAVTE'), ELT(1 + seq % 2, 'Nong Khai', 'Vientiane'), "
            "ELT(1 + seq % 3, '3102', '3101', '3103'), "
            "ELT(1 + seq % 3, 'ด่านศุลกากรหนองคาย', 'ด่านศุลกากรท่าลี่', 'ด่านศุลกากรเชียงคาน'), "
            "IF(seq % 5 = 0, CONCAT('MSKU', LPAD(seq, 7, '0')), NULL), IF(seq % 5 = 0, '22G1', NULL), "
            "IF(seq % 5 = 0, '8-FCL', NULL), IF(seq % 5 = 0, 8, NULL), "
            "ELT(1 + seq % 10, 'N', 'N', 'W', 'E', 'A', 'A', 'A', 'C', 'C', NULL), "
            "DATE_FORMAT(d, '%Y/%m/%d'), '10:15:00', "
            "IF(seq % 10 BETWEEN 4 AND 8, DATE_FORMAT(d + INTERVAL 1 DAY, '%Y/%m/%d'), NULL), "
            "IF(seq % 10 BETWEEN 4 AND 8, '08:30:12', NULL), ELT(1 + seq % 3, 'somchai', 'wichai', 'admin'), "
            "'BNCH', '3-ทางรถยนต์, คนเดินทางบก', ELT(1 + seq % 2, '23-Import', '22-Export'), 'TH', 'ไทย', "
            "DATE_FORMAT(d, '%d/%m/%Y'), IF(seq % 7 = 0, CONCAT('ES', seq), NULL), IF(seq % 50 = 0, 'W', NULL) "
            "FROM (SELECT seq, DATE('2024-01-01') + INTERVAL seq % 700 DAY AS d FROM seq_1_to_%1) s")
            .arg(manifests));
}

// LIMIT 0 returns no rows but still yields the result's field names, which is all that is needed
// here.
QStringList cmanheadColumns(const QSqlDatabase &db)
{
    QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT * FROM cmanhead LIMIT 0"));
    QStringList names;
    for (int i = 0; i < query.record().count(); ++i)
        names << query.record().fieldName(i);
    return names;
}

// Sum of the value lengths of the "ALL" result as the server sends them as text.
qint64 rawResultBytes(const QSqlDatabase &db)
{
    QStringList sums;
    for (const QString &name : cmanheadColumns(db))
        sums << QStringLiteral("COALESCE(SUM(LENGTH(CONVERT(%1 USING utf8mb4))), 0)").arg(name);
    return Sql::scalar(db,
        QStringLiteral("SELECT %1 FROM cmanhead WHERE idbox = :box").arg(sums.join(QStringLiteral(" + "))),
        { { QStringLiteral("box"), box } })
        .toLongLong();
}

QString allStatementText()
{
    // The box is written into the text rather than bound as a parameter because the mariadb
    // command line and the raw library read take plain statement text.
    return QStringLiteral("select * from cmanhead where (idbox = '%1')").arg(box);
}

// Times the mariadb command-line client running the select with its output discarded, including
// the client's own startup and connection.
double mariadbClientSeconds(const TDBConnectParam &p)
{
    QProcess client;
    client.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    // --no-defaults keeps local option files from changing how the client connects or formats its
    // output.
    client.start(QStringLiteral("mariadb"),
        { QStringLiteral("--no-defaults"), QStringLiteral("-h"), p.ServerName, QStringLiteral("-P"),
            QString::number(p.Port), QStringLiteral("-u"), p.UserName, QStringLiteral("-p") + p.Password,
            QStringLiteral("-e"), allStatementText(), p.DBName });
    // A timeout or a nonzero exit ends the benchmark rather than producing a baseline from a
    // failed query.
    if (!client.waitForFinished(600000) || client.exitCode() != 0) {
        std::fprintf(stderr, "mariadb client failed: %s\n", client.readAllStandardError().constData());
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e9;
}

// Runs in a child process started by main, so the peak-memory figure is not raised by the parent's
// data generation, grid and earlier loads. It prints the resident size before loading and the
// peak, both in kB, then the table's own byte count.
int memoryMode(const QString &dbName)
{
    TDBConnectParam p = TestServer::param();
    p.DBName = dbName;
    DbConnection connection(TestServer::uniqueName(QStringLiteral("bench")));
    if (!connection.open(p))
        return 1;
    {
        // A one-row load first, so that whatever the first load sets up only once is already in
        // the resident size taken as the baseline.
        ResultTable warmUp;
        warmUp.load(connection.database(), QStringLiteral("select * from cmanhead limit 1"));
    }
    // VmRSS is the resident size now. VmHWM, read after the load, is the highest resident size the
    // process has reached.
    const qint64 before = statusKilobytes("VmRSS:");
    ResultTable table;
    const ManifestStatement all = ManifestListStatement(ManifestFilter::All, box);
    table.load(connection.database(), all.sql, all.params);
    // The child's parent expects exactly these three numbers on one line.
    std::printf("%lld %lld %lld\n", static_cast<long long>(before), static_cast<long long>(statusKilobytes("VmHWM:")),
        static_cast<long long>(table.memoryBytes()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Defaults to the offscreen platform so the grid can be shown and painted without a display. A
    // platform that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Memory mode returns before any database is generated and uses the database named by the
    // parent.
    if (args.size() == 3 && args.at(1) == u"--memory")
        return memoryMode(args.at(2));

    TestDatabase db;
    // Each run starts from a newly installed manifest schema in a fresh test database.
    InstallSchema(db.param(), DatabaseKind::Manifest);
    QElapsedTimer generation;
    generation.start();
    generate(db.db());
    std::printf("generated %d manifests in %.1f s\n", manifests, generation.nsecsElapsed() / 1e9);
    // The raw size is measured before any load, as the denominator for the memory ratios in (b).
    const qint64 raw = rawResultBytes(db.db());
    const ManifestStatement all = ManifestListStatement(ManifestFilter::All, box);

    // (a) load and first paint against the mariadb client
    std::vector<double> client, library, load, shown;
    // The grid is set up and shown once. Each run then refills the same table behind it.
    DataGrid grid;
    grid.resize(1200, 600);
    SetGridColumns(&grid, ManifestList::manifestColumns());
    grid.show();
    // The spy on the viewport signals when a paint has happened, which marks the end of a timed
    // run.
    bench::PaintSpy spy;
    grid.viewport()->installEventFilter(&spy);
    ResultTable table;
    grid.setSourceModel(&table);
    for (int run = 0; run < runs; ++run) {
        client.push_back(mariadbClientSeconds(db.param()));
        // The unbuffered library read is only printed for reference and does not enter any ratio.
        library.push_back(bench::rawReadSeconds(db.param(), { allStatementText().toUtf8() }));

        // The table is cleared and pending events are processed before timing, so the repaint
        // caused by clearing is not counted in the next load.
        table.clear();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        table.load(db.db(), all.sql, all.params);
        load.push_back(timer.nsecsElapsed() / 1e9);
        // The earlier sort state is cleared and the default sort applied, so each run pays for the
        // same sort as a freshly opened list.
        ClearDBGSort(&grid);
        grid.sortByFirstColumn();
        // Moving to the last row makes the grid scroll and paint rows after the sort, not just the
        // top of the old view.
        grid.setCurrentRow(table.rowCount() - 1);
        spy.painted = false;
        // Events are processed until the spy reports a paint. The shown time therefore runs from
        // the start of the load to the first paint.
        while (!spy.painted)
            QApplication::processEvents();
        shown.push_back(timer.nsecsElapsed() / 1e9);
    }
    const double c = bench::median(client), shownSeconds = bench::median(shown);
    std::printf("(a) ALL list, %d rows x %d columns\n", table.rowCount(), table.columnCount());
    std::printf("    mariadb client to /dev/null:      %7.3f s\n", c);
    std::printf("    ResultTable load:                 %7.3f s\n", bench::median(load));
    std::printf(
        "    load, sorted, first rows painted: %7.3f s   ratio %.2f (target <= 1.5)\n", shownSeconds, shownSeconds / c);
    std::printf("    for reference, unbuffered read through the client library: %.3f s\n", bench::median(library));

    // (b) peak memory in a process of its own
    QProcess child;
    // Starts this same program with --memory and the database name, so the load is measured in a
    // process that does nothing else.
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--memory"), db.name() });
    // The child's result is not checked here. The token count below decides whether it produced
    // output.
    child.waitForFinished(600000);
    const QList<QByteArray> kb = child.readAllStandardOutput().trimmed().split(' ');
    if (kb.size() == 3) {
        // Peak growth is VmHWM minus the earlier VmRSS, converted from kB to bytes. For example,
        // 500000 and 200000 give 300000 × 1024 bytes, about 293 MB.
        const double peak = (kb.at(1).toLongLong() - kb.at(0).toLongLong()) * 1024.0;
        // The third number is already in bytes and is not scaled.
        const double held = kb.at(2).toDouble();
        std::printf("(b) raw result %.1f MB\n", raw / 1048576.0);
        std::printf("    peak during the load:        %6.1f MB   ratio %.2f (target <= 2)\n", peak / 1048576.0,
            peak / double(raw));
        std::printf("    held by the table afterwards: %5.1f MB   ratio %.2f (the rest of the peak is the "
                    "driver's buffered result)\n",
            held / 1048576.0, held / double(raw));
    } else {
        std::printf("(b) memory child failed: %s\n", child.readAllStandardError().constData());
    }

    // (c) sorting 100 000 rows
    const struct
    {
        const char *column;
        Qt::SortOrder order;
    } sorts[] = { { "iddrivername", Qt::AscendingOrder }, { "idcarlicense", Qt::DescendingOrder },
        { "id", Qt::DescendingOrder }, { "idrefno", Qt::AscendingOrder } };
    std::printf("(c) sort of %d rows (target < 1 s), each after a sort by another column\n", table.rowCount());
    const int otherColumn = table.columnIndex(QStringLiteral("idstatus"));
    for (const auto &sort : sorts) {
        const int column = table.columnIndex(QString::fromLatin1(sort.column));
        std::vector<double> seconds;
        for (int run = 0; run < runs; ++run) {
            // The sort by idstatus is outside the timer and sets the starting order for the timed
            // sort.
            grid.sortByColumn(otherColumn, Qt::AscendingOrder);
            QElapsedTimer timer;
            timer.start();
            // Only this call is timed, so the figure covers the grid's sort alone, with no load or
            // paint.
            grid.sortByColumn(column, sort.order);
            seconds.push_back(timer.nsecsElapsed() / 1e9);
        }
        const double s = bench::median(seconds);
        // The ratio to one second equals the seconds themselves, which is why s is printed twice.
        std::printf("    by %-13s %s: %6.3f s   ratio to 1 s %.2f\n", sort.column,
            sort.order == Qt::AscendingOrder ? "asc " : "desc", s, s);
    }
    return 0;
}

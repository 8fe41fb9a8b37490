// The header editor on large manifests, each figure as a ratio to a baseline
// measured in the same run (medians of 7 runs):
// (a) opening the editor on a manifest of 1 000 and of 9 999 items (window
//     made, fields filled, first item rows painted; offscreen), against
//     reading that header row and the first page of its items through the
//     client library; also the editor's reads alone (header and first page
//     through the program's data layer), reading the manifest again in an
//     open editor, and the window of a new manifest (no data), against which
//     opening a manifest should cost little more, and the same for 1 000 and
//     9 999 items; for reference the least window that shows the rows (a bare
//     table of the first page, made and painted);
// (b) renumbering 9 999 items after deleting the first, against one
//     set-based UPDATE of the same rows in one transaction through the
//     client library.

#include "BenchSupport.h"
#include "datamodule/TDMD.h"
#include "db/DbConnection.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "lookups/FindService.h"
#include "manifest/ItemRenumbering.h"
#include "manifest/ManifestHeaderStore.h"
#include "manifest/ManifestItemPages.h"
#include "manifest/TfrmCMAN.h"
#include "support/TestServer.h"
#include "widgets/DataGrid.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <cstdio>
#include <memory>
#include <mysql.h>
#include <vector>

namespace {

constexpr int runs = 7;
const QString box = QStringLiteral("BNCH");

QString refnoOf(int items)
{
    return QStringLiteral("BNCH%1").arg(items, 9, 10, QChar(u'0'));
}

void addManifest(const QSqlDatabase &db, int items)
{
    const QString refno = refnoOf(items);
    Sql::exec(db,
        QStringLiteral("INSERT INTO cmanhead (idrefno, idbox, idstatus, idmsgfn, idmsgfnindex, idprocessind, "
                       "idmodetrans, idmbl, idfreightname, idfreighttaxid, idfreightbranch, idcarlicense, idcartype, "
                       "idcarbrandname, idcarcountry, idcarcountryname, idportloading, idportloadingname, "
                       "idportdischarge, idportdischargename, idshednumber, idshednumbername, idcararrivaldate, "
                       "idcontainertype, idcontainertypeindex, iddrivername, iddriverid) VALUES (:r, :b, 'N', "
                       "'9-Original', 1, '23-Import', '3-ทางรถยนต์, คนเดินทางบก', 'MBL-1', 'บริษัท สาธิตขนส่ง จำกัด', "
                       "'0105560000021', '000000', '70-1234', '1100', 'HINO', 'LA', 'ลาว', 'LAVTE', 'Vientiane', "
                       "'THNKI', 'หนองคาย', '3102', 'ด่านศุลกากรหนองคาย', '09/05/2026', '8-FCL', 2, 'นายสมชาย ใจดี', "
                       "'3430100000001')"),
        { { QStringLiteral("r"), refno }, { QStringLiteral("b"), box } });
    Sql::exec(db,
        QStringLiteral("INSERT INTO cmandetail (idrefno, iditem, iddscgoods, idgross, idgrossunit, idpackage, "
                       "idpackageunit, idcnname, idspname, idstatus) SELECT :r, LPAD(seq, 4, '0'), "
                       "CONCAT('ผ้าไหมทอมือ ล็อตที่ ', seq), 1000 + seq % 977, 'KGM', 10 + seq % 13, 'CT', "
                       "ELT(1 + seq % 3, 'Lao Trading Co., Ltd.', 'บริษัท นำเข้า จำกัด', 'Vientiane Mart'), "
                       "'บริษัท ส่งออก จำกัด', 'N' FROM seq_1_to_%1")
            .arg(items),
        { { QStringLiteral("r"), refno } });
}

void waitForPaint(QAbstractItemView *grid, bench::PaintSpy &spy)
{
    QApplication::processEvents();
    // Part of the window may lie beyond the offscreen screen, which paints
    // nothing there: the rows are painted as the screen would show them.
    if (!spy.painted)
        grid->viewport()->grab();
    if (!spy.painted) {
        std::fprintf(stderr, "the item rows were not painted\n");
        std::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TestDatabase cman;
    TestDatabase ref;
    InstallSchema(cman.param(), DatabaseKind::Manifest);
    InstallSchema(ref.param(), DatabaseKind::Reference);
    TempHome home;
    TDMD dmd(home.path());
    if (!dmd.UniCNT_CMAN.open(cman.param()) || !dmd.UniCNT_REF.open(ref.param())) {
        std::fprintf(stderr, "cannot open the data module's connections\n");
        return 1;
    }
    FindService finds(dmd);
    for (const int items : { 1000, 9999 })
        addManifest(cman.db(), items);

    // (a) opening the editor
    std::printf("(a) opening the header editor (fields filled, first item rows painted)\n");
    double openedAt1000 = 0;
    for (const int items : { 1000, 9999 }) {
        const QString refno = refnoOf(items);
        const QByteArray header = QStringLiteral("SELECT * FROM cmanhead WHERE idrefno = '%1'").arg(refno).toUtf8();
        const QByteArray firstPage = QStringLiteral("SELECT %1 FROM cmandetail WHERE idrefno = '%2' "
                                                    "ORDER BY iditem, id LIMIT %3")
                                         .arg(ManifestItemPages::columns().join(u','), refno)
                                         .arg(ManifestItemPages::defaultPageSize + 1)
                                         .toUtf8();
        std::vector<double> raw, opened, reread, empty, data, bare;
        int rowsShown = 0;
        for (int run = 0; run < runs; ++run) {
            raw.push_back(bench::rawReadSeconds(cman.param(), { header, firstPage }));

            // What the editor reads, through the program's own data layer.
            QElapsedTimer timer;
            timer.start();
            {
                const StoredRow row = ManifestHeaderStore(dmd.UniCNT_CMAN.database()).load(refno);
                ManifestItemPages pages(dmd.UniCNT_CMAN.database());
                pages.open(refno);
                data.push_back(timer.nsecsElapsed() / 1e9);
            }

            // The least window that shows those rows: a bare table of the first page.
            timer.restart();
            {
                ManifestItemPages pages(dmd.UniCNT_CMAN.database());
                pages.open(refno);
                QTableView view;
                view.setModel(&pages);
                bench::PaintSpy spy;
                view.viewport()->installEventFilter(&spy);
                view.show();
                waitForPaint(&view, spy);
                bare.push_back(timer.nsecsElapsed() / 1e9);
            }

            timer.restart();
            auto editor
                = std::make_unique<TfrmCMAN>(TfrmCMAN::Inputs { dmd, finds, QStringLiteral("bench"), box, refno });
            bench::PaintSpy spy;
            auto *grid = editor->findChild<DataGrid *>(QStringLiteral("DBG"));
            grid->viewport()->installEventFilter(&spy);
            editor->show();
            waitForPaint(grid, spy);
            opened.push_back(timer.nsecsElapsed() / 1e9);
            rowsShown = editor->items()->rowCount();
            if (editor->findChild<TVxRzButtonEdit *>(QStringLiteral("tbMBL"))->text() != u"MBL-1") {
                std::fprintf(stderr, "the editor did not show the manifest\n");
                return 1;
            }

            spy.painted = false;
            timer.restart();
            editor->FormShow();
            waitForPaint(grid, spy);
            reread.push_back(timer.nsecsElapsed() / 1e9);
            editor.reset();

            // The same window for a new manifest: no data read.
            timer.restart();
            editor = std::make_unique<TfrmCMAN>(TfrmCMAN::Inputs { dmd, finds, QStringLiteral("bench"), box, {} });
            spy.painted = false;
            grid = editor->findChild<DataGrid *>(QStringLiteral("DBG"));
            grid->viewport()->installEventFilter(&spy);
            editor->show();
            waitForPaint(grid, spy);
            empty.push_back(timer.nsecsElapsed() / 1e9);
        }
        const double r = bench::median(raw), o = bench::median(opened), again = bench::median(reread);
        std::printf("    %5d items: raw header + first page %7.4f s\n", items, r);
        std::printf(
            "                 editor made and shown  %7.4f s   ratio %.1f (%d rows read)\n", o, o / r, rowsShown);
        std::printf("                 read again when open   %7.4f s   ratio %.1f\n", again, again / r);
        std::printf("                 a new manifest's window, no data %7.4f s   opening / new %.2f (target <= 1.2)\n",
            bench::median(empty), o / bench::median(empty));
        if (items == 1000)
            openedAt1000 = o;
        else
            std::printf("                 opening 9 999 / 1 000 items %.2f (target: flat)\n", o / openedAt1000);
        const double d = bench::median(data), b = bench::median(bare);
        std::printf(
            "                 its reads alone (header, first page) %7.4f s   ratio %.2f (target <= 1.5)\n", d, d / r);
        std::printf(
            "                 (the least window: a bare table of the first page, %.4f s, ratio %.1f)\n", b, b / r);
    }

    // (b) renumbering
    const QString refno = refnoOf(9999);
    const QSqlDatabase db = cman.db();
    const auto restore = [&] {
        Sql::exec(db, QStringLiteral("DELETE FROM cmandetail WHERE idrefno = :r"), { { QStringLiteral("r"), refno } });
        Sql::exec(db,
            QStringLiteral("INSERT INTO cmandetail (idrefno, iditem, iddscgoods, idstatus) "
                           "SELECT :r, LPAD(seq, 4, '0'), CONCAT('ผ้าไหม ', seq), 'N' FROM seq_1_to_9999"),
            { { QStringLiteral("r"), refno } });
        DeleteManifestItems(db, refno, { QStringLiteral("0001") });
    };
    MYSQL *mysql = bench::rawConnect(cman.param());
    const QByteArray setBased
        = QStringLiteral("UPDATE cmandetail SET iditem = LPAD(CAST(iditem AS UNSIGNED) - 1, 4, '0') "
                         "WHERE idrefno = '%1'")
              .arg(refno)
              .toUtf8();
    std::vector<double> raw, renumbered;
    for (int run = 0; run < runs; ++run) {
        restore();
        QElapsedTimer timer;
        timer.start();
        bench::rawRun(mysql, "START TRANSACTION");
        bench::rawRun(mysql, setBased);
        bench::rawRun(mysql, "COMMIT");
        raw.push_back(timer.nsecsElapsed() / 1e9);

        restore();
        timer.restart();
        RenumberItems(db, refno);
        renumbered.push_back(timer.nsecsElapsed() / 1e9);
        if (Sql::scalar(db, QStringLiteral("SELECT MAX(iditem) FROM cmandetail WHERE idrefno = :r"),
                { { QStringLiteral("r"), refno } })
                .toString()
            != u"9998") {
            std::fprintf(stderr, "renumbering left a gap\n");
            return 1;
        }
    }
    mysql_close(mysql);
    const double r = bench::median(raw), n = bench::median(renumbered);
    std::printf("(b) renumbering 9 998 items after deleting the first\n");
    std::printf("    one set-based UPDATE, raw client   %7.4f s\n", r);
    std::printf("    RenumberItems                      %7.4f s   ratio %.2f (target <= 3)\n", n, n / r);
    return 0;
}

// Printing speed: a group print of N manifests of 20 items to one PDF (reading
// the report data, filling the template, drawing the barcodes, rendering)
// against rendering the same filled pages alone with QTextDocument into
// QPdfWriter, measured in the same run; N = 25, 50, 100 shows whether the
// time grows linearly with the number of manifests.

#include "BenchSupport.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "print/PrintVariant.h"
#include "print/ReportPrint.h"
#include "support/TestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

// Every manifest gets this many item rows, so N manifests mean N × 20 items in the print.
constexpr int itemsPerManifest = 20;

// Inserts one manifest with its head row, 20 item rows and one container row, all under the same
// reference bound as :r.
void addManifest(const QSqlDatabase &db, const QString &refno)
{
    const QVariantMap r { { QStringLiteral("r"), refno } };
    Sql::exec(db,
        QStringLiteral(
            "INSERT INTO cmanhead (idrefno, idbox, idstatus, idmsgfn, idfreightname, idfreighttaxid, iddriverid, "
            "iddrivername, idcarlicense, idcarprovincename, idcartypename, idportloading, idportloadingname, "
            "idportdischarge, idportdischargename, idshednumber, idshednumbername, idcararrivaldate) "
            "VALUES (:r, 'BNCH', 'N', '9-Original', 'บริษัท สาธิตขนส่ง จำกัด', '0105560000071', '3430100012345', "
            "'นายสมชาย ใจดี', '70-1234', 'หนองคาย', 'รถบรรทุก 10 ล้อ', 'LAVTE', 'Vientiane', 'THNKI', 'หนองคาย', "
            "'3102', 'โรงพักสินค้าด่านศุลกากรหนองคาย', '03/03/2025')"),
        r);
    // The sequence table gives items numbered 0001 to 0020, with a gross weight of 1000 plus a
    // tenth of the item number, so the rows differ a little.
    Sql::exec(db,
        QStringLiteral(
            "INSERT INTO cmandetail (idrefno, iditem, idhbl, idspname, idspcountrytxt, idcnname, idcncountrytxt, "
            "idnpname, idgross, idgrossunit, idnet, idnetunit, idpackage, idpackageunit, idshippingmark, "
            "iddscgoods) "
            "SELECT :r, LPAD(seq, 4, '0'), CONCAT('HBL-', seq), 'Mekong Agro Co., Ltd.', 'Lao PDR', "
            "'บริษัท สาธิตอาหาร จำกัด', 'Thailand', 'Demo Shipping Agency Co., Ltd.', 1000 + seq / 10, 'KGM', 990, "
            "'KGM', 20, 'CT', 'N/M', CONCAT('ข้าวสาร ล็อตที่ ', seq) FROM seq_1_to_%1")
            .arg(itemsPerManifest),
        r);
    Sql::exec(db,
        QStringLiteral("INSERT INTO ctndtail (idrefno, iditem, idconno, idconsize, idlast) "
                       "VALUES (:r, '0001', 'MSKU1234565', '22G1', 'Y')"),
        r);
}

} // namespace

// Fills 100 manifests once, then for each N times filling plus PDF writing against writing the
// same pages again.
int main(int argc, char **argv)
{
    // Offscreen by default so the PDF can be rendered without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    TestDatabase db;
    InstallSchema(db.param(), DatabaseKind::Manifest);
    QStringList all;
    for (int i = 1; i <= 100; ++i) {
        // Reference numbers are BNCH followed by the index padded to nine digits, so i = 1 gives
        // BNCH000000001.
        all << QStringLiteral("BNCH%1").arg(i, 9, 10, QLatin1Char('0'));
        addManifest(db.db(), all.last());
    }
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("cman.ini"));
    const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
    // The program's template in the folder RPT of a program folder, as a print reads it.
    QDir(dir.path()).mkpath(QStringLiteral("RPT"));
    // The print reads its template from RPT under the program folder, so the temporary folder
    // passed to ReportPrint below gets a copy of the template at that place.
    if (!QFile::copy(QStringLiteral(CMAN_TEST_DATA_DIR "/../../RPT/cmansbo.html"),
            dir.filePath(QStringLiteral("RPT/cmansbo.html")))) {
        std::fprintf(stderr, "cannot copy the template\n");
        return 1;
    }
    const ReportPrint printing(db.db(), dir.path(), ini, QStringLiteral("BNCH"));
    // Every run uses the variant at index 1 of the list.
    const PrintVariant &transhipment = PrintVariant::all().at(1);

    std::printf(
        "group print of N manifests x %d items to PDF (template cmansbo.html), median of 3\n", itemsPerManifest);
    std::printf("%6s %12s %12s %8s %16s\n", "N", "print s", "render s", "ratio", "print s per 100");
    for (const int n : { 25, 50, 100 }) {
        // The first n references, so every N uses manifests from the same filled database.
        const QStringList refnos = all.mid(0, n);
        std::vector<double> print, render;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            // The print figure includes reading the data and filling the pages as well as writing
            // the PDF.
            const QList<FilledReport> pages = printing.fill(transhipment, refnos);
            ReportRenderer::WritePdf(pages, pdf);
            print.push_back(timer.nsecsElapsed() / 1e9);

            // The same filled pages, rendered alone.
            timer.restart();
            // Writing the same pages a second time, to the same file, isolates the rendering share
            // of the print.
            ReportRenderer::WritePdf(pages, pdf);
            render.push_back(timer.nsecsElapsed() / 1e9);
        }
        const double p = bench::median(print), r = bench::median(render);
        // The last column scales to 100 manifests, so it stays about the same across N when time
        // grows linearly. For example, 2.0 s for 25 manifests gives 8.0.
        std::printf("%6d %12.3f %12.3f %8.2f %16.3f\n", n, p, r, p / r, p / n * 100);
    }
    return 0;
}

/*
 * Runs the cmanctl "print" subcommand end to end against the demo databases and checks what it
 * writes. The fixture builds a temporary program folder, copies the two report templates into its
 * RPT folder and puts the login password into the environment. Each test then calls print() with a
 * template name, reference numbers and extra options. It reads the result back in one of four
 * ways: as per-page plain text, as raw text, as page images decoded for barcodes, or as a saved
 * prepared report. Some tests change database rows, the ini file or the templates first to set up
 * their case. Exit code 0 means success, 1 a refusal and 2 wrong use.
 */
#include "CtlRunner.h"
#include "db/Sql.h"
#include "print/ReportRenderer.h"
#include "settings/IniFile.h"
#include "support/DemoTestDatabases.h"
#include "support/PdfText.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A program folder on the demo databases with the report templates of the
// source tree in its RPT, and the clerk's password in the environment.
class PrintCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The connections must be in cman.ini before any run, since every run is started on this
        // home folder and finds the demo databases only through it.
        demo.saveConnections(home.file(QStringLiteral("cman.ini")));
        // The templates are taken two levels above the test data folder, in the RPT folder of the
        // source tree, so the tests exercise the templates as shipped and not copies of their own.
        const QDir source(QStringLiteral(CMAN_TEST_DATA_DIR "/../../RPT"));
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("RPT")));
        // Any failed copy stops SetUp, and the message names the source file. The home folder is
        // new for each test, so the targets do not yet exist; QFile::copy would refuse to
        // overwrite them.
        for (const QString &name : { QStringLiteral("cman.html"), QStringLiteral("cmansbo.html") })
            ASSERT_TRUE(QFile::copy(source.filePath(name), rpt(name))) << str(source.filePath(name));
        // The member starts as a copy of the system environment, and print() hands this same
        // environment to every run.
        environment.insert(QStringLiteral("CMAN_PASSWORD"), QStringLiteral("demo"));
    }

    // Used both to fill RPT and, in RefusesAndWritesNothing, to delete or overwrite a template
    // before a run.
    QString rpt(const QString &name) const { return home.file(QStringLiteral("RPT/") + name); }
    // Every print() writes to this one file, so each run in a loop overwrites the previous PDF.
    // Tests therefore read it right after each run.
    QString pdf() const { return home.file(QStringLiteral("out.pdf")); }

    // Options come first, then the contents of extra, then the reference numbers last. For
    // example, print("cmansbo", {"DEMO000000002"}, {"--vessel-by", "freight"}) yields ... --pdf
    // out.pdf --vessel-by freight DEMO000000002.
    CtlResult print(const QString &templateName, const QStringList &refnos, const QStringList &extra = {}) const
    {
        return cmanctl(home.path(),
            QStringList { QStringLiteral("print"), QStringLiteral("--user"), QStringLiteral("somchai"),
                QStringLiteral("--box"), QStringLiteral("DEMO"), QStringLiteral("--template"), templateName,
                QStringLiteral("--pdf"), pdf() }
                + extra + refnos,
            environment);
    }

    // The text of each page of the PDF, as poppler reads it, made plain.
    QStringList pages() const { return pdftext::pages(pdf()); }
    // Expected strings go through the same plain() as the page text, so both sides of a contains()
    // are in one form.
    static QString plain(const QString &text) { return pdftext::plain(text); }
    // Returns the index of the first page holding the text. The tests compare these indexes to
    // check the order of the manifests.
    static qsizetype firstPageWith(const QStringList &pages, const QString &text)
    {
        return pdftext::firstPageWith(pages, text);
    }

    // Demo manifest databases whose connections SetUp writes into cman.ini.
    DemoTestDatabases demo;
    // Temporary program folder given to cmanctl as its home; it holds cman.ini, RPT and out.pdf.
    TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// Prints three manifests with both templates and checks the summary line, the page order and the
// content of each manifest.
TEST_F(PrintCommand, GroupPrintPutsTheManifestsIntoOnePdfInTheOrderGiven)
{
    // The footer value mixes Thai with an apostrophe, angle brackets and an ampersand, all of
    // which are special in HTML. The test expects them back literally in the PDF text.
    Ini_Save_Value(home.file(QStringLiteral("cman.ini")), QStringLiteral("FTPAGE"), QStringLiteral("PGINFO"),
        u8("สำนักงานหนองคาย <O'Neil & Co>"));
    // The order given (3, 1, 2) differs from numeric order, so passing the test proves the PDF
    // follows the command line and not a sort.
    const QStringList refnos
        = { QStringLiteral("DEMO000000003"), QStringLiteral("DEMO000000001"), QStringLiteral("DEMO000000002") };
    for (const QString &templateName : { QStringLiteral("cman"), QStringLiteral("cmansbo") }) {
        SCOPED_TRACE(str(templateName));
        const CtlResult result = print(templateName, refnos);
        ASSERT_EQ(result.exitCode, 0) << str(result.err);
        EXPECT_TRUE(result.out.contains(QStringLiteral("3 manifests printed"))) << str(result.out);

        const QStringList text = pages();
        // At least one page per manifest, since each must start on a page of its own.
        ASSERT_GE(text.size(), 3);
        // Each manifest starts on a page of its own, in the order given.
        const qsizetype third = firstPageWith(text, QStringLiteral("DEMO000000003"));
        const qsizetype first = firstPageWith(text, QStringLiteral("DEMO000000001"));
        const qsizetype second = firstPageWith(text, QStringLiteral("DEMO000000002"));
        EXPECT_EQ(third, 0);
        EXPECT_GT(first, third);
        EXPECT_GT(second, first);
        // The page where manifest 1 starts must not also hold manifest 3's number, which proves a
        // page break between them.
        EXPECT_FALSE(text.at(first).contains(QStringLiteral("DEMO000000003")));

        // Header values in Thai, the item lines with their goods and weights, the page information.
        const QString manifest1 = text.mid(first, second - first).join(QLatin1Char('\n'));
        // The slice text.mid(first, second - first) holds only manifest 1's pages. For example,
        // with first = 1 and second = 2 it is page 1 alone. Each expected value is made plain
        // before the search.
        for (const char *expected :
            { "นายสมชาย ใจดี", "หนองคาย", "70-1234", "HBL-0001-01", "HBL-0001-03", "DRIED CASSAVA CHIPS",
                "SAWN TEAK WOOD PLANKS", "10000.000", "18200.000", "สำนักงานหนองคาย <O'Neil & Co>", "DEMU1234560" })
            EXPECT_TRUE(manifest1.contains(plain(u8(expected)))) << expected << "\n" << str(manifest1);
        // Manifest 2 runs from its first page to the end. The negative check makes sure goods of
        // manifest 1 have not leaked into its item table.
        const QString manifest2 = text.mid(second).join(QLatin1Char('\n'));
        EXPECT_TRUE(manifest2.contains(plain(QStringLiteral("STEEL REINFORCING BARS 12 MM")))) << str(manifest2);
        EXPECT_FALSE(manifest2.contains(plain(QStringLiteral("DRIED CASSAVA CHIPS"))));
    }
}

// Renders each page at 200 dpi with pdftoppm and reads its barcode with zbarimg. The decoded
// values must equal the reference numbers in the order given, here 2 then 1.
TEST_F(PrintCommand, BarcodeOfEachPageDecodesToItsReferenceNumber)
{
    const QStringList refnos = { QStringLiteral("DEMO000000002"), QStringLiteral("DEMO000000001") };
    const CtlResult result
        = print(QStringLiteral("cmansbo"), refnos, { QStringLiteral("--vessel-by"), QStringLiteral("freight") });
    ASSERT_EQ(result.exitCode, 0) << str(result.err);

    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"), pdf(),
            home.file(QStringLiteral("page")) });
    ASSERT_TRUE(raster.waitForFinished(60000));
    ASSERT_EQ(raster.exitCode(), 0) << raster.readAllStandardError().toStdString();
    // The images are sorted by name, which the test relies on to follow page order. Their count
    // must equal the number of reference numbers, one page per manifest here.
    const QStringList images = QDir(home.path()).entryList({ QStringLiteral("page*.png") }, QDir::Files, QDir::Name);
    ASSERT_EQ(images.size(), refnos.size());
    QStringList decoded;
    for (const QString &image : images) {
        QProcess reader;
        reader.start(QStringLiteral("zbarimg"), { QStringLiteral("-q"), QStringLiteral("--raw"), home.file(image) });
        ASSERT_TRUE(reader.waitForFinished(60000));
        // Because of -q and --raw, zbarimg prints only the decoded data; trimmed() drops the
        // trailing newline. A page with no readable code adds an empty string, which fails the
        // comparison below.
        decoded << QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
    }
    EXPECT_EQ(strs(decoded), strs(refnos));
}

TEST_F(PrintCommand, FormShowsTheVehicleOwnerOfItsVariant)
{
    // Gives item 0001 of manifest 2 an owner name and tax number, so the case without --vessel-by
    // has an owner of its own to show.
    Sql::exec(demo.cman.db(),
        QStringLiteral("UPDATE cmandetail SET idtaname = :name, idtatax = '0105561000099' "
                       "WHERE idrefno = 'DEMO000000002' AND iditem = '0001'"),
        { { QStringLiteral("name"), u8("บริษัท ถ่ายลำสาธิต จำกัด") } });
    // Without options the form shows the item's owner set above; with --vessel-by freight or
    // consignee it shows that party's name instead.
    const struct
    {
        QStringList options;
        const char *owner;
    } cases[] = {
        { {}, "บริษัท ถ่ายลำสาธิต จำกัด 0105561000099" },
        { { QStringLiteral("--vessel-by"), QStringLiteral("freight") },
            "Demo Cross Border Transport Co., Ltd. เลขประจำตัวผู้เสียภาษี 0435561000081" },
        { { QStringLiteral("--vessel-by"), QStringLiteral("consignee") }, "Vientiane Demo Mart Co., Ltd." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.owner);
        const CtlResult result = print(QStringLiteral("cmansbo"), { QStringLiteral("DEMO000000002") }, c.options);
        ASSERT_EQ(result.exitCode, 0) << str(result.err);
        // The expected text puts the labels before and after the owner directly against the name.
        // It therefore matches only if the owner sits between those two labels in the plained
        // text.
        const QString text = pages().join(QString());
        // The owner's name follows the three check boxes of the owner line.
        const QString owner = plain(u8("ผู้รับสินค้า (Consignee)") + u8(c.owner) + u8("ยานพาหนะ / Vehicle"));
        EXPECT_TRUE(text.contains(owner)) << str(owner) << "\n" << str(text);
    }
}

// Text copied from the PDF keeps its Thai marks; an empty value leaves its
// label alone on its line; totals are kept apart by unit; dangerous goods show
// with their item, on both forms.
TEST_F(PrintCommand, TheFormsCopyBackWholeAndShowTotalsPerUnitAndDangerousGoods)
{
    // Entries in lines must each equal a whole line of the raw text; entries in parts may appear
    // anywhere in the text with its whitespace collapsed.
    const struct
    {
        const char *templateName;
        const char *refno;
        std::vector<const char *> lines; // each a line of the copied text, whole
        std::vector<const char *> parts; // each somewhere in the copied text
    } cases[] = {
        { "cman", "DEMO000000001", { "เลขที่ควบคุม ศบ.1 / Control No.:", "สถานะ / Status: N" },
            { "ผู้รับสินค้า / Consignee", "รายการสินค้า / Goods", "400 BG, 250 CT, 30 BE", "18200.000 KGM" } },
        { "cman", "DEMO000000003", {}, { "320 BG, 10 DR", "สินค้าอันตราย / Dangerous goods: UN 1203, 1993, IMO 3, 3" } },
        { "cmansbo", "DEMO000000003", {}, { "ผู้ควบคุมยานพาหนะ", "สินค้าอันตราย UN 1203, 1993, IMO 3, 3", "320 BG, 10 DR" } },
    };
    for (const auto &c : cases) {
        const CtlResult result = print(QString::fromLatin1(c.templateName), { QString::fromLatin1(c.refno) });
        ASSERT_EQ(result.exitCode, 0) << str(result.err);
        // Two marks over or under one letter may come in either order: compared composed.
        const QString text = pdftext::raw(pdf()).normalized(QString::NormalizationForm_C);
        // Whole-line checks use this split, which is how a label left alone by an empty value is
        // recognised.
        const QStringList lines = text.split(u'\n');
        const QString flowing = text.simplified(); // a cell's text may wrap
        for (const char *line : c.lines)
            EXPECT_TRUE(lines.contains(u8(line))) << c.refno << " " << line << "\n" << str(text);
        // The expected part is normalised to NFC as well, so marks stored in either order in the
        // source compare equal.
        for (const char *part : c.parts)
            EXPECT_TRUE(flowing.contains(u8(part).normalized(QString::NormalizationForm_C)))
                << c.refno << " " << part << "\n"
                << str(text);
    }
}

// --save keeps the prepared report whole, to open again in the preview.
TEST_F(PrintCommand, SaveWritesAPreparedReportThatOpensAgain)
{
    const QString saved = home.file(QStringLiteral("day.cmanrpt"));
    // Calls cmanctl directly rather than print(), because this run passes --save instead of --pdf.
    const CtlResult result = cmanctl(home.path(),
        { QStringLiteral("print"), QStringLiteral("--user"), QStringLiteral("somchai"), QStringLiteral("--box"),
            QStringLiteral("DEMO"), QStringLiteral("--template"), QStringLiteral("cmansbo"), QStringLiteral("--save"),
            saved, QStringLiteral("DEMO000000003"), QStringLiteral("DEMO000000001") },
        environment);
    ASSERT_EQ(result.exitCode, 0) << str(result.err);
    // With only --save given, no PDF may be written.
    EXPECT_FALSE(QFile::exists(pdf()));
    // The saved file must open as one report per manifest, in the order given, each titled with
    // its reference number.
    const QList<FilledReport> opened = ReportRenderer::OpenPrepared(saved);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(0).title, QStringLiteral("DEMO000000003"));
    EXPECT_EQ(opened.at(1).title, QStringLiteral("DEMO000000001"));
    EXPECT_TRUE(opened.at(0).html.contains(QStringLiteral("DEMO000000003")));
}

TEST_F(PrintCommand, ManifestWithoutItemsStillPrintsItsHeader)
{
    // Leaves manifest 5 with no items at all, so the form has an empty item table.
    Sql::exec(demo.cman.db(), QStringLiteral("DELETE FROM cmandetail WHERE idrefno = 'DEMO000000005'"));
    const CtlResult result = print(QStringLiteral("cmansbo"), { QStringLiteral("DEMO000000005") });
    ASSERT_EQ(result.exitCode, 0) << str(result.err);
    const QString text = pages().join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("DEMO000000005"))) << str(text);
    EXPECT_TRUE(text.contains(plain(QStringLiteral("Mr. Khamphone Sisavath")))) << str(text);
    // The form must print a line saying there are no goods in place of the empty table.
    EXPECT_TRUE(text.contains(plain(u8("ไม่มีรายการสินค้า")))) << str(text);
}

TEST_F(PrintCommand, LongManifestContinuesWithTheTableHeaderRepeated)
{
    // Adds items 4 to 60 (57 rows) to manifest 1, enough to overflow one page. The item number is
    // padded to four digits (4 becomes "0004") and the bill number is HBL-X-4.
    for (int item = 4; item <= 60; ++item) {
        Sql::exec(demo.cman.db(),
            QStringLiteral("INSERT INTO cmandetail (idrefno, iditem, idhbl, iddscgoods, idgross, idgrossunit) "
                           "VALUES ('DEMO000000001', :item, :hbl, 'RICE', 100, 'KGM')"),
            { { QStringLiteral("item"), QStringLiteral("%1").arg(item, 4, 10, QLatin1Char('0')) },
                { QStringLiteral("hbl"), QStringLiteral("HBL-X-%1").arg(item) } });
    }
    const CtlResult result = print(QStringLiteral("cman"), { QStringLiteral("DEMO000000001") });
    ASSERT_EQ(result.exitCode, 0) << str(result.err);
    const QStringList text = pages();
    ASSERT_GE(text.size(), 2);
    // Every page, continuation pages included, must carry the table's header label.
    for (const QString &page : text)
        EXPECT_TRUE(page.contains(plain(u8("ผู้ส่งสินค้า / Shipper")))) << str(page);
    // The last inserted item must reach the last page, so no rows are lost across page breaks.
    EXPECT_TRUE(text.last().contains(QStringLiteral("HBL-X-60")));
}

TEST_F(PrintCommand, WrongUseExitsWithTwo)
{
    // Each case is wrong use: an unknown template, an unknown --vessel-by value, --vessel-by on
    // the cman template and --landscape on the cman template.
    const struct
    {
        QString templateName;
        QStringList extra;
    } cases[] = {
        { QStringLiteral("other"), {} },
        { QStringLiteral("cmansbo"), { QStringLiteral("--vessel-by"), QStringLiteral("ship") } },
        { QStringLiteral("cman"), { QStringLiteral("--vessel-by"), QStringLiteral("freight") } },
        { QStringLiteral("cman"), { QStringLiteral("--landscape") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(str(c.templateName + c.extra.join(QLatin1Char(' '))));
        const CtlResult result = print(c.templateName, { QStringLiteral("DEMO000000001") }, c.extra);
        EXPECT_EQ(result.exitCode, 2) << str(result.err);
        EXPECT_TRUE(result.err.contains(QStringLiteral("usage: cmanctl"))) << str(result.err);
    }
    // A run with no reference number is wrong use too, and leaves no PDF behind.
    const CtlResult noRefno = print(QStringLiteral("cman"), {});
    EXPECT_EQ(noRefno.exitCode, 2) << str(noRefno.err);
    EXPECT_FALSE(QFileInfo::exists(pdf()));
}

TEST_F(PrintCommand, RefusesAndWritesNothing)
{
    // With cmansbo.html gone, the first case has no template to load.
    QFile::remove(rpt(QStringLiteral("cmansbo.html")));
    {
        // The inner block closes the file, so the overwritten template is complete on disk before
        // cmanctl reads it.
        QFile broken(rpt(QStringLiteral("cman.html")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A template whose section tag is opened but never closed.
        broken.write("<html>{{#DTSD}}<p>{{iditem}}</p></html>");
    }
    const struct
    {
        const char *name;
        QString templateName;
        QStringList refnos;
        QString message;
    } cases[] = {
        { "missing template", QStringLiteral("cmansbo"), { QStringLiteral("DEMO000000001") },
            QStringLiteral("cmansbo.html") },
        { "broken template", QStringLiteral("cman"), { QStringLiteral("DEMO000000001") },
            QStringLiteral("cman.html is broken") },
        { "unknown reference number", QStringLiteral("cmansbo"),
            { QStringLiteral("DEMO000000001"), QStringLiteral("DEMO000000099") },
            QStringLiteral("DEMO000000099 is not in mailbox DEMO") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases run in order. The missing template is copied back only before the
        // unknown-reference case, so that case fails on the reference number alone.
        if (c.templateName == QLatin1String("cmansbo") && c.refnos.size() > 1) {
            ASSERT_TRUE(QFile::copy(
                QStringLiteral(CMAN_TEST_DATA_DIR "/../../RPT/cmansbo.html"), rpt(QStringLiteral("cmansbo.html"))));
        }
        const CtlResult result = print(c.templateName, c.refnos);
        // Each refusal exits with 1.
        EXPECT_EQ(result.exitCode, 1) << str(result.out);
        EXPECT_TRUE(result.err.contains(c.message)) << str(result.err);
        EXPECT_FALSE(QFileInfo::exists(pdf()));
        // No out* file may remain either, so no partial or temporary file is left next to the PDF.
        EXPECT_TRUE(QDir(home.path()).entryList({ QStringLiteral("out*") }).isEmpty());
    }
}

} // namespace

/*
 * GUI tests of the TfrmPreview print preview window over three filled reports. SetUp inserts three
 * manifests of box AB01, gives the middle-listed one 60 detail lines so it spans several pages,
 * and copies the cman.html and cmansbo.html templates into a temporary home. It then fills the
 * first PrintVariant for all three refnos. The tests drive toolbar actions and child widgets by
 * object name and answer file, page setup and print dialogs through ModalScript handlers. Results
 * are checked against read-back PDFs, images, the outline list and the page spin box. pagesAlone
 * repaints one report with the preview printer's layout to learn how many pages it should take.
 */
#include "print/TfrmPreview.h"
#include "datamodule/TDMD.h"
#include "gui/app/ModalScript.h"
#include "print/PrintCommands.h"
#include "print/ReportPrint.h"
#include "support/ManifestTestDb.h"
#include "support/PdfText.h"
#include "support/TestText.h"
#include "support/WindowChild.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>

namespace {

using manifesttest::ManifestTestDb;

// Three manifests of mailbox AB01, the second with items for more than one
// page, filled with the general printout; the templates in RPT.
class TfrmPreviewTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        ManifestTestDb::SetUp();
        // refnos are deliberately out of numeric order (3, 1, 2), so the tests can tell that
        // output keeps the given order.
        for (const QString &refno : refnos)
            insert(QStringLiteral("cmanhead"),
                { { QStringLiteral("idrefno"), refno }, { QStringLiteral("idbox"), QStringLiteral("AB01") } });
        // All 60 items go to refnos.at(1). iditem is zero-padded to four digits, for example 7
        // becomes "0007". Each item carries the same Thai goods text, and the find test counts
        // those 60 occurrences.
        for (int item = 1; item <= 60; ++item)
            insert(QStringLiteral("cmandetail"),
                { { QStringLiteral("idrefno"), refnos.at(1) },
                    { QStringLiteral("iditem"), QStringLiteral("%1").arg(item, 4, 10, QLatin1Char('0')) },
                    { QStringLiteral("iddscgoods"), u8("ข้าวสาร") } });
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("RPT")));
        // Copies the real templates from the source tree's RPT, located relative to
        // CMAN_TEST_DATA_DIR.
        for (const QString &name : { QStringLiteral("cman.html"), QStringLiteral("cmansbo.html") })
            ASSERT_TRUE(QFile::copy(
                QStringLiteral(CMAN_TEST_DATA_DIR "/../../RPT/") + name, home.file(QStringLiteral("RPT/") + name)));
        // The tests below expect the list to hold one report per refno, in refnos order.
        reports = ReportPrint(db(), home.path(), home.file(QStringLiteral("cman.ini")), QStringLiteral("AB01"))
                      .fill(PrintVariant::all().first(), refnos);
    }

    void click(TfrmPreview &preview, QAction *action)
    {
        // Clicks the action's button on tbTools, so the test also needs the action to be on that
        // toolbar.
        QTest::mouseClick(Child<QToolBar>(preview, "tbTools")->widgetForAction(action), Qt::LeftButton);
    }

    // A file dialog step: types the name of a file of home and takes it.
    std::function<void(QFileDialog *)> fileNamed(const QString &name)
    {
        // Captures name by value, so the handler can run after the caller's string is gone. An
        // ASSERT inside leaves only this lambda.
        return [this, name](QFileDialog *dialog) {
            // fileNameEdit is the name field of Qt's own, non-native file dialog.
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(edit);
            edit->setFocus();
            // Clears any suggested name before typing the full path inside home. Return then
            // accepts the dialog.
            clearFocusedText();
            typeKeys(home.file(name));
            pressKey(Qt::Key_Return);
        };
    }

    // The pages of one report alone on the preview's printer, as a PDF.
    int pagesAlone(const FilledReport &report, QPrinter &like)
    {
        // A separate PDF printer with the preview printer's layout. alone.pdf is overwritten on
        // every call; only the returned page count is used.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(home.file(QStringLiteral("alone.pdf")));
        printer.setPageLayout(like.pageLayout());
        return ReportRenderer::Paint({ report }, printer);
    }

    const QStringList refnos
        = { QStringLiteral("AB01000000003"), QStringLiteral("AB01000000001"), QStringLiteral("AB01000000002") };
    TempHome home;
    QList<FilledReport> reports;
};

TEST_F(TfrmPreviewTest, ShowsAllPagesWithNavigationAndZoom)
{
    TfrmPreview preview(reports);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    QPrintPreviewWidget *pages = Child<QPrintPreviewWidget>(preview, "pvPages");

    // Each report painted alone; their sum must equal the preview's count, so the preview joins
    // the reports with no page lost or added.
    int sum = 0;
    for (const FilledReport &report : reports)
        sum += pagesAlone(report, *preview.printer());
    // At least 4 pages: one each for the two short manifests and at least two for the long one.
    EXPECT_GE(sum, 4);
    EXPECT_EQ(pages->pageCount(), sum);
    EXPECT_EQ(pages->zoomFactor(), 1.0);
    EXPECT_EQ(pages->currentPage(), 1);

    // The steps run in order, each starting where the last ended: Next from 1 goes to 2, Last to
    // sum, Previous to sum - 1, and First back to 1.
    const struct
    {
        QAction *action;
        int page;
    } steps[] = {
        { Child<QAction>(preview, "aNext"), 2 },
        { Child<QAction>(preview, "aLast"), sum },
        { Child<QAction>(preview, "aPrevious"), sum - 1 },
        { Child<QAction>(preview, "aFirst"), 1 },
    };
    for (const auto &step : steps) {
        click(preview, step.action);
        EXPECT_EQ(pages->currentPage(), step.page) << step.action->objectName().toStdString();
        EXPECT_EQ(Child<QSpinBox>(preview, "ibPage")->value(), step.page) << step.action->objectName().toStdString();
    }
    // Typing a number into the spin box and pressing Return moves the preview to that page.
    retype(Child<QSpinBox>(preview, "ibPage"), QStringLiteral("3"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(pages->currentPage(), 3);

    click(preview, Child<QAction>(preview, "aZoomIn"));
    EXPECT_GT(pages->zoomFactor(), 1.0);
    click(preview, Child<QAction>(preview, "aZoomOut"));
    click(preview, Child<QAction>(preview, "aZoomOut"));
    EXPECT_LT(pages->zoomFactor(), 1.0);
    click(preview, Child<QAction>(preview, "aFitWidth"));
    EXPECT_EQ(pages->zoomMode(), QPrintPreviewWidget::FitToWidth);

    // The outline names each manifest; a click goes to the page it begins on.
    ASSERT_EQ(Child<QListWidget>(preview, "lbOutline")->count(), int(refnos.size()));
    // Each row's start page is 1 plus the pages of the rows before it. For example, reports of 1,
    // 3 and 1 pages start on pages 1, 2 and 5.
    int first = 1;
    for (int row = 0; row < Child<QListWidget>(preview, "lbOutline")->count(); ++row) {
        EXPECT_EQ(Child<QListWidget>(preview, "lbOutline")->item(row)->text(), refnos.at(row));
        // Clicks the item's centre in viewport coordinates to select that row.
        QTest::mouseClick(Child<QListWidget>(preview, "lbOutline")->viewport(), Qt::LeftButton, {},
            Child<QListWidget>(preview, "lbOutline")
                ->visualItemRect(Child<QListWidget>(preview, "lbOutline")->item(row))
                .center());
        EXPECT_EQ(pages->currentPage(), first) << row;
        EXPECT_EQ(Child<QSpinBox>(preview, "ibPage")->value(), first) << row;
        first += pagesAlone(reports.at(row), *preview.printer());
    }
}

TEST_F(TfrmPreviewTest, ExportsThePagesToPdfInOrder)
{
    const QString pdf = home.file(QStringLiteral("export.pdf"));
    TfrmPreview preview(reports);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    {
        ModalScript script;
        script.on<QFileDialog>(fileNamed(QStringLiteral("export")));
        click(preview, Child<QAction>(preview, "aExportPdf"));
    }
    const QStringList text = pdftext::pages(pdf);
    EXPECT_EQ(text.size(), Child<QPrintPreviewWidget>(preview, "pvPages")->pageCount());
    // Each variable is named after its refno's last digit. firstPageWith gives a 0-based page
    // index, so the first listed manifest (…003) must start on page 0.
    const qsizetype third = pdftext::firstPageWith(text, refnos.at(0));
    const qsizetype first = pdftext::firstPageWith(text, refnos.at(1));
    const qsizetype second = pdftext::firstPageWith(text, refnos.at(2));
    EXPECT_EQ(third, 0);
    EXPECT_GT(first, third);
    // The long manifest (…001) needs more than one page, so …002 starts at least two pages after
    // it.
    EXPECT_GT(second, first + 1); // the long one takes more than a page
    // pdftext::plain is applied to the Thai text before searching the extracted PDF text.
    EXPECT_TRUE(text.join(QString()).contains(pdftext::plain(u8("ข้าวสาร"))));
    // Written under its own name only, with no temporary file left.
    EXPECT_EQ(strs(QDir(home.path()).entryList({ QStringLiteral("export*") }, QDir::Files)),
        strs({ QStringLiteral("export.pdf") }));
}

// Ctrl+F finds: every match is counted, the first shown, and Next and
// Previous go from page to page round the end.
TEST_F(TfrmPreviewTest, FindGoesToEveryMatchAcrossThePages)
{
    TfrmPreview preview(reports);
    preview.show();
    // The window must be active for the Ctrl+F shortcut to reach it.
    ASSERT_TRUE(makeActive(&preview));
    QTest::keyClick(&preview, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Child<QLineEdit>(preview, "tbFind")->hasFocus());
    typeKeys(u8("ข้าวสาร")); // a line of each of the long manifest's 60 items
    // QTRY_COMPARE polls, since the search may complete after typing ends. The counter is padded
    // with spaces.
    QTRY_COMPARE(Child<QLabel>(preview, "stFind")->text(), QStringLiteral(" 1 / 60 "));
    // Page 1 is the short …003 manifest, so the first match is on page 2.
    EXPECT_EQ(Child<QPrintPreviewWidget>(preview, "pvPages")->currentPage(), 2);
    // The last page is the one-page …002 manifest, so the long one ends on the page before it.
    const int lastOfTheLong = Child<QPrintPreviewWidget>(preview, "pvPages")->pageCount() - 1;
    click(preview, Child<QAction>(preview, "aFindPrevious"));
    // Previous from the first match wraps round to the last.
    EXPECT_EQ(str(Child<QLabel>(preview, "stFind")->text()), " 60 / 60 ");
    EXPECT_EQ(Child<QPrintPreviewWidget>(preview, "pvPages")->currentPage(), lastOfTheLong);
    click(preview, Child<QAction>(preview, "aFindNext"));
    // Next from the last match wraps back to the first.
    EXPECT_EQ(str(Child<QLabel>(preview, "stFind")->text()), " 1 / 60 ");
    EXPECT_EQ(Child<QPrintPreviewWidget>(preview, "pvPages")->currentPage(), 2);

    retype(Child<QLineEdit>(preview, "tbFind"), QStringLiteral("nowhere"));
    // Return runs the search without waiting, so the result is checked at once.
    pressKey(Qt::Key_Return); // at once
    EXPECT_EQ(str(Child<QLabel>(preview, "stFind")->text()), " not found ");
}

// Save keeps the prepared report in a file; Open in another preview shows
// the same pages and outline again.
TEST_F(TfrmPreviewTest, APreparedReportSavedOpensAgain)
{
    // The first preview lives in an inner scope and is destroyed before a new one opens the saved
    // file.
    int pageCount = 0;
    {
        TfrmPreview preview(reports);
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        pageCount = Child<QPrintPreviewWidget>(preview, "pvPages")->pageCount();
        ModalScript script;
        script.on<QFileDialog>(fileNamed(QStringLiteral("day")));
        click(preview, Child<QAction>(preview, "aSave"));
    }
    // The save dialog was given "day"; the file on disk carries the .cmanrpt extension.
    ASSERT_TRUE(QFile::exists(home.file(QStringLiteral("day.cmanrpt"))));

    // Starts with no reports, so everything shown after Open comes from the file.
    TfrmPreview again({});
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    {
        ModalScript script;
        script.on<QFileDialog>(fileNamed(QStringLiteral("day.cmanrpt")));
        click(again, Child<QAction>(again, "aOpen"));
    }
    EXPECT_EQ(Child<QPrintPreviewWidget>(again, "pvPages")->pageCount(), pageCount);
    ASSERT_EQ(Child<QListWidget>(again, "lbOutline")->count(), int(refnos.size()));
    for (int row = 0; row < Child<QListWidget>(again, "lbOutline")->count(); ++row)
        EXPECT_EQ(Child<QListWidget>(again, "lbOutline")->item(row)->text(), refnos.at(row));
    ASSERT_EQ(again.reports().size(), reports.size());
    for (qsizetype i = 0; i < reports.size(); ++i)
        EXPECT_EQ(again.reports().at(i).html, reports.at(i).html);
}

// PNG export writes one picture of the whole sheet per page, in page order.
TEST_F(TfrmPreviewTest, ExportsEveryPageAsAPicture)
{
    TfrmPreview preview(reports);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    {
        ModalScript script;
        script.on<QFileDialog>(fileNamed(QStringLiteral("form.png")));
        click(preview, Child<QAction>(preview, "aExportPng"));
    }
    // Sorted by name, but each page's file is opened by its number below. Only the count of
    // written files is compared here.
    const QStringList written = QDir(home.path()).entryList({ QStringLiteral("form*") }, QDir::Files, QDir::Name);
    ASSERT_EQ(written.size(), Child<QPrintPreviewWidget>(preview, "pvPages")->pageCount()) << str(written.join(u' '));
    for (int page = 1; page <= written.size(); ++page) {
        const QImage image(home.file(QStringLiteral("form-%1.png").arg(page)));
        ASSERT_FALSE(image.isNull()) << page;
        // A4 at 150 dpi, with something drawn on it.
        EXPECT_NEAR(image.width(), 1240, 2) << page;
        EXPECT_NEAR(image.height(), 1754, 2) << page;
        bool drawn = false;
        // Samples every fourth pixel. One pixel darker than mid-grey counts as drawn.
        for (int y = 0; y < image.height() && !drawn; y += 4)
            for (int x = 0; x < image.width() && !drawn; x += 4)
                drawn = qGray(image.pixel(x, y)) < 128;
        EXPECT_TRUE(drawn) << page;
    }
}

// Page setup lays the pages out again; Print paints them on the printer the
// print dialog leaves (here a PDF file).
TEST_F(TfrmPreviewTest, PageSetupAndPrint)
{
    TfrmPreview preview(reports);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    const int portraitPages = Child<QPrintPreviewWidget>(preview, "pvPages")->pageCount();
    {
        ModalScript script;
        script.on<QPageSetupDialog>([](QPageSetupDialog *dialog) {
            // landscape is the object name of the orientation button in Qt's page setup dialog.
            auto *landscape = dialog->findChild<QRadioButton *>(QStringLiteral("landscape"));
            ASSERT_TRUE(landscape);
            // On its circle: the button may be wider than its caption.
            QTest::mouseClick(landscape, Qt::LeftButton, {}, QPoint(6, landscape->height() / 2));
            ASSERT_TRUE(landscape->isChecked());
            dialog->accept();
        });
        click(preview, Child<QAction>(preview, "aPageSetup"));
    }
    EXPECT_EQ(preview.printer()->pageLayout().orientation(), QPageLayout::Landscape);
    // Landscape pages are shorter, so the same reports take more pages.
    EXPECT_GT(Child<QPrintPreviewWidget>(preview, "pvPages")->pageCount(), portraitPages);

    const QString pdf = home.file(QStringLiteral("printed.pdf"));
    // Set after page setup and before printing. The print dialog is then accepted as it stands and
    // prints into this file.
    preview.printer()->setOutputFileName(pdf);
    {
        ModalScript script;
        script.on<QPrintDialog>([](QPrintDialog *dialog) { dialog->accept(); });
        click(preview, Child<QAction>(preview, "aPrint"));
    }
    const QStringList text = pdftext::pages(pdf);
    EXPECT_EQ(text.size(), Child<QPrintPreviewWidget>(preview, "pvPages")->pageCount());
    EXPECT_EQ(pdftext::firstPageWith(text, refnos.at(0)), 0);
    // 842 x 595 pts is A4 in landscape, so the page setup carried through to the printed file.
    EXPECT_TRUE(pdftext::run(QStringLiteral("pdfinfo"), { pdf }).contains(QStringLiteral("842 x 595 pts")));
}

// The group print the selection dialog runs: one preview of all chosen, in
// their order; nothing for none.
TEST_F(TfrmPreviewTest, GroupPrintShowsOnePreviewOrNothing)
{
    TDMD dmd(home.path());
    // The data module is opened on the test database, so ShowGroupPrint reads the manifests
    // inserted in SetUp.
    ASSERT_TRUE(dmd.UniCNT_CMAN.open(m_db.param())) << str(dmd.UniCNT_CMAN.lastError());
    // Index 2 of the variants; this test only needs it to produce previews holding each refno.
    const PrintVariant &freight = PrintVariant::all().at(2);
    {
        ModalScript script;
        script.on<TfrmPreview>([this](TfrmPreview *preview) {
            // One report per chosen refno, each holding its own refno, in the order given.
            // Rejecting closes the modal preview so the call returns.
            ASSERT_EQ(preview->reports().size(), refnos.size());
            for (qsizetype i = 0; i < refnos.size(); ++i)
                EXPECT_TRUE(preview->reports().at(i).html.contains(refnos.at(i))) << i;
            preview->reject();
        });
        ShowGroupPrint(nullptr, { dmd, QStringLiteral("AB01") }, freight, refnos);
    }
    ModalScript none;
    // With an empty refno list, no preview is expected to open, and the script registers no
    // handler.
    ShowGroupPrint(nullptr, { dmd, QStringLiteral("AB01") }, freight, {});
}

} // namespace

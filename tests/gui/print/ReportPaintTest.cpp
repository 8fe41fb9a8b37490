/*
 * Tests ReportRenderer::Paint by painting filled reports onto PDF QPrinters and reading the PDFs
 * back with poppler tools through pdftext. The first test checks that page breaks follow the
 * layout set on the printer, that each report starts on a new page and that no line is lost. The
 * second checks that a highlight text passed in PaintExtras gets a yellow ground, and that the
 * extras come back filled with the pages where reports start and where matches stand. Each printer
 * lives in an inner scope that ends before its PDF is read back.
 */
#include "print/ReportRenderer.h"
#include "support/PdfText.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <QImage>
#include <QPrinter>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Lines enough for several pages, painted on the pages a QPrinter was set up
// with, give those pages in its PDF.
TEST(ReportPaintTest, PaintsOnThePageLayoutOfTheDevice)
{
    // 120 paragraphs, LINE1 to LINE120, so the first report runs over several pages in both
    // layouts below.
    QString html;
    for (int line = 1; line <= 120; ++line)
        html += QStringLiteral("<p>LINE%1</p>").arg(line);
    // The second report is one short paragraph, so it should fill exactly the last page.
    const QList<FilledReport> reports { { html, {}, {} }, { QStringLiteral("<p>SECOND</p>"), {}, {} } };
    TempHome home;

    const struct
    {
        const char *name;
        QPageLayout layout;
        // Matched as a substring of the pdfinfo output, so surrounding fields do not matter.
        const char *pageSize; // as pdfinfo gives it
    } cases[] = {
        { "A4 portrait", ReportRenderer::defaultPageLayout(), "595 x 842 pts (A4)" },
        { "A5 landscape, wide margins",
            QPageLayout(
                QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(25, 25, 25, 25), QPageLayout::Millimeter),
            "595 x 420 pts (A5)" },
    };
    // Starts at 0, so the first case only needs one page or more. The cases are ordered from the
    // largest printable area to the smallest, and each must take more pages than the one before.
    int previousPages = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = home.file(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        int painted = 0;
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            // setPageLayout returns false when the printer rejects the layout, and the case stops
            // there.
            ASSERT_TRUE(printer.setPageLayout(c.layout));
            painted = ReportRenderer::Paint(reports, printer);
        }
        // Each report from a new page, no line lost.
        const QStringList pages = pdftext::pages(pdf);
        // The count Paint returns must match the pages actually written.
        EXPECT_EQ(pages.size(), painted);
        ASSERT_GE(pages.size(), 3);
        EXPECT_TRUE(pages.first().startsWith(QStringLiteral("LINE1LINE2"))) << str(pages.first());
        // The second-to-last page ends the first report with its last line, and the last page
        // holds only SECOND, so the second report began on a fresh page.
        EXPECT_TRUE(pages.at(pages.size() - 2).endsWith(QStringLiteral("LINE120"))) << str(pages.at(pages.size() - 2));
        EXPECT_EQ(pages.last(), QStringLiteral("SECOND"));
        const QString all = pages.join(QString());
        // Exactly 120 LINE matches across the joined pages: no paragraph dropped or repeated at a
        // page break. The pages are joined with nothing between them, yet each number is still
        // followed by the next L.
        EXPECT_EQ(all.count(QRegularExpression(QStringLiteral("LINE\\d+"))), 120);

        const QString info = pdftext::run(QStringLiteral("pdfinfo"), { pdf });
        EXPECT_TRUE(info.contains(QString::fromLatin1(c.pageSize))) << str(info);
        // The smaller page holds fewer lines.
        EXPECT_GT(painted, previousPages);
        previousPages = painted;
    }
}

// A text to find gets a yellow ground wherever it stands, and the pages of
// its matches and of each report's start are told.
TEST(ReportPaintTest, MatchesAreMarkedAndTheirPagesTold)
{
    QString html;
    for (int line = 1; line <= 120; ++line)
        html += line % 50 == 0 ? QStringLiteral("<p>LINE%1 MARKED</p>").arg(line)
                               : QStringLiteral("<p>LINE%1</p>").arg(line);
    const QList<FilledReport> reports { { html, {}, {} }, { QStringLiteral("<p>SECOND marked</p>"), {}, {} } };
    TempHome home;
    const QString pdf = home.file(QStringLiteral("marked.pdf"));
    PaintExtras extras;
    // The highlight is lower case while two of the matches are upper case, so the match count of
    // three depends on case-insensitive matching.
    extras.highlight = QStringLiteral("marked");
    int painted = 0;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        painted = ReportRenderer::Paint(reports, printer, &extras);
    }
    const QStringList pages = pdftext::pages(pdf);
    ASSERT_EQ(pages.size(), painted);
    // 1-based pages: the first report starts on page 1, and the second, a single paragraph, on the
    // last page.
    EXPECT_EQ(extras.firstPages, (QList<int> { 1, painted }));
    ASSERT_EQ(extras.matchPages.size(), 3);
    for (const int page : extras.matchPages)
        EXPECT_TRUE(pages.at(page - 1).contains(QStringLiteral("MARKED"), Qt::CaseInsensitive)) << page;

    // The last page, as poppler draws it, holds the yellow ground.
    pdftext::run(QStringLiteral("pdftoppm"),
        { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"),
            QString::number(painted), QStringLiteral("-singlefile"), pdf, home.file(QStringLiteral("last")) });
    // pdftoppm with -singlefile writes its output as the prefix plus .png. -f selects the last
    // page, and -r 40 keeps the render small.
    const QImage last(home.file(QStringLiteral("last.png")));
    ASSERT_FALSE(last.isNull());
    bool yellow = false;
    for (int y = 0; y < last.height() && !yellow; ++y)
        for (int x = 0; x < last.width() && !yellow; ++x) {
            const QColor c = last.pixelColor(x, y);
            // Thresholds rather than an exact colour, since the low-resolution render blends
            // edges. The loops stop at the first yellowish pixel.
            yellow = c.red() > 230 && c.green() > 210 && c.blue() < 120;
        }
    EXPECT_TRUE(yellow);
}

} // namespace

/*
 * Tests ReportRenderer, which loads a template with {{name}} values and {{#name}} and {{^name}}
 * sections from a path. It fills the template with the ReportData that ReportGetDB2 reads and with
 * a ReportVariables set, and it can save filled reports to a prepared-report file and open them
 * again. The fixture stores one AB01 manifest with two items. One item's goods text holds markup
 * and the other's looks like a template tag, so the tests check escaping and that filled values
 * are not expanded again. A bad template or a bad prepared file surfaces as FileError naming the
 * file.
 */
#include "print/ReportRenderer.h"
#include "CoreError.h"
#include "print/ReportData.h"
#include "support/ManifestTestDb.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using manifesttest::ManifestTestDb;

// One manifest with two items whose texts look like markup and like tags.
class ReportRendererTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        ManifestTestDb::SetUp();
        insert(QStringLiteral("cmanhead"),
            { { QStringLiteral("idrefno"), refno }, { QStringLiteral("idbox"), QStringLiteral("AB01") } });
        // The tags and ampersand must come out escaped. Gross 200.5 plus 1000 gives the expected
        // 1200.500, and 4 plus 10 packages gives 14.
        item(QStringLiteral("0001"), u8("<b>ข้าว & ถั่ว</b>"), 200.5, 4);
        // This text must be printed as it stands and not filled a second time.
        item(QStringLiteral("0002"), QStringLiteral("{{idrefno}}"), 1000, 10);
    }
    void item(const QString &no, const QString &goods, double gross, int packages)
    {
        insert(QStringLiteral("cmandetail"),
            { { QStringLiteral("idrefno"), refno }, { QStringLiteral("iditem"), no },
                { QStringLiteral("iddscgoods"), goods }, { QStringLiteral("idgross"), gross },
                { QStringLiteral("idpackage"), packages } });
    }
    // Returns the path of t.html. Each call replaces whatever text was last written there.
    QString writeTemplate(const char *text) const { return home.write(QStringLiteral("t.html"), u8(text)); }

    const QString refno = QStringLiteral("AB01000000001");
    TempHome home;
};

TEST_F(ReportRendererTest, FillsValuesEscapedWithTotalsFlagsAndImages)
{
    // The {{^idnimport}} section prints when that value is false or absent. The firstItem section
    // inside the consignee block prints the first item's number, and flags not set in the
    // variables, such as VesselByTranshipment, print nothing.
    const ReportRenderer renderer(writeTemplate(
        "{{#DTSM}}<h1>{{idrefno}}</h1>{{/DTSM}}"
        "{{#DTSD}}<p>{{lineNo}}|{{iditem}}|{{iddscgoods}}|{{idgross}}|{{#idcimport}}C{{/idcimport}}"
        "{{^idnimport}}n{{/idnimport}}</p>{{/DTSD}}"
        "<p>{{itemCount}}|{{totalGross}}|{{totalPackages}}|{{FTPAGE_PGINFO}}|{{pageInfo}}</p>"
        "<p>{{#VesselByConsignee}}consignee {{#firstItem}}{{iditem}}{{/firstItem}}{{/VesselByConsignee}}"
        "{{#VesselByTranshipment}}transhipment{{/VesselByTranshipment}}|{{boxConsignee}}|{{boxFreight}}</p>"
        "<img src=\"{{barcode}}\">"));
    ReportVariables variables;
    // FTPAGE_PGINFO gets the quoted form, which the expected output shows as 'A''B' with the inner
    // quote doubled and then HTML-escaped. pageInfo keeps the raw text and is only escaped.
    variables.FTPAGE_PGINFO = ReportVariables::quoted(QStringLiteral("A'B"));
    variables.pageInfo = QStringLiteral("A'B");
    // Only this flag is set, so the consignee block prints, boxConsignee becomes the checked image
    // and boxFreight the unchecked one.
    variables.VesselByConsignee = true;

    // In the expected output lineNo counts from 1 and idgross has three decimals. Both rows print
    // C and n although neither insert sets idcimport or idnimport.
    const FilledReport filled = renderer.fill(ReportData::ReportGetDB2(db(), refno), variables);
    EXPECT_EQ(str(filled.html),
        "<h1>AB01000000001</h1>"
        "<p>1|0001|&lt;b&gt;ข้าว &amp; ถั่ว&lt;/b&gt;|200.500|Cn</p>"
        "<p>2|0002|{{idrefno}}|1000.000|Cn</p>"
        "<p>2|1200.500|14|&apos;A&apos;&apos;B&apos;|A&apos;B</p>"
        "<p>consignee 0001|cman:checked|cman:unchecked</p>"
        "<img src=\"cman:barcode\">");

    QStringList names;
    // Every image URL used in the HTML must come with a non-null image, and the list must hold
    // exactly these three URLs.
    for (const auto &[url, image] : filled.images) {
        names << url.toString();
        EXPECT_FALSE(image.isNull()) << str(url.toString());
    }
    EXPECT_EQ(strs(names),
        strs({ QStringLiteral("cman:barcode"), QStringLiteral("cman:checked"), QStringLiteral("cman:unchecked") }));
}

// A prepared report saved opens again as it was: text, title and images;
// a file that is not one is refused with its name.
TEST_F(ReportRendererTest, APreparedReportOpensAgainAsItWasSaved)
{
    // The barcode gives the saved file at least one image to carry through the round trip.
    const ReportRenderer renderer(writeTemplate("{{#DTSM}}<h1>{{idrefno}}</h1>{{/DTSM}}<img src=\"{{barcode}}\">"));
    const FilledReport filled = renderer.fill(ReportData::ReportGetDB2(db(), refno), ReportVariables());
    const QString path = home.file(QStringLiteral("day.cmanrpt"));
    // Two copies in one file show that a prepared file holds a list of reports.
    ReportRenderer::SavePrepared({ filled, filled }, path);
    const QList<FilledReport> opened = ReportRenderer::OpenPrepared(path);
    ASSERT_EQ(opened.size(), 2);
    for (const FilledReport &report : opened) {
        EXPECT_EQ(report.html, filled.html);
        // The title comes back as the manifest number.
        EXPECT_EQ(report.title, refno);
        ASSERT_EQ(report.images.size(), filled.images.size());
        for (qsizetype i = 0; i < report.images.size(); ++i) {
            EXPECT_EQ(report.images.at(i).first, filled.images.at(i).first);
            // Both images are converted to one pixel format first, since an image read back from
            // PNG may not have the format of the one that was filled.
            EXPECT_EQ(report.images.at(i).second.convertToFormat(QImage::Format_RGB32),
                filled.images.at(i).second.convertToFormat(QImage::Format_RGB32));
        }
    }

    // Each broken file must be refused with a FileError naming it: text that is not JSON, JSON of
    // another kind, a report with no html, and a png field that does not decode to an image.
    const struct
    {
        const char *what;
        QByteArray content;
    } broken[] = {
        { "not JSON", "<html></html>" },
        { "another JSON file", R"({"fromId":"A"})" },
        { "a report without its text", R"({"format":"cman prepared report","version":1,"reports":[{"title":"A"}]})" },
        { "an image that is no image",
            R"({"format":"cman prepared report","version":1,"reports":[{"title":"A","html":"",)"
            R"("images":[{"url":"cman:barcode","png":"AAAA"}]}]})" },
    };
    for (const auto &b : broken) {
        // The same path is reused for every case, and Truncate clears longer content left by the
        // previous case.
        const QString file = home.file(QStringLiteral("broken.cmanrpt"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(b.content);
        out.close();
        try {
            ReportRenderer::OpenPrepared(file);
            // Reached only if OpenPrepared accepted the broken file.
            ADD_FAILURE() << b.what;
        } catch (const FileError &error) {
            EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(file))) << b.what;
        }
    }
    // A file that does not exist is also a FileError.
    EXPECT_THROW(ReportRenderer::OpenPrepared(home.file(QStringLiteral("missing.cmanrpt"))), FileError);
}

TEST_F(ReportRendererTest, MissingOrBrokenTemplateNamesTheFile)
{
    const struct
    {
        const char *name;
        QString path;
        QString message;
    } cases[] = {
        { "missing", home.file(QStringLiteral("RPT/none.html")), QStringLiteral("cannot be read") },
        { "unclosed section", writeTemplate("<p>{{#DTSD}}{{iditem}}</p>"), QStringLiteral("is broken") },
        { "unopened section", writeTemplate("<p>{{iditem}}{{/DTSD}}</p>"), QStringLiteral("is broken") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The constructor reads and checks the template, so a missing file or an unbalanced
            // section throws before any fill.
            ReportRenderer renderer(c.path);
            ADD_FAILURE() << "no error";
        } catch (const FileError &e) {
            // The path must appear in native separators, the form shown to the user.
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(c.path))) << str(e.message());
            EXPECT_TRUE(e.message().contains(c.message)) << str(e.message());
        }
    }
}

} // namespace

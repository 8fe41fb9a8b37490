/*
 * Tests ReportPrint, which fills an HTML template from the RPT folder for a list of manifest
 * numbers of one mailbox and returns one filled report per manifest. The fixture stores header and
 * item rows and writes a template with DTSM and DTSD sections and two flag sections. Each test
 * builds a fresh ReportPrint over the test database, the temporary home folder, its cman.ini and
 * mailbox AB01. A successful fill is checked by its HTML and by PGINFO appearing in cman.ini. An
 * empty list or a failure must return nothing or throw, and must leave PGINFO out of the file.
 */
#include "print/ReportPrint.h"
#include "CoreError.h"
#include "settings/IniFile.h"
#include "support/ManifestTestDb.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using manifesttest::ManifestTestDb;

// Mailbox AB01 with a manifest of two items and one without items, a manifest
// of ZZ99, and a template in the program folder's RPT that shows the header,
// the items and the flags.
class ReportPrintTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        ManifestTestDb::SetUp();
        // Two headers belong to AB01 and one to ZZ99, all with the same Thai driver name, so the
        // expected HTML also shows that non-Latin text reaches the output unchanged.
        for (const auto &[refno, box] : { std::pair { full, "AB01" }, { empty, "AB01" }, { other, "ZZ99" } })
            insert(QStringLiteral("cmanhead"),
                { { QStringLiteral("idrefno"), refno }, { QStringLiteral("idbox"), QString::fromLatin1(box) },
                    { QStringLiteral("iddrivername"), u8("นายสมชาย") } });
        // Only full gets item rows, 0001 and 0002. The manifest named empty has none, so its DTSD
        // section renders nothing.
        for (const char *no : { "0001", "0002" })
            insert(QStringLiteral("cmandetail"),
                { { QStringLiteral("idrefno"), full }, { QStringLiteral("iditem"), QString::fromLatin1(no) } });
        // The template must sit in RPT under the home folder, since the missing-template case
        // expects the error to name home/RPT/none.html.
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("RPT")));
        // Header fields come from DTSM and one paragraph per item from DTSD. The last paragraph
        // prints F or C for each flag set, and only F is expected with the variant below.
        home.write(QStringLiteral("RPT/t.html"),
            QStringLiteral("{{#DTSM}}<h1>{{idrefno}} {{iddrivername}}</h1>{{/DTSM}}"
                           "{{#DTSD}}<p>{{iditem}}</p>{{/DTSD}}"
                           "<p>{{#VesselByFreight}}F{{/VesselByFreight}}{{#VesselByConsignee}}C{{/VesselByConsignee}}"
                           "</p>"));
    }

    // Built anew on each call, so no state inside ReportPrint carries from one case to the next.
    ReportPrint print() { return ReportPrint(db(), home.path(), ini(), QStringLiteral("AB01")); }
    QString ini() const { return home.file(QStringLiteral("cman.ini")); }
    // Reads cman.ini as raw bytes. A file that is absent or cannot be opened counts as having no
    // page info.
    bool iniHasPageInfo() const
    {
        QFile file(ini());
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("PGINFO");
    }

    // The expected HTML prints F and no C, which follows from the true and false given here.
    const PrintVariant variant { {}, QStringLiteral("t.html"), true, false };
    const QString full = QStringLiteral("AB01000000001");
    const QString empty = QStringLiteral("AB01000000002");
    const QString other = QStringLiteral("ZZ99000000001");
    TempHome home;
};

TEST_F(ReportPrintTest, FillsTheManifestsInTheOrderGiven)
{
    // Each case lists the numbers asked for and the HTML expected for each returned report, in the
    // same order.
    const struct
    {
        const char *name;
        QStringList refnos;
        QStringList html;
    } cases[] = {
        { "manifest without items", { empty }, { u8("<h1>AB01000000002 นายสมชาย</h1><p>F</p>") } },
        { "group, not in the order of the numbers", { empty, full },
            { u8("<h1>AB01000000002 นายสมชาย</h1><p>F</p>"),
                u8("<h1>AB01000000001 นายสมชาย</h1><p>0001</p><p>0002</p><p>F</p>") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Reports come back in the order of refnos, so the second case expects empty before full
        // even though full has the lower number.
        const QList<FilledReport> reports = print().fill(variant, c.refnos);
        QStringList html;
        for (const FilledReport &report : reports)
            html << report.html;
        EXPECT_EQ(strs(html), strs(c.html));
        // Nothing in SetUp writes cman.ini, so PGINFO here can only come from the fill.
        EXPECT_TRUE(iniHasPageInfo());
    }
}

TEST_F(ReportPrintTest, NothingIsReadOrWrittenForNoManifestsOrAFailure)
{
    const struct
    {
        const char *name;
        QString templateFile;
        QStringList refnos;
        QString error; // empty: no error and no reports
    } cases[] = {
        { "no manifests, even without a template", QStringLiteral("none.html"), {}, {} },
        { "missing template", QStringLiteral("none.html"), { full },
            QDir::toNativeSeparators(home.file(QStringLiteral("RPT/none.html"))) },
        { "manifest of another mailbox", QStringLiteral("t.html"), { full, other }, other },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are off and the template changes per case. The first case names a template
        // that does not exist and still expects an empty result, so no template is read when there
        // are no numbers.
        const PrintVariant chosen { {}, c.templateFile, false, false };
        try {
            // Reaching this line means nothing was thrown, so the result must be empty and the
            // case must expect no error.
            EXPECT_TRUE(print().fill(chosen, c.refnos).isEmpty());
            EXPECT_TRUE(c.error.isEmpty());
        } catch (const CoreError &e) {
            // The missing-template message must name the native path. The other-mailbox message
            // must name the ZZ99 number, even though full comes first and is valid.
            EXPECT_TRUE(!c.error.isEmpty() && e.message().contains(c.error)) << str(e.message());
        }
        // Whether the call returned empty or threw, cman.ini must not have gained PGINFO.
        EXPECT_FALSE(iniHasPageInfo());
    }
}

} // namespace

/*
 * Tests ReportData, which loads one manifest's header as the master data set DTSM and its items as
 * the detail data set DTSD. Each data set has a fixed column list and rows read by column name.
 * forManifests loads several manifests of one mailbox, and ReportVariables reads page settings
 * from an ini file. The fixture seeds two AB01 manifests and one ZZ99 manifest with Thai and ASCII
 * text. It inserts items and container lines out of their expected order, so the checks only pass
 * if the code sorts them.
 */
#include "print/ReportData.h"
#include "CoreError.h"
#include "settings/IniFile.h"
#include "support/ManifestTestDb.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using manifesttest::ManifestTestDb;

// Splits a space-separated column list, which keeps the long lists below readable.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

// Manifests of mailbox AB01: one with three items and container lines on two
// of them, one without items or container lines; one manifest of ZZ99.
class ReportDataTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        ManifestTestDb::SetUp();
        // full gets three items and container lines on items 0001 and 0002; empty gets none; other
        // belongs to ZZ99 and has one container line on its item 0001.
        head(full, QStringLiteral("AB01"));
        head(empty, QStringLiteral("AB01"));
        head(other, QStringLiteral("ZZ99"));
        // Items go in as 0002, 0001, 0003, so the detail rows come out in item order only if the
        // code sorts them.
        item(full, QStringLiteral("0002"), u8("ปลาแห้ง"), 200.5, 4);
        item(full, QStringLiteral("0001"), u8("ข้าวสาร"), 1000, 40);
        item(full, QStringLiteral("0003"), QStringLiteral("TEAK"), 3.25, 1);
        // The line of item 0002 has the lowest id, but item 0001 comes first.
        container(full, QStringLiteral("0002"), QStringLiteral("CONT0000002"), QStringLiteral("22G1"));
        container(full, QStringLiteral("0001"), QStringLiteral("CONT0000011"), QStringLiteral("45G1"));
        container(full, QStringLiteral("0001"), QStringLiteral("CONT0000012"), QStringLiteral("42G1"));
        container(other, QStringLiteral("0001"), QStringLiteral("OTHER000001"), QStringLiteral("22G1"));
    }

    // idcarlicense takes the last four characters of the refno, so full's car license is 0001.
    void head(const QString &refno, const QString &box)
    {
        insert(QStringLiteral("cmanhead"),
            { { QStringLiteral("idrefno"), refno }, { QStringLiteral("idbox"), box },
                { QStringLiteral("iddrivername"), u8("นายสมชาย ใจดี") },
                { QStringLiteral("idcarlicense"), refno.right(4) },
                { QStringLiteral("idtrailerlicense2"), QStringLiteral("T2") },
                { QStringLiteral("idcartypename"), u8("รถบรรทุก") } });
    }
    void item(const QString &refno, const QString &no, const QString &goods, double gross, int packages)
    {
        // iddecl is D plus the item number, for example D0002, so each detail row can be tied back
        // to its item.
        insert(QStringLiteral("cmandetail"),
            { { QStringLiteral("idrefno"), refno }, { QStringLiteral("iditem"), no },
                { QStringLiteral("iddscgoods"), goods }, { QStringLiteral("idgross"), gross },
                { QStringLiteral("idpackage"), packages }, { QStringLiteral("iddecl"), QStringLiteral("D") + no } });
    }
    void container(const QString &refno, const QString &no, const QString &conno, const QString &size)
    {
        insert(QStringLiteral("ctndtail"),
            { { QStringLiteral("idrefno"), refno }, { QStringLiteral("iditem"), no },
                { QStringLiteral("idconno"), conno }, { QStringLiteral("idconsize"), size } });
    }

    // full and empty share mailbox AB01 and differ only in their number.
    const QString full = QStringLiteral("AB01000000001");
    const QString empty = QStringLiteral("AB01000000002");
    const QString other = QStringLiteral("ZZ99000000001");
};

TEST_F(ReportDataTest, DataSetsHaveTheColumnsInTheirOrder)
{
    const QStringList master = words(
        "id idrefno idreceivedcontrol idmsgfn idmsgfnindex idfreightname idfreighttaxid idfreightbranch iddriverid "
        "iddrivername idcarlicense idcarprovince idcarprovincename idcarbrandname idcararrivaldate idportloading "
        "idportloadingname idportdischarge idportdischargename idportdelivery idportdeliveryname idshednumber "
        "idshednumbername idcontainerno idcontainercode idcontainertype idcontainertypeindex idstatus idgdate idgtime "
        "idrdate idrtime iduserpg idbox idmodetrans idprocessind idmbl idcarcountry idcarcountryname idtrailerlicense "
        "idtrailerprovince idtrailerprovincename idtrailercountry idtrailercountryname idtrailerbrandname "
        "iddeparturedate idportbonded idportbondedname ideseal idgpsid idtaxinc iddocnumber idcancelitem "
        "idtrailerlicense2 idtrailerprovince2 idtrailerprovincename2 idtrailercountry2 idtrailercountryname2 "
        "idtrailerbrandname2 idcartype idcartypename idconno idconsize");
    const QStringList detail = words(
        "id idrefno iditem idspcode idspname idspstreet idspdistrict idspsubprovince idspprovince idsppostcode "
        "idspcountry idcncode idcnname idcnstreet idcndistrict idcnsubprovince idcnprovince idcnpostcode idcncountry "
        "idnpcode idnpname idnpstreet idnpdistrict idnpsubprovince idnpprovince idnppostcode idnpcountry idcorn "
        "idcornindex idgross idgrossunit idpackage idpackageunit idshippingmark iddscgoods idcargotype "
        "idcargotypeindex idcargomove idcargomoveindex idunnumber idimoclass idstatus iduserpg idbox idhbl "
        "idspcountrytxt idsptax idspbranch idspcp idcncountrytxt idcntax idcnbranch idcncp idnpcountrytxt idnptax "
        "idnpbranch idnpcp idtacode idtaname idtastreet idtadistrict idtasubprovince idtaprovince idtapostcode "
        "idtacountry idtacountrytxt idtatax idtabranch idtacp idportplace idportplacetxt iducr idtotalfreval "
        "idtotalfrevalunit idbasefreval idbasefrevalunit idlastitem idcancelitem idnet idnetunit idqty idqtyunit "
        "idinv iddecl idcimport idnimport");

    // Column lists must match in name and order, and every row must hold one value per column.
    const ReportData data = ReportData::ReportGetDB2(db(), full);
    EXPECT_EQ(strs(data.DTSM().columns), strs(master));
    EXPECT_EQ(strs(data.DTSD().columns), strs(detail));
    ASSERT_EQ(data.DTSM().rows.size(), 1);
    EXPECT_EQ(data.DTSM().rows.at(0).size(), master.size());
    for (const QVariantList &row : data.DTSD().rows)
        EXPECT_EQ(row.size(), detail.size());

    // Values arrive under their own names, Thai text unchanged.
    const ReportRows &m = data.DTSM();
    EXPECT_EQ(str(m.value(0, QStringLiteral("idrefno")).toString()), str(full));
    EXPECT_EQ(str(m.value(0, QStringLiteral("iddrivername")).toString()), "นายสมชาย ใจดี");
    EXPECT_EQ(str(m.value(0, QStringLiteral("idcarlicense")).toString()), "0001");
    EXPECT_EQ(str(m.value(0, QStringLiteral("idtrailerlicense2")).toString()), "T2");
    EXPECT_EQ(str(m.value(0, QStringLiteral("idcartypename")).toString()), "รถบรรทุก");

    // Items by item number, each value in its column, the constant columns last.
    const ReportRows &d = data.DTSD();
    ASSERT_EQ(d.rows.size(), 3);
    const QStringList goods { u8("ข้าวสาร"), u8("ปลาแห้ง"), QStringLiteral("TEAK") };
    // Row r holds item 000 followed by r+1, so row 0 is item 0001 even though it was inserted
    // second.
    for (qsizetype row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const QString no = QStringLiteral("000%1").arg(row + 1);
        EXPECT_EQ(str(d.value(row, QStringLiteral("iditem")).toString()), str(no));
        EXPECT_EQ(str(d.value(row, QStringLiteral("iddscgoods")).toString()), str(goods.at(row)));
        EXPECT_EQ(str(d.value(row, QStringLiteral("iddecl")).toString()), str(QStringLiteral("D") + no));
        // idcimport and idnimport are never seeded, yet every row carries true and false in them.
        EXPECT_EQ(d.value(row, QStringLiteral("idcimport")), QVariant(true));
        EXPECT_EQ(d.value(row, QStringLiteral("idnimport")), QVariant(false));
    }
    // Row 1 is item 0002 with gross 200.5; row 0 is item 0001 with 40 packages.
    EXPECT_DOUBLE_EQ(d.value(1, QStringLiteral("idgross")).toDouble(), 200.5);
    EXPECT_EQ(d.value(0, QStringLiteral("idpackage")).toInt(), 40);
}

TEST_F(ReportDataTest, MasterCarriesTheFirstContainerLineOrNulls)
{
    // For each manifest, the container number and size expected on its master row; QVariant()
    // means null.
    const struct
    {
        QString refno;
        QVariant conno;
        QVariant consize;
    } cases[] = {
        { full, QStringLiteral("CONT0000011"), QStringLiteral("45G1") },
        { empty, QVariant(), QVariant() },
        { other, QStringLiteral("OTHER000001"), QStringLiteral("22G1") },
    };
    // For full the expected line is CONT0000011: it belongs to item 0001, which comes first, even
    // though CONT0000002 has the lower id. empty has no line, so both columns are null. other
    // finds only its own line.
    for (const auto &c : cases) {
        SCOPED_TRACE(str(c.refno));
        const ReportData data = ReportData::ReportGetDB2(db(), c.refno);
        ASSERT_EQ(data.DTSM().rows.size(), 1);
        EXPECT_EQ(data.DTSM().value(0, QStringLiteral("idconno")).toString(), c.conno.toString());
        // toString alone cannot tell null from empty text, so nullness is checked separately.
        EXPECT_EQ(data.DTSM().value(0, QStringLiteral("idconno")).isNull(), c.conno.isNull());
        EXPECT_EQ(data.DTSM().value(0, QStringLiteral("idconsize")).toString(), c.consize.toString());
        EXPECT_EQ(data.DTSM().value(0, QStringLiteral("idconsize")).isNull(), c.consize.isNull());
    }
}

TEST_F(ReportDataTest, ManifestWithoutItemsKeepsItsHeader)
{
    const ReportData data = ReportData::ReportGetDB2(db(), empty);
    EXPECT_EQ(str(data.refNo()), str(empty));
    ASSERT_EQ(data.DTSM().rows.size(), 1);
    EXPECT_EQ(str(data.DTSM().value(0, QStringLiteral("idrefno")).toString()), str(empty));
    // With no items, the detail set still has the full column list but no rows.
    EXPECT_TRUE(data.DTSD().rows.isEmpty());
    EXPECT_EQ(data.DTSD().columns, ReportData::detailColumns());
}

TEST_F(ReportDataTest, SeveralManifestsOfTheMailboxInTheOrderGiven)
{
    // Results come back in the order the refnos were given, not in storage order.
    const std::vector<ReportData> all = ReportData::forManifests(db(), QStringLiteral("AB01"), { empty, full });
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(str(all.at(0).DTSM().value(0, QStringLiteral("idrefno")).toString()), str(empty));
    EXPECT_EQ(str(all.at(1).DTSM().value(0, QStringLiteral("idrefno")).toString()), str(full));
    EXPECT_EQ(all.at(1).DTSD().rows.size(), 3);

    // Each list holds one bad refno, and the error must name that refno and mailbox AB01, even
    // when a valid refno comes before it, as in the unknown case.
    const struct
    {
        const char *name;
        QStringList refnos;
        QString named;
    } refused[] = {
        { "unknown", { full, QStringLiteral("AB01000000099") }, QStringLiteral("AB01000000099") },
        { "another mailbox's", { other, full }, other },
        { "quote in the number", { QStringLiteral("AB01' OR '1'='1") }, QStringLiteral("AB01' OR '1'='1") },
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        try {
            ReportData::forManifests(db(), QStringLiteral("AB01"), c.refnos);
            // Reaching this line means the call returned instead of refusing the list.
            ADD_FAILURE() << "no error";
        } catch (const InputError &e) {
            EXPECT_EQ(str(e.message()), str(QStringLiteral("The manifest %1 is not in mailbox AB01").arg(c.named)));
        }
    }
}

// read quotes the page info as an SQL-style text literal, with single quotes around it and each
// quote doubled, and keeps the raw text in pageInfo. Worked example: it's 'A' becomes 'it''s
// ''A''', and a missing key gives '' with an empty pageInfo.
TEST(ReportVariablesTest, PageInfoIsQuotedAndWrittenBack)
{
    const struct
    {
        const char *name;
        const char *stored; // null: no key in cman.ini
        const char *quoted;
    } cases[] = {
        { "missing", nullptr, "''" },
        { "plain", "สำนักงานหนองคาย", "'สำนักงานหนองคาย'" },
        { "with quotes", "it's 'A'", "'it''s ''A'''" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // TempHome gives each case a fresh directory, so the missing case really has no key.
        TempHome home;
        const QString ini = home.file(QStringLiteral("cman.ini"));
        if (c.stored)
            Ini_Save_Value(ini, QStringLiteral("FTPAGE"), QStringLiteral("PGINFO"), u8(c.stored));
        // The two flags come back as VesselByFreight false and VesselByConsignee true.
        const ReportVariables consignee = ReportVariables::read(ini, false, true);
        EXPECT_EQ(str(consignee.FTPAGE_PGINFO), c.quoted);
        EXPECT_EQ(str(consignee.pageInfo), c.stored ? c.stored : "");
        EXPECT_FALSE(consignee.VesselByFreight);
        EXPECT_TRUE(consignee.VesselByConsignee);
        // After read the key exists even when it was missing, written back with the stored text or
        // with empty text.
        EXPECT_TRUE(IniFile(ini).contains(QStringLiteral("FTPAGE"), QStringLiteral("PGINFO")));
        EXPECT_EQ(str(Ini_Get_Text(ini, QStringLiteral("FTPAGE"), QStringLiteral("PGINFO"))), c.stored ? c.stored : "");
    }
}

} // namespace

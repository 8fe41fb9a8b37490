/*
 * Tests TfrmCarXml and the functions that turn database rows into its value structs. Each test
 * installs the manifest schema in a fresh TestDatabase and stores a full and a bare manifest. It
 * then either writes XML files into a TempHome and compares them byte for byte with reference
 * files, or checks the converted fields one by one. writeManifest feeds the writer in a fixed
 * order: each item's containers and dangerous goods come before the item itself, then the header's
 * document control, and last the call that writes the file.
 */
#include "CoreError.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "documents/TfrmCarXml.h"
#include "support/TestServer.h"

#include <QFile>
#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

// Short form for building QStrings from UTF-8 literals, used for the Thai text below.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Manifests stored in a database with the real schema, written the way the
// generation batch reads and passes them.
class CarXmlGoldenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The ediuser row for box ABCD supplies the tax number that registrationId() passes on as
        // the registration id.
        InstallSchema(db.param(), DatabaseKind::Manifest);
        insert("ediuser", { { "idbox", "ABCD" }, { "taxno", "0105550000001" } });
    }

    // Builds an insert naming only the given columns, each bound as ":column", so columns left out
    // take the schema's default or NULL; the table and column names are pasted in as text.
    void insert(const char *table, const std::vector<std::pair<const char *, QVariant>> &row)
    {
        QStringList columns;
        QStringList names;
        QVariantMap params;
        for (const auto &[column, value] : row) {
            columns << QString::fromLatin1(column);
            names << u':' + QString::fromLatin1(column);
            params.insert(QString::fromLatin1(column), value);
        }
        Sql::exec(db.db(),
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(QString::fromLatin1(table), columns.join(u','), names.join(u',')),
            params);
    }

    // Runs a query bound to :idrefno and returns the record of its first row; when there is no row
    // the EXPECT records a failure and the test goes on.
    QSqlRecord row(const QString &sql, const QString &refno)
    {
        QSqlQuery query = Sql::exec(db.db(), sql, { { QStringLiteral("idrefno"), refno } });
        EXPECT_TRUE(query.next()) << sql.toStdString();
        return query.record();
    }

    QString registrationId()
    {
        QSqlQuery query = Sql::exec(db.db(), QStringLiteral("select * from ediuser\rwhere idbox = :idbox"),
            { { QStringLiteral("idbox"), QStringLiteral("ABCD") } });
        EXPECT_TRUE(query.next());
        // Read by column name, so the column order of ediuser does not matter.
        return query.value(QStringLiteral("taxno")).toString();
    }

    QString writeManifest(const QString &refno)
    {
        // The file name carries the reference number and lies inside the temporary home.
        const QString file = home.file(QStringLiteral("CMAN_%1.xml").arg(refno));
        TfrmCarXml writer;
        QSqlQuery items = Sql::exec(db.db(),
            QStringLiteral("select * from cmandetail\rwhere (idrefno = :idrefno)\rorder by iditem"),
            { { QStringLiteral("idrefno"), refno } });
        // Items come in iditem order, so 0001 is written before 0002 even though 0002 was inserted
        // first.
        while (items.next()) {
            // An item's containers and dangerous goods are matched on both idrefno and iditem and
            // ordered by id, so they follow insertion order.
            const QVariantMap key
                = { { QStringLiteral("idrefno"), refno }, { QStringLiteral("iditem"), items.value("iditem") } };
            QSqlQuery containers = Sql::exec(db.db(),
                QStringLiteral(
                    "select * from ctndtail\rwhere (idrefno = :idrefno) and (iditem = :iditem)\rorder by id"),
                key);
            while (containers.next())
                writer.GenCMANContainerDetail(ContainerFromLine(containers.record()));
            QSqlQuery dangerousGoods = Sql::exec(db.db(),
                QStringLiteral("select * from dgdtail\rwhere (idrefno = :idrefno) and (iditem = :iditem)\rorder by id"),
                key);
            while (dangerousGoods.next())
                writer.GenCMANDangerousGoodsDetail(DangerousGoodsFromLine(dangerousGoods.record()));
            // Each item's shipment is passed only after all of its containers and dangerous goods.
            writer.GenCMANGoodsShipment(GoodsShipmentFromItem(items.record()));
        }
        // The header goes last, with the registration id from ediuser, and
        // GenCMANCustomsCarManifest then writes the document to file.
        writer.GenCMANDocumentControl(DocumentControlFromHeader(
            row(QStringLiteral("select * from cmanhead\rwhere (idrefno = :idrefno)"), refno), registrationId()));
        writer.GenCMANCustomsCarManifest(file);
        return file;
    }

    QString writeCancel(const QString &refno)
    {
        const QString file = home.file(QStringLiteral("CANMAN_%1.xml").arg(refno));
        // A cancellation needs only the header row and the registration id, and is written in one
        // call.
        TfrmCarXml().GenCancelCMANXML(file,
            CancelFromHeader(
                row(QStringLiteral("select * from cmanhead\rwhere (idrefno = :idrefno)"), refno), registrationId()));
        return file;
    }

    // Reads the whole file; a file that cannot be opened records a failure and yields an empty
    // array.
    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll();
    }

    static QByteArray golden(const char *name)
    {
        // CMAN_TEST_DATA_DIR is a string literal, joined at compile time with "/documents/".
        return contents(QStringLiteral(CMAN_TEST_DATA_DIR "/documents/") + QString::fromLatin1(name));
    }

    // Every optional block present; Thai text; items stored out of order.
    void storeFullManifest()
    {
        // Dates are stored as day/month/year text, with and without leading zeros; coded columns
        // such as idmodetrans hold a code, a hyphen and a description.
        insert("cmanhead",
            { { "idrefno", "ABCD000000001" }, { "idbox", "ABCD" }, { "idstatus", "N" },
                { "idreceivedcontrol", "A0012345678" }, { "idmsgfn", "9-Original" },
                { "idmodetrans", u8("3-ทางรถยนต์, คนเดินทางบก") }, { "idprocessind", "22-Export" },
                { "idmbl", "MBL-0001" }, { "idfreightname", u8("บริษัท ขนส่ง จำกัด") },
                { "idfreighttaxid", "0105551234567" }, { "idfreightbranch", "000000" },
                { "iddriverid", "3100500123456" }, { "iddrivername", u8("สมชาย ใจดี") }, { "idcarlicense", "70-1234" },
                { "idcartype", "C1" }, { "idcarprovince", "10" }, { "idcarcountry", "TH" },
                { "idcarbrandname", u8("ฮีโน่") }, { "idgpsid", "GPS-77" }, { "idtrailerlicense", "71-0001" },
                { "idtrailerprovince", "10" }, { "idtrailercountry", "TH" }, { "idtrailerbrandname", "TRL" },
                { "idtrailerlicense2", "71-0002" }, { "idtrailerprovince2", "43" }, { "idtrailercountry2", "TH" },
                { "idtrailerbrandname2", "TRX" }, { "idcararrivaldate", "5/3/2024" },
                { "iddeparturedate", "06/03/2024" }, { "idportloading", "THNKP" }, { "idportdischarge", "LATHK" },
                { "idportbonded", "2801" }, { "idportdelivery", "LAVTE" }, { "idshednumber", "2802" },
                { "idtaxinc", "TI-0001" }, { "ideseal", "ES-01" } });
        // Item 0002 is inserted first, so only the sort by iditem puts it second; it lacks the tax
        // and most address columns, and both its freight values are zero.
        insert("cmandetail",
            { { "idrefno", "ABCD000000001" }, { "iditem", "0002" }, { "idhbl", "HBL-0002" },
                { "idspname", u8("สวนผลไม้ไทย") }, { "idspcp", u8("สวนผลไม้ไทย จันทบุรี") }, { "idsppostcode", "22000" },
                { "idspcountry", "TH" }, { "idcnname", "Lao Market" }, { "idcncp", "Lao Market, Vientiane" },
                { "idcnpostcode", "01000" }, { "idcncountry", "LA" }, { "idnet", 12.5 }, { "idnetunit", "KGM" },
                { "idgross", 13 }, { "idgrossunit", "KGM" }, { "idqty", 1 }, { "idqtyunit", "C62" }, { "idpackage", 1 },
                { "idpackageunit", "PK" }, { "idshippingmark", u8("ตราช้าง") }, { "iddscgoods", u8("มังคุด") },
                { "idcargomove", "4-Over side" }, { "idcargotype", "2-Dangerous" }, { "idtotalfreval", 0 },
                { "idbasefreval", 0 }, { "idlastitem", "Y" } });
        // Item 0001 fills every party block and has a two-line shipping mark with CR LF inside,
        // decimal weights and freight, and Thai codes for cargo movement and type.
        insert("cmandetail",
            { { "idrefno", "ABCD000000001" }, { "iditem", "0001" }, { "idhbl", "HBL-0001" },
                { "idspname", u8("บริษัท ผู้ส่งออก จำกัด") }, { "idsptax", "0105550000011" }, { "idspbranch", "000001" },
                { "idspcp", u8("บริษัท ผู้ส่งออก จำกัด 99 ถนนสุขุมวิท") }, { "idspstreet", u8("99 ถนนสุขุมวิท") },
                { "idspdistrict", u8("คลองเตย") }, { "idspsubprovince", u8("คลองตัน") },
                { "idspprovince", u8("กรุงเทพมหานคร") }, { "idsppostcode", "10110" }, { "idspcountry", "TH" },
                { "idportplace", "THBKK" }, { "iducr", "UCR-0001" }, { "idcnname", "Lao Trading Co." },
                { "idcntax", "LA-200" }, { "idcnbranch", "000000" }, { "idcncp", "Lao Trading Co., Vientiane" },
                { "idcnstreet", "Lane 5" }, { "idcndistrict", "Chanthabouly" }, { "idcnsubprovince", "Nongduang" },
                { "idcnprovince", "Vientiane" }, { "idcnpostcode", "01000" }, { "idcncountry", "LA" },
                { "idnpname", "Notify Ltd." }, { "idnptax", "LA-300" }, { "idnpbranch", "000001" },
                { "idnpcp", "Notify Ltd., Vientiane" }, { "idnpstreet", "Road 13" }, { "idnpdistrict", "Sisattanak" },
                { "idnpsubprovince", "Phonpapao" }, { "idnpprovince", "Vientiane" }, { "idnppostcode", "01001" },
                { "idnpcountry", "LA" }, { "idtatax", "0105550000044" }, { "idtabranch", "000000" },
                { "idtaname", "Transit Agent Co." }, { "idtacp", u8("บริษัท ตัวแทนผ่านแดน จำกัด") },
                { "idtastreet", u8("1 ถนนมิตรภาพ") }, { "idtadistrict", u8("เมืองหนองคาย") },
                { "idtasubprovince", u8("ในเมือง") }, { "idtaprovince", u8("หนองคาย") }, { "idtapostcode", "43000" },
                { "idtacountry", "TH" }, { "idnet", 1000000 }, { "idnetunit", "KGM" }, { "idgross", 1200.5 },
                { "idgrossunit", "KGM" }, { "idqty", 10 }, { "idqtyunit", "C62" }, { "idpackage", 5 },
                { "idpackageunit", "CT" }, { "idshippingmark", "NO MARKS\r\nLINE 2" }, { "iddscgoods", u8("ทุเรียนสด") },
                { "idcargomove", u8("L-ผ่านแดนไปลาว") }, { "idcargotype", u8("7-ของสดของเสียง่าย") },
                { "idtotalfreval", 2500.75 }, { "idtotalfrevalunit", "THB" }, { "idbasefreval", 2000 },
                { "idbasefrevalunit", "USD" }, { "idlastitem", "N" } });
        // Two containers for item 0001; the second has no seal number.
        insert("ctndtail",
            { { "idrefno", "ABCD000000001" }, { "iditem", "0001" }, { "idconno", "TCLU1234567" },
                { "idconsize", "45G1" }, { "idcontype", "8-FCL" }, { "idsealno", "SL-001" }, { "idlast", "N" } });
        insert("ctndtail",
            { { "idrefno", "ABCD000000001" }, { "iditem", "0001" }, { "idconno", "TCLU7654321" },
                { "idconsize", "22G1" }, { "idcontype", "9-LCL/CFS" }, { "idlast", "Y" } });
        // One dangerous goods line per item; item 0002's code is N/A.
        insert("dgdtail",
            { { "idrefno", "ABCD000000001" }, { "iditem", "0001" }, { "idcode", "1" }, { "idimo", "3" },
                { "idundg", "1203" }, { "idlast", "Y" } });
        insert("dgdtail",
            { { "idrefno", "ABCD000000001" }, { "iditem", "0002" }, { "idcode", "N/A" }, { "idimo", "8" },
                { "idundg", "1789" }, { "idlast", "Y" } });
    }

    // No optional block; missing, blank and "N/A" values.
    void storeBareManifest()
    {
        // Status A, a message function without a hyphen, blank and all-space values, an empty
        // arrival date and the impossible date 31/02/2024 test how missing or bad values are
        // written.
        insert("cmanhead",
            { { "idrefno", "ABCD000000002" }, { "idbox", "ABCD" }, { "idstatus", "A" }, { "idmsgfn", "Original" },
                { "idmodetrans", u8("3-ทางรถยนต์, คนเดินทางบก") }, { "idprocessind", "23-Import" }, { "idmbl", "N/A" },
                { "idfreightbranch", "000000" }, { "iddriverid", "N/A" }, { "iddrivername", "Somebody" },
                { "idcarlicense", "80-5678" }, { "idcartype", "" }, { "idcarprovince", "  " }, { "idcarcountry", "TH" },
                { "idgpsid", "N/A" }, { "idtrailerlicense", "" }, { "idtrailerbrandname", "TRL" },
                { "idcararrivaldate", "" }, { "iddeparturedate", "31/02/2024" }, { "idportloading", "THNKP" },
                { "idportdischarge", "LATHK" }, { "idportbonded", "N/A" }, { "idshednumber", "2802" },
                { "idtaxinc", " " } });
        // One item where several values are N/A in mixed case, many columns are left NULL and the
        // base freight is zero.
        insert("cmandetail",
            { { "idrefno", "ABCD000000002" }, { "iditem", "0001" }, { "idhbl", "HBL-9" }, { "idspname", "Shipper" },
                { "idsptax", "N/A" }, { "idspbranch", "000000" }, { "idspcp", "Shipper" }, { "idspcountry", "TH" },
                { "iducr", "n/a" }, { "idcnname", "Consignee" }, { "idcntax", "" }, { "idcnbranch", "000000" },
                { "idcncp", "Consignee" }, { "idcncountry", "LA" }, { "idnpname", "N/A" },
                { "idnpcp", "Notify, Vientiane" }, { "idtaname", "English Only" }, { "idshippingmark", "" },
                { "idcargomove", "3-Transhipment" }, { "idcargotype", "1-General" }, { "idbasefreval", 0 },
                { "idlastitem", "Y" } });
    }

    TestDatabase db;
    TempHome home;
};

// Both manifests are stored before either is written, so each file must hold only the rows of its
// own reference number.
TEST_F(CarXmlGoldenTest, ManifestsMatchTheirGoldenDocuments)
{
    storeFullManifest();
    storeBareManifest();
    EXPECT_EQ(contents(writeManifest(QStringLiteral("ABCD000000001"))), golden("CMAN_all_blocks.xml"));
    EXPECT_EQ(contents(writeManifest(QStringLiteral("ABCD000000002"))), golden("CMAN_no_optional_blocks.xml"));
}

TEST_F(CarXmlGoldenTest, CancellationsMatchTheirGoldenDocuments)
{
    storeFullManifest();
    storeBareManifest();
    // Going by the reference file names, the full manifest's cancellation carries the agent block
    // and the bare one has no tax number.
    EXPECT_EQ(contents(writeCancel(QStringLiteral("ABCD000000001"))), golden("CANMAN_with_agent.xml"));
    EXPECT_EQ(contents(writeCancel(QStringLiteral("ABCD000000002"))), golden("CANMAN_without_tax_number.xml"));
}

// Floating-point columns drop trailing zeros, integer columns are written as stored, CR LF inside
// text becomes one space, codes keep only the part before the hyphen, NULL numbers become 0, and
// empty or NULL text becomes N/A.
TEST_F(CarXmlGoldenTest, RowValuesArePreparedByColumn)
{
    storeFullManifest();
    storeBareManifest();
    const QString itemSql = QStringLiteral("select * from cmandetail\rwhere (idrefno = :idrefno)\rorder by iditem");
    const QString headSql = QStringLiteral("select * from cmanhead\rwhere (idrefno = :idrefno)");
    const GoodsShipmentValues full = GoodsShipmentFromItem(row(itemSql, QStringLiteral("ABCD000000001")));
    const GoodsShipmentValues bare = GoodsShipmentFromItem(row(itemSql, QStringLiteral("ABCD000000002")));
    const DocumentControlValues fullHead
        = DocumentControlFromHeader(row(headSql, QStringLiteral("ABCD000000001")), u8("REG"));
    const DocumentControlValues bareHead
        = DocumentControlFromHeader(row(headSql, QStringLiteral("ABCD000000002")), u8("REG"));
    // The cancel values take the agent's tax number and branch from the header's freight columns,
    // 0105551234567 and 000000, and the received control number from idreceivedcontrol.
    const CancelValues cancel = CancelFromHeader(row(headSql, QStringLiteral("ABCD000000001")), u8("REG"));
    // Ordered by id descending, this reads the second container of the full manifest, the one with
    // load type 9-LCL/CFS and no seal.
    const ContainerValues line
        = ContainerFromLine(row(QStringLiteral("select * from ctndtail where idrefno = :idrefno order by id desc"),
            QStringLiteral("ABCD000000001")));

    // Some NULL columns stay null QStrings; a code without a hyphen, an empty date and an
    // impossible date all give an empty value; and 5/3/2024 becomes 2024-03-05.
    const struct
    {
        const char *what;
        QString passed;
        QString expected;
    } cases[] = {
        { "floating-point column in full", full.vTotalNetWeightWeight, u8("1000000") },
        { "floating-point column with decimals", full.vTotalGrossWeightWeight, u8("1200.5") },
        { "integer column", full.vTotalPackageAmount, u8("5") },
        { "freight", full.vTotalFreightValue, u8("2500.75") },
        { "text joins lines", full.vTotalPackageShippingMark, u8("NO MARKS LINE 2") },
        { "code", full.vCargoMovement, u8("L") },
        { "Thai code", full.vGoodsCargoType, u8("7") },
        { "mark", full.vLastEntry, u8("N") },
        { "null number", bare.vTotalNetWeightWeight, u8("0") },
        { "null quantity", bare.vTotalQuantityQuantity, u8("0") },
        { "null freight", bare.vTotalFreightValue, u8("0") },
        { "zero freight", bare.vBasicFreightValue, u8("0") },
        { "null integer as stored", bare.vTotalPackageAmount, QString() },
        { "empty text", bare.vTotalPackageShippingMark, u8("N/A") },
        { "null text", bare.vGoodsDescription, u8("N/A") },
        { "null as stored", bare.vReceiptPlace, QString() },
        { "mode of transport", fullHead.vTransportMode, u8("3") },
        { "processing indicator", fullHead.vProcessingIndicator, u8("22") },
        { "message function", fullHead.vMessageFunction, u8("9") },
        { "code without hyphen", bareHead.vMessageFunction, QString() },
        { "one-digit date", fullHead.vArrivalDate, u8("2024-03-05") },
        { "two-digit date", fullHead.vDepartureDate, u8("2024-03-06") },
        { "empty date", bareHead.vArrivalDate, QString() },
        { "impossible date", bareHead.vDepartureDate, QString() },
        { "registration", fullHead.vRegistrationID, u8("REG") },
        { "container load type", line.vStatusCode, u8("9") },
        { "container without seal", line.vSealNumber, QString() },
        { "agent is the company", cancel.vAgTaxNumber + u'/' + cancel.vAgBranch, u8("0105551234567/000000") },
        { "no container operator", cancel.vCoTaxNumber + cancel.vCoBranch + cancel.vContainerNumber, QString() },
        { "no bill of lading", cancel.vBillOfLading, QString() },
        { "received control number", cancel.vRCNumber, u8("A0012345678") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.passed, c.expected) << c.what;
}

// Under a German default locale the decimal separator is a comma: 1200.5 becomes 1200,5, while
// 1000000 shows that no group separator is written.
TEST_F(CarXmlGoldenTest, FloatingPointColumnsFollowTheWorkstationNumberFormat)
{
    storeFullManifest();
    const QSqlRecord item = row(QStringLiteral("select * from cmandetail where idrefno = :idrefno and iditem = '0001'"),
        QStringLiteral("ABCD000000001"));
    // QLocale() copies the current default so it can be put back before the checks run.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const GoodsShipmentValues values = GoodsShipmentFromItem(item);
    QLocale::setDefault(saved);
    EXPECT_EQ(values.vTotalGrossWeightWeight, u8("1200,5"));
    EXPECT_EQ(values.vTotalNetWeightWeight, u8("1000000"));
    EXPECT_EQ(values.vTotalFreightValue, u8("2500,75"));
}

// The same row read with all columns and with a reordered list must convert alike, since the
// fields are found by name; a list that lacks idsealno and id must throw InputError.
TEST_F(CarXmlGoldenTest, ColumnsAreFoundByNameWhateverTheirOrder)
{
    storeFullManifest();
    const QString refno = QStringLiteral("ABCD000000001");
    const ContainerValues first
        = ContainerFromLine(row(QStringLiteral("select * from ctndtail where idrefno = :idrefno order by id"), refno));
    const ContainerValues reordered = ContainerFromLine(
        row(QStringLiteral("select idlast, idsealno, idcontype, idconsize, idconno, id from ctndtail "
                           "where idrefno = :idrefno order by id"),
            refno));
    for (const ContainerValues &v : { first, reordered }) {
        EXPECT_EQ(v.vNumber, u8("TCLU1234567"));
        EXPECT_EQ(v.vSizeAndTypeCode, u8("45G1"));
        // idcontype 8-FCL gives its code, 8.
        EXPECT_EQ(v.vStatusCode, u8("8"));
        EXPECT_EQ(v.vSealNumber, u8("SL-001"));
        EXPECT_EQ(v.vLastEntry, u8("N"));
    }
    EXPECT_THROW(ContainerFromLine(row(QStringLiteral("select idconno, idconsize, idcontype, idlast from ctndtail "
                                                      "where idrefno = :idrefno"),
                     refno)),
        InputError);
}

} // namespace

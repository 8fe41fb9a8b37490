/*
 * Tests DeclarationImport. It reads declaration rows (decl headers, dtl goods lines, inv invoices)
 * and adds one cmandetail item per usable declaration to a stored manifest, using a reference
 * database for country names. Before each test the fixture installs both schemas, seeds countries
 * and stores one manifest in one box. Helpers write declaration rows keyed by referenceNo and read
 * the manifest's items back in item order. The cases cover the column mapping, numbering after the
 * highest item, filling an empty shed number and master bill, skipping unusable declarations, the
 * 9999 limit, and two concurrent imports.
 */
#include "manifest/DeclarationImport.h"
#include "CoreError.h"
#include "support/ManifestTestDb.h"
#include "support/ReferenceSeed.h"

#include <atomic>
#include <thread>

namespace {

using manifestseed::addItem;
using manifestseed::addManifest;
using manifestseed::insertRow;
using manifesttest::ManifestTestDb;

// Every importer targets this manifest reference, and items() filters on it.
const QString manifest = QStringLiteral("DEMO000000001");
const QString box = QStringLiteral("DEMO");
// Expected in iduserpg of every imported item.
const QString user = QStringLiteral("somchai");

class DeclarationImportTest : public ManifestTestDb
{
protected:
    // The base SetUp runs first so db() can be used by addManifest. The reference schema must
    // exist before countries are seeded into it.
    void SetUp() override
    {
        ManifestTestDb::SetUp();
        InstallSchema(m_decl.param(), DatabaseKind::Declarations);
        InstallSchema(m_ref.param(), DatabaseKind::Reference);
        // The importer needs the seeded countries to fill idspcountrytxt and idcncountrytxt from
        // codes such as LA and TH.
        referenceseed::seedCountries(m_ref.db());
        addManifest(db(), manifest, box);
    }

    // A declaration with one goods line naming invoice INV-<key>, and that invoice.
    void addDeclaration(const QString &key, const QVariantMap &columns = {})
    {
        QVariantMap decl { { QStringLiteral("referenceNo"), key }, { QStringLiteral("STATUS"), QStringLiteral("N") },
            { QStringLiteral("DECLNO"), QStringLiteral("D-") + key } };
        // insert overwrites keys that are already present, so columns can replace the STATUS or
        // DECLNO defaults as well as add fields like ReleasePort or MBL.
        decl.insert(columns);
        insertRow(m_decl.db(), QStringLiteral("decl"), decl);
        addLine(key, 1, QStringLiteral("INV-") + key, 1);
        addInvoice(key, QStringLiteral("INV-") + key, QStringLiteral("Seller of ") + key);
    }

    void addLine(const QString &key, int item, const QString &invoice, double quantity,
        const QString &unit = QStringLiteral("KGM"), const QString &goods = QStringLiteral("GOODS"))
    {
        insertRow(m_decl.db(), QStringLiteral("dtl"),
            { { QStringLiteral("referenceNo"), key }, { QStringLiteral("DeclItem"), item },
                { QStringLiteral("InvoiceNo"), invoice }, { QStringLiteral("Quantity"), quantity },
                { QStringLiteral("QuantityUnit"), unit }, { QStringLiteral("ProductDescriptionEN1"), goods } });
    }

    void addInvoice(const QString &key, const QString &invoice, const QString &seller, const QVariantMap &more = {})
    {
        QVariantMap row { { QStringLiteral("referenceNo"), key }, { QStringLiteral("InvoiceNo"), invoice },
            { QStringLiteral("SELLNMEEN"), seller } };
        row.insert(more);
        insertRow(m_decl.db(), QStringLiteral("inv"), row);
    }

    // The last argument holds the header values: manifest, user, box, shed number and master bill.
    // The shed number and master bill stay empty unless a test passes them.
    DeclarationImport importer(DeclarationType type, const QString &shed = {}, const QString &mbl = {})
    {
        return DeclarationImport(m_decl.db(), db(), m_ref.db(), type, { manifest, user, box, shed, mbl });
    }

    // Ordering by iditem makes index 0 the lowest item number, which the numbering tests rely on.
    QList<QVariantMap> items()
    {
        return rows(observer(), QStringLiteral("SELECT * FROM cmandetail WHERE idrefno = :r ORDER BY iditem"),
            { { QStringLiteral("r"), manifest } });
    }

    // These are extra databases beside the base fixture's manifest database: m_decl holds the
    // declaration tables and m_ref the reference data.
    TestDatabase m_decl;
    TestDatabase m_ref;
};

// Every column of a new item, for an import and an export declaration whose
// first goods line names INV1 while a later line names INV2.
TEST_F(DeclarationImportTest, ItemTakesTheFirstLinesInvoiceAndTheDeclarationsValues)
{
    // Judging by the expected idshippingmark, an import declaration takes SHIPPINGMARK1 and an
    // export declaration takes SHIPPINGMARK.
    const struct
    {
        DeclarationType type;
        const char *shippingMark;
    } cases[] = { { DeclarationType::Import, "MARK-1" }, { DeclarationType::Export, "MARK-PLAIN" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shippingMark);
        // Emptying the items and all three declaration tables lets the second case start fresh and
        // again receive item 0001.
        Sql::exec(db(), QStringLiteral("DELETE FROM cmandetail"));
        Sql::exec(m_decl.db(), QStringLiteral("DELETE FROM decl"));
        Sql::exec(m_decl.db(), QStringLiteral("DELETE FROM dtl"));
        Sql::exec(m_decl.db(), QStringLiteral("DELETE FROM inv"));

        const QString key = QStringLiteral("DECL1");
        insertRow(m_decl.db(), QStringLiteral("decl"),
            { { QStringLiteral("referenceNo"), key }, { QStringLiteral("STATUS"), QStringLiteral("N") },
                { QStringLiteral("DECLNO"), QStringLiteral("A0101250300011") },
                { QStringLiteral("HBL"), QStringLiteral("HBL-1") }, { QStringLiteral("Gross"), 12400.5 },
                { QStringLiteral("GrossUnit"), QStringLiteral("KGM") }, { QStringLiteral("PCK"), 500 },
                { QStringLiteral("PCKUNT"), QStringLiteral("BG") }, { QStringLiteral("Net"), 12000.25 },
                { QStringLiteral("NetUnit"), QStringLiteral("KGS") },
                { QStringLiteral("SHIPPINGMARK1"), QStringLiteral("MARK-1") },
                { QStringLiteral("SHIPPINGMARK"), QStringLiteral("MARK-PLAIN") } });
        addLine(key, 2, QStringLiteral("INV2"), 4000, QStringLiteral("C62"), QStringLiteral("SECOND GOODS"));
        addLine(key, 1, QStringLiteral("INV1"), 8000.5, QStringLiteral("KGM"), QStringLiteral("DRIED CASSAVA CHIPS"));
        addInvoice(key, QStringLiteral("INV1"), QStringLiteral("Mekong Agro"),
            { { QStringLiteral("SELLNO"), QStringLiteral("12 Thadeua Road") },
                { QStringLiteral("SELLDTR"), QStringLiteral("Sisattanak") },
                { QStringLiteral("SELLSPV"), QStringLiteral("Sub") },
                { QStringLiteral("SELLPVN"), QStringLiteral("Vientiane Capital") },
                { QStringLiteral("SELLPOST"), QStringLiteral("01000") },
                { QStringLiteral("sellcty"), QStringLiteral("LA") },
                { QStringLiteral("SELLTAXNO"), QStringLiteral("LA-TAX") },
                { QStringLiteral("SELLBRANCH"), QStringLiteral("000009") },
                { QStringLiteral("BUYNMEEN"), QStringLiteral("Demo Foods") },
                { QStringLiteral("BUYNO"), QString::fromUtf8("88 ซอยสุขุมวิท 50") },
                { QStringLiteral("BUYDTR"), QString::fromUtf8("พระโขนง") },
                { QStringLiteral("BUYSPV"), QString::fromUtf8("คลองเตย") },
                { QStringLiteral("BUYPVN"), QString::fromUtf8("กรุงเทพมหานคร") },
                { QStringLiteral("BUYPOST"), QStringLiteral("10260") },
                { QStringLiteral("buycty"), QStringLiteral("TH") },
                { QStringLiteral("BUYTAXNO"), QStringLiteral("0105560000021") },
                { QStringLiteral("BUYBRANCH"), QStringLiteral("000000") } });
        addInvoice(key, QStringLiteral("INV2"), QStringLiteral("Other Seller"),
            { { QStringLiteral("BUYNMEEN"), QStringLiteral("Other Buyer") } });

        DeclarationImport import = importer(c.type);
        import.run({ key });
        // Item numbers are four-digit, zero-padded strings.
        EXPECT_EQ(strs(import.addedItems()), std::vector<std::string> { "0001" });

        const QList<QVariantMap> stored = items();
        ASSERT_EQ(stored.size(), 1);
        const QVariantMap expected {
            { QStringLiteral("idrefno"), manifest },
            { QStringLiteral("iditem"), QStringLiteral("0001") },
            { QStringLiteral("idspname"), QStringLiteral("Mekong Agro") },
            { QStringLiteral("idspcp"), QStringLiteral("Mekong Agro") },
            { QStringLiteral("idspstreet"), QStringLiteral("12 Thadeua Road") },
            { QStringLiteral("idspdistrict"), QStringLiteral("Sisattanak") },
            { QStringLiteral("idspsubprovince"), QStringLiteral("Sub") },
            { QStringLiteral("idspprovince"), QStringLiteral("Vientiane Capital") },
            { QStringLiteral("idsppostcode"), QStringLiteral("01000") },
            { QStringLiteral("idspcountry"), QStringLiteral("LA") },
            { QStringLiteral("idspcountrytxt"), QString::fromUtf8("ลาว") },
            { QStringLiteral("idsptax"), QStringLiteral("LA-TAX") },
            { QStringLiteral("idspbranch"), QStringLiteral("000009") },
            { QStringLiteral("idcnname"), QStringLiteral("Demo Foods") },
            { QStringLiteral("idcncp"), QStringLiteral("Demo Foods") },
            { QStringLiteral("idcnstreet"), QString::fromUtf8("88 ซอยสุขุมวิท 50") },
            { QStringLiteral("idcndistrict"), QString::fromUtf8("พระโขนง") },
            { QStringLiteral("idcnsubprovince"), QString::fromUtf8("คลองเตย") },
            { QStringLiteral("idcnprovince"), QString::fromUtf8("กรุงเทพมหานคร") },
            { QStringLiteral("idcnpostcode"), QStringLiteral("10260") },
            { QStringLiteral("idcncountry"), QStringLiteral("TH") },
            { QStringLiteral("idcncountrytxt"), QString::fromUtf8("ไทย") },
            { QStringLiteral("idcntax"), QStringLiteral("0105560000021") },
            { QStringLiteral("idcnbranch"), QStringLiteral("000000") },
            { QStringLiteral("idcorn"), QStringLiteral("C : Consignee") },
            { QStringLiteral("idcornindex"), 0 },
            { QStringLiteral("idgross"), 12400.5 },
            { QStringLiteral("idgrossunit"), QStringLiteral("KGM") },
            { QStringLiteral("idpackage"), 500 },
            { QStringLiteral("idpackageunit"), QStringLiteral("BG") },
            { QStringLiteral("idnet"), 12000.25 },
            { QStringLiteral("idnetunit"), QStringLiteral("KGS") },
            { QStringLiteral("idqty"), 12000.5 },
            { QStringLiteral("idqtyunit"), QStringLiteral("KGM") },
            { QStringLiteral("idshippingmark"), QString::fromLatin1(c.shippingMark) },
            { QStringLiteral("iddscgoods"), QStringLiteral("DRIED CASSAVA CHIPS") },
            { QStringLiteral("idcargotype"), QStringLiteral("1-General") },
            { QStringLiteral("idcargotypeindex"), 0 },
            { QStringLiteral("idcargomove"), QStringLiteral("3-Transhipment") },
            { QStringLiteral("idcargomoveindex"), 0 },
            { QStringLiteral("idstatus"), QStringLiteral("N") },
            { QStringLiteral("iduserpg"), user },
            { QStringLiteral("idbox"), box },
            { QStringLiteral("idhbl"), QStringLiteral("HBL-1") },
            { QStringLiteral("idinv"), QStringLiteral("INV1") },
            { QStringLiteral("iddecl"), QStringLiteral("A0101250300011") },
            { QStringLiteral("idlastitem"), QStringLiteral("Y") },
        };
        const QVariantMap &item = stored.first();
        // Comparing toString() forms lets a number stored as text or as a double match. Columns
        // not listed here are not checked, apart from the null ones below.
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            EXPECT_EQ(str(item.value(it.key()).toString()), str(it.value().toString())) << str(it.key());
        // The parties the user completes later stay empty.
        for (const char *column : { "idnpname", "idtaname", "idportplace", "iducr", "idtotalfreval" })
            EXPECT_TRUE(item.value(QString::fromLatin1(column)).isNull()) << column;
    }
}

TEST_F(DeclarationImportTest, NumbersFollowTheHighestItem)
{
    // The existing items 0001 and 0003 leave a gap at 0002. New numbers continue after 0003
    // instead of filling the gap.
    addItem(db(), manifest, QStringLiteral("0001"));
    addItem(db(), manifest, QStringLiteral("0003"));
    addDeclaration(QStringLiteral("K1"));
    addDeclaration(QStringLiteral("K2"));

    DeclarationImport import = importer(DeclarationType::Import);
    import.run({ QStringLiteral("K2"), QStringLiteral(" K1 ") });
    EXPECT_EQ(strs(import.addedItems()), (std::vector<std::string> { "0004", "0005" }));
    const QList<QVariantMap> stored = items();
    ASSERT_EQ(stored.size(), 4);
    // Indexes 2 and 3 are the two new items, after 0001 and 0003.
    EXPECT_EQ(str(stored.at(2).value(QStringLiteral("iddecl")).toString()), "D-K2");
    EXPECT_EQ(str(stored.at(3).value(QStringLiteral("iddecl")).toString()), "D-K1");
    EXPECT_EQ(str(stored.at(3).value(QStringLiteral("idspname")).toString()), "Seller of K1");
}

TEST_F(DeclarationImportTest, FillsOnlyAnEmptyShedNumberAndMasterBill)
{
    // An MBL of only blanks counts as empty, so the master bill must come from MBL1.
    addDeclaration(QStringLiteral("NOMBL"),
        { { QStringLiteral("ReleasePort"), QStringLiteral("1234") },
            { QStringLiteral("ReleasedPort"), QStringLiteral("5678") },
            { QStringLiteral("MBL"), QStringLiteral("  ") } });
    // The master bill is trimmed: " MBL-VTE-1 " becomes MBL-VTE-1.
    addDeclaration(QStringLiteral("MBL1"),
        { { QStringLiteral("ReleasePort"), QStringLiteral("1111") },
            { QStringLiteral("ReleasedPort"), QStringLiteral("2222") },
            { QStringLiteral("MBL"), QStringLiteral(" MBL-VTE-1 ") } });
    // An import takes ReleasePort and an export takes ReleasedPort. The shed number comes from
    // NOMBL, the first key (1234 rather than 1111). A blank " " shed counts as empty. Values
    // passed in are kept, and their filled flags stay false.
    const struct
    {
        const char *name;
        DeclarationType type;
        QString shed, mbl;
        const char *shedAfter, *mblAfter;
        bool shedFilled, mblFilled;
    } cases[] = {
        { "import, both empty", DeclarationType::Import, QStringLiteral(" "), QString(), "1234", "MBL-VTE-1", true,
            true },
        { "export, both empty", DeclarationType::Export, QString(), QString(), "5678", "MBL-VTE-1", true, true },
        { "both given", DeclarationType::Import, QStringLiteral("3102"), QStringLiteral("MINE"), "3102", "MINE", false,
            false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh importer and imports the same keys again. Items pile up across
        // cases, but only the header results are checked.
        DeclarationImport import = importer(c.type, c.shed, c.mbl);
        import.run({ QStringLiteral("NOMBL"), QStringLiteral("MBL1") });
        EXPECT_EQ(str(import.header().shedNumber), c.shedAfter);
        EXPECT_EQ(str(import.header().mbl), c.mblAfter);
        EXPECT_EQ(import.shedNumberFilled(), c.shedFilled);
        EXPECT_EQ(import.mblFilled(), c.mblFilled);
    }
}

TEST_F(DeclarationImportTest, DeclarationWithoutLinesOrInvoiceAddsNoItem)
{
    // NOLINES has no dtl rows. NOINV's only line names invoice MISSING while only OTHER exists.
    // GONE has no decl row at all. None of them stops the run.
    insertRow(m_decl.db(), QStringLiteral("decl"),
        { { QStringLiteral("referenceNo"), QStringLiteral("NOLINES") },
            { QStringLiteral("ReleasePort"), QStringLiteral("3102") } });
    insertRow(m_decl.db(), QStringLiteral("decl"), { { QStringLiteral("referenceNo"), QStringLiteral("NOINV") } });
    addLine(QStringLiteral("NOINV"), 1, QStringLiteral("MISSING"), 1);
    addInvoice(QStringLiteral("NOINV"), QStringLiteral("OTHER"), QStringLiteral("Seller"));
    addDeclaration(QStringLiteral("GOOD"));

    DeclarationImport import = importer(DeclarationType::Import);
    import.run({ QStringLiteral("NOLINES"), QStringLiteral("NOINV"), QStringLiteral("GONE"), QStringLiteral("GOOD") });
    // The skipped declarations use up no number, so GOOD gets 0001.
    EXPECT_EQ(strs(import.addedItems()), std::vector<std::string> { "0001" });
    const QList<QVariantMap> stored = items();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(str(stored.first().value(QStringLiteral("iddecl")).toString()), "D-GOOD");
    // The header is still filled from a declaration without items.
    EXPECT_EQ(str(import.header().shedNumber), "3102");
}

TEST_F(DeclarationImportTest, StopsAtTheLastItemNumber)
{
    // With 9998 stored, K1 takes 9999 and K2 would need 10000, which does not fit four digits.
    addItem(db(), manifest, QStringLiteral("9998"));
    addDeclaration(QStringLiteral("K1"));
    addDeclaration(QStringLiteral("K2"));
    DeclarationImport import = importer(DeclarationType::Import);
    // A try/catch is used instead of EXPECT_THROW so the message can be checked and the state
    // after the failure inspected.
    try {
        import.run({ QStringLiteral("K1"), QStringLiteral("K2") });
        ADD_FAILURE() << "imported past 9999";
    } catch (const InputError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("9999"))) << str(error.message());
    }
    // The declaration before the failure keeps its item.
    EXPECT_EQ(strs(import.addedItems()), std::vector<std::string> { "9999" });
    // The two items are the seeded 9998 and K1's 9999; nothing is written for K2.
    EXPECT_EQ(items().size(), 2);

    // A manifest reference that was never stored makes run throw InputError.
    DeclarationImport unstored(m_decl.db(), db(), m_ref.db(), DeclarationType::Import,
        { QStringLiteral("NOSUCH0000001"), user, box, QString(), QString() });
    EXPECT_THROW(unstored.run({ QStringLiteral("K1") }), InputError);
}

// Two workstations import into one manifest at once, each on connections of
// its own: no number is written twice.
TEST_F(DeclarationImportTest, ConcurrentImportsNeverShareANumber)
{
    // Twelve declarations per session give 24 items in total.
    constexpr int perSession = 12;
    QStringList keys[2];
    for (int n = 0; n < 2; ++n)
        for (int i = 0; i < perSession; ++i) {
            keys[n] << QStringLiteral("S%1-%2").arg(n).arg(i);
            addDeclaration(keys[n].last());
        }
    std::atomic<int> ready { 0 };
    std::atomic<int> failures { 0 };
    // Each thread opens its own three named connections, since a Qt database connection is only
    // used from the thread that created it.
    const auto session = [&](int n) {
        const auto name = [n](const char *what) {
            return TestServer::uniqueName(QStringLiteral("%1%2").arg(QString::fromLatin1(what)).arg(n));
        };
        DbConnection decl(name("decl")), cman(name("cman")), ref(name("ref"));
        // A failure to open is counted rather than asserted, so the main thread reports it after
        // the joins.
        if (!decl.open(m_decl.param()) || !cman.open(m_db.param()) || !ref.open(m_ref.param())) {
            ++failures;
            return;
        }
        DeclarationImport import(decl.database(), cman.database(), ref.database(), DeclarationType::Import,
            { manifest, user, box, QString(), QString() });
        ++ready;
        // The busy-wait holds both threads until both importers exist, so the two runs overlap.
        while (ready < 2) { }
        try {
            import.run(keys[n]);
        } catch (const CoreError &) {
            ++failures;
        }
    };
    std::thread first(session, 0);
    std::thread second(session, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures, 0);
    const QList<QVariantMap> stored = items();
    ASSERT_EQ(stored.size(), 2 * perSession);
    QStringList declarations;
    // The items must run 0001 to 0024 with no gap or repeat; for example i = 0 gives arg(1, 4, 10,
    // '0') = "0001".
    for (int i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(str(stored.at(i).value(QStringLiteral("iditem")).toString()),
            str(QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'))));
        declarations << stored.at(i).value(QStringLiteral("iddecl")).toString();
    }
    // Twenty-four distinct iddecl values mean each declaration was imported exactly once, across
    // both sessions.
    declarations.removeDuplicates();
    EXPECT_EQ(declarations.size(), 2 * perSession);
}

} // namespace

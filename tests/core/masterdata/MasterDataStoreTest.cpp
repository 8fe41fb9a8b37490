/*
 * Tests MasterDataStore, which saves and removes rows by key in a master-data table that
 * MasterDataTable describes, along with the row builders that turn dialog parameters into column
 * maps. The fixture installs the manifest schema in one test database and the reference schema in
 * another, and routes each table to its database through dbOf. Checks render the table's full
 * contents with rows() and compare them with the maps that were saved, rendered by shown(). A save
 * must therefore store every column of its map, and a key must hold at most one row.
 */
#include "masterdata/MasterDataStore.h"
#include "CoreError.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "lookups/Lookups.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A manifest and a reference database with the real schema.
class MasterDataStoreTest : public ::testing::Test
{
protected:
    // Both schemas are installed before each test, so every table starts empty.
    void SetUp() override
    {
        InstallSchema(cman.param(), DatabaseKind::Manifest);
        InstallSchema(ref.param(), DatabaseKind::Reference);
    }

    QSqlDatabase dbOf(const MasterDataTable &table)
    {
        // Ports and areas belong to the reference database; every other table lives in the
        // manifest database.
        return table.database == MasterDataTable::Reference ? ref.db() : cman.db();
    }

    // Every row of the table, each as "column=value|..." in the table's
    // column order (null shows as "<null>"), sorted as text.
    std::vector<std::string> rows(const MasterDataTable &table)
    {
        // Only the table's declared columns are selected, in its order, so each line matches what
        // shown() builds.
        QSqlQuery query
            = Sql::exec(dbOf(table), QStringLiteral("select %1 from %2").arg(table.columns.join(u','), table.table));
        std::vector<std::string> all;
        while (query.next()) {
            QStringList cells;
            for (int i = 0; i < table.columns.size(); ++i)
                cells << table.columns.at(i) + u'='
                        + (query.value(i).isNull() ? QStringLiteral("<null>") : query.value(i).toString());
            all.push_back(str(cells.join(u'|')));
        }
        // Sorting makes the comparison independent of the order in which the server returns rows.
        std::sort(all.begin(), all.end());
        return all;
    }

    // A missing or null value in the map becomes empty text, never <null>, so a column stored as
    // null would not match.
    static std::string shown(const MasterDataTable &table, const QVariantMap &row)
    {
        QStringList cells;
        for (const QString &column : table.columns)
            cells << column + u'=' + row.value(column).toString();
        return str(cells.join(u'|'));
    }

    TestDatabase cman;
    TestDatabase ref;
};

TADDParam fullParty(const QString &code)
{
    // Fills every party field, in the aggregate order of TADDParam.
    return { code, QStringLiteral("0105551234567"), QStringLiteral("000001"), QStringLiteral("Siam Trading"),
        u8("บริษัท สยาม จำกัด"), u8("1 ถนนมิตรภาพ"), u8("ในเมือง"), u8("เมือง"), u8("หนองคาย"), QStringLiteral("43000"),
        QStringLiteral("TH"), u8("ไทย") };
}

// Only the code and the name typed.
TADDParam bareParty(const QString &code, const QString &name = {})
{
    // The other fields keep their defaults, and the save test expects them stored as empty texts.
    TADDParam party;
    party.code = code;
    party.name = name;
    return party;
}

TCarDriveParam bareCar(const QString &driverName, const QString &license)
{
    TCarDriveParam car;
    car.DriverName = driverName;
    car.CarLicense = license;
    return car;
}

TFreightParam bareFreight(const QString &name, const QString &branch = {})
{
    TFreightParam freight;
    freight.FreightName = name;
    freight.Branch = branch;
    return freight;
}

TCarDriveParam fullCar()
{
    return { QStringLiteral("3100500123456"), u8("สมชาย ใจดี"), QStringLiteral("70-1234"), QStringLiteral("6W"),
        u8("รถบรรทุก 6 ล้อ"), QStringLiteral("43"), u8("หนองคาย"), QStringLiteral("HINO"), QStringLiteral("TH"),
        u8("ไทย") };
}

// Each dialog's table: a full record is stored column by column; saving the
// same key again with only the key (and one value) typed replaces the row
// completely, the other fields stored as empty texts; other rows stay.
TEST_F(MasterDataStoreTest, SaveReplacesTheRowWithTheSameKeyCompletely)
{
    // One full car record. The car and driver cases reuse its license or its driver name to build
    // rows that share one field with it but not the key.
    const TCarDriveParam car = fullCar();
    // The key of each table, read off the bare and other rows: party code, car license in car
    // mode, driver name in driver mode, freight name, port code and area code.
    const struct
    {
        const char *name;
        MasterDataTable table;
        QVariantMap full;
        QVariantMap bare; // the same key, little else
        QVariantMap other; // another key
    } cases[] = {
        { "shipper", MasterDataTable::party(QStringLiteral("shipper")), MasterDataStore::partyRow(fullParty("S1")),
            MasterDataStore::partyRow(bareParty("S1", QStringLiteral("New name"))),
            MasterDataStore::partyRow(fullParty("S2")) },
        { "consignee", MasterDataTable::party(QStringLiteral("consignee")), MasterDataStore::partyRow(fullParty("C1")),
            MasterDataStore::partyRow(bareParty("C1")), MasterDataStore::partyRow(fullParty("C0")) },
        { "notifyparty", MasterDataTable::party(QStringLiteral("notifyparty")),
            MasterDataStore::partyRow(fullParty("N1")), MasterDataStore::partyRow(bareParty("N1")),
            MasterDataStore::partyRow(fullParty("N2")) },
        { "transhipmentapplicant", MasterDataTable::party(QStringLiteral("transhipmentapplicant")),
            MasterDataStore::partyRow(fullParty("T1")), MasterDataStore::partyRow(bareParty("T1")),
            MasterDataStore::partyRow(fullParty("T2")) },
        { "car", MasterDataTable::carDriver(true), MasterDataStore::carDriveRow(car),
            MasterDataStore::carDriveRow(bareCar(u8("คนอื่น"), car.CarLicense)),
            MasterDataStore::carDriveRow(bareCar(car.DriverName, QStringLiteral("80-9999"))) },
        { "driver", MasterDataTable::carDriver(false), MasterDataStore::carDriveRow(car),
            MasterDataStore::carDriveRow(bareCar(car.DriverName, QStringLiteral("80-9999"))),
            MasterDataStore::carDriveRow(bareCar(u8("คนอื่น"), car.CarLicense)) },
        { "freight", MasterDataTable::freight(),
            MasterDataStore::freightRow(
                { QStringLiteral("Speedy Co."), QStringLiteral("0105551234567"), QStringLiteral("0001") }),
            MasterDataStore::freightRow(bareFreight(QStringLiteral("Speedy Co."))),
            MasterDataStore::freightRow(bareFreight(QStringLiteral("Other Co."), QStringLiteral("0002"))) },
        { "port", MasterDataTable::port(false),
            MasterDataStore::portRow(QStringLiteral("THNKI"), u8("หนองคาย"), QStringLiteral("TH")),
            MasterDataStore::portRow(QStringLiteral("THNKI"), QString(), QString()),
            MasterDataStore::portRow(QStringLiteral("LAVTE"), QStringLiteral("Vientiane"), QStringLiteral("LA")) },
        { "area", MasterDataTable::port(true), MasterDataStore::areaRow(QStringLiteral("3102"), u8("ด่านศุลกากรหนองคาย")),
            MasterDataStore::areaRow(QStringLiteral("3102"), QString()),
            MasterDataStore::areaRow(QStringLiteral("3101"), QStringLiteral("Other")) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MasterDataStore store(dbOf(c.table), c.table);
        // Saving the other key first shows that the later saves leave a row with a different key
        // alone.
        store.save(c.other);
        store.save(c.full);
        const std::string other = shown(c.table, c.other);
        const std::string full = shown(c.table, c.full);
        // The expected pair is built in text order because rows() sorts.
        EXPECT_EQ(rows(c.table), (other < full ? std::vector { other, full } : std::vector { full, other }));

        // Saving the same key again must replace the full row, not merge into it, so its untyped
        // fields end up empty.
        store.save(c.bare);
        const std::string bare = shown(c.table, c.bare);
        EXPECT_EQ(rows(c.table), (other < bare ? std::vector { other, bare } : std::vector { bare, other }));
    }
}

TEST_F(MasterDataStoreTest, DeleteRemovesOnlyTheRowWithTheKey)
{
    const MasterDataTable table = MasterDataTable::carDriver(true);
    MasterDataStore store(cman.db(), table);
    TCarDriveParam a = fullCar();
    TCarDriveParam b = fullCar();
    b.CarLicense = QStringLiteral("80-9999");
    store.save(MasterDataStore::carDriveRow(a));
    store.save(MasterDataStore::carDriveRow(b));
    const std::vector<std::string> both = rows(table);

    for (const QString &missing :
        { QStringLiteral("70-12345"), QString(), QStringLiteral("%"), QStringLiteral("' or '1'='1") }) {
        // None of these equals a stored license. 70-12345 is a stored license with one more digit,
        // and % and the quote text are not treated as patterns, so only an exact key may delete.
        store.remove(missing);
        EXPECT_EQ(rows(table), both) << str(missing);
    }
    // The driver's name is no key in car mode.
    store.remove(a.DriverName);
    EXPECT_EQ(rows(table), both);

    // Only the row with a's license goes. b shares every other value with a, yet it stays.
    store.remove(a.CarLicense);
    EXPECT_EQ(rows(table), std::vector { shown(table, MasterDataStore::carDriveRow(b)) });
}

// Text is stored exactly as given; text the tables cannot hold is refused
// with a readable error and leaves the row that was there.
TEST_F(MasterDataStoreTest, HostileTextIsStoredAsGivenOrRefusedChangingNothing)
{
    const MasterDataTable table = MasterDataTable::party(QStringLiteral("consignee"));
    MasterDataStore store(cman.db(), table);
    for (const QString &text : { QStringLiteral("O'Brien \"Ltd\""), QStringLiteral("C:\\path\\'"),
             QStringLiteral("'; DROP TABLE consignee; --"), u8("บริษัท ทดสอบ จำกัด"), QStringLiteral("%_*") }) {
        SCOPED_TRACE(str(text));
        // The text serves as the party code, which is the key, so remove(text) must find the row
        // by it.
        TADDParam party = fullParty(text);
        // The name is cut to 70 characters because 71 are refused below; the full text goes into
        // cpname.
        party.name = text.left(70);
        party.cpname = text;
        store.save(MasterDataStore::partyRow(party));
        EXPECT_EQ(rows(table), std::vector { shown(table, MasterDataStore::partyRow(party)) });
        store.remove(text);
        EXPECT_TRUE(rows(table).empty());
    }

    // K1 is saved in full, so a refused bare save with the same key would visibly replace it.
    const TADDParam kept = fullParty(QStringLiteral("K1"));
    store.save(MasterDataStore::partyRow(kept));
    const std::vector<std::string> before = rows(table);
    // serverCode is the database server's error number expected for each case, and the message
    // must name the idname column.
    const struct
    {
        const char *name;
        TADDParam party;
        int serverCode;
    } refused[] = {
        { "emoji", bareParty(QStringLiteral("K1"), QString::fromUtf8("Smile \xF0\x9F\x98\x80")), 1366 },
        { "too long", bareParty(QStringLiteral("K1"), QString(71, u'x')), 1406 },
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        try {
            store.save(MasterDataStore::partyRow(r.party));
            ADD_FAILURE() << "saved";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error.serverCode(), r.serverCode) << str(error.message());
            EXPECT_TRUE(error.message().contains(QStringLiteral("idname"))) << str(error.message());
        }
        // The full K1 row must survive each refused save.
        EXPECT_EQ(rows(table), before);
    }
}

TEST_F(MasterDataStoreTest, PortsAndAreasLandInTheReferenceDatabaseAndAreFound)
{
    // The temporary stores write straight into the reference database: port(true) for areas,
    // port(false) for ports.
    MasterDataStore(ref.db(), MasterDataTable::port(true))
        .save(MasterDataStore::areaRow(QStringLiteral("3102"), u8("ด่านศุลกากรหนองคาย")));
    MasterDataStore(ref.db(), MasterDataTable::port(false))
        .save(MasterDataStore::portRow(QStringLiteral("THNKI"), u8("หนองคาย"), QStringLiteral("TH")));
    // The manifest database has no refars table, so the area cannot have gone there.
    EXPECT_FALSE(Sql::hasTable(cman.db(), QStringLiteral("refars")));

    // Lookups takes both connections and must read the area and port names from the reference one.
    Lookups lookups(cman.db(), ref.db());
    EXPECT_EQ(str(lookups.GetRFARSName(QStringLiteral("3102"))), str(u8("ด่านศุลกากรหนองคาย")));
    EXPECT_EQ(str(lookups.GetREFIPCName(QStringLiteral("THNKI"))), str(u8("หนองคาย")));
    QSqlQuery uniQFind;
    // search leaves uniQFind on the matching row, so value() reads its name with no next() call
    // here.
    ASSERT_TRUE(lookups.search(FindKind::RFARS, QStringLiteral("ARSCDE"), QStringLiteral("3102"), uniQFind));
    EXPECT_EQ(str(uniQFind.value(QStringLiteral("ARSNME")).toString()), str(u8("ด่านศุลกากรหนองคาย")));
}

TEST_F(MasterDataStoreTest, UnknownPartyKindIsRefused)
{
    // A kind text with a statement appended is refused with InputError.
    EXPECT_THROW(MasterDataTable::party(QStringLiteral("shipper; drop table x")), InputError);
    // The transhipmentapplicant kind maps to the shorter table name transhipmentap.
    EXPECT_EQ(str(MasterDataTable::party(QStringLiteral("transhipmentapplicant")).table), "transhipmentap");
}

} // namespace

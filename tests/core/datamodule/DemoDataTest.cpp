/*
 * Tests LoadDemoData against four freshly installed databases on the test server. It checks that
 * empty tables are filled, that a second run changes nothing, and that manifests keep the
 * numbering and last-entry rules. It also covers the clerk password, which must be stored only as
 * an Argon2id hash, tables that already hold rows, which are left alone, names drawn from the
 * system code lists, and a missing code list, which must fail before anything is written. DemoSet
 * creates the databases, opens a connection to each and drops them again in its destructor. The
 * counts map returned by LoadDemoData is keyed "db.table".
 */
#include "datamodule/DemoData.h"
#include "CoreError.h"
#include "db/DbConnection.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>
#include <sodium.h>

namespace {

// The four databases the demo data goes into, with the schema installed;
// dropped again at the end.
class DemoSet
{
public:
    DemoSet()
    {
        // The order matters: dbs(), cman() and ref() pick connections by index, so manifest is 0,
        // reference 1, then the two declaration databases, which share one schema kind.
        const std::pair<DatabaseKind, const char *> kinds[]
            = { { DatabaseKind::Manifest, "democman" }, { DatabaseKind::Reference, "demoref" },
                  { DatabaseKind::Declarations, "demoimp" }, { DatabaseKind::Declarations, "demoexp" } };
        for (const auto &[kind, stem] : kinds) {
            TDBConnectParam p = TestServer::param();
            p.DBName = TestServer::uniqueName(QString::fromLatin1(stem));
            m_names.append(p.DBName);
            // The schema is installed before the connection is opened, so the demo load always
            // sees the full set of tables.
            InstallSchema(p, kind);
            auto connection = std::make_unique<DbConnection>(TestServer::uniqueName(QStringLiteral("demo")));
            // A constructor cannot return a failure, so an unopenable database is reported by
            // throwing.
            if (!connection->open(p))
                throw std::runtime_error(connection->lastError().toStdString());
            m_connections.push_back(std::move(connection));
        }
    }
    // The database connections are released first, then a separate admin connection drops each
    // database by name. If the admin connection cannot open, nothing is dropped.
    ~DemoSet()
    {
        m_connections.clear();
        DbConnection admin(TestServer::uniqueName(QStringLiteral("demoadmin")));
        if (admin.open(TestServer::param()))
            for (const QString &name : std::as_const(m_names))
                Sql::exec(
                    admin.database(), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(Sql::quoteIdentifier(name)));
    }

    DemoDatabases dbs() const
    {
        return { m_connections[0]->database(), m_connections[1]->database(), m_connections[2]->database(),
            m_connections[3]->database() };
    }
    QSqlDatabase cman() const { return m_connections[0]->database(); }
    QSqlDatabase ref() const { return m_connections[1]->database(); }

    // The table name is pasted into the SQL unquoted, so only literal names from the tests are
    // passed.
    static int count(const QSqlDatabase &db, const char *table)
    {
        return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))).toInt();
    }

private:
    QStringList m_names;
    std::vector<std::unique_ptr<DbConnection>> m_connections;
};

TEST(DemoData, FillsEmptyDatabasesAndASecondRunChangesNothing)
{
    DemoSet set;
    const QMap<QString, int> counts = LoadDemoData(set.dbs());

    // Only lower bounds for countries and currencies, since those come from the installed code
    // lists. Either province count is accepted.
    EXPECT_GE(counts.value(QStringLiteral("ref.rficc")), 240);
    EXPECT_GE(counts.value(QStringLiteral("ref.rfcuc")), 150);
    const int provinces = counts.value(QStringLiteral("ref.refprv"));
    EXPECT_TRUE(provinces == 77 || provinces == 76) << provinces;
    EXPECT_EQ(counts.value(QStringLiteral("cman.cmanhead")), 5);
    EXPECT_EQ(counts.value(QStringLiteral("cman.userlogin")), 2);
    EXPECT_EQ(counts.value(QStringLiteral("cman.ediuser")), 1);
    EXPECT_EQ(counts.value(QStringLiteral("imp.decl")), 3);
    EXPECT_EQ(counts.value(QStringLiteral("exp.decl")), 3);
    const char *filled[] = { "ref.rfunt", "ref.refpkg", "ref.refctc", "ref.refcar", "ref.refars", "ref.refipc",
        "cman.cmandetail", "cman.ctndtail", "cman.dgdtail", "cman.shipper", "cman.consignee", "cman.notifyparty",
        "cman.transhipmentap", "cman.freight", "cman.carinfo", "cman.driverinfo", "imp.dtl", "imp.inv", "exp.dtl",
        "exp.inv" };
    for (const char *table : filled)
        EXPECT_GT(counts.value(QString::fromLatin1(table)), 0) << table;

    // The map holds row counts after the run, as the test on filled tables shows by counting a row
    // it added itself. An equal map on the second run therefore means no rows were added anywhere.
    EXPECT_EQ(LoadDemoData(set.dbs()), counts);
}

TEST(DemoData, ManifestsFollowTheNumberingAndLastEntryRules)
{
    DemoSet set;
    LoadDemoData(set.dbs());
    const QSqlDatabase db = set.cman();

    // Reference numbers: the mailbox id and nine digits, none above the mailbox's running number.
    const QString box = Sql::scalar(db, QStringLiteral("SELECT idbox FROM ediuser")).toString();
    const QString refnum = Sql::scalar(db, QStringLiteral("SELECT refnum FROM ediuser")).toString();
    QSqlQuery heads = Sql::exec(db, QStringLiteral("SELECT idrefno, idbox, idstatus FROM cmanhead ORDER BY idrefno"));
    QStringList statuses;
    while (heads.next()) {
        const QString refno = heads.value(0).toString();
        // With a four-character box id, the nine digits start at offset 4. Because both sides are
        // digit strings, the text comparison with the mailbox's running number orders them like
        // numbers.
        EXPECT_TRUE(refno.startsWith(box) && refno.size() == 13 && refno.mid(4) <= refnum) << refno.toStdString();
        EXPECT_EQ(heads.value(1).toString(), box);
        // NULL is mapped to text so it sorts alongside the others. The five manifests carry one
        // status each.
        statuses.append(heads.value(2).isNull() ? QStringLiteral("NULL") : heads.value(2).toString());
    }
    statuses.sort();
    EXPECT_EQ(statuses, (QStringList { "A", "E", "N", "NULL", "W" }));

    // Two to four items each; "Y" exactly on the highest one.
    QSqlQuery items = Sql::exec(db,
        QStringLiteral("SELECT h.idrefno, COUNT(d.id), SUM(d.idlastitem = 'Y'), "
                       "MAX(d.iditem) = MAX(CASE WHEN d.idlastitem = 'Y' THEN d.iditem END) "
                       "FROM cmanhead h LEFT JOIN cmandetail d ON d.idrefno = h.idrefno GROUP BY h.idrefno"));
    while (items.next()) {
        const std::string refno = items.value(0).toString().toStdString();
        EXPECT_GE(items.value(1).toInt(), 2) << refno;
        EXPECT_LE(items.value(1).toInt(), 4) << refno;
        EXPECT_EQ(items.value(2).toInt(), 1) << refno;
        EXPECT_EQ(items.value(3).toInt(), 1) << refno;
    }

    // Container and dangerous-goods lines: "Y" exactly on the last line (by id) of their item.
    for (const char *table : { "ctndtail", "dgdtail" }) {
        QSqlQuery lines = Sql::exec(db,
            QStringLiteral("SELECT idrefno, iditem, COUNT(*), SUM(idlast = 'Y'), "
                           "MAX(id) = MAX(CASE WHEN idlast = 'Y' THEN id END) "
                           "FROM %1 GROUP BY idrefno, iditem")
                .arg(QString::fromLatin1(table)));
        while (lines.next()) {
            EXPECT_EQ(lines.value(3).toInt(), 1) << table;
            EXPECT_EQ(lines.value(4).toInt(), 1) << table;
        }
    }
    // Every dangerous-goods line joins to exactly one item of cargo type '2-Dangerous', because
    // the join count equals the table's total row count.
    EXPECT_EQ(Sql::scalar(db,
                  QStringLiteral("SELECT COUNT(*) FROM cmandetail d JOIN dgdtail g "
                                 "ON g.idrefno = d.idrefno AND g.iditem = d.iditem "
                                 "WHERE d.idcargotype = '2-Dangerous'"))
                  .toInt(),
        DemoSet::count(db, "dgdtail"));
}

TEST(DemoData, ClerkPasswordIsStoredOnlyAsAnArgon2idHash)
{
    DemoSet set;
    LoadDemoData(set.dbs());
    // libsodium must be initialised before verification. The call returns 1 when already
    // initialised, hence >= 0.
    ASSERT_GE(sodium_init(), 0);
    const QByteArray hash
        = Sql::scalar(set.cman(), QStringLiteral("SELECT idpassword FROM userlogin WHERE iduser = 'somchai'"))
              .toString()
              .toLatin1();
    EXPECT_TRUE(hash.startsWith("$argon2id$")) << hash.constData();
    // Only the exact password verifies: a change of case and the empty string are both rejected.
    const struct
    {
        QByteArray password;
        bool accepted;
    } cases[] = { { "demo", true }, { "Demo", false }, { "", false } };
    for (const auto &c : cases)
        EXPECT_EQ(crypto_pwhash_str_verify(
                      hash.constData(), c.password.constData(), static_cast<unsigned long long>(c.password.size()))
                == 0,
            c.accepted)
            << c.password.constData();

    QSqlQuery admin
        = Sql::exec(set.cman(), QStringLiteral("SELECT idpassword, stadmin FROM userlogin WHERE iduser = 'admin'"));
    ASSERT_TRUE(admin.next());
    // The admin row has no password stored and is the only row checked to carry the admin flag.
    // The clerk row's flag is 'N'.
    EXPECT_TRUE(admin.value(0).toString().isEmpty());
    EXPECT_EQ(admin.value(1).toString(), QStringLiteral("Y"));
    EXPECT_EQ(
        Sql::scalar(set.cman(), QStringLiteral("SELECT stadmin FROM userlogin WHERE iduser = 'somchai'")).toString(),
        QStringLiteral("N"));
}

TEST(DemoData, OnlyEmptyTablesAreFilled)
{
    DemoSet set;
    // A row of its own in an otherwise empty table, to check that demo data is never mixed in.
    Sql::exec(set.ref(), QStringLiteral("INSERT INTO rfunt (UNTCDE, UNTNME) VALUES ('ZZZ', 'Own unit')"));
    LoadDemoData(set.dbs());
    EXPECT_EQ(DemoSet::count(set.ref(), "rfunt"), 1);
    const int packages = DemoSet::count(set.ref(), "refpkg");
    ASSERT_GT(packages, 0);

    // Emptying one table and rerunning refills just that table, with the same number of rows,
    // while rfunt keeps its single row.
    Sql::exec(set.ref(), QStringLiteral("DELETE FROM refpkg"));
    const QMap<QString, int> counts = LoadDemoData(set.dbs());
    EXPECT_EQ(counts.value(QStringLiteral("ref.refpkg")), packages);
    EXPECT_EQ(counts.value(QStringLiteral("ref.rfunt")), 1);
}

TEST(DemoData, NamesComeFromTheCodeListsInTis620)
{
    const QString noCatalogue = QStringLiteral("/nonexistent/iso_3166-2.mo");
    const struct
    {
        QString catalogue;
        const char *table;
        const char *codeColumn;
        const char *code;
        const char *nameColumn;
        QString name;
    } cases[] = {
        { {}, "refprv", "Province", "43", "ProvinceDescription", u8("หนองคาย") },
        { {}, "refprv", "Province", "10", "ProvinceDescription", u8("กรุงเทพมหานคร") },
        { {}, "rficc", "CTYCDE", "CW", "CTYNME", QStringLiteral("Curacao") },
        { {}, "rficc", "CTYCDE", "LA", "CTYNME", QStringLiteral("Lao People's Democratic Republic") },
        { {}, "rfcuc", "CUC", "TOP", "CUCNME", QStringLiteral("Pa'anga") },
        { noCatalogue, "refprv", "Province", "43", "ProvinceDescription", QStringLiteral("Nong Khai") },
    };
    for (const auto &c : cases) {
        // A fresh set per case, because a second load would leave the already filled table as it
        // is.
        DemoSet set;
        DemoSources sources;
        // An empty catalogue keeps the default source. The nonexistent path makes the province
        // name fall back to its English form.
        if (!c.catalogue.isEmpty())
            sources.thaiSubdivisionCatalogue = c.catalogue;
        LoadDemoData(set.dbs(), sources);
        // The code is bound as a parameter, and the names are read back through the connection and
        // compared as text. The apostrophes in some names check that quoting survives the load.
        EXPECT_EQ(Sql::scalar(set.ref(),
                      QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :code")
                          .arg(QString::fromLatin1(c.nameColumn), QString::fromLatin1(c.table),
                              QString::fromLatin1(c.codeColumn)),
                      { { QStringLiteral("code"), QString::fromLatin1(c.code) } })
                      .toString(),
            c.name)
            << c.table << " " << c.code;
    }
}

TEST(DemoData, MissingCodeListThrowsFileErrorNamingItAndWritesNothing)
{
    const QString isoDir = QStringLiteral("/usr/share/iso-codes/json");
    const struct
    {
        QStringList present;
        const char *missing;
    } cases[] = {
        { {}, "iso_3166-1.json" },
        { { QStringLiteral("iso_3166-1.json") }, "iso_4217.json" },
        { { QStringLiteral("iso_3166-1.json"), QStringLiteral("iso_4217.json") }, "iso_3166-2.json" },
    };
    // Each case copies the earlier files from the system directory into a private directory, so
    // the error must name the first file missing, in the order 3166-1, 4217, 3166-2.
    for (const auto &c : cases) {
        TempHome home;
        for (const QString &file : c.present)
            ASSERT_TRUE(QFile::copy(QDir(isoDir).filePath(file), home.file(file)));
        DemoSet set;
        DemoSources sources;
        sources.isoCodesDir = home.path();
        try {
            LoadDemoData(set.dbs(), sources);
            ADD_FAILURE() << "no error without " << c.missing;
        } catch (const FileError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.missing))) << e.message().toStdString();
        }
        // The missing file is found before rows reach rfunt or cmanhead.
        EXPECT_EQ(DemoSet::count(set.ref(), "rfunt"), 0);
        EXPECT_EQ(DemoSet::count(set.cman(), "cmanhead"), 0);
    }
}

} // namespace

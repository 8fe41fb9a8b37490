/*
 * Tests InstallSchema and its helpers against a live server. Each test creates databases with
 * unique names through fresh(), which records them so that TearDown drops them. The results are
 * inspected through information_schema queries on a separate admin connection that server() opens
 * on first use. Expected tables and columns are read from the schema scripts themselves by
 * columnsInFiles, while primary keys, lookup indexes, column types, collation and upgrades are
 * pinned by fixed tables in the tests. SchemaInstalledManifestTest installs a manifest database
 * before each of its tests, and the last two tests cover InstallPathSettings on a SQLite file and
 * SqlScript's statement splitting.
 */
#include "db/SchemaInstaller.h"
#include "CoreError.h"
#include "db/DbConnection.h"
#include "db/Sql.h"
#include "db/SqlScript.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <map>

namespace {

// Duplicates and order are dropped, so comparisons of column or table names ignore both.
QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// Sorting the set into a std::vector of std::string lets gtest compare two sets with EXPECT_EQ and
// print both when they differ.
std::vector<std::string> sorted(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return strs(list);
}

// Databases made by InstallSchema in a test, dropped at its end.
class SchemaInstallerTest : public ::testing::Test
{
protected:
    // Drops every database fresh() handed out, including any that a failing InstallSchema never
    // created, hence IF EXISTS. The name is quoted because some tests put backticks and quotes in
    // it.
    void TearDown() override
    {
        for (const QString &name : std::as_const(m_names))
            Sql::exec(server(), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(Sql::quoteIdentifier(name)));
    }

    // The default argument is evaluated on every call, so each call without a name gets a new
    // unique name. The name is recorded before anything is installed, so TearDown drops it even
    // when the test fails midway.
    TDBConnectParam fresh(const QString &name = TestServer::uniqueName(QStringLiteral("cmanschema")))
    {
        m_names.append(name);
        TDBConnectParam p = TestServer::param();
        p.DBName = name;
        return p;
    }

    // Opens the admin connection with TestServer's parameters on first use and throws
    // std::runtime_error with the connection's last error if that fails; later calls reuse the
    // open connection.
    QSqlDatabase server()
    {
        if (!m_server.isOpen() && !m_server.open(TestServer::param()))
            throw std::runtime_error(m_server.lastError().toStdString());
        return m_server.database();
    }

    // Runs a query with bound parameters and returns the first column of every row as text.
    QStringList column(const QString &sql, const QVariantMap &params)
    {
        QSqlQuery query = Sql::exec(server(), sql, params);
        QStringList values;
        while (query.next())
            values.append(query.value(0).toString());
        return values;
    }

    QSet<QString> tables(const QString &db)
    {
        return setOf(column(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = :db"),
            { { QStringLiteral("db"), db } }));
    }

    QSet<QString> columns(const QString &db, const QString &table)
    {
        return setOf(column(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS "
                                           "WHERE TABLE_SCHEMA = :db AND TABLE_NAME = :t"),
            { { QStringLiteral("db"), db }, { QStringLiteral("t"), table } }));
    }

    // Columns of an index, in index order, joined by ",".
    QString indexColumns(const QString &db, const QString &table, const QString &index)
    {
        return column(QStringLiteral("SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = :db "
                                     "AND TABLE_NAME = :t AND INDEX_NAME = :i ORDER BY SEQ_IN_INDEX"),
            { { QStringLiteral("db"), db }, { QStringLiteral("t"), table }, { QStringLiteral("i"), index } })
            .join(u',');
    }

    // Indexes of a table as "columns" -> unique.
    std::map<QString, bool> indexes(const QString &db, const QString &table)
    {
        // Groups STATISTICS rows per index: the columns are joined in index order, and
        // MIN(NON_UNIQUE) of 0 marks a unique index. Two indexes on the same columns end up as one
        // map entry, with the last one read winning.
        QSqlQuery query = Sql::exec(server(),
            QStringLiteral("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX), MIN(NON_UNIQUE) "
                           "FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = :db AND TABLE_NAME = :t "
                           "GROUP BY INDEX_NAME"),
            { { QStringLiteral("db"), db }, { QStringLiteral("t"), table } });
        std::map<QString, bool> result;
        while (query.next())
            result[query.value(0).toString()] = query.value(1).toInt() == 0;
        return result;
    }

    QStringList m_names;
    // An admin connection separate from any test database, so it can create, inspect and drop
    // them.
    DbConnection m_server { TestServer::uniqueName(QStringLiteral("schemaadmin")) };
};

// Tables and their columns as the schema files of a folder define them, in
// version order: the column lists of CREATE TABLE and the columns that later
// files add. Each definition starts with its name; keys are not columns.
std::map<QString, QSet<QString>> columnsInFiles(const QString &folder)
{
    // create captures the table name and everything between the first '(' and the last ')' that is
    // followed only by text without ')', such as table options. DotMatchesEverything lets that
    // body span several lines.
    static const QRegularExpression create(QStringLiteral("^CREATE TABLE IF NOT EXISTS (\\w+) \\((.*)\\)[^)]*$"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression alter(QStringLiteral("^ALTER TABLE (\\w+)\\s"));
    static const QRegularExpression addColumn(QStringLiteral("ADD COLUMN (?:IF NOT EXISTS )?(\\w+)"));
    static const QStringList keyWords
        = { QStringLiteral("PRIMARY"), QStringLiteral("KEY"), QStringLiteral("UNIQUE"), QStringLiteral("INDEX") };

    std::map<QString, QSet<QString>> tables;
    const QDir dir(folder);
    // Files are taken in name order, which puts the version scripts in version order.
    for (const QString &file : dir.entryList({ QStringLiteral("*.sql") }, QDir::Files, QDir::Name)) {
        for (const QString &statement : SqlScript::readFile(dir.filePath(file))) {
            if (const QRegularExpressionMatch match = create.match(statement); match.hasMatch()) {
                QSet<QString> &columns = tables[match.captured(1)];
                const QString body = match.captured(2);
                // Splits the body at commas outside parentheses only, counting depth so that
                // commas inside a type or a key's column list do not cut a definition. The
                // appended comma flushes the last definition. For example, "id INT, qty
                // DECIMAL(10,2), PRIMARY KEY (id)" yields id, qty and PRIMARY, and PRIMARY is then
                // dropped.
                int depth = 0;
                QString definition;
                for (const QChar c : body + u',') {
                    if (c == u',' && depth == 0) {
                        const QString name = definition.trimmed().section(u' ', 0, 0);
                        // A definition whose first word is PRIMARY, KEY, UNIQUE or INDEX is a key,
                        // so that word is not a column name.
                        if (!keyWords.contains(name))
                            columns.insert(name);
                        definition.clear();
                        continue;
                    }
                    depth += c == u'(' ? 1 : c == u')' ? -1 : 0;
                    definition += c;
                }
            } else if (const QRegularExpressionMatch match = alter.match(statement); match.hasMatch()) {
                // One ALTER TABLE may add several columns, and each ADD COLUMN, with or without IF
                // NOT EXISTS, adds its name to that table.
                auto added = addColumn.globalMatch(statement);
                while (added.hasNext())
                    tables[match.captured(1)].insert(added.next().captured(1));
            }
        }
    }
    return tables;
}

// One database kind, the resource folder of its scripts and, for each table, its primary key
// columns joined by ','.
struct KindCase
{
    DatabaseKind kind;
    const char *folder;
    std::map<QString, QString> primaryKeys; // every table of the kind
};

// Each map must list every table of its kind, because the test checks its size against the tables
// found in the scripts plus cman_schema, so a new table in the scripts needs an entry here.
const std::vector<KindCase> kindCases = {
    { DatabaseKind::Manifest, ":/db/cman",
        { { "cmanhead", "id" }, { "cmandetail", "id" }, { "dgdtail", "id" }, { "ctndtail", "id" }, { "xmlrec", "id" },
            { "cusresrec", "id" }, { "send_webapi", "id" }, { "cusres_webapi", "id" }, { "userlogin", "iduser" },
            { "loginrec", "ID" }, { "ediuser", "idbox" }, { "shipper", "idcode" }, { "consignee", "idcode" },
            { "notifyparty", "idcode" }, { "transhipmentap", "idcode" }, { "freight", "idfreightname" },
            { "carinfo", "idcarlicense" }, { "driverinfo", "iddrivername" }, { "cman_schema", "version" } } },
    { DatabaseKind::Reference, ":/db/ref",
        { { "rficc", "CTYCDE" }, { "refprv", "Province" }, { "rfunt", "UNTCDE" }, { "refpkg", "CDE" },
            { "rfcuc", "CUC" }, { "refars", "ARSCDE" }, { "refipc", "IPCCDE" }, { "refctc", "CTRCDE" },
            { "refcar", "CARCDE" }, { "cman_schema", "version" } } },
    { DatabaseKind::Declarations, ":/db/decl",
        { { "decl", "referenceNo" }, { "dtl", "referenceNo,DeclItem" }, { "inv", "referenceNo,InvoiceNo" },
            { "cman_schema", "version" } } },
    { DatabaseKind::WebApi, ":/db/webapi", { { "cusres_webapi", "id" }, { "cman_schema", "version" } } },
};

TEST_F(SchemaInstallerTest, EachKindGetsEveryTableWithItsColumnsAndKeys)
{
    for (const KindCase &kindCase : kindCases) {
        const TDBConnectParam p = fresh();
        SCOPED_TRACE(p.DBName.toStdString());
        // Each kind installs into a new database, so the installer must report creating it,
        // starting from version 0 and reaching at least version 1.
        const SchemaResult result = InstallSchema(p, kindCase.kind);
        EXPECT_TRUE(result.createdDatabase);
        EXPECT_EQ(result.fromVersion, 0);
        EXPECT_GE(result.toVersion, 1);

        std::map<QString, QSet<QString>> expected = columnsInFiles(QString::fromLatin1(kindCase.folder));
        ASSERT_FALSE(expected.empty());
        // cman_schema is expected with exactly the one column version, whatever the scripts say
        // about it.
        expected[QStringLiteral("cman_schema")] = { QStringLiteral("version") };
        QSet<QString> expectedTables;
        for (const auto &[table, names] : expected) {
            expectedTables.insert(table);
            EXPECT_EQ(sorted(columns(p.DBName, table)), sorted(names)) << table.toStdString();
        }
        EXPECT_EQ(sorted(tables(p.DBName)), sorted(expectedTables));
        // Equal sizes mean each table found in the scripts has a primary key listed here, and each
        // listed key is then read from the index named PRIMARY.
        EXPECT_EQ(kindCase.primaryKeys.size(), expected.size());
        for (const auto &[table, key] : kindCase.primaryKeys)
            EXPECT_EQ(indexColumns(p.DBName, table, QStringLiteral("PRIMARY")), key) << table.toStdString();

        // A cluster needs InnoDB and a primary key in every table.
        EXPECT_EQ(column(QStringLiteral("SELECT t.TABLE_NAME FROM information_schema.TABLES t "
                                        "WHERE t.TABLE_SCHEMA = :db AND (t.ENGINE <> 'InnoDB' OR NOT EXISTS ("
                                        "SELECT 1 FROM information_schema.TABLE_CONSTRAINTS c WHERE c.TABLE_SCHEMA "
                                        "= t.TABLE_SCHEMA AND c.TABLE_NAME = t.TABLE_NAME "
                                        "AND c.CONSTRAINT_TYPE = 'PRIMARY KEY'))"),
                      { { QStringLiteral("db"), p.DBName } }),
            QStringList());

        // Every table compares text without regard to case, in TIS-620.
        EXPECT_EQ(column(QStringLiteral(
                             "SELECT DISTINCT TABLE_COLLATION FROM information_schema.TABLES WHERE TABLE_SCHEMA = :db"),
                      { { QStringLiteral("db"), p.DBName } }),
            QStringList { QStringLiteral("tis620_thai_ci") });
        // The database's own default collation is checked as well as each table's.
        EXPECT_EQ(Sql::scalar(server(),
                      QStringLiteral(
                          "SELECT DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = :db"),
                      { { QStringLiteral("db"), p.DBName } })
                      .toString(),
            QStringLiteral("tis620_thai_ci"));
    }
}

TEST_F(SchemaInstallerTest, LookupIndexesAndColumnTypes)
{
    const TDBConnectParam cman = fresh();
    const TDBConnectParam ref = fresh();
    InstallSchema(cman, DatabaseKind::Manifest);
    InstallSchema(ref, DatabaseKind::Reference);

    const struct
    {
        QString db;
        const char *table;
        const char *columns;
        bool unique;
    } cases[] = {
        { cman.DBName, "cmanhead", "idrefno", true },
        { cman.DBName, "cmanhead", "idbox,idstatus", false },
        { cman.DBName, "cmandetail", "idrefno,iditem", false },
        { cman.DBName, "cmandetail", "idrefno,idlastitem", false },
        { cman.DBName, "ctndtail", "idrefno,iditem,id", false },
        { cman.DBName, "dgdtail", "idrefno,iditem,id", false },
        { cman.DBName, "cusresrec", "idreferenceno", false },
        { cman.DBName, "xmlrec", "iddatestamp", false },
        { cman.DBName, "xmlrec", "idrefno", false },
        { cman.DBName, "send_webapi", "ftransactionid", false },
        { ref.DBName, "refipc", "CTYCDE", false },
    };
    // indexes() keys each index by its joined columns, so a case finds its index whatever the
    // index is named and then checks uniqueness. For example, cmanhead needs a unique index on
    // idrefno alone and a non-unique one on idbox then idstatus.
    for (const auto &c : cases) {
        const auto found = indexes(c.db, QString::fromLatin1(c.table));
        const auto it = found.find(QString::fromLatin1(c.columns));
        ASSERT_NE(it, found.end()) << c.table << "(" << c.columns << ")";
        EXPECT_EQ(it->second, c.unique) << c.table << "(" << c.columns << ")";
    }

    // Reads the full COLUMN_TYPE text from the manifest database, length included, for the exact
    // comparisons below.
    const auto type = [&](const char *table, const char *name) {
        return Sql::scalar(server(),
            QStringLiteral("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = :db "
                           "AND TABLE_NAME = :t AND COLUMN_NAME = :c"),
            { { QStringLiteral("db"), cman.DBName }, { QStringLiteral("t"), QString::fromLatin1(table) },
                { QStringLiteral("c"), QString::fromLatin1(name) } })
            .toString();
    };
    EXPECT_EQ(type("loginrec", "login_datetime"), QStringLiteral("datetime"));
    EXPECT_EQ(type("loginrec", "logout_datetime"), QStringLiteral("datetime"));
    EXPECT_EQ(type("cmandetail", "idnet"), QStringLiteral("double"));
    EXPECT_EQ(type("cmandetail", "idpackage"), QStringLiteral("int(11)"));
    EXPECT_EQ(type("userlogin", "idpassword"), QStringLiteral("varchar(255)"));
}

TEST_F(SchemaInstallerTest, SecondRunChangesNothing)
{
    const TDBConnectParam p = fresh();
    const SchemaResult first = InstallSchema(p, DatabaseKind::Manifest);
    {
        DbConnection c(TestServer::uniqueName(QStringLiteral("schema")));
        ASSERT_TRUE(c.open(p)) << c.lastError().toStdString();
        Sql::exec(
            c.database(), QStringLiteral("INSERT INTO cmanhead (idrefno, idbox) VALUES ('DEMO000000001', 'DEMO')"));
        // A table dropped on purpose stays dropped: the version is current, so nothing runs.
        Sql::exec(c.database(), QStringLiteral("DROP TABLE loginrec"));
    }
    // The second run finds the database already there and at the current version, so it must
    // report the same from and to version and leave the inserted row alone.
    const SchemaResult second = InstallSchema(p, DatabaseKind::Manifest);
    EXPECT_FALSE(second.createdDatabase);
    EXPECT_EQ(second.fromVersion, first.toVersion);
    EXPECT_EQ(second.toVersion, first.toVersion);

    DbConnection c(TestServer::uniqueName(QStringLiteral("schema")));
    ASSERT_TRUE(c.open(p));
    EXPECT_EQ(Sql::scalar(c.database(), QStringLiteral("SELECT COUNT(*) FROM cmanhead")).toInt(), 1);
    EXPECT_FALSE(tables(p.DBName).contains(QStringLiteral("loginrec")));
    // Exactly one version row remains: a run that finds the version current adds no second row.
    EXPECT_EQ(Sql::scalar(c.database(), QStringLiteral("SELECT COUNT(*) FROM cman_schema")).toInt(), 1);
}

TEST_F(SchemaInstallerTest, DatabaseOfTheFirstVersionIsMigratedOnce)
{
    const TDBConnectParam p = fresh();
    // Builds by hand what the first version produced: a tis620 database, the 001 script and a
    // cman_schema without a key that holds version 1.
    Sql::exec(server(),
        QStringLiteral("CREATE DATABASE %1 CHARACTER SET tis620 COLLATE tis620_thai_ci")
            .arg(Sql::quoteIdentifier(p.DBName)));
    DbConnection c(TestServer::uniqueName(QStringLiteral("schema")));
    ASSERT_TRUE(c.open(p));
    // As the first version left it: its tables with rows, the version table without a key.
    for (const QString &statement : SqlScript::readFile(QStringLiteral(":/db/cman/001_schema.sql")))
        Sql::exec(c.database(), statement);
    Sql::exec(c.database(), QStringLiteral("CREATE TABLE cman_schema (version INT NOT NULL) ENGINE=InnoDB"));
    Sql::exec(c.database(), QStringLiteral("INSERT INTO cman_schema (version) VALUES (1)"));
    // An insert without a column list, written for the seven columns xmlrec had in version 1;
    // after migration the same statement must still work.
    const QString logRow
        = QStringLiteral("INSERT INTO xmlrec VALUES ('CMAN', :r, '2026/03/04', '10:11:12:0', 'somchai', "
                         "'ABCD', 'send')");
    Sql::exec(c.database(), logRow, { { QStringLiteral("r"), QStringLiteral("ABCD000000001") } });
    Sql::exec(c.database(), logRow, { { QStringLiteral("r"), QStringLiteral("ABCD000000002") } });
    // Upgrading from version 1 runs the steps up to 4, and the second run starts and ends at 4, so
    // no step runs twice.
    const SchemaResult first = InstallSchema(p, DatabaseKind::Manifest);
    EXPECT_EQ(first.fromVersion, 1);
    EXPECT_EQ(first.toVersion, 4);
    const SchemaResult second = InstallSchema(p, DatabaseKind::Manifest);
    EXPECT_EQ(second.fromVersion, 4);
    EXPECT_EQ(second.toVersion, 4);

    // The migration gives cman_schema a primary key on version and keeps its single row.
    EXPECT_EQ(
        indexColumns(p.DBName, QStringLiteral("cman_schema"), QStringLiteral("PRIMARY")), QStringLiteral("version"));
    EXPECT_EQ(Sql::scalar(c.database(), QStringLiteral("SELECT COUNT(*) FROM cman_schema")).toInt(), 1);
    // The rows there were are numbered; an insert without a column list and "SELECT *" work as before.
    Sql::exec(c.database(), logRow, { { QStringLiteral("r"), QStringLiteral("ABCD000000003") } });
    // The two rows that existed are numbered 1 and 2 in insert order, and the row inserted after
    // migration gets 3.
    QSqlQuery log = Sql::exec(c.database(), QStringLiteral("SELECT id, idrefno FROM xmlrec ORDER BY id"));
    QStringList numbered;
    while (log.next())
        numbered << log.value(0).toString() + u'=' + log.value(1).toString();
    EXPECT_EQ(strs(numbered),
        strs({ QStringLiteral("1=ABCD000000001"), QStringLiteral("2=ABCD000000002"),
            QStringLiteral("3=ABCD000000003") }));
    // SELECT * still returns seven columns without id while SELECT id works, which is what keeps
    // the insert without a column list valid.
    const QSqlRecord shown = Sql::exec(c.database(), QStringLiteral("SELECT * FROM xmlrec")).record();
    EXPECT_EQ(shown.count(), 7);
    EXPECT_EQ(shown.indexOf(QStringLiteral("id")), -1);
    // The other log tables also get a primary key on id.
    for (const char *table : { "cusresrec", "send_webapi", "cusres_webapi" })
        EXPECT_EQ(indexColumns(p.DBName, QString::fromLatin1(table), QStringLiteral("PRIMARY")), QStringLiteral("id"))
            << table;
}

TEST_F(SchemaInstallerTest, DatabasePreparedBeforehandGetsTheMissingTablesAndKeepsItsOwn)
{
    const TDBConnectParam p = fresh();
    {
        Sql::exec(server(),
            QStringLiteral("CREATE DATABASE %1 CHARACTER SET tis620 COLLATE tis620_thai_ci")
                .arg(Sql::quoteIdentifier(p.DBName)));
        DbConnection c(TestServer::uniqueName(QStringLiteral("schema")));
        ASSERT_TRUE(c.open(p));
        // A two-column cmanhead with one row and no version table, as a database set up beforehand
        // might have.
        Sql::exec(c.database(),
            QStringLiteral("CREATE TABLE cmanhead (idrefno VARCHAR(13), idbox VARCHAR(4)) DEFAULT CHARSET=tis620"));
        Sql::exec(c.database(), QStringLiteral("INSERT INTO cmanhead VALUES ('OLDB000000001', 'OLDB')"));
    }
    // No version table means fromVersion 0, but the database already existed, so createdDatabase
    // is false.
    const SchemaResult result = InstallSchema(p, DatabaseKind::Manifest);
    EXPECT_FALSE(result.createdDatabase);
    EXPECT_EQ(result.fromVersion, 0);
    EXPECT_GE(result.toVersion, 1);
    EXPECT_TRUE(tables(p.DBName).contains(QStringLiteral("loginrec")));
    // The existing cmanhead keeps exactly its own two columns and its row, while missing tables
    // such as loginrec are added beside it.
    EXPECT_EQ(columns(p.DBName, QStringLiteral("cmanhead")),
        (QSet<QString> { QStringLiteral("idrefno"), QStringLiteral("idbox") }));
    DbConnection c(TestServer::uniqueName(QStringLiteral("schema")));
    ASSERT_TRUE(c.open(p));
    EXPECT_EQ(
        Sql::scalar(c.database(), QStringLiteral("SELECT idbox FROM cmanhead")).toString(), QStringLiteral("OLDB"));
}

TEST_F(SchemaInstallerTest, NameWithQuotesIsCreatedExactly)
{
    // Names containing a backtick, a single quote and a double quote must reach the server
    // unchanged; WebApi is the kind with the fewest tables.
    for (const QString &stem :
        { QStringLiteral("cman`tick"), QStringLiteral("cman'quote"), QStringLiteral("cman\"dq") }) {
        const TDBConnectParam p = fresh(TestServer::uniqueName(stem));
        EXPECT_TRUE(InstallSchema(p, DatabaseKind::WebApi).createdDatabase) << stem.toStdString();
        EXPECT_TRUE(tables(p.DBName).contains(QStringLiteral("cusres_webapi"))) << stem.toStdString();
    }
}

TEST_F(SchemaInstallerTest, FailuresThrowWithTheReason)
{
    TDBConnectParam serverDown = fresh();
    serverDown.Port = 1;
    TDBConnectParam wrongPassword = fresh();
    wrongPassword.Password += QStringLiteral("x");
    // Port 1 makes the connection fail and a wrong password makes the login fail. Either way
    // InstallSchema must throw DatabaseError naming the server, and no manifest table may appear.
    for (const TDBConnectParam &p : { serverDown, wrongPassword }) {
        try {
            InstallSchema(p, DatabaseKind::Manifest);
            ADD_FAILURE() << "no error for port " << p.Port;
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.message().contains(p.ServerName)) << e.message().toStdString();
        }
        EXPECT_FALSE(tables(p.DBName).contains(QStringLiteral("cmanhead")));
    }
    // Parameters taken straight from TestServer::param() must be rejected as InputError.
    TDBConnectParam noName = TestServer::param();
    EXPECT_THROW(InstallSchema(noName, DatabaseKind::Manifest), InputError);
}

// Installs a manifest database and opens a connection to it before each test; the base TearDown
// still drops it because fresh() recorded the name.
class SchemaInstalledManifestTest : public SchemaInstallerTest
{
protected:
    void SetUp() override
    {
        const TDBConnectParam p = fresh();
        InstallSchema(p, DatabaseKind::Manifest);
        ASSERT_TRUE(m_db.open(p)) << m_db.lastError().toStdString();
    }
    QSqlDatabase db() { return m_db.database(); }
    DbConnection m_db { TestServer::uniqueName(QStringLiteral("schema")) };
};

TEST_F(SchemaInstalledManifestTest, ThaiTextSurvivesTheRoundTrip)
{
    const QVariantMap values = {
        { QStringLiteral("idrefno"), QStringLiteral("DEMO000000001") },
        { QStringLiteral("iddrivername"), u8("นายสมชาย ใจดี") },
        { QStringLiteral("idcarprovincename"), u8("หนองคาย") },
        { QStringLiteral("idmodetrans"), u8("8-ทางเรือที่เข้าออกด่านศุลกากรทางบก, เรือเล็กทางทะเล") },
        { QStringLiteral("idshednumbername"), u8("ด่านศุลกากรหนองคาย") },
    };
    // Thai text is bound into several columns of cmanhead, stored under tis620 and read back, and
    // each value must compare equal.
    Sql::exec(db(),
        QStringLiteral("INSERT INTO cmanhead (idrefno, iddrivername, idcarprovincename, idmodetrans, idshednumbername) "
                       "VALUES (:idrefno, :iddrivername, :idcarprovincename, :idmodetrans, :idshednumbername)"),
        values);
    QSqlQuery query = Sql::exec(db(),
        QStringLiteral("SELECT idrefno, iddrivername, idcarprovincename, idmodetrans, idshednumbername "
                       "FROM cmanhead"));
    ASSERT_TRUE(query.next());
    // Values are read by column name, so the order of the map's keys does not matter.
    for (const QString &name : values.keys())
        EXPECT_EQ(query.value(name).toString(), values.value(name).toString()) << name.toStdString();
}

TEST_F(SchemaInstalledManifestTest, ItemNumbersMayRepeatReferenceNumbersMayNot)
{
    const QString item = QStringLiteral("INSERT INTO cmandetail (idrefno, iditem) VALUES ('DEMO000000001', '0001')");
    // cmandetail has only a non-unique index on its item columns, so inserting the same item twice
    // is accepted and leaves 2 rows.
    Sql::exec(db(), item);
    EXPECT_NO_THROW(Sql::exec(db(), item));
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM cmandetail")).toInt(), 2);

    Sql::exec(db(), QStringLiteral("INSERT INTO cmanhead (idrefno) VALUES ('DEMO000000001')"));
    // Letter case does not make a second reference number.
    for (const char *again : { "DEMO000000001", "demo000000001" })
        EXPECT_THROW(Sql::exec(db(), QStringLiteral("INSERT INTO cmanhead (idrefno) VALUES (:r)"),
                         { { QStringLiteral("r"), QString::fromLatin1(again) } }),
            DatabaseError)
            << again;
    // Both rejected inserts leave cmanhead at its one row.
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM cmanhead")).toInt(), 1);
}

TEST_F(SchemaInstalledManifestTest, KeysMatchWithoutRegardToCase)
{
    Sql::exec(db(), QStringLiteral("INSERT INTO userlogin (iduser, idbox) VALUES ('Somchai', 'DEMO')"));
    Sql::exec(db(), QStringLiteral("INSERT INTO shipper (idcode, idname) VALUES ('MKAGRO', 'Mekong')"));
    // A lookup in a different letter case finds the stored row on both tables, as the tables
    // compare text without case.
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT idbox FROM userlogin WHERE iduser = 'SOMCHAI'")).toString(),
        QStringLiteral("DEMO"));
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT idname FROM shipper WHERE idcode = 'mkagro'")).toString(),
        QStringLiteral("Mekong"));
}

TEST(SchemaPathSettings, CreatesTheFileOnceAndKeepsItsRows)
{
    TempHome home;
    const QString file = home.file(QStringLiteral("cmanpbak.db"));
    // The first call must create the SQLite file.
    InstallPathSettings(file);
    ASSERT_TRUE(QFileInfo::exists(file));
    const QString name = TestServer::uniqueName(QStringLiteral("pbak"));
    {
        // The connection is named so that the second block can reopen the same file by name after
        // InstallPathSettings has run again.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        Sql::exec(db,
            QStringLiteral("INSERT INTO cman (OUTPATH, INPATH, ETCPATH, SIGN) VALUES ('out', 'in', 'etc', 'sign')"));
        db.close();
    }
    // Running again on the existing file must keep the inserted row: still one row with ID 1, and
    // a version of 1.
    InstallPathSettings(file);
    {
        QSqlDatabase db = QSqlDatabase::database(name);
        QSqlQuery query = Sql::exec(db, QStringLiteral("SELECT ID, OUTPATH, SIGN FROM cman"));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), 1);
        EXPECT_EQ(query.value(1).toString(), QStringLiteral("out"));
        EXPECT_EQ(query.value(2).toString(), QStringLiteral("sign"));
        EXPECT_FALSE(query.next());
        EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT version FROM cman_schema")).toInt(), 1);
        db.close();
    }
    // removeDatabase comes after both blocks have ended, once no QSqlDatabase handle for the name
    // is left in scope.
    QSqlDatabase::removeDatabase(name);

    // A file inside a folder that does not exist raises FileError.
    EXPECT_THROW(InstallPathSettings(home.file(QStringLiteral("missing/folder/cmanpbak.db"))), FileError);
}

TEST(SchemaScript, SplitsAtSemicolonsOutsideQuotesAndComments)
{
    // Statements come back trimmed and empty ones are dropped. Semicolons inside quotes,
    // double-quoted text, backtick names and -- comments do not split, but "3--1" is not a
    // comment. The backslash does not escape the closing quote, and a script holding only a
    // comment yields no statements.
    const struct
    {
        const char *script;
        QStringList statements;
    } cases[] = {
        { "SELECT 1;SELECT 2;", { "SELECT 1", "SELECT 2" } },
        { "  SELECT 1 ;\n\n;  SELECT 2", { "SELECT 1", "SELECT 2" } },
        { "INSERT INTO t VALUES ('a;b', 'it''s; fine');", { "INSERT INTO t VALUES ('a;b', 'it''s; fine')" } },
        { "SELECT \"x;\"\"y\", `c;``d` FROM t;", { "SELECT \"x;\"\"y\", `c;``d` FROM t" } },
        { "-- first; comment\nSELECT 1; -- trailing; comment\nSELECT 2;", { "SELECT 1", "SELECT 2" } },
        { "SELECT '-- not a comment;';", { "SELECT '-- not a comment;'" } },
        { "SELECT 3--1;", { "SELECT 3--1" } },
        { "SELECT 'back\\';", { "SELECT 'back\\'" } },
        { "-- only a comment\n", {} },
    };
    for (const auto &c : cases)
        EXPECT_EQ(SqlScript::split(QString::fromUtf8(c.script)), c.statements) << c.script;

    // An unterminated quote is an InputError, and a missing resource file is a FileError.
    EXPECT_THROW(SqlScript::split(QStringLiteral("SELECT 'open;")), InputError);
    EXPECT_THROW(SqlScript::readFile(QStringLiteral(":/db/no_such_file.sql")), FileError);
}

} // namespace

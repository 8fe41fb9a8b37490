/*
 * Tests two builders of SQL text. BuildSQLParams turns a table, a semicolon list of fields and key
 * lists into insert, update and delete statements with named placeholders. BuildSQL writes literal
 * values from "column|operator|value|type" items into a select, update, insert or delete chosen by
 * kind 0 to 3. The pure tests compare exact strings; StatementsOnServer then runs the built
 * statements on a fresh table seeded with awkward values, to show each touches only its own row
 * and that statements without keys are rejected by the server.
 */
#include "db/StatementBuilder.h"
#include "CoreError.h"
#include "db/Sql.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// One key, iduser with "=", gives the same where clause to update and delete; every field becomes
// both a column and a ":name" placeholder, and the update also sets the key column.
TEST(BuildSQLParams, BuildsInsertUpdateAndDeleteOfOneTable)
{
    const SqlParamsStatements s = BuildSQLParams(QStringLiteral("userlogin"),
        QStringLiteral("iduser;idpassword;idbox;stadmin"), QStringLiteral("iduser|=|"), QString(), false);
    EXPECT_EQ(str(s.insertSql),
        "insert into userlogin ( iduser, idpassword, idbox, stadmin ) values "
        "( :iduser, :idpassword, :idbox, :stadmin );");
    EXPECT_EQ(str(s.updateSql),
        "update userlogin set  iduser = :iduser, idpassword = :idpassword, idbox = :idbox, "
        "stadmin = :stadmin\nwhere ((iduser = :iduser) )");
    EXPECT_EQ(str(s.deleteSql), "delete from userlogin\nwhere ((iduser = :iduser) )");
}

// Each key item is column|operator|; items of the first list join with "and", items of the second
// with "or", and when both lists are given orFlag picks the word between the two groups.
TEST(BuildSQLParams, JoinsTheKeyGroups)
{
    struct Case
    {
        const char *andKeys;
        const char *orKeys;
        bool orFlag;
        const char *where;
    };
    // Trace of the third case: idbox|=| gives "(idbox = :idbox)", each group is wrapped as "((...)
    // )", and with orFlag true the two groups are joined by " or ".
    const Case cases[] = {
        { "idrefno|=|;iditem|=|", "", false, "((idrefno = :idrefno) and  (iditem = :iditem) )" },
        { "", "idrefno|=|;iditem|>=|", false, "((idrefno = :idrefno) or  (iditem >= :iditem) )" },
        { "idbox|=|", "idcode|LIKE|", true, "((idbox = :idbox) ) or ((idcode LIKE :idcode) )" },
        { "idbox|=|", "idcode|LIKE|", false, "((idbox = :idbox) ) and ((idcode LIKE :idcode) )" },
    };
    for (const Case &c : cases) {
        const SqlParamsStatements s = BuildSQLParams(QStringLiteral("t"), QStringLiteral("a"),
            QString::fromUtf8(c.andKeys), QString::fromUtf8(c.orKeys), c.orFlag);
        EXPECT_EQ(str(s.deleteSql), std::string("delete from t\nwhere ") + c.where) << c.andKeys << " / " << c.orKeys;
    }
}

TEST(BuildSQL, BuildsTheFourKinds)
{
    const QStringList byRef { QStringLiteral("idrefno|=|AB01000000012|S") };
    EXPECT_EQ(str(BuildSQL(
                  0, QStringLiteral("cmandetail"), byRef, {}, QStringLiteral("order by iditem"), QStringLiteral("*"))),
        "SELECT * FROM cmandetail\nWHERE (idrefno = 'AB01000000012')\norder by iditem");
    EXPECT_EQ(
        str(BuildSQL(3, QStringLiteral("ediuser"), { QStringLiteral("idbox|=|AB01|S") }, {}, QString(), QString())),
        "DELETE FROM ediuser\nWHERE (idbox = 'AB01')");

    const QStringList two { QStringLiteral("idbox|=|AB01|S"), QStringLiteral("idport|>=|12|I") };
    const QStringList sets { QStringLiteral("idname|=|Main|S"), QStringLiteral("idrate|=|1.5|N") };
    // Several where items are joined with AND, each in its own brackets; with no items no WHERE
    // line is written at all.
    EXPECT_EQ(str(BuildSQL(0, QStringLiteral("t"), two, {}, QString(), QStringLiteral("a, b"))),
        "SELECT a, b FROM t\nWHERE (idbox = 'AB01') AND (idport >= 12)");
    EXPECT_EQ(str(BuildSQL(0, QStringLiteral("t"), {}, {}, QString(), QStringLiteral("*"))), "SELECT * FROM t");
    // Update takes its SET list from the second list and its WHERE from the first; insert uses
    // only the second list, for both its columns and its values.
    EXPECT_EQ(str(BuildSQL(1, QStringLiteral("t"), two, sets, QString(), QString())),
        "UPDATE t SET idname = 'Main', idrate = 1.5\nWHERE (idbox = 'AB01') AND (idport >= 12)");
    EXPECT_EQ(str(BuildSQL(2, QStringLiteral("t"), {}, sets, QString(), QString())),
        "INSERT INTO t (idname, idrate)\nVALUES ('Main', 1.5)");
    // The extra clause takes the place of the where items.
    EXPECT_EQ(str(BuildSQL(3, QStringLiteral("t"), two, {}, QStringLiteral("WHERE a = 1"), QString())),
        "DELETE FROM t\nWHERE a = 1");
    EXPECT_THROW(BuildSQL(4, QStringLiteral("t"), two, {}, QString(), QString()), InputError);
}

TEST(BuildSQL, WritesConditionValuesByType)
{
    const std::pair<const char *, const char *> cases[] = {
        { "idcode|LIKE|AB*|S", "(idcode LIKE 'AB%')" },
        { "idcode|like|*B*|s", "(idcode like '%B%')" },
        { "idcode|=|AB*|S", "(idcode = 'AB*')" },
        { "idbox|=||S", "(idbox = '')" },
        { "idbox|=||I", "(idbox = 0)" },
        { "idbox|=||N", "(idbox = )" },
        { "idbox|=|A'B|S", "(idbox = 'A''B')" },
        { "idbox|=|\\'|S", "(idbox = '\\''')" },
        { " idbox | = |  AB01  | S ", "(idbox = 'AB01')" },
        { "idbox|=|A|S|S", "(idbox = 'A')" },
        { "iditem|=| -12 |i", "(iditem = -12)" },
        { "iditem|<>|+7|I", "(iditem <> +7)" },
        { "idrate|>|-0.25|N", "(idrate > -0.25)" },
        { "idrate|=|.5|", "(idrate = .5)" },
        { "idrate|=|3.|F", "(idrate = 3.)" },
    };
    for (const auto &[item, expected] : cases)
        EXPECT_EQ(
            str(BuildSQL(0, QStringLiteral("t"), { QString::fromUtf8(item) }, {}, QString(), QStringLiteral("*"))),
            std::string("SELECT * FROM t\nWHERE ") + expected)
            << item;
}

TEST(BuildSQL, RefusesValuesThatAreNotNumbersWhereNumbersAreWritten)
{
    const char *items[] = {
        "iditem|=|1 OR 1=1|I", "iditem|=|1; DROP TABLE x|I", "iditem|=|--1|I", "iditem|=|-|I", "iditem|=|1.5|I",
        "iditem|=|0x10|I", "iditem|=|๑๒|I", "iditem|=|1e3|I", "idrate|=|1 OR 1=1|N", "idrate|=|1.2.3|N", "idrate|=|.|N",
        "idrate|=|abc|", "idrate|=|'1'|N", "idbox|=|A|B|S", // the value ends at "|" and "B" becomes the type
    };
    for (const char *item : items) {
        EXPECT_THROW(BuildSQL(0, QStringLiteral("t"), { QString::fromUtf8(item) }, {}, QString(), QStringLiteral("*")),
            InputError)
            << item;
        // The where item here is valid, so the throw must come from the same item given in the set
        // list.
        EXPECT_THROW(BuildSQL(1, QStringLiteral("t"), { QStringLiteral("id|=|1|I") }, { QString::fromUtf8(item) },
                         QString(), QString()),
            InputError)
            << item;
    }
}

// Values that must match only themselves and change nothing else.
const QString hostileValues[] = {
    QStringLiteral("'"),
    QStringLiteral("\\'"),
    QStringLiteral("' OR '1'='1"),
    QStringLiteral("; DROP TABLE x; --"),
    QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
    QStringLiteral("ผู้ส่งสินค้า"),
    QStringLiteral("p :code q"),
};

// Each test gets a new TestDatabase with table x holding one row per hostile value plus an "other"
// row, all named "before"; the seeded values go in through a bound parameter, not through the
// builders under test.
class StatementsOnServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sql::exec(db.db(),
            QStringLiteral("CREATE TABLE x (id INT AUTO_INCREMENT PRIMARY KEY, code VARCHAR(60), "
                           "name VARCHAR(60))"));
        for (const QString &value : hostileValues)
            Sql::exec(db.db(), QStringLiteral("INSERT INTO x (code, name) VALUES (:v, 'before')"),
                { { QStringLiteral("v"), value } });
        Sql::exec(db.db(), QStringLiteral("INSERT INTO x (code, name) VALUES ('other', 'before')"));
    }
    // id -> code and name of every row
    QMap<int, QStringList> rows()
    {
        // Keyed by the auto-increment id, so whole-table snapshots taken before and after a
        // statement can be compared.
        QMap<int, QStringList> all;
        QSqlQuery q = Sql::exec(db.db(), QStringLiteral("SELECT id, code, name FROM x"));
        while (q.next())
            all.insert(q.value(0).toInt(), { q.value(1).toString(), q.value(2).toString() });
        return all;
    }
    // Returns the id of the first row, in id order, whose code equals the text exactly, or -1;
    // matching in C++ keeps the lookup apart from the statements being tested.
    int idOf(const QString &code)
    {
        const QMap<int, QStringList> all = rows();
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it.value().first() == code)
                return it.key();
        return -1;
    }
    TestDatabase db;
};

// For each value the select must return just its row, the update must change only that row's name,
// the delete must remove only that row, and the insert must add a row back, leaving the count as
// it was.
TEST_F(StatementsOnServer, LiteralValuesMatchOnlyThemselves)
{
    for (const QString &value : hostileValues) {
        SCOPED_TRACE(str(value));
        const QString where = QStringLiteral("code|=|") + value + QStringLiteral("|S");
        const QMap<int, QStringList> before = rows();
        const int id = idOf(value);
        // Stops the round before expected[id] below could add an entry under -1 for a value that
        // was not found.
        ASSERT_GT(id, 0);

        QSqlQuery select = Sql::exec(
            db.db(), BuildSQL(0, QStringLiteral("x"), { where }, {}, QString(), QStringLiteral("id, code")));
        ASSERT_TRUE(select.next());
        EXPECT_EQ(select.value(0).toInt(), id);
        EXPECT_EQ(str(select.value(1).toString()), str(value));
        EXPECT_FALSE(select.next());

        Sql::exec(db.db(),
            BuildSQL(1, QStringLiteral("x"), { where }, { QStringLiteral("name|=|") + value + QStringLiteral("|S") },
                QString(), QString()));
        QMap<int, QStringList> expected = before;
        // Index 1 is the name, as rows() stores code then name.
        expected[id][1] = value;
        EXPECT_EQ(rows(), expected);

        Sql::exec(db.db(), BuildSQL(3, QStringLiteral("x"), { where }, {}, QString(), QString()));
        expected.remove(id);
        EXPECT_EQ(rows(), expected);

        Sql::exec(db.db(),
            BuildSQL(2, QStringLiteral("x"), {}, { QStringLiteral("code|=|") + value + QStringLiteral("|S") },
                QString(), QString()));
        // The new row gets a fresh auto-increment id, so it is found above the deleted one.
        EXPECT_GT(idOf(value), id);
        EXPECT_EQ(rows().size(), before.size());
    }
}

// With code as both field and key, :code appears in the SET list and in the WHERE clause, and the
// one bound value must fill both, so the update rewrites only the row whose code matches.
TEST_F(StatementsOnServer, ParameterStatementsBindKeysThatAreAlsoFields)
{
    const SqlParamsStatements s
        = BuildSQLParams(QStringLiteral("x"), QStringLiteral("code;name"), QStringLiteral("code|=|"), QString(), false);
    for (const QString &value : hostileValues) {
        SCOPED_TRACE(str(value));
        const QMap<int, QStringList> before = rows();
        const int id = idOf(value);

        // :code stands twice in the update; both must carry the value.
        Sql::exec(db.db(), s.updateSql, { { QStringLiteral("code"), value }, { QStringLiteral("name"), value } });
        QMap<int, QStringList> expected = before;
        expected[id][1] = value;
        EXPECT_EQ(rows(), expected);

        // Only code is bound, since the delete names no other placeholder.
        Sql::exec(db.db(), s.deleteSql, { { QStringLiteral("code"), value } });
        expected.remove(id);
        EXPECT_EQ(rows(), expected);

        Sql::exec(db.db(), s.insertSql,
            { { QStringLiteral("code"), value }, { QStringLiteral("name"), QStringLiteral("new") } });
        EXPECT_GT(idOf(value), id);
        EXPECT_EQ(rows().size(), before.size());
    }
}

// With both key lists empty, and with a BuildSQL update given no where items, the statements have
// no usable condition; the server must reject each with a DatabaseError, and the final snapshot
// shows that no row changed.
TEST_F(StatementsOnServer, StatementsWithoutKeysAreRefusedNotAppliedToEveryRow)
{
    const QMap<int, QStringList> before = rows();
    const SqlParamsStatements s
        = BuildSQLParams(QStringLiteral("x"), QStringLiteral("name"), QString(), QString(), false);
    EXPECT_THROW(Sql::exec(db.db(), s.updateSql, { { QStringLiteral("name"), QStringLiteral("all") } }), DatabaseError);
    EXPECT_THROW(Sql::exec(db.db(), s.deleteSql), DatabaseError);
    EXPECT_THROW(Sql::exec(db.db(),
                     BuildSQL(1, QStringLiteral("x"), {}, { QStringLiteral("name|=|all|S") }, QString(), QString())),
        DatabaseError);
    EXPECT_EQ(rows(), before);
}

} // namespace

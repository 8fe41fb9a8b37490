/*
 * Exercises query helpers against a live table, item. fill inserts each number as both iditem and
 * name, and numbers reads iditem back in insertion order. RenumberField rewrites a field as 0001,
 * 0002 and so on in the select's order, returns the old-to-new map, and applies all of it or none.
 * NeedsRenumber decides from the last number and the row count. SetUniQ opens selects or executes
 * statements, throwing only when asked. LocateRecord moves a query to a matching row. BuildSQL
 * literals and StrNullToZero are also checked against hostile values.
 */
#include "db/QueryHelpers.h"
#include "CoreError.h"
#include "db/Sql.h"
#include "db/StatementBuilder.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

class QueryHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sql::exec(db.db(),
            QStringLiteral("CREATE TABLE item (id INT AUTO_INCREMENT PRIMARY KEY, "
                           "iditem VARCHAR(4), name VARCHAR(60))"));
    }
    void fill(const QStringList &numbers)
    {
        for (const QString &number : numbers)
            Sql::exec(db.db(), QStringLiteral("INSERT INTO item (iditem, name) VALUES (:n, :n)"),
                { { QStringLiteral("n"), number } });
    }
    QStringList numbers()
    {
        QStringList all;
        QSqlQuery q = Sql::exec(db.db(), QStringLiteral("SELECT iditem FROM item ORDER BY id"));
        while (q.next())
            all << q.value(0).toString();
        return all;
    }
    QSqlDatabase conn() { return db.db(); }
    TestDatabase db;
};

// Sorts by iditem and then id, so equal numbers keep insertion order; it returns id first as the
// row key.
const QString byItem = QStringLiteral("SELECT id, iditem FROM item ORDER BY iditem, id");

TEST_F(QueryHelpersTest, RenumberFieldNumbersInOrderAndKeepsSharedNumbersShared)
{
    struct Case
    {
        QStringList stored;
        QStringList renumbered;
        QMap<QString, QString> map;
    };
    const QString n1 = QStringLiteral("0001"), n2 = QStringLiteral("0002"), n3 = QStringLiteral("0003");
    // Stored 1, 1, 3, 7 maps the distinct values 1, 3, 7 to 0001, 0002, 0003, and both 1 rows
    // share 0001. Stored 0007, 0001, 0003, 0001 maps 0001 to 0001, 0003 to 0002 and 0007 to 0003,
    // and the rows keep their insertion order.
    const Case cases[] = {
        { { QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("7") }, { n1, n1, n2, n3 },
            { { QStringLiteral("1"), n1 }, { QStringLiteral("3"), n2 }, { QStringLiteral("7"), n3 } } },
        { { QStringLiteral("0007"), QStringLiteral("0001"), QStringLiteral("0003"), QStringLiteral("0001") },
            { n3, n1, n2, n1 }, { { n1, n1 }, { QStringLiteral("0003"), n2 }, { QStringLiteral("0007"), n3 } } },
    };
    for (const Case &c : cases) {
        Sql::exec(conn(), QStringLiteral("DELETE FROM item"));
        fill(c.stored);
        EXPECT_EQ(RenumberField(conn(), QStringLiteral("item"), byItem, QStringLiteral("iditem")), c.map);
        EXPECT_EQ(numbers(), c.renumbered);
    }
}

TEST_F(QueryHelpersTest, RenumberFieldChangesNothingWhenOneRowFails)
{
    fill({ QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("9") });
    // Stored 2, 5, 9 would become 0001, 0002, 0003; the check refuses 0003, so the call throws and
    // the two earlier updates are undone as well.
    Sql::exec(conn(), QStringLiteral("ALTER TABLE item ADD CONSTRAINT no_two CHECK (iditem <> '0003')"));
    EXPECT_THROW(RenumberField(conn(), QStringLiteral("item"), byItem, QStringLiteral("iditem")), DatabaseError);
    EXPECT_EQ(numbers(), QStringList({ QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("9") }));

    // The select must return the row key.
    EXPECT_THROW(RenumberField(conn(), QStringLiteral("item"), QStringLiteral("SELECT iditem FROM item"),
                     QStringLiteral("iditem")),
        InputError);
}

TEST_F(QueryHelpersTest, NeedsRenumberComparesTheLastNumberWithTheRowCount)
{
    // Last number against row count: 0004 over 3 rows and 0002 over 1 row need it, 0003 over 3
    // rows does not, a non-numeric last value needs it, and an empty table does not.
    const std::pair<QStringList, bool> cases[] = {
        { { QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0004") }, true },
        { { QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003") }, false },
        { { QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("3") }, false },
        { { QStringLiteral("0002") }, true },
        { { QStringLiteral("0001"), QStringLiteral("x") }, true },
        { {}, false },
    };
    for (const auto &[stored, needed] : cases) {
        Sql::exec(conn(), QStringLiteral("DELETE FROM item"));
        fill(stored);
        EXPECT_EQ(
            NeedsRenumber(conn(), QStringLiteral("SELECT iditem FROM item ORDER BY id"), QStringLiteral("iditem")),
            needed)
            << str(stored.join(u','));
    }
}

TEST_F(QueryHelpersTest, SetUniQOpensQuietlyAndExecutesLoudly)
{
    fill({ QStringLiteral("1"), QStringLiteral("2") });
    QSqlQuery query;

    // With false as the last flag, a failing select only leaves the query inactive; with true, the
    // failing delete throws DatabaseError.
    SetUniQ(conn(), QStringLiteral("SELECT * FROM no_such_table"), query, true, false);
    EXPECT_FALSE(query.isActive());
    EXPECT_THROW(SetUniQ(conn(), QStringLiteral("DELETE FROM no_such_table"), query, true, true), DatabaseError);

    // With false as the first flag the delete is not run: the query stays inactive and both rows
    // remain.
    SetUniQ(conn(), QStringLiteral("DELETE FROM item"), query, false, true);
    EXPECT_FALSE(query.isActive());
    EXPECT_EQ(numbers().size(), 2);

    // Opened with a bound id, the query must allow last() and then first(), so it is not
    // forward-only.
    SetUniQ(conn(), QStringLiteral("SELECT iditem FROM item WHERE id >= :id ORDER BY id"), query, true, false,
        { { QStringLiteral("id"), 1 } });
    ASSERT_TRUE(query.isActive());
    ASSERT_TRUE(query.last());
    ASSERT_TRUE(query.first()); // navigable backwards
    EXPECT_EQ(str(query.value(0).toString()), "1");

    SetUniQ(
        conn(), QStringLiteral("DELETE FROM item WHERE id = :id"), query, true, true, { { QStringLiteral("id"), 1 } });
    EXPECT_EQ(numbers(), QStringList({ QStringLiteral("2") }));
}

// Values that must match only themselves.
const QString hostileValues[] = {
    QStringLiteral("'"),
    QStringLiteral("\\'"),
    QStringLiteral("' OR '1'='1"),
    QStringLiteral("; DROP TABLE x; --"),
    QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
    QStringLiteral("ผู้ส่งสินค้า"),
    QStringLiteral("p :name q"),
};

TEST_F(QueryHelpersTest, LocateRecordFindsOnlyTheEqualRow)
{
    for (const QString &value : hostileValues)
        Sql::exec(conn(), QStringLiteral("INSERT INTO item (name) VALUES (:v)"), { { QStringLiteral("v"), value } });
    fill({ QStringLiteral("Abc") });
    // Rows go in in array order, so the select's row i holds hostileValues[i], and Abc comes last.
    const int abcRow = int(std::size(hostileValues));

    QSqlQuery query;
    SetUniQ(conn(), QStringLiteral("SELECT id, name FROM item ORDER BY id"), query, true, false);
    ASSERT_TRUE(query.isActive());

    for (int row = 0; row < abcRow; ++row) {
        SCOPED_TRACE(str(hostileValues[row]));
        // Each hostile value is found by exact match at its own position, including those with
        // quotes, a NUL or a :name look-alike.
        EXPECT_TRUE(LocateRecord(query, QStringLiteral("name"), hostileValues[row]));
        EXPECT_EQ(query.at(), row);
    }
    // The field name and the value both compare without regard to case: NAME and aBC find Abc.
    EXPECT_TRUE(LocateRecord(query, QStringLiteral("NAME"), QStringLiteral("aBC")));
    EXPECT_EQ(query.at(), abcRow);

    ASSERT_TRUE(query.seek(2));
    // A failed search leaves the current row where it was: the prefix ab does not match, and an
    // empty value or empty field name give false without moving.
    EXPECT_FALSE(LocateRecord(query, QStringLiteral("name"), QStringLiteral("ab")));
    EXPECT_EQ(query.at(), 2);
    EXPECT_FALSE(LocateRecord(query, QStringLiteral("name"), QString()));
    EXPECT_FALSE(LocateRecord(query, QString(), QStringLiteral("Abc")));
    EXPECT_EQ(query.at(), 2);
    // An unknown field name throws InputError rather than returning false.
    EXPECT_THROW(LocateRecord(query, QStringLiteral("nosuch"), QStringLiteral("Abc")), InputError);

    // Starting before the first row, a failed search leaves the query there.
    query.seek(-1);
    EXPECT_FALSE(LocateRecord(query, QStringLiteral("name"), QStringLiteral("ab")));
    EXPECT_EQ(query.at(), int(QSql::BeforeFirstRow));
}

TEST_F(QueryHelpersTest, BuiltLiteralsOpenedBySetUniQMatchOnlyThemselves)
{
    for (const QString &value : hostileValues)
        Sql::exec(conn(), QStringLiteral("INSERT INTO item (name) VALUES (:v)"), { { QStringLiteral("v"), value } });
    QSqlQuery query;
    for (int row = 0; row < int(std::size(hostileValues)); ++row) {
        const QString &value = hostileValues[row];
        SCOPED_TRACE(str(value));
        // BuildSQL gets the single condition name|=|value|S; each must select exactly the row with
        // that id, so the value matches only as data.
        SetUniQ(conn(),
            BuildSQL(0, QStringLiteral("item"), { QStringLiteral("name|=|") + value + QStringLiteral("|S") }, {},
                QString(), QStringLiteral("id, name")),
            query, true, false);
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), row + 1);
        EXPECT_FALSE(query.next());
    }
}

// Sets the default locale for one scope. m_saved is constructed before the constructor body runs,
// so it holds the earlier default, which the destructor restores.
class DefaultLocale
{
public:
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

TEST(StrNullToZero, KeepsNumbersOfTheWorkstationFormat)
{
    {
        DefaultLocale thai(QLocale(QLocale::Thai, QLocale::Thailand));
        // Under the Thai locale, valid numbers come back exactly as given, spaces and group
        // separators included; empty, blank, non-numeric, partly numeric, nan and inf give "0".
        const std::pair<QString, const char *> cases[] = {
            { QStringLiteral("12.50"), "12.50" },
            { QStringLiteral(" -3 "), " -3 " },
            { QStringLiteral("1,234.5"), "1,234.5" },
            { QString(), "0" },
            { QStringLiteral("   "), "0" },
            { QStringLiteral("N/A"), "0" },
            { QStringLiteral("12abc"), "0" },
            { QStringLiteral("nan"), "0" },
            { QStringLiteral("inf"), "0" },
        };
        for (const auto &[text, expected] : cases)
            EXPECT_EQ(str(StrNullToZero(text)), expected) << str(text);
        for (const QString &value : hostileValues)
            EXPECT_EQ(str(StrNullToZero(value)), "0") << str(value);
        // A trailing NUL makes "1" non-numeric.
        EXPECT_EQ(str(StrNullToZero(QStringLiteral("1") + QChar(0))), "0");
    }
    {
        DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
        // Under German the comma is the decimal separator, so 12,5 passes and 12.5 gives "0".
        EXPECT_EQ(str(StrNullToZero(QStringLiteral("12,5"))), "12,5");
        EXPECT_EQ(str(StrNullToZero(QStringLiteral("12.5"))), "0");
    }
}

} // namespace

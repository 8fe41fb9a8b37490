/*
 * Checks ResultTable against the server's own reading of the same query. Each test fills a TIS-620
 * table t, either through add or through a bulk INSERT ... SELECT, and loads a query into a
 * ResultTable. It then compares the table's cells, names, types, sort values, comparisons and
 * lookups with fixed expectations or with what QSqlQuery returns for that same SQL. expected and
 * expectSameCells are the reference path: expected runs the SQL itself and turns each cell into a
 * null QString or its text, and expectSameCells walks both grids cell by cell. Other tests cover
 * reloads, bound parameters and failed loads leaving the table empty.
 */
#include "db/ResultTable.h"
#include "CoreError.h"
#include "db/Sql.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh TestDatabase db and the table t with columns id, name, note, qty and code
// in that order; tests depend on this order, e.g. qty is column 3 of the select in
// NamesTypesAndCells and the fourth parameter of add.
class ResultTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The table uses character set tis620, so every Thai value the tests store goes through
        // that encoding on the way in and out, which the cell comparisons exercise.
        Sql::exec(db.db(),
            QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(100), note MEDIUMTEXT, "
                           "qty DOUBLE, code VARCHAR(10)) CHARACTER SET tis620"));
    }
    // Inserts one row through named bound parameters; each defaulted argument is an invalid
    // QVariant, which the tests rely on being stored as NULL (e.g. row 2 of NamesTypesAndCells has
    // NULL qty).
    void add(
        int id, const QVariant &name, const QVariant &note = {}, const QVariant &qty = {}, const QVariant &code = {})
    {
        Sql::exec(db.db(), QStringLiteral("INSERT INTO t VALUES (:id, :name, :note, :qty, :code)"),
            { { QStringLiteral("id"), id }, { QStringLiteral("name"), name }, { QStringLiteral("note"), note },
                { QStringLiteral("qty"), qty }, { QStringLiteral("code"), code } });
    }
    // Every cell as the driver reads it: null, or its text.
    QList<QStringList> expected(const QString &sql)
    {
        QList<QStringList> rows;
        QSqlQuery query = Sql::exec(db.db(), sql);
        while (query.next()) {
            QStringList row;
            // The column count comes from the query's own record. A NULL cell becomes a null
            // QString, and any other cell, empty text included, becomes its toString() form, so
            // expectSameCells can still tell NULL from empty.
            for (int c = 0; c < query.record().count(); ++c)
                row << (query.isNull(c) ? QString() : query.value(c).toString());
            rows << row;
        }
        return rows;
    }
    void expectSameCells(const ResultTable &table, const QString &sql)
    {
        const QList<QStringList> rows = expected(sql);
        // Stops on a row count mismatch before rows[r] could be indexed past its end.
        ASSERT_EQ(table.rowCount(), rows.size());
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < table.columnCount(); ++c) {
                // Both checks stop at the first differing cell and report its row and column.
                ASSERT_EQ(table.isNull(r, c), rows[r][c].isNull()) << "row " << r << " column " << c;
                ASSERT_EQ(str(table.text(r, c)), str(rows[r][c])) << "row " << r << " column " << c;
            }
    }

    TestDatabase db;
};

TEST_F(ResultTableTest, HoldsEveryValueAsTheServerSentIt)
{
    // Thai, empty and NULL, lengths on both sides of the one-byte and
    // two-byte length marks, values that repeat down a column, more distinct
    // values than a column remembers, and a column of distinct values only.
    Sql::exec(db.db(),
        QStringLiteral(
            "INSERT INTO t SELECT seq, "
            "CASE seq % 7 WHEN 0 THEN NULL WHEN 1 THEN '' WHEN 2 THEN 'ด่านศุลกากรหนองคาย' "
            "WHEN 3 THEN CONCAT('ชื่อ ', seq) WHEN 4 THEN REPEAT('ก', 100) ELSE CONCAT('Name ', seq % 1500) END, "
            "CASE WHEN seq % 500 = 1 THEN REPEAT('ข', 22000) WHEN seq % 500 = 2 THEN CONCAT(REPEAT('y', 70000), seq) "
            "WHEN seq % 5 = 0 THEN REPEAT('x', 245 + seq % 10) WHEN seq % 5 = 2 THEN NULL ELSE 'short' END, "
            "IF(seq % 3 = 0, NULL, seq / 8), IF(seq % 2 = 0, 'AB', NULL) FROM seq_1_to_3000"));
    // The extra column u makes 6 columns and gives every one of the 3000 rows a distinct value. As
    // a worked row, id 7 has a NULL name (7 % 7 = 0), NULL note (7 % 5 = 2), qty 0.875 (7 / 8) and
    // NULL code (odd id), and id 502 has a note of 70000 'y' followed by 502.
    const QString sql = QStringLiteral("SELECT *, CONCAT('distinct ', id) AS u FROM t ORDER BY id");
    ResultTable table;
    // The reference cells come from re-running the same SQL, so the check does not depend on how
    // the server formats DOUBLE or long text.
    table.load(db.db(), sql);
    EXPECT_EQ(table.columnCount(), 6);
    expectSameCells(table, sql);

    // A value repeated down a column is held once.
    table.load(db.db(), QStringLiteral("SELECT REPEAT('ก', 1000) AS v FROM seq_1_to_2000"));
    ASSERT_EQ(table.rowCount(), 2000);
    // 0x0E01 is the code point of the letter that REPEAT used in the query.
    EXPECT_EQ(table.text(1999, 0), QString(1000, QChar(0x0E01)));
    // 2000 rows of 1000 letters are 2,000,000 characters, while the bound is 1,500,000 bytes, less
    // than one byte per character, so it holds only if the repeated value is stored far fewer than
    // 2000 times.
    EXPECT_LT(table.memoryBytes(), 2000 * 3000 / 4);

    // A reload replaces everything; a select without rows keeps its columns.
    table.load(db.db(), QStringLiteral("SELECT code, id FROM t WHERE id < 0"));
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(str(table.columnName(1)), "id");
}

TEST_F(ResultTableTest, NamesTypesAndCells)
{
    add(1, QString::fromUtf8("สมชาย"), {}, 2.5, QStringLiteral("A1"));
    add(2, QString(), QStringLiteral(""), {}, {});
    ResultTable table;
    // The alias Ref, not the column name id, is what the table must report, and the bound :from of
    // 1 keeps both rows.
    table.load(db.db(), QStringLiteral("SELECT id AS Ref, name, note, qty FROM t WHERE id >= :from ORDER BY id"),
        { { QStringLiteral("from"), 1 } });

    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(str(table.columnName(0)), "Ref");
    // Name lookup ignores case, and an unknown name gives -1 instead of throwing.
    EXPECT_EQ(table.columnIndex(QStringLiteral("REF")), 0);
    EXPECT_EQ(table.columnIndex(QStringLiteral("NaMe")), 1);
    EXPECT_EQ(table.columnIndex(QStringLiteral("nosuch")), -1);
    EXPECT_EQ(str(table.headerData(1, Qt::Horizontal).toString()), "name");
    // Columns id and qty count as numeric, while the two text columns do not.
    const std::pair<int, bool> numeric[] = { { 0, true }, { 1, false }, { 2, false }, { 3, true } };
    for (const auto &[column, isNumber] : numeric)
        EXPECT_EQ(table.isNumeric(column), isNumber) << column;

    EXPECT_EQ(str(table.text(0, QStringLiteral("NAME"))), "สมชาย");
    EXPECT_EQ(str(table.text(0, QStringLiteral("qty"))), "2.5");
    // code exists in t but not in this select, so reading it by name throws InputError instead of
    // giving an empty cell.
    EXPECT_THROW(table.text(0, QStringLiteral("code")), InputError);
    EXPECT_TRUE(table.isNull(1, 1));
    EXPECT_FALSE(table.isNull(1, 2)); // empty, not NULL
    // Row 2 was added with a null name and an empty note: the display data is an invalid QVariant
    // for NULL and a valid empty string for ''.
    EXPECT_FALSE(table.data(table.index(1, 1)).isValid());
    EXPECT_EQ(table.data(table.index(1, 2)).toString(), QString());
    EXPECT_TRUE(table.data(table.index(1, 2)).isValid());

    // SortRole gives a double for a numeric cell, a QString for a text cell and an invalid
    // QVariant for NULL, as row 2's qty shows.
    const QVariant sortNumber = table.data(table.index(0, 3), ResultTable::SortRole);
    EXPECT_EQ(sortNumber.typeId(), QMetaType::Double);
    EXPECT_EQ(sortNumber.toDouble(), 2.5);
    EXPECT_EQ(table.data(table.index(0, 1), ResultTable::SortRole).typeId(), QMetaType::QString);
    EXPECT_FALSE(table.data(table.index(1, 3), ResultTable::SortRole).isValid());
}

TEST_F(ResultTableTest, CompareOrdersNullFirstNumbersByValueAndTextWithoutCase)
{
    struct Case
    {
        const char *column;
        QVariant a;
        QVariant b;
        int order;
    };
    // Each case stores a as row 1 and b as row 2 in one column and expects compare to give order.
    // For example, qty 9 and 10 gives -1 by value, and name "10" against "9" gives -1 because text
    // is compared as text and '1' sorts before '9'.
    const Case cases[] = {
        { "qty", 9.0, 10.0, -1 }, { "qty", -1.5, -2.0, 1 }, { "qty", 3.0, 3.0, 0 }, { "qty", QVariant(), -100.0, -1 },
        { "name", QStringLiteral("abc"), QStringLiteral("ABD"), -1 },
        { "name", QStringLiteral("b"), QStringLiteral("ab"), 1 },
        { "name", QStringLiteral("Abc"), QStringLiteral("abc"), -1 }, // equal without case, then exactly
        { "name", QStringLiteral("ab"), QStringLiteral("abc"), -1 }, { "name", QString(), QStringLiteral(""), -1 },
        { "name", QString(), QString(), 0 }, { "name", QStringLiteral("Z"), QString::fromUtf8("ก"), -1 },
        { "name", QString::fromUtf8("กข"), QString::fromUtf8("กก"), 1 },
        { "name", QStringLiteral("10"), QStringLiteral("9"), -1 }, // text stays text
    };
    for (const Case &c : cases) {
        Sql::exec(db.db(), QStringLiteral("DELETE FROM t"));
        // Cases on qty leave name NULL and put the value in qty; all other cases do the reverse.
        const bool number = std::string(c.column) == "qty";
        add(1, number ? QVariant() : c.a, {}, number ? c.a : QVariant());
        add(2, number ? QVariant() : c.b, {}, number ? c.b : QVariant());
        ResultTable table;
        table.load(db.db(), QStringLiteral("SELECT * FROM t ORDER BY id"));
        const int column = table.columnIndex(QString::fromLatin1(c.column));
        SCOPED_TRACE(str(c.a.toString()) + " / " + str(c.b.toString()));
        // Swapping the rows must negate the result, and equal values give 0 both ways.
        EXPECT_EQ(table.compare(0, 1, column), c.order);
        EXPECT_EQ(table.compare(1, 0, column), -c.order);
    }
}

TEST_F(ResultTableTest, LocateFindsTheFirstRowEqualWithoutCase)
{
    // Quotes, a lookalike of a named parameter, Thai text and two spellings of abc, stored as rows
    // 0 to 5 in this order.
    const QString values[] = { QStringLiteral("'"), QStringLiteral("' OR '1'='1"), QString::fromUtf8("ผู้ส่ง"),
        QStringLiteral("p :name q"), QStringLiteral("Abc"), QStringLiteral("abc") };
    int id = 0;
    for (const QString &value : values)
        add(++id, value);
    ResultTable table;
    table.load(db.db(), QStringLiteral("SELECT * FROM t ORDER BY id"));

    // Each of the first four values is found at its own row index.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(table.locate(QStringLiteral("name"), values[row]), row) << str(values[row]);
    // aBC equals both Abc (row 4) and abc (row 5) without case, and the first match, row 4, is
    // returned; the column name is matched without case too.
    EXPECT_EQ(table.locate(QStringLiteral("NAME"), QStringLiteral("aBC")), 4);
    EXPECT_EQ(table.locate(QStringLiteral("name"), QStringLiteral("ab")), -1);
    // A null value or a null column name finds nothing and returns -1, whereas an unknown column
    // name throws.
    EXPECT_EQ(table.locate(QStringLiteral("name"), QString()), -1);
    EXPECT_EQ(table.locate(QString(), QStringLiteral("abc")), -1);
    EXPECT_THROW(table.locate(QStringLiteral("nosuch"), QStringLiteral("abc")), InputError);
    // Numbers are matched through their text, so id "3" is found at row 2.
    EXPECT_EQ(table.locate(QStringLiteral("id"), QStringLiteral("3")), 2);
}

TEST_F(ResultTableTest, BoundParametersMatchOnlyThemselvesAndErrorsLeaveTheTableEmpty)
{
    add(1, QStringLiteral("a"));
    add(2, QStringLiteral("' OR '1'='1"));
    ResultTable table;
    // Each value is matched as plain text: the quoted OR clause matches only the one row that
    // holds it, and "a' --" matches no row even though it begins with the stored name a.
    for (const auto &[value, rows] : { std::pair { QStringLiteral("' OR '1'='1"), 1 },
             std::pair { QStringLiteral("a' --"), 0 }, std::pair { QStringLiteral("a"), 1 } }) {
        table.load(db.db(), QStringLiteral("SELECT * FROM t WHERE name = :v"), { { QStringLiteral("v"), value } });
        EXPECT_EQ(table.rowCount(), rows) << str(value);
    }

    // A failed load throws DatabaseError and leaves no rows or columns from the earlier successful
    // load.
    EXPECT_THROW(table.load(db.db(), QStringLiteral("SELECT * FROM no_such_table")), DatabaseError);
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.columnCount(), 0);
    try {
        table.load(db.db(), QStringLiteral("SELECT nosuch FROM t"));
        FAIL() << "no error";
    } catch (const DatabaseError &error) {
        // The message must carry the server's reason, which names the unknown column.
        EXPECT_TRUE(error.message().contains(QStringLiteral("nosuch"))) << str(error.message());
    }
}

} // namespace

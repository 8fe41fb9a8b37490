/*
 * Compares NativeStatement with Qt's own QSqlQuery over the same table. SetUp creates a tis620
 * table, line, with four rows. The rows hold a code with a quote and a backslash, Thai text, a
 * note over 3000 characters, NULLs, negative and zero integers, and doubles. The tests check that
 * every value, its nullness and its type match Qt's reading. They also check that a statement
 * abandoned mid-result leaves the connection usable, and that prepare and bind errors throw
 * DatabaseError.
 */
#include "db/NativeStatement.h"
#include "CoreError.h"
#include "db/Sql.h"
#include "support/TestServer.h"

#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

class NativeStatementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sql::exec(db.db(),
            QStringLiteral("CREATE TABLE line (id INT AUTO_INCREMENT PRIMARY KEY, code VARCHAR(35), "
                           "name VARCHAR(70), note TEXT, qty INT NULL, weight DOUBLE NULL) CHARSET tis620"));
        const QVariantList rows[] {
            { QStringLiteral("A'1\\"), QStringLiteral("ข้าวสาร"), QString(), 3, 1000000.0 },
            { QStringLiteral("A'1\\"), QString(), QString(3000, QLatin1Char('x')) + QStringLiteral("ก"), QVariant(),
                0.1 },
            { QStringLiteral("B"), QStringLiteral("x"), QStringLiteral("short"), -7, QVariant() },
            { QStringLiteral("A'1\\"), QStringLiteral("after the long one"), QStringLiteral("n"), 0, 12500.5 },
        };
        for (const QVariantList &row : rows)
            Sql::exec(db.db(),
                QStringLiteral("INSERT INTO line (code, name, note, qty, weight) VALUES (:c, :n, :t, :q, :w)"),
                { { QStringLiteral("c"), row[0] }, { QStringLiteral("n"), row[1] }, { QStringLiteral("t"), row[2] },
                    { QStringLiteral("q"), row[3] }, { QStringLiteral("w"), row[4] } });
    }

    TestDatabase db;
};

// Every value reads as Qt's driver reads it: text, Thai, a value longer than
// the first buffer (also on the rows after it), NULL, integers and doubles.
TEST_F(NativeStatementTest, ReadsTheValuesQtReads)
{
    // Qt binds by name and NativeStatement by position, so the same text is filled with :code or
    // with ?.
    const QString select = QStringLiteral("select * from line where code = %1 order by id");
    QSqlQuery qt(db.db());
    ASSERT_TRUE(qt.prepare(select.arg(QStringLiteral(":code"))));
    qt.bindValue(QStringLiteral(":code"), QStringLiteral("A'1\\"));
    ASSERT_TRUE(qt.exec());

    NativeStatement native(db.db(), select.arg(QStringLiteral("?")));
    native.execute({ QStringLiteral("A'1\\") });
    ASSERT_EQ(native.record().count(), 6);
    // Lookup by column name ignores case: WEIGHT finds weight at index 5.
    EXPECT_EQ(native.record().indexOf(QStringLiteral("WEIGHT")), 5);
    int rows = 0;
    while (qt.next()) {
        ASSERT_TRUE(native.next()) << "row " << rows;
        for (int c = 0; c < 6; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << rows << " column " << c);
            EXPECT_EQ(native.isNull(c), qt.isNull(c));
            EXPECT_EQ(native.value(c).isNull(), qt.value(c).isNull());
            // Qt's null of a number column reads "0" as text; ours stays empty.
            if (!qt.isNull(c)) {
                EXPECT_EQ(native.value(c).toString(), qt.value(c).toString());
                // Reads through number() for floating columns and text() otherwise; this direct
                // route must print the same as Qt's value.
                const QVariant direct = native.isFloating(c) ? QVariant(native.number(c)) : QVariant(native.text(c));
                EXPECT_EQ(direct.toString(), qt.value(c).toString());
            }
        }
        ++rows;
    }
    EXPECT_FALSE(native.next());
    EXPECT_EQ(rows, 3);
    // The weight column's value is a QVariant holding a Double.
    EXPECT_EQ(native.value(5).typeId(), QMetaType::Double);
}

// A statement left halfway, by finish() or by running it again, leaves the
// connection usable for the next statement.
TEST_F(NativeStatementTest, StatementLeftHalfwayFreesTheConnection)
{
    // Stops after one row with finish(); if the result were still pending, the count query on the
    // same connection would not run.
    NativeStatement native(db.db(), QStringLiteral("select code, name from line order by id"));
    native.execute({});
    ASSERT_TRUE(native.next());
    native.finish();
    EXPECT_EQ(Sql::scalar(db.db(), QStringLiteral("select count(*) from line")).toInt(), 4);

    native.execute({});
    ASSERT_TRUE(native.next());
    // Running it again after reading one row starts over, so all 4 rows are read.
    native.execute({});
    int rows = 0;
    while (native.next())
        ++rows;
    EXPECT_EQ(rows, 4);

    {
        // Destroying a statement mid-result must also free the connection for the max(qty) query,
        // which gives 3.
        NativeStatement dropped(db.db(), QStringLiteral("select * from line"));
        dropped.execute({});
        ASSERT_TRUE(dropped.next());
    }
    EXPECT_EQ(Sql::scalar(db.db(), QStringLiteral("select max(qty) from line")).toInt(), 3);
}

TEST_F(NativeStatementTest, Errors)
{
    // A missing table fails at construction. A statement with two placeholders and one value fails
    // at execute and then yields no rows. An invalid QSqlDatabase fails at construction.
    EXPECT_THROW(NativeStatement(db.db(), QStringLiteral("select * from missing")), DatabaseError);
    NativeStatement twoValues(db.db(), QStringLiteral("select * from line where code = ? and name = ?"));
    EXPECT_THROW(twoValues.execute({ QStringLiteral("B") }), DatabaseError);
    EXPECT_FALSE(twoValues.next());
    EXPECT_THROW(NativeStatement(QSqlDatabase(), QStringLiteral("select 1")), DatabaseError);
}

} // namespace

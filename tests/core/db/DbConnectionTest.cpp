/*
 * Runs against a live test database. DbConnectionTest creates table t in SetUp, and storeAndRead
 * inserts one value as a bound parameter and reads it back by the generated id. The tests check
 * that Thai and quote-laden text round-trips unchanged, and that text the column charset cannot
 * hold is refused rather than altered. They also check that backslash is an ordinary character,
 * that failed ConnectDB calls return false with a reason, and that nested TransactionGuards commit
 * only through the outermost one.
 */
#include "db/DbConnection.h"
#include "CoreError.h"
#include "db/Sql.h"
#include "db/TransactionGuard.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

namespace {

class DbConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sql::exec(db.db(), QStringLiteral("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(100))"));
    }
    // Each call adds exactly one row, so tests can count rows to see which inserts survived; an
    // insert error propagates to the caller.
    QString storeAndRead(const QString &value)
    {
        const QVariant id = Sql::exec(db.db(), QStringLiteral("INSERT INTO t (name) VALUES (:name)"),
            { { QStringLiteral("name"),
                value } }).lastInsertId();
        return Sql::scalar(
            db.db(), QStringLiteral("SELECT name FROM t WHERE id = :id"), { { QStringLiteral("id"), id } })
            .toString();
    }
    TestDatabase db;
};

TEST_F(DbConnectionTest, TextMakesTheRoundTripThroughTis620)
{
    // Thai text, backslashes, quote-injection shapes and an embedded NUL must all come back
    // unchanged through bound parameters.
    const QString cases[] = {
        QStringLiteral("บริษัท ขนส่ง จำกัด เลขที่ 99/1 ถนนมิตรภาพ"),
        QStringLiteral("O'Brien \\' back\\slash"),
        QStringLiteral("' OR '1'='1"),
        QStringLiteral("x'; DROP TABLE t; --"),
        QString(QChar(0)) + QStringLiteral("after nul"),
    };
    for (const QString &value : cases)
        EXPECT_EQ(storeAndRead(value), value);
    // Five cases give five rows, so none of the injection strings changed the table.
    EXPECT_EQ(Sql::scalar(db.db(), QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 5);
}

TEST_F(DbConnectionTest, TextTis620CannotHoldIsRefusedNotStoredAsQuestionMarks)
{
    // The emoji cannot be stored, so the insert throws DatabaseError and the count stays 0 instead
    // of holding a substitute character.
    EXPECT_THROW(storeAndRead(QStringLiteral("ขนส่ง 🚚")), DatabaseError);
    EXPECT_EQ(Sql::scalar(db.db(), QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 0);
}

TEST_F(DbConnectionTest, BackslashIsAnOrdinaryCharacterInLiterals)
{
    // With NO_BACKSLASH_ESCAPES a doubled quote is the whole quoting of a literal.
    EXPECT_EQ(Sql::scalar(db.db(), QStringLiteral("SELECT 'a\\''b'")).toString(), QStringLiteral("a\\'b"));
}

TEST(DbConnectionFailures, GiveFalseAndAReason)
{
    // Three copies of the good parameters, each wrong in one way: the password, the database name,
    // and port 1.
    TDBConnectParam good = TestServer::param();
    TDBConnectParam wrongPassword = good;
    wrongPassword.Password += QStringLiteral("x");
    TDBConnectParam noDatabase = good;
    noDatabase.DBName = QStringLiteral("no_such_database_here");
    TDBConnectParam serverDown = good;
    serverDown.Port = 1;
    for (const TDBConnectParam &p : { wrongPassword, noDatabase, serverDown }) {
        // Each case gets a fresh, uniquely named connection, so a failed attempt leaves no state
        // for the next.
        DbConnection connection(TestServer::uniqueName(QStringLiteral("fail")));
        EXPECT_FALSE(ConnectDB(QStringLiteral("CMAN"), &connection, p));
        EXPECT_FALSE(connection.lastError().isEmpty());
        EXPECT_FALSE(connection.isOpen());
    }
    DbConnection connection(TestServer::uniqueName(QStringLiteral("ok")));
    // An empty first argument and a null connection pointer also give false; only then do the good
    // parameters connect.
    EXPECT_FALSE(ConnectDB(QString(), &connection, good));
    EXPECT_FALSE(ConnectDB(QStringLiteral("CMAN"), nullptr, good));
    EXPECT_TRUE(ConnectDB(QStringLiteral("CMAN"), &connection, good));
}

TEST_F(DbConnectionTest, TransactionGuardCommitsOnlyAtTheOutermostLevel)
{
    {
        // The inner commit does not end the transaction; the outer commit makes the row permanent,
        // so the count becomes 1.
        TransactionGuard outer(db.db());
        {
            TransactionGuard inner(db.db());
            storeAndRead(QStringLiteral("one"));
            inner.commit();
        }
        outer.commit();
    }
    EXPECT_EQ(Sql::scalar(db.db(), QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 1);

    // The throw unwinds the uncommitted inner guard and then the outer one, so the row "two" is
    // rolled back and the count stays 1.
    try {
        TransactionGuard outer(db.db());
        storeAndRead(QStringLiteral("two"));
        {
            TransactionGuard inner(db.db());
            throw InputError(QStringLiteral("stop"));
        }
    } catch (const InputError &) {
    }
    EXPECT_EQ(Sql::scalar(db.db(), QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 1);

    {
        // An inner guard left without commit makes the later outer commit throw DatabaseError, and
        // the row "three" is rolled back too.
        TransactionGuard outer(db.db());
        storeAndRead(QStringLiteral("three"));
        {
            TransactionGuard inner(db.db());
        } // left without commit
        EXPECT_THROW(outer.commit(), DatabaseError);
    }
    EXPECT_EQ(Sql::scalar(db.db(), QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 1);
}

} // namespace

/*
 * Tests RunUnitOfWork, which runs a function inside a transaction and runs it again when the
 * server reports a conflict. Rival drives a second connection on its own thread, and two
 * semaphores order the steps so that each of its rounds ends in a deadlock resolved against our
 * unit. The tables record which units landed and how much each side added. The tests cover a retry
 * after a deadlock and after a lock-wait timeout, giving up after unitOfWorkAttempts, passing a
 * conflict from a nested unit to the outermost one, and no retry for other errors.
 */
#include "db/UnitOfWork.h"
#include "CoreError.h"
#include "db/DbConnection.h"
#include "db/Sql.h"
#include "support/TestServer.h"

#include <QSemaphore>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// Two rows that units lock in opposite orders, and a table recording what landed.
class UnitOfWorkTest : public ::testing::Test
{
protected:
    // contested holds the two rows both sessions update; the unique unit column of landed makes a
    // unit that commits twice fail; ballast only gives the rival's transaction more writes.
    void SetUp() override
    {
        Sql::exec(db(),
            QStringLiteral("CREATE TABLE contested (id INT NOT NULL PRIMARY KEY, v INT NOT NULL) "
                           "ENGINE=InnoDB"));
        Sql::exec(db(), QStringLiteral("INSERT INTO contested VALUES (1, 0), (2, 0)"));
        Sql::exec(db(),
            QStringLiteral("CREATE TABLE landed (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, unit VARCHAR(20) NOT "
                           "NULL UNIQUE) ENGINE=InnoDB"));
        Sql::exec(db(),
            QStringLiteral("CREATE TABLE ballast (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, v INT) ENGINE=InnoDB"));
    }

    QSqlDatabase db() { return m_db.db(); }

    QStringList landed()
    {
        QSqlQuery query = Sql::exec(db(), QStringLiteral("SELECT unit FROM landed ORDER BY unit"));
        QStringList units;
        while (query.next())
            units << query.value(0).toString();
        return units;
    }

    int value(int id)
    {
        return Sql::scalar(
            db(), QStringLiteral("SELECT v FROM contested WHERE id = :id"), { { QStringLiteral("id"), id } })
            .toInt();
    }

    TestDatabase m_db;
};

// A second session that wins a deadlock against ours in each of its rounds:
// it holds row 2, waits until our unit holds row 1 and then asks for row 1
// while our unit asks for row 2. Its transaction has written more, so the
// server picks ours as the victim.
class Rival
{
public:
    // The thread starts in the constructor; m_thread is the last member declared, so m_rounds and
    // the semaphores are set up before run() begins.
    Rival(const TDBConnectParam &param, int rounds)
        : m_rounds(rounds)
        , m_thread([this, param] { run(param); })
    {
    }
    ~Rival()
    {
        m_ourRowLocked.release(m_rounds); // never leave the thread waiting
        m_thread.join();
    }

    // Called by our unit in each attempt: lock row 1 while the rival holds row
    // 2, then ask for row 2. After the rival's last round only the updates run.
    void contest(const QSqlDatabase &db)
    {
        // Counts the calls our unit's attempts make; only the first m_rounds calls wait for the
        // rival.
        const bool rivalRound = m_contested++ < m_rounds;
        if (rivalRound)
            m_rivalHolds.acquire();
        Sql::exec(db, QStringLiteral("UPDATE contested SET v = v + 1 WHERE id = 1"));
        if (rivalRound)
            m_ourRowLocked.release();
        Sql::exec(db, QStringLiteral("UPDATE contested SET v = v + 1 WHERE id = 2"));
    }

    std::string error() const { return m_error; }

private:
    // Each round inserts 20 ballast rows, locks row 2, signals, waits until our unit holds row 1,
    // then updates row 1 and commits.
    void run(const TDBConnectParam &param)
    {
        DbConnection connection(TestServer::uniqueName(QStringLiteral("rival")));
        if (!connection.open(param)) {
            m_error = "cannot connect: " + connection.lastError().toStdString();
            // Releases every round at once, so our unit's attempts go on instead of blocking in
            // contest().
            m_rivalHolds.release(m_rounds);
            return;
        }
        const QSqlDatabase db = connection.database();
        int round = 0;
        try {
            for (; round < m_rounds; ++round) {
                TransactionGuard transaction(db);
                for (int i = 0; i < 20; ++i)
                    Sql::exec(
                        db, QStringLiteral("INSERT INTO ballast (v) VALUES (:v)"), { { QStringLiteral("v"), i } });
                Sql::exec(db, QStringLiteral("UPDATE contested SET v = v + 10 WHERE id = 2"));
                m_rivalHolds.release();
                m_ourRowLocked.acquire();
                Sql::exec(db, QStringLiteral("UPDATE contested SET v = v + 10 WHERE id = 1"));
                transaction.commit();
            }
        } catch (const std::exception &e) {
            // Losing itself: our unit must not wait for rounds that will not come.
            m_error = e.what();
            m_rivalHolds.release(m_rounds - round);
        }
    }

    const int m_rounds;
    int m_contested = 0;
    QSemaphore m_rivalHolds;
    QSemaphore m_ourRowLocked;
    std::string m_error;
    std::thread m_thread;
};

// With one rival round the first attempt is the deadlock victim and is rolled back, taking its
// 'ours' insert with it, and the second attempt lands: each row gets 10 from the rival and 1 from
// the surviving attempt, giving 11.
TEST_F(UnitOfWorkTest, LoserOfADeadlockRunsAgainAndLandsOnce)
{
    int runs = 0;
    {
        Rival rival(m_db.param(), 1);
        const int result = RunUnitOfWork(db(), [&] {
            ++runs;
            Sql::exec(db(), QStringLiteral("INSERT INTO landed (unit) VALUES ('ours')"));
            rival.contest(db());
            // The value returned passes out of RunUnitOfWork, so result tells which attempt
            // committed.
            return runs;
        });
        EXPECT_EQ(result, 2);
        EXPECT_EQ(rival.error(), "");
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(landed(), QStringList { QStringLiteral("ours") });
    EXPECT_EQ(value(1), 11);
    EXPECT_EQ(value(2), 11);
    // No transaction may be left open on our connection after the unit returns.
    EXPECT_FALSE(TransactionGuard::isOpen(db()));
}

// The rival wins every attempt, so after unitOfWorkAttempts runs the deadlock comes out as a
// conflict error; nothing of ours lands, and row 1 holds only the rival's 10 per round.
TEST_F(UnitOfWorkTest, UnitThatKeepsLosingGivesUpWithTheDeadlock)
{
    int runs = 0;
    {
        Rival rival(m_db.param(), unitOfWorkAttempts);
        try {
            RunUnitOfWork(db(), [&] {
                ++runs;
                Sql::exec(db(), QStringLiteral("INSERT INTO landed (unit) VALUES ('ours')"));
                rival.contest(db());
            });
            ADD_FAILURE() << "no error after " << runs << " runs";
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.serverCode(), 1213) << e.message().toStdString();
            EXPECT_TRUE(e.isConflict());
        }
        EXPECT_EQ(rival.error(), "");
    }
    EXPECT_EQ(runs, unitOfWorkAttempts);
    EXPECT_EQ(landed(), QStringList());
    EXPECT_EQ(value(1), 10 * unitOfWorkAttempts);
    // The connection is usable again.
    RunUnitOfWork(db(), [&] { Sql::exec(db(), QStringLiteral("INSERT INTO landed (unit) VALUES ('after')")); });
    EXPECT_EQ(landed(), QStringList { QStringLiteral("after") });
}

// The inner unit runs in the outer unit's transaction, so the deadlock undoes both; the inner call
// must rethrow at once, and the outer unit then runs again with one new inner run, landing each
// name once.
TEST_F(UnitOfWorkTest, NestedUnitPassesTheConflictToTheOutermost)
{
    int outerRuns = 0;
    int innerRuns = 0;
    {
        Rival rival(m_db.param(), 1);
        RunUnitOfWork(db(), [&] {
            ++outerRuns;
            Sql::exec(db(), QStringLiteral("INSERT INTO landed (unit) VALUES ('outer')"));
            const int innerBefore = innerRuns;
            try {
                RunUnitOfWork(db(), [&] {
                    ++innerRuns;
                    Sql::exec(db(), QStringLiteral("INSERT INTO landed (unit) VALUES ('inner')"));
                    rival.contest(db());
                });
            } catch (const DatabaseError &) {
                // The server has undone the outer part too: the inner unit must not run again on its own.
                EXPECT_EQ(innerRuns, innerBefore + 1);
                throw;
            }
        });
        EXPECT_EQ(rival.error(), "");
    }
    EXPECT_EQ(outerRuns, 2);
    EXPECT_EQ(innerRuns, 2);
    EXPECT_EQ(landed(), (QStringList { QStringLiteral("inner"), QStringLiteral("outer") }));
}

// holder keeps row 1 locked. The first attempt waits one second and times out, and the unit must
// roll back its own 'ours' insert. The second attempt first commits holder so the update goes
// ahead: 100 from holder plus 1 gives 101.
TEST_F(UnitOfWorkTest, LockWaitTimeoutRunsAgainWithoutTheFirstAttemptsWrites)
{
    // innodb_rollback_on_timeout is off: the server undoes only the statement, the unit must undo the rest.
    Sql::exec(db(), QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
    DbConnection holder(TestServer::uniqueName(QStringLiteral("holder")));
    ASSERT_TRUE(holder.open(m_db.param())) << holder.lastError().toStdString();
    ASSERT_TRUE(holder.database().transaction());
    Sql::exec(holder.database(), QStringLiteral("UPDATE contested SET v = 100 WHERE id = 1"));

    int runs = 0;
    RunUnitOfWork(db(), [&] {
        if (++runs == 2)
            holder.database().commit();
        Sql::exec(db(), QStringLiteral("INSERT INTO landed (unit) VALUES ('ours')"));
        Sql::exec(db(), QStringLiteral("UPDATE contested SET v = v + 1 WHERE id = 1"));
    });
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(landed(), QStringList { QStringLiteral("ours") });
    EXPECT_EQ(value(1), 101);
}

// A duplicate key, an unknown column and an InputError thrown by the function each end the unit
// after one run, and the 'partial' insert is rolled back, leaving only the earlier 'taken' row.
TEST_F(UnitOfWorkTest, OtherErrorsAreNotRunAgain)
{
    Sql::exec(db(), QStringLiteral("INSERT INTO landed (unit) VALUES ('taken')"));
    const struct
    {
        const char *name;
        std::function<void()> fail;
        int serverCode; // -1: not a database error
    } cases[] = {
        { "duplicate key", [&] { Sql::exec(db(), QStringLiteral("INSERT INTO landed (unit) VALUES ('taken')")); },
            1062 },
        { "bad statement", [&] { Sql::exec(db(), QStringLiteral("SELECT nosuchcolumn FROM landed")); }, 1054 },
        { "input", [] { throw InputError(QStringLiteral("refused")); }, -1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        const auto unit = [&] {
            ++runs;
            Sql::exec(db(), QStringLiteral("INSERT INTO landed (unit) VALUES ('partial')"));
            c.fail();
        };
        // InputError is not a DatabaseError and carries no server code, so it is checked by its
        // type alone.
        if (c.serverCode < 0) {
            EXPECT_THROW(RunUnitOfWork(db(), unit), InputError);
        } else {
            try {
                RunUnitOfWork(db(), unit);
                ADD_FAILURE() << "no error";
            } catch (const DatabaseError &e) {
                EXPECT_EQ(e.serverCode(), c.serverCode) << e.message().toStdString();
                EXPECT_FALSE(e.isConflict());
            }
        }
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(landed(), QStringList { QStringLiteral("taken") });
    }
}

} // namespace

/*
 * Tests the find list's paged statements, its background loader and row matching.
 * FindPageStatement wraps a list query so it reads only the rows before and after a starting key
 * value. FindFirstPageStatement reads the leading rows. FindListLoader runs the whole query on a
 * worker thread with its own "find_list" connection, and signals loaded or failed back on the
 * caller's thread. SameRow finds a row of one read in another read.
 */
#include "CoreError.h"
#include "LookupsTestDb.h"
#include "db/ResultTable.h"
#include "lookups/FindListLoader.h"
#include "lookups/FindPageStatement.h"
#include "lookups/SameRow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

// All ports, with no parameters.
const FindQuery ports { QStringLiteral("select * from refipc"), {} };
const QString portCode = QStringLiteral("IPCCDE");

// 1 000 generated ports P0000 .. P0999 besides the fixture's three.
class FindListTest : public LookupsTestDb
{
protected:
    // The schema and fixture rows come first, then the 1 000 numbered ports go into the same
    // refipc table.
    void SetUp() override
    {
        LookupsTestDb::SetUp();
        referenceseed::seedNumberedPorts(ref.db());
    }

    // The page's codes are sorted so a test compares which rows came back, not the statement's row
    // order.
    QStringList codes(const FindQuery &query, const QString &column = portCode)
    {
        ResultTable table;
        table.load(ref.db(), query.sql, query.params);
        QStringList all;
        for (int row = 0; row < table.rowCount(); ++row)
            all << table.text(row, column);
        all.sort();
        return all;
    }

    // Zero-padded to four digits, for example port(7) is "P0007".
    static QString port(int n) { return QStringLiteral("P%1").arg(n, 4, 10, QLatin1Char('0')); }
};

TEST_F(FindListTest, FirstPageHoldsTheRowsAroundTheStartingValue)
{
    struct Case
    {
        const char *keyField;
        QString keyValue;
        QString first; // lowest code of the page
        QString last; // highest code
        int rows;
    };
    // From the cases, the first number is the rows before the value and the second is the rows
    // from it on. P0500 gives P0400..P0499 plus P0500..P0799, 400 rows. P0010 has only LAVTE and
    // P0000..P0009 before it, so the page holds 11 + 300 = 311 rows.
    const FindPageSize size { 100, 300 };
    const Case cases[] = {
        { "IPCCDE", port(500), port(400), port(799), 400 },
        { "ipccde", QStringLiteral("p0500"), port(400), port(799), 400 },
        { "IPCCDE", port(10), QStringLiteral("LAVTE"), port(309), 311 },
        { "IPCCDE", port(990), port(890), QStringLiteral("THNKI"), 100 + 10 + 2 },
        // Between two codes: the page starts after the value.
        { "IPCCDE", QStringLiteral("P05001"), port(401), port(800), 400 },
        // No value, or a key on another column: the first rows.
        { "IPCCDE", QString(), QStringLiteral("LAVTE"), port(298), 300 },
        { "POTNME", QStringLiteral("ท่า 500"), QStringLiteral("LAVTE"), port(298), 300 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(str(c.keyValue) + " on " + c.keyField);
        QStringList page = codes(FindPageStatement(ports, portCode, QString::fromLatin1(c.keyField), c.keyValue, size));
        ASSERT_EQ(page.size(), c.rows);
        EXPECT_EQ(str(page.first()), str(c.first));
        EXPECT_EQ(str(page.last()), str(c.last));
        // No row may appear in both the rows before and the rows after.
        EXPECT_EQ(page.removeDuplicates(), 0);
    }
}

// Quotes, backslashes, wildcards, Thai text, an emoji and SQL fragments must all be bound as a
// plain value. The statement must neither fail nor change data, and every page holds at most 5 + 5
// rows.
TEST_F(FindListTest, StartingValueIsOnlyAValue)
{
    const QString hostile[] = { QStringLiteral("A'B"), QStringLiteral("P0'--"), QStringLiteral("\\"),
        QStringLiteral("%"), QStringLiteral("P%"), u8("ท่า"), u8("😀"), QStringLiteral("') or 1=1 -- ") };
    for (const QString &value : hostile) {
        SCOPED_TRACE(str(value));
        QStringList page;
        ASSERT_NO_THROW(page = codes(FindPageStatement(ports, portCode, portCode, value, { 5, 5 })));
        // Ordered around the value, as the text it is.
        EXPECT_LE(page.size(), 10);
        EXPECT_EQ(Sql::scalar(ref.db(), QStringLiteral("SELECT COUNT(*) FROM refipc")).toInt(), 1003);
    }
    // "%" is no wildcard: it sorts before the digits.
    EXPECT_EQ(codes(FindPageStatement(ports, portCode, portCode, QStringLiteral("P%"), { 5, 5 })),
        QStringList({ QStringLiteral("LAVTE"), port(0), port(1), port(2), port(3), port(4) }));
}

// The wrapped query's WHERE and its :country binding carry over. The generated ports are Thai and
// LAVTE is not, so P0998 and P0999 come before THBKK.
TEST_F(FindListTest, PageKeepsTheListsOwnConditionAndParameters)
{
    const FindQuery thai { QStringLiteral("select * from refipc where CTYCDE = :country"),
        { { QStringLiteral("country"), QStringLiteral("TH") } } };
    const QStringList around = codes(FindPageStatement(thai, portCode, portCode, QStringLiteral("THBKK"), { 2, 2 }));
    EXPECT_EQ(around, QStringList({ port(998), port(999), QStringLiteral("THBKK"), QStringLiteral("THNKI") }));
    const QStringList first = codes(FindFirstPageStatement(thai, portCode, { 0, 2 }));
    EXPECT_EQ(first, QStringList({ port(0), port(1) }));

    // An empty code column cannot order a page, so it is rejected as input before any read.
    EXPECT_THROW(FindPageStatement(ports, QString(), portCode, port(1)), InputError);
}

// Runs the loop until the loader reports; false after timeoutMs.
bool waitFor(FindListLoader &loader, int timeoutMs = 30000)
{
    QEventLoop loop;
    QObject::connect(&loader, &FindListLoader::loaded, &loop, &QEventLoop::quit);
    QObject::connect(&loader, &FindListLoader::failed, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // If the loader has already finished, its signal is gone, and waiting would last until the
    // timeout.
    if (loader.isRunning())
        loop.exec();
    return !loader.isRunning();
}

// Counts open connections named with the loader's prefix. This must be zero once all workers have
// ended, or a connection was leaked.
int workerConnections()
{
    int count = 0;
    for (const QString &name : QSqlDatabase::connectionNames())
        count += name.startsWith(QStringLiteral("find_list")) ? 1 : 0;
    return count;
}

// The table is built on the worker but must belong to the test's thread once taken. locate finds
// "thnki" as THNKI. A second takeTable returns nothing, because ownership passes only once.
TEST_F(FindListTest, LoaderReadsTheWholeListOnAWorkerAndHandsItToItsThread)
{
    FindListLoader loader;
    QString error;
    QObject::connect(&loader, &FindListLoader::failed, [&error](const QString &message) { error = message; });
    loader.start(ref.param(), ports);
    EXPECT_TRUE(loader.isRunning());
    ASSERT_TRUE(waitFor(loader));
    EXPECT_EQ(str(error), "");
    const std::unique_ptr<ResultTable> table = loader.takeTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rowCount(), 1003);
    EXPECT_EQ(table->thread(), QThread::currentThread());
    EXPECT_EQ(str(table->text(table->locate(portCode, QStringLiteral("thnki")), QStringLiteral("POTNME"))), "หนองคาย");
    EXPECT_FALSE(loader.takeTable());
    ASSERT_TRUE(FindListLoader::waitForAll(10000));
    EXPECT_EQ(workerConnections(), 0);
}

TEST_F(FindListTest, LoaderReportsTheDatabaseError)
{
    TDBConnectParam wrongPassword = ref.param();
    // One extra character makes the login fail.
    wrongPassword.Password += QStringLiteral("x");
    const struct
    {
        TDBConnectParam param;
        FindQuery query;
        const char *mentions;
    } cases[] = {
        { ref.param(), { QStringLiteral("select * from refnothere"), {} }, "refnothere" },
        { wrongPassword, ports, "Access denied" },
    };
    for (const auto &c : cases) {
        FindListLoader loader;
        QString error;
        QObject::connect(&loader, &FindListLoader::failed, [&error](const QString &message) { error = message; });
        loader.start(c.param, c.query);
        ASSERT_TRUE(waitFor(loader));
        // The failed message passes on the server's error text: the unknown table's name, or the
        // server's "Access denied".
        EXPECT_NE(error.indexOf(QString::fromLatin1(c.mentions)), -1) << str(error);
        EXPECT_FALSE(loader.takeTable());
    }
    ASSERT_TRUE(FindListLoader::waitForAll(10000));
    EXPECT_EQ(workerConnections(), 0);
}

// The query sleeps for one second. Destroying the loader must return well before that, so it does
// not join the worker. waitForAll then waits for the worker, and processEvents flushes any queued
// signal, which must not reach the destroyed loader's slot.
TEST_F(FindListTest, LoaderGoneWhileReadingNeitherWaitsNorDelivers)
{
    bool delivered = false;
    QElapsedTimer timer;
    {
        auto loader = std::make_unique<FindListLoader>();
        QObject::connect(loader.get(), &FindListLoader::loaded, [&delivered] { delivered = true; });
        loader->start(ref.param(), { QStringLiteral("select sleep(1) as s"), {} });
        timer.start();
    }
    EXPECT_LT(timer.elapsed(), 500);
    ASSERT_TRUE(FindListLoader::waitForAll(10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
    EXPECT_EQ(workerConnections(), 0);
}

TEST_F(FindListTest, SameRowFindsTheRowAgainInANewRead)
{
    // N1 has a NULL name and N2 an empty one, so the match must tell NULL from empty text.
    run(ref.db(), "INSERT INTO refipc VALUES ('N1', NULL, 'TH'), ('N2', '', 'TH')");
    ResultTable page, all;
    page.load(ref.db(), QStringLiteral("select * from refipc where IPCCDE like 'N%' or IPCCDE = 'P0500'"));
    // The full read has its columns in another order and its rows reversed, so SameRow has to
    // match by column name and value, not by position.
    all.load(ref.db(), QStringLiteral("select CTYCDE, POTNME, IPCCDE from refipc order by IPCCDE desc"));
    for (int row = 0; row < page.rowCount(); ++row) {
        const int same = SameRow(page, row, all);
        ASSERT_GE(same, 0);
        EXPECT_EQ(str(all.text(same, portCode)), str(page.text(row, portCode)));
        EXPECT_EQ(all.isNull(same, all.columnIndex(QStringLiteral("POTNME"))),
            page.isNull(row, page.columnIndex(QStringLiteral("POTNME"))));
    }

    // A row that changed, or a list of other columns, has no same row.
    ResultTable changed;
    // Same columns with a different POTNME value.
    changed.load(ref.db(), QStringLiteral("select IPCCDE, 'x' as POTNME, CTYCDE from refipc where IPCCDE = 'N1'"));
    EXPECT_EQ(SameRow(changed, 0, all), -1);
    ResultTable fewer;
    // A read with only one of the three columns matches nothing.
    fewer.load(ref.db(), QStringLiteral("select IPCCDE from refipc where IPCCDE = 'N1'"));
    EXPECT_EQ(SameRow(fewer, 0, all), -1);
}

} // namespace

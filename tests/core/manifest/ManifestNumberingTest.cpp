/*
 * Tests GetNewRefNO, which reads a mailbox's refnum counter from ediuser, adds one, writes the
 * counter back and returns the mailbox code as stored followed by the nine-digit number. The
 * fixture seeds ediuser rows and reads counters back through observer() rather than db(). A
 * counter that cannot be drawn from must throw InputError and leave every counter as it was. The
 * last test starts two copies of this binary that draw from one counter at the same time, and
 * checks that no number is handed out twice and none is skipped.
 */
#include "manifest/ManifestNumbering.h"
#include "CoreError.h"
#include "support/ManifestTestDb.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

using namespace manifesttest;

namespace {

class ManifestNumberingTest : public ManifestTestDb
{
protected:
    void addMailbox(const QString &idbox, const QVariant &refnum)
    {
        // refnum is a QVariant so that a null counter can be stored as well as text.
        insert(QStringLiteral("ediuser"), { { QStringLiteral("idbox"), idbox }, { QStringLiteral("refnum"), refnum } });
    }
    // Committed counters of every mailbox, "BOX=refnum".
    QStringList counters()
    {
        // IFNULL makes a null counter show as NULL, and ORDER BY idbox gives a stable list to
        // compare.
        return column(observer(),
            QStringLiteral("SELECT CONCAT(idbox, '=', IFNULL(refnum, 'NULL')) FROM ediuser "
                           "ORDER BY idbox"));
    }
};

TEST_F(ManifestNumberingTest, DrawsTheNextNumberAndStoresTheCounter)
{
    struct Case
    {
        const char *stored;
        const char *asked;
        const char *number;
        const char *counter;
    };
    // Worked example: stored 41 plus one is 42, padded to 000000042 and prefixed with ABCD.
    // 999999998 gives 999999999, the largest nine-digit value. Asking with abcd still yields ABCD,
    // so the prefix comes from the stored row.
    const Case cases[] = {
        { "000000123", "ABCD", "ABCD000000124", "000000124" }, { "41", "ABCD", "ABCD000000042", "000000042" },
        { "0", "ABCD", "ABCD000000001", "000000001" }, { "999999998", "ABCD", "ABCD999999999", "999999999" },
        { "000000123", "abcd", "ABCD000000124", "000000124" }, // the code as stored
    };
    // ZZZZ's counter must stay at 000000500 through every draw, which shows that only the asked
    // mailbox is written.
    addMailbox(QStringLiteral("ZZZZ"), QStringLiteral("000000500"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case replaces ABCD's row, so the draw starts from that case's stored value.
        Sql::exec(db(), QStringLiteral("DELETE FROM ediuser WHERE idbox = 'ABCD'"));
        addMailbox(QStringLiteral("ABCD"), QString::fromLatin1(c.stored));
        EXPECT_EQ(str(GetNewRefNO(db(), QString::fromLatin1(c.asked))), c.number);
        EXPECT_EQ(strs(counters()),
            strs({ QStringLiteral("ABCD=") + QString::fromLatin1(c.counter), QStringLiteral("ZZZZ=000000500") }));
    }
    // The last case left 000000124, so one more draw continues from there to 125.
    EXPECT_EQ(str(GetNewRefNO(db(), QStringLiteral("ABCD"))), "ABCD000000125");
}

TEST_F(ManifestNumberingTest, RefusesWithoutAUsableCounterAndWritesNothing)
{
    // None of these counters can be drawn from: no ABCD row, empty, null, non-digit, negative,
    // Thai digits, and 999999999, whose successor would need ten digits.
    const std::pair<const char *, QVariant> cases[] = {
        { "WXYZ", QStringLiteral("000000001") }, // no row for ABCD
        { "ABCD", QStringLiteral("") },
        { "ABCD", QVariant() },
        { "ABCD", QStringLiteral("12x") },
        { "ABCD", QStringLiteral("-5") },
        { "ABCD", QString::fromUtf8("๑๒๓") },
        { "ABCD", QStringLiteral("999999999") },
    };
    for (const auto &[box, refnum] : cases) {
        SCOPED_TRACE(box + (": " + refnum.toString().toStdString()));
        Sql::exec(db(), QStringLiteral("DELETE FROM ediuser"));
        addMailbox(QString::fromLatin1(box), refnum);
        // The snapshot is taken before the draw so the check can show the throw wrote nothing.
        const QStringList before = counters();
        EXPECT_THROW(GetNewRefNO(db(), QStringLiteral("ABCD")), InputError);
        EXPECT_EQ(strs(counters()), strs(before));
    }
    // A mailbox text full of quotes and a null mailbox are refused as well.
    EXPECT_THROW(GetNewRefNO(db(), QStringLiteral("' OR ''='")), InputError);
    EXPECT_THROW(GetNewRefNO(db(), QString()), InputError);

    // The connection is usable again afterwards.
    Sql::exec(db(), QStringLiteral("UPDATE ediuser SET refnum = '7'"));
    EXPECT_EQ(str(GetNewRefNO(db(), QStringLiteral("ABCD"))), "ABCD000000008");
    EXPECT_EQ(strs(counters()), strs({ QStringLiteral("ABCD=000000008") }));
}

// Two copies of this test binary draw at the same time; the test itself
// plays the drawer when started with the variables below.
const char drawerDbVar[] = "CMAN_TEST_REFNO_DRAWER_DB";
// This is the directory where each drawer leaves its ready file and its numbers file.
const char drawerDirVar[] = "CMAN_TEST_REFNO_DRAWER_DIR";
// The drawer's index, 0 or 1, which names its files.
const char drawerIdVar[] = "CMAN_TEST_REFNO_DRAWER_ID";
// Two drawers of 2000 draws each, starting above the seeded 1000, end at 5000, well within nine
// digits.
constexpr int drawsPerProcess = 2000;

// Child side: opens its own connection to the parent's database, signals readiness with an empty
// ready-<id> file, waits for the start line, then draws drawsPerProcess numbers and writes them
// newline-separated to numbers-<id>. The parent checks the exit code and shows the merged output
// when something fails here.
void drawAsChild()
{
    const QString dir = qEnvironmentVariable(drawerDirVar);
    const QString id = qEnvironmentVariable(drawerIdVar);
    TDBConnectParam param = TestServer::param();
    param.DBName = qEnvironmentVariable(drawerDbVar);
    DbConnection connection(TestServer::uniqueName(QStringLiteral("drawer")));
    ASSERT_TRUE(connection.open(param)) << connection.lastError().toStdString();
    QFile ready(dir + QStringLiteral("/ready-") + id);
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    // Reading a line blocks until the parent writes go, so both drawers begin together rather than
    // each as soon as it has connected.
    QTextStream(stdin).readLine(); // the start signal

    QStringList numbers;
    for (int i = 0; i < drawsPerProcess; ++i)
        numbers << GetNewRefNO(connection.database(), QStringLiteral("ABCD"));
    QFile out(dir + QStringLiteral("/numbers-") + id);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(numbers.join(u'\n').toLatin1());
}

TEST(ManifestNumberingConcurrency, TwoProcessesDrawingAtOnceNeverShareANumber)
{
    // The drawer variables are set only in the children's environment, so the same test body acts
    // as parent or child.
    if (qEnvironmentVariableIsSet(drawerDbVar)) {
        drawAsChild();
        return;
    }

    TestDatabase database;
    InstallSchema(database.param(), DatabaseKind::Manifest);
    // The counter starts at 000001000, so the expected numbers run from 1001 to 5000.
    Sql::exec(database.db(), QStringLiteral("INSERT INTO ediuser (idbox, refnum) VALUES ('ABCD', '000001000')"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    QProcess drawers[2];
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(drawerDbVar), database.name());
        env.insert(QString::fromLatin1(drawerDirVar), dir.path());
        env.insert(QString::fromLatin1(drawerIdVar), QString::number(i));
        drawers[i].setProcessEnvironment(env);
        drawers[i].setProcessChannelMode(QProcess::MergedChannels);
        // The filter runs only this test in the child, which then takes the drawAsChild branch.
        drawers[i].start(QCoreApplication::applicationFilePath(),
            { QStringLiteral(
                "--gtest_filter=ManifestNumberingConcurrency.TwoProcessesDrawingAtOnceNeverShareANumber") });
        ASSERT_TRUE(drawers[i].waitForStarted()) << drawers[i].errorString().toStdString();
    }
    const QDeadlineTimer deadline(60'000);
    // Polls every 5 ms for both ready files, for at most 60 seconds.
    while (!(QFile::exists(dir.filePath(QStringLiteral("ready-0")))
        && QFile::exists(dir.filePath(QStringLiteral("ready-1"))))) {
        ASSERT_FALSE(deadline.hasExpired()) << "the drawers did not get ready";
        QThread::msleep(5);
    }
    // Both start signals are written before either is awaited, to keep the two start times close.
    for (QProcess &drawer : drawers)
        drawer.write("go\n");
    for (QProcess &drawer : drawers)
        ASSERT_TRUE(drawer.waitForBytesWritten());

    QList<QStringList> drawn;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(drawers[i].waitForFinished(180'000));
        // stdout and stderr are merged, and this output is attached to each failure message below.
        const QString output = QString::fromLocal8Bit(drawers[i].readAll());
        ASSERT_EQ(drawers[i].exitStatus(), QProcess::NormalExit) << str(output);
        ASSERT_EQ(drawers[i].exitCode(), 0) << str(output);
        QFile file(dir.filePath(QStringLiteral("numbers-%1").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << str(output);
        drawn << QString::fromLatin1(file.readAll()).split(u'\n');
        // A trailing newline would add an empty element and break this count; join writes none.
        ASSERT_EQ(drawn.last().size(), drawsPerProcess);
    }

    const QStringList all = drawn[0] + drawn[1];
    // 4000 draws must give 4000 distinct numbers.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 2 * drawsPerProcess);
    QStringList expected;
    // Sorted, the draws must be exactly ABCD000001001 to ABCD000005000, so no number was skipped
    // either.
    for (int n = 1001; n <= 1000 + 2 * drawsPerProcess; ++n)
        expected << QStringLiteral("ABCD%1").arg(n, 9, 10, QChar(u'0'));
    QStringList sorted = all;
    sorted.sort();
    EXPECT_EQ(strs(sorted), strs(expected));
    // The stored counter must end at 1000 plus 4000.
    EXPECT_EQ(str(Sql::scalar(database.db(), QStringLiteral("SELECT refnum FROM ediuser")).toString()), "000005000");
    // The draws really overlapped: each drawer got numbers on both sides of the other's.
    EXPECT_LT(str(drawn[0].first()), str(drawn[1].last()));
    // Text order equals numeric order here because every number has the same padded width. If
    // drawer 0 had drawn 1001 to 3000 before drawer 1 started, drawn[1].first would be 3001, which
    // is not below 3000, and this check would fail.
    EXPECT_LT(str(drawn[1].first()), str(drawn[0].last()));
}

} // namespace

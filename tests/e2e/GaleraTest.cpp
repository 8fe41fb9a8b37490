/*
 * End-to-end checks of two workstations writing at once through different nodes of a Galera
 * cluster. The cluster starts once for the whole suite. Each case installs a fresh manifest
 * database through the first node and opens one connection per node, each reading only after the
 * node has caught up. atOnce runs the two workstations on their own threads and connections to the
 * second and third nodes and releases them together. The cases cover reference-number draws,
 * manifest copies and XML generation, and afterwards compare what every node holds.
 */
#include "Clock.h"
#include "CoreError.h"
#include "DateTexts.h"
#include "db/DbConnection.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "db/UnitOfWork.h"
#include "documents/GenerationBatch.h"
#include "manifest/LastEntryMarks.h"
#include "manifest/ManifestCopier.h"
#include "manifest/ManifestNumbering.h"
#include "support/GaleraCluster.h"
#include "support/ManifestSeed.h"
#include "support/SoundManifest.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <thread>

namespace {

// Workstations writing through different nodes of one cluster. The cluster
// starts once for the suite; each case has a manifest database of its own.
class GaleraTest : public ::testing::Test
{
protected:
    // A start failure is caught and kept in startError instead of escaping the suite setup, so
    // each case fails in SetUp with the reason attached.
    static void SetUpTestSuite()
    {
        try {
            cluster = std::make_unique<GaleraCluster>(QStringLiteral(CMAN_GALERA_DIR));
        } catch (const std::exception &e) {
            startError = e.what();
        }
    }
    // Runs once after the last case and stops the cluster shared by all of them.
    static void TearDownTestSuite() { cluster.reset(); }

    void SetUp() override
    {
        // Stops this case before it touches a cluster that is not there; TearDown checks the same
        // pointer so it does not try to drop anything.
        ASSERT_TRUE(cluster) << "the Galera cluster did not start: " << startError;
        // Each case gets its own database name, so cases never see each other's rows, and TearDown
        // can drop exactly this one.
        m_name = TestServer::uniqueName(QStringLiteral("cmangalera"));
        // The schema is installed once, through the first node; the connections opened next on
        // every node all name this same database.
        InstallSchema(param(0), DatabaseKind::Manifest);
        for (int node = 0; node < GaleraCluster::nodeCount; ++node) {
            m_nodes[node] = open(node);
            // Reads wait until the node has applied what the cluster committed before.
            Sql::exec(db(node), QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
        }
    }

    void TearDown() override
    {
        if (!cluster)
            return;
        // The case's connections are released before the database they use is dropped.
        for (auto &node : m_nodes)
            node.reset();
        // Uses cluster->param(0) directly, not param(0), so the admin connection does not name the
        // database it is about to drop.
        DbConnection admin(TestServer::uniqueName(QStringLiteral("galera_admin")));
        if (admin.open(cluster->param(0)))
            Sql::exec(admin.database(), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(Sql::quoteIdentifier(m_name)));
        // The generation case fixes the clock; clearing it here keeps that fixed time from
        // reaching later cases.
        Clock::setFixed({});
    }

    // The node's connection settings, with the database switched to this case's own.
    TDBConnectParam param(int node) const
    {
        TDBConnectParam p = cluster->param(node);
        p.DBName = m_name;
        return p;
    }

    std::unique_ptr<DbConnection> open(int node) const
    {
        auto connection = std::make_unique<DbConnection>(TestServer::uniqueName(QStringLiteral("galera")));
        // A failed open throws, so SetUp fails the case, and inside atOnce the message becomes
        // that station's error.
        if (!connection->open(param(node)))
            throw std::runtime_error(connection->lastError().toStdString());
        return connection;
    }

    QSqlDatabase db(int node) { return m_nodes[node]->database(); }

    // Work of two workstations at once, each with its own connection to node
    // 1 and node 2, starting together; what they threw, per workstation,
    // empty when nothing.
    std::vector<std::string> atOnce(const std::function<void(int station, const QSqlDatabase &db)> &work)
    {
        // One slot per station, left empty when the station throws nothing; the cases compare this
        // with two empty strings.
        std::vector<std::string> errors(2);
        // Both threads arrive here whether or not their connection opened. Neither starts work
        // before the other has connected, and a station that failed to connect cannot leave the
        // other waiting forever.
        std::latch connected(2);
        std::vector<std::thread> stations;
        for (int station = 0; station < 2; ++station)
            stations.emplace_back([&, station] {
                // Each thread opens, uses and destroys its own DbConnection, so no connection is
                // shared between threads.
                std::unique_ptr<DbConnection> connection;
                try {
                    connection = open(station + 1);
                } catch (const std::exception &e) {
                    errors[station] = e.what();
                }
                connected.arrive_and_wait();
                if (!connection)
                    return;
                try {
                    work(station, connection->database());
                } catch (const std::exception &e) {
                    errors[station] = e.what();
                }
            });
        // Joining before returning keeps errors, the latch and work alive for as long as the
        // threads use them.
        for (std::thread &station : stations)
            station.join();
        return errors;
    }

    // Every row of a table on a node, in key order, as text.
    QStringList dump(int node, const QString &table, const QString &order = QStringLiteral("id"))
    {
        // The table and order names are spliced into the SQL text, so they must be column and
        // table names the cases supply themselves.
        QSqlQuery query = Sql::exec(db(node), QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order));
        QStringList rows;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
            rows << values.join(u'|');
        }
        return rows;
    }

    // The same rows on every node.
    void expectNodesAgree(const QList<std::pair<QString, QString>> &tables)
    {
        for (const auto &[table, order] : tables) {
            // The first node's rows are the reference. Requiring them to be non-empty keeps two
            // empty tables from counting as agreement.
            const QStringList first = dump(0, table, order);
            EXPECT_FALSE(first.isEmpty()) << str(table);
            for (int node = 1; node < GaleraCluster::nodeCount; ++node)
                EXPECT_EQ(strs(dump(node, table, order)), strs(first)) << str(table) << " on node " << node + 1;
        }
    }

    void insert(const QString &table, const QVariantMap &values) { manifestseed::insertRow(db(0), table, values); }

    // A header, then for each item one detail row, two container rows and one dangerous-goods row.
    // With items = 3 that gives the 3, 6 and 3 rows the copy case counts per manifest.
    void addManifest(const QString &refno, int items)
    {
        insert(QStringLiteral("cmanhead"),
            soundmanifest::with(soundmanifest::header(refno, QStringLiteral("ABCD")),
                { { QStringLiteral("idstatus"), QStringLiteral("N") },
                    { QStringLiteral("iddrivername"), u8("นายสมชาย ใจดี") } }));
        for (int i = 1; i <= items; ++i) {
            // Item numbers are four digits wide with leading zeros: i = 1 gives "0001".
            const QString item = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            insert(QStringLiteral("cmandetail"),
                soundmanifest::with(soundmanifest::item(refno, item),
                    { { QStringLiteral("idstatus"), QStringLiteral("N") },
                        { QStringLiteral("idlastitem"), QStringLiteral("Y") },
                        { QStringLiteral("iddscgoods"), u8("ข้าวสาร %1").arg(i) } }));
            // Container numbers join the item and container counters: item 2, container 1 gives
            // "CONT21".
            for (int c = 1; c <= 2; ++c)
                insert(QStringLiteral("ctndtail"),
                    { { QStringLiteral("idrefno"), refno }, { QStringLiteral("iditem"), item },
                        { QStringLiteral("idconno"), QStringLiteral("CONT%1%2").arg(i).arg(c) },
                        { QStringLiteral("idconsize"), QStringLiteral("22G1") },
                        { QStringLiteral("idcontype"), QStringLiteral("8-FCL") },
                        { QStringLiteral("idlast"), QStringLiteral("Y") } });
            insert(QStringLiteral("dgdtail"),
                { { QStringLiteral("idrefno"), refno }, { QStringLiteral("iditem"), item },
                    { QStringLiteral("idimo"), QStringLiteral("3") },
                    { QStringLiteral("idundg"), QStringLiteral("1203") },
                    { QStringLiteral("idlast"), QStringLiteral("Y") } });
        }
    }

    // Reference numbers as the draws are expected to return them, the box followed by nine
    // zero-padded digits: numbers(1, 3) gives ABCD000000001 to ABCD000000003.
    static QStringList numbers(int from, int to)
    {
        QStringList all;
        for (int n = from; n <= to; ++n)
            all << QStringLiteral("ABCD%1").arg(n, 9, 10, QChar(u'0'));
        return all;
    }

    // Transactions the nodes have rolled back for a conflict with another
    // node's, since they started.
    int conflicts()
    {
        // These status counters add up over the whole server since it started, not per database.
        // The cases therefore compare a count taken before with one taken after, and never use the
        // value on its own.
        int sum = 0;
        for (int node = 0; node < GaleraCluster::nodeCount; ++node)
            sum += Sql::scalar(db(node),
                QStringLiteral("SELECT SUM(VARIABLE_VALUE) FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME "
                               "IN ('wsrep_local_cert_failures', 'wsrep_local_bf_aborts')"))
                       .toInt();
        return sum;
    }

    // A pause of some milliseconds, as between a workstation's steps.
    static void pause() { QThread::usleep(QRandomGenerator::global()->bounded(5000, 15000)); }

    // Shared by every case; startError stays empty when the cluster started.
    static std::unique_ptr<GaleraCluster> cluster;
    static std::string startError;
    QString m_name;
    // Indexed by node, filled in SetUp and emptied first in TearDown.
    std::unique_ptr<DbConnection> m_nodes[GaleraCluster::nodeCount];
};

std::unique_ptr<GaleraCluster> GaleraTest::cluster;
std::string GaleraTest::startError;

TEST_F(GaleraTest, ReferenceNumberDrawsThroughTwoNodesNeitherLoseNorShareANumber)
{
    // Two stations drawing 60 each must together get exactly 1 to 120, and the counter must end at
    // 000000120.
    constexpr int drawsPerStation = 60;
    // The counter starts at zero, so the first number drawn is expected to be ABCD000000001.
    insert(QStringLiteral("ediuser"),
        { { QStringLiteral("idbox"), QStringLiteral("ABCD") },
            { QStringLiteral("refnum"), QStringLiteral("000000000") } });
    // Taken before the draws, because the counters keep totals from earlier cases.
    const int conflictsBefore = conflicts();
    QStringList drawn[2];
    const auto errors = atOnce([&](int station, const QSqlDatabase &db) {
        for (int i = 0; i < drawsPerStation; ++i) {
            drawn[station] << GetNewRefNO(db, QStringLiteral("ABCD"));
            pause();
        }
    });
    EXPECT_EQ(errors, std::vector<std::string>(2));

    // Sorting the two lists together and comparing them with 1 to 120 catches both faults. A lost
    // number leaves a gap, and a shared number appears twice, so the list no longer matches.
    QStringList all = drawn[0] + drawn[1];
    all.sort();
    EXPECT_EQ(strs(all), strs(numbers(1, 2 * drawsPerStation)));
    // The draws really overlapped: each station got numbers on both sides of the other's.
    ASSERT_EQ(drawn[0].size(), drawsPerStation);
    ASSERT_EQ(drawn[1].size(), drawsPerStation);
    // Plain string comparison orders these correctly only because every number has the same width
    // and zero padding.
    EXPECT_LT(str(drawn[0].first()), str(drawn[1].last()));
    EXPECT_LT(str(drawn[1].first()), str(drawn[0].last()));
    // Without at least one new conflict, the two stations never contended, and the equality above
    // would prove little.
    EXPECT_GT(conflicts(), conflictsBefore) << "the stations never met";
    // Every node, not only the ones written through, must show the counter at 120, padded to nine
    // digits.
    for (int node = 0; node < GaleraCluster::nodeCount; ++node)
        EXPECT_EQ(str(Sql::scalar(db(node), QStringLiteral("SELECT refnum FROM ediuser")).toString()),
            str(QStringLiteral("%1").arg(2 * drawsPerStation, 9, 10, QChar(u'0'))))
            << "node " << node + 1;
}

TEST_F(GaleraTest, CopiesThroughTwoNodesLandOnceAndEveryNodeHasThem)
{
    // 15 copies per station makes 30 copies, so numbers 1 to 30 must each hold one copy.
    constexpr int copiesPerStation = 15;
    const QString source = QStringLiteral("SRCE000000001");
    insert(QStringLiteral("ediuser"),
        { { QStringLiteral("idbox"), QStringLiteral("ABCD") },
            { QStringLiteral("refnum"), QStringLiteral("000000000") } });
    // The source's number is not in the ABCD series, so it is not among the copies checked below,
    // but it is counted in the header total.
    addManifest(source, 3);

    // Both stations also renew the marks of the source after each copy, so
    // that their units touch the same rows.
    const auto errors = atOnce([&](int, const QSqlDatabase &db) {
        for (int i = 0; i < copiesPerStation; ++i) {
            // The number is drawn before the unit of work starts, in its own step.
            const QString copy = GetNewRefNO(db, QStringLiteral("ABCD"));
            // The header and the three kinds of lines are copied inside one RunUnitOfWork call;
            // the counts below expect every copy whole and present exactly once.
            RunUnitOfWork(db, [&] {
                CopyCmanHead(db, source, copy, QStringLiteral("somchai"));
                CopyCmanDetail(db, source, QString(), copy, QString(), QStringLiteral("somchai"));
                CopyCTDtail(db, source, QString(), copy, QString());
                CopyDGDtail(db, source, QString(), copy, QString());
            });
            AddLastCManDetail(db, source);
            pause();
        }
    });
    EXPECT_EQ(errors, std::vector<std::string>(2));

    const QString perManifest = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE idrefno = :r");
    // Per copy: one header, and the source's 3 items, 6 containers (3 items × 2) and 3
    // dangerous-goods lines.
    for (const QString &copy : numbers(1, 2 * copiesPerStation)) {
        SCOPED_TRACE(str(copy));
        const QVariantMap key { { QStringLiteral("r"), copy } };
        EXPECT_EQ(Sql::scalar(db(0), perManifest.arg(QStringLiteral("cmanhead")), key).toInt(), 1);
        EXPECT_EQ(Sql::scalar(db(0), perManifest.arg(QStringLiteral("cmandetail")), key).toInt(), 3);
        EXPECT_EQ(Sql::scalar(db(0), perManifest.arg(QStringLiteral("ctndtail")), key).toInt(), 6);
        EXPECT_EQ(Sql::scalar(db(0), perManifest.arg(QStringLiteral("dgdtail")), key).toInt(), 3);
    }
    // 30 copies plus the source make 31 headers; any extra header from a retried or doubled copy
    // shows up here.
    EXPECT_EQ(Sql::scalar(db(0), QStringLiteral("SELECT COUNT(*) FROM cmanhead")).toInt(), 2 * copiesPerStation + 1);
    const QString id = QStringLiteral("id");
    // ediuser is ordered by idbox, and the other tables by id, so the rows on each node line up
    // for comparison.
    expectNodesAgree({ { QStringLiteral("ediuser"), QStringLiteral("idbox") }, { QStringLiteral("cmanhead"), id },
        { QStringLiteral("cmandetail"), id }, { QStringLiteral("ctndtail"), id }, { QStringLiteral("dgdtail"), id } });
}

TEST_F(GaleraTest, GenerationRunsThroughTwoNodesOverTheSameManifestsAgree)
{
    constexpr int manifests = 40;
    // Both stations stamp the same fixed date and time, so a single expected stamp fits every
    // header on every node.
    Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12)));
    insert(QStringLiteral("ediuser"),
        { { QStringLiteral("idbox"), QStringLiteral("ABCD") },
            { QStringLiteral("refnum"), QStringLiteral("000000040") },
            { QStringLiteral("taxno"), QStringLiteral("0105599000019") } });
    // The same 40 numbers go to both stations, so their runs overlap on every manifest.
    const QStringList refnos = numbers(1, manifests);
    for (const QString &refno : refnos)
        addManifest(refno, 2);

    // Both stations share one ini file but write to separate folders, out0 and out1, so their
    // files can be compared and do not overwrite each other.
    TempHome home;
    QList<GeneratedFile> files[2];
    const auto errors = atOnce([&](int station, const QSqlDatabase &db) {
        GenerationSettings settings;
        settings.iniPath = home.file(QStringLiteral("cman.ini"));
        settings.box = QStringLiteral("ABCD");
        settings.userLogin = QStringLiteral("somchai");
        settings.outputFolder = home.file(QStringLiteral("out%1").arg(station));
        // Thrown here, this becomes the station's entry in errors.
        if (!QDir().mkpath(settings.outputFolder))
            throw std::runtime_error("cannot create the output folder");
        GenerationBatch batch(db, settings);
        batch.run(refnos);
        files[station] = batch.files();
    });
    EXPECT_EQ(errors, std::vector<std::string>(2));

    for (int station = 0; station < 2; ++station) {
        // Each station must report one file for each of the 40 manifests, in the order they were
        // given.
        ASSERT_EQ(files[station].size(), manifests) << "station " << station + 1;
        for (int i = 0; i < manifests; ++i)
            EXPECT_EQ(str(files[station][i].refno), str(refnos[i]));
    }
    for (int i = 0; i < manifests; ++i) {
        QFile first(files[0][i].xmlPath);
        QFile second(files[1][i].xmlPath);
        ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly)) << str(refnos[i]);
        // Both stations must write byte-for-byte the same document for each manifest.
        EXPECT_EQ(first.readAll(), second.readAll()) << str(refnos[i]);
    }
    // Built in the same shape as the CONCAT below: status W, then the stored forms of the fixed
    // date and time.
    const QString stamp = QStringLiteral("W|%1|%2").arg(
        DateTexts::storedDate(QDate(2026, 3, 4)), DateTexts::storedTime(QTime(10, 11, 12)));
    for (int node = 0; node < GaleraCluster::nodeCount; ++node) {
        QSqlQuery query = Sql::exec(db(node),
            QStringLiteral("SELECT CONCAT(idstatus, '|', idgdate, '|', idgtime) FROM cmanhead ORDER BY idrefno"));
        QStringList statuses;
        while (query.next())
            statuses << query.value(0).toString();
        // On every node, all 40 headers carry status W and the one fixed stamp.
        EXPECT_EQ(strs(statuses), strs(QStringList(manifests, stamp))) << "node " << node + 1;
    }
    const QString id = QStringLiteral("id");
    expectNodesAgree({ { QStringLiteral("cmanhead"), id }, { QStringLiteral("cmandetail"), id },
        { QStringLiteral("ctndtail"), id } });
}

} // namespace

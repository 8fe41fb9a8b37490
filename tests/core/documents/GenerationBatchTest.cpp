/*
 * Exercises GenerationBatch end to end against a test database. Each test stores manifest heads,
 * items, container lines and dangerous-goods lines through the fixture, then runs a batch over a
 * list of reference numbers with chosen GenerationSettings. It then checks the files in the output
 * folder, the parsed XML or JSON, the report, and the status and mark columns read back through
 * observer(). The clock is fixed in SetUp, so the generation date and time a run stamps are known
 * in advance. RowLock holds rows from a second session to show that a unit waiting on them is run
 * again. The last test runs the statement GenerationListStatement builds for offering manifests to
 * choose from.
 */
#include "documents/GenerationBatch.h"
#include "Clock.h"
#include "CoreError.h"
#include "DateTexts.h"
#include "db/TransactionGuard.h"
#include "documents/SubjectBuilder.h"
#include "settings/IniFile.h"
#include "support/ManifestTestDb.h"
#include "support/SoundManifest.h"
#include "support/TestText.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QThread>
#include <future>
#include <pugixml.hpp>
#include <thread>

namespace {

using manifesttest::ManifestTestDb;

// Row locks taken by another session in a transaction of its own, released
// after holdMs.
class RowLock
{
public:
    // Starts a thread that opens its own connection, runs the locking select inside a transaction
    // and then sleeps holdMs. The constructor returns only once the thread has signalled, so the
    // caller's next statement meets the locks. If opening or the select fails, the exception
    // travels back through the promise, the thread is joined and the exception is rethrown here.
    RowLock(const TDBConnectParam &param, const QString &lockingSelect, int holdMs)
    {
        std::promise<void> locked;
        std::future<void> taken = locked.get_future();
        m_thread = std::thread([param, lockingSelect, holdMs, &locked] {
            // A second session: the locks it takes are held against the session of db().
            DbConnection connection(TestServer::uniqueName(QStringLiteral("rowlock")));
            try {
                if (!connection.open(param))
                    throw DatabaseError(connection.lastError());
                TransactionGuard transaction(connection.database());
                Sql::exec(connection.database(), lockingSelect);
                // Signalled only after the select has run, so the rows are locked when the
                // constructor returns; the sleep then keeps the transaction, and its locks, open
                // for holdMs.
                locked.set_value();
                QThread::msleep(static_cast<unsigned long>(holdMs));
            } catch (...) {
                // A failure before set_value reaches the waiting constructor instead of leaving it
                // blocked forever.
                locked.set_exception(std::current_exception());
            }
        });
        try {
            // Blocks until the thread has either locked the rows or failed.
            taken.get();
        } catch (...) {
            // The thread must be joined before rethrowing, because destroying a joinable
            // std::thread member calls std::terminate.
            m_thread.join();
            throw;
        }
    }
    // Waits for the hold time to pass, so leaving the scope of a RowLock blocks until the other
    // session has let its rows go.
    ~RowLock() { m_thread.join(); }

private:
    std::thread m_thread;
};

// Fixture giving each test a fresh mailbox AB01, an output folder in a temporary home, and helpers
// to store manifests and read back heads and documents.
class GenerationBatchTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        ManifestTestDb::SetUp();
        // Fixes the clock, so every stamp a run writes is known; the first test compares the
        // stored date and time with the DateTexts forms of the same moment.
        Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12)));
        ASSERT_TRUE(QDir().mkpath(out()));
        // The sender row of mailbox AB01: its taxno is what the documents carry as RegistrationID
        // and the envelopes as fromId.
        insert(QStringLiteral("ediuser"),
            { { QStringLiteral("idbox"), QStringLiteral("AB01") },
                { QStringLiteral("refnum"), QStringLiteral("000000009") },
                { QStringLiteral("taxno"), QStringLiteral("0105599000019") },
                { QStringLiteral("toemail"), QStringLiteral("customs@example.invalid") } });
    }
    // Undoes the setFixed from SetUp by passing a null QDateTime.
    void TearDown() override { Clock::setFixed({}); }

    // Output folder inside the temporary home; SetUp creates it, and several tests expect it to
    // hold nothing but what a run wrote.
    QString out() const { return home.file(QStringLiteral("xml")); }
    // Path handed to the batch as iniPath and to ReceiverIdentifier when an envelope's toId is
    // checked.
    QString ini() const { return home.file(QStringLiteral("cman.ini")); }

    // Stores one manifest head for refno in box, then items numbered from 0001, each marked last.
    // Under each item it stores containersPerItem container lines and dgPerItem dangerous-goods
    // lines, every one marked last too. For example, items 2, containersPerItem 2 and dgPerItem 1
    // give 1 head, 2 items, 4 container lines CONT11, CONT12, CONT21 and CONT22, and 2
    // dangerous-goods lines. The status may be a null QVariant.
    void addManifest(const QString &refno, const QVariant &status, int items, int containersPerItem = 1,
        int dgPerItem = 0, const QString &box = QStringLiteral("AB01"))
    {
        // The sound header from soundmanifest, with status and driver fields laid over it.
        insert(QStringLiteral("cmanhead"),
            soundmanifest::with(soundmanifest::header(refno, box),
                { { QStringLiteral("idstatus"), status },
                    { QStringLiteral("iddriverid"), QStringLiteral("3430100012345") },
                    { QStringLiteral("iddrivername"), QStringLiteral("นายสมชาย ใจดี") } }));
        for (int i = 1; i <= items; ++i) {
            // Zero-padded to four digits: 1 becomes 0001.
            const QString item = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            insert(QStringLiteral("cmandetail"),
                soundmanifest::with(soundmanifest::item(refno, item),
                    { { QStringLiteral("idstatus"), QStringLiteral("N") },
                        { QStringLiteral("idlastitem"), QStringLiteral("Y") },
                        { QStringLiteral("iddscgoods"), QStringLiteral("ข้าวสาร %1").arg(i) },
                        { QStringLiteral("idgross"), 100.5 * i } }));
            // Every line is stored marked Y, so a test can see which marks a run renews.
            for (int c = 1; c <= containersPerItem; ++c)
                insert(QStringLiteral("ctndtail"),
                    { { QStringLiteral("idrefno"), refno }, { QStringLiteral("iditem"), item },
                        { QStringLiteral("idconno"), QStringLiteral("CONT%1%2").arg(i).arg(c) },
                        { QStringLiteral("idconsize"), QStringLiteral("22G1") },
                        { QStringLiteral("idcontype"), QStringLiteral("8-FCL") },
                        { QStringLiteral("idlast"), QStringLiteral("Y") } });
            for (int d = 1; d <= dgPerItem; ++d)
                insert(QStringLiteral("dgdtail"),
                    { { QStringLiteral("idrefno"), refno }, { QStringLiteral("iditem"), item },
                        { QStringLiteral("idimo"), QStringLiteral("3") },
                        { QStringLiteral("idundg"), QStringLiteral("1203") },
                        { QStringLiteral("idlast"), QStringLiteral("Y") } });
        }
    }

    // Settings for mailbox AB01 writing into out(); cancelMode switches to cancellation documents,
    // and envelope adds a JSON envelope beside each XML file.
    GenerationSettings settings(bool cancelMode = false, bool envelope = false) const
    {
        GenerationSettings s;
        s.iniPath = ini();
        s.box = QStringLiteral("AB01");
        s.userLogin = QStringLiteral("somchai");
        s.outputFolder = out();
        s.cancelMode = cancelMode;
        s.writeEnvelope = envelope;
        return s;
    }

    // Same settings, but documents with problems are written anyway instead of refused.
    GenerationSettings allowingProblems() const
    {
        GenerationSettings s = settings();
        s.allowProblems = true;
        return s;
    }

    // The stored head row of refno, read through observer(), or an empty map when there is none,
    // since QList::value(0) of an empty list gives a default map.
    QVariantMap head(const QString &refno)
    {
        return rows(
            observer(), QStringLiteral("SELECT * FROM cmanhead WHERE idrefno = :r"), { { QStringLiteral("r"), refno } })
            .value(0);
    }

    // Parses an XML file; a load failure is recorded with the path, but the document is still
    // returned so the test carries on.
    static pugi::xml_document load(const QString &path)
    {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(path.toUtf8().constData())) << path.toStdString();
        return doc;
    }

    // Temporary directory holding out() and the ini path.
    TempHome home;
};

TEST_F(GenerationBatchTest, WritesEachManifestAndStampsOneTimeForTheRun)
{
    // The first manifest has 2 items with 2 containers and 1 dangerous-goods line each, the second
    // has a null status, and the third has no items, so it must be skipped and keep status E.
    addManifest(QStringLiteral("AB01000000001"), QStringLiteral("N"), 2, 2, 1);
    addManifest(QStringLiteral("AB01000000002"), QVariant(), 1);
    addManifest(QStringLiteral("AB01000000003"), QStringLiteral("E"), 0); // no items

    // Each progress call is kept as (done, total) to check both the count and its steps.
    QList<std::pair<int, int>> progress;
    GenerationBatch batch(db(), settings());
    batch.run({ QStringLiteral("AB01000000001"), QStringLiteral("AB01000000002"), QStringLiteral("AB01000000003") },
        [&progress](int done, int total) {
            progress.append({ done, total });
        });

    // Only the two manifests with items give files; the one without is reported instead.
    ASSERT_EQ(batch.files().size(), 2);
    EXPECT_EQ(batch.withoutItems(), QStringList { QStringLiteral("AB01000000003") });
    const QString date = DateTexts::storedDate(QDate(2026, 3, 4));
    const QString time = DateTexts::storedTime(QTime(10, 11, 12));
    // Both written manifests get status W and the same stamped date and time, taken from the fixed
    // clock.
    for (const QString &refno : { QStringLiteral("AB01000000001"), QStringLiteral("AB01000000002") }) {
        EXPECT_TRUE(QFile::exists(QDir(out()).filePath(QStringLiteral("CMAN_%1.xml").arg(refno))));
        const QVariantMap row = head(refno);
        EXPECT_EQ(row.value(QStringLiteral("idstatus")).toString(), QStringLiteral("W"));
        EXPECT_EQ(row.value(QStringLiteral("idgdate")).toString(), date);
        EXPECT_EQ(row.value(QStringLiteral("idgtime")).toString(), time);
    }
    EXPECT_EQ(head(QStringLiteral("AB01000000003")).value(QStringLiteral("idstatus")).toString(), QStringLiteral("E"));
    EXPECT_FALSE(QFile::exists(QDir(out()).filePath(QStringLiteral("CMAN_AB01000000003.xml"))));
    // Nothing else appears in the folder: no file for the empty manifest and no envelope, which is
    // off by default.
    EXPECT_EQ(QDir(out()).entryList(QDir::Files).size(), 2);

    // Rows: 3 heads, 3 items, 5 containers, 2 dangerous-goods lines; each step once, ending at the total.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), std::make_pair(13, 13));
    // done counts 1, 2, 3 and so on with no gaps or repeats, one call per row.
    for (int i = 0; i < progress.size(); ++i)
        EXPECT_EQ(progress.at(i).first, i + 1);

    // The first file is that of AB01000000001: two shipments, each with its two containers and one
    // dangerous-goods line.
    const pugi::xml_document doc = load(batch.files().first().xmlPath);
    const pugi::xml_node root = doc.child("CustomsCarManifest");
    // RegistrationID is the taxno stored for the mailbox in SetUp; the driver name comes from the
    // head.
    EXPECT_STREQ(root.child("DocumentControl").child_value("RegistrationID"), "0105599000019");
    EXPECT_STREQ(root.child("DocumentControl").child("DriverInfo").child_value("Name"), "นายสมชาย ใจดี");
    int shipments = 0;
    for (pugi::xml_node shipment : root.children("GoodsShipment")) {
        ++shipments;
        EXPECT_EQ(
            std::distance(shipment.children("ContainerDetail").begin(), shipment.children("ContainerDetail").end()), 2);
        EXPECT_EQ(std::distance(shipment.children("DangerousGoodsDetail").begin(),
                      shipment.children("DangerousGoodsDetail").end()),
            1);
    }
    EXPECT_EQ(shipments, 2);
}

// A manifest whose document would not pass the check is neither written nor
// marked and is listed with its problems; the run goes on with the next.
// Allowed, the same documents are written and marked, their problems kept.
TEST_F(GenerationBatchTest, DocumentsThatWouldNotPassAreRefusedWithTheirProblems)
{
    // Each case breaks one column of an otherwise sound manifest and names the single problem the
    // check must report for it. Item problems carry item 0001; head problems carry no item.
    const struct
    {
        const char *what;
        const char *table;
        const char *column;
        QVariant value;
        GenerationProblem problem; // refno filled in below
    } cases[] = {
        { "net weight without unit", "cmandetail", "idnet", 12.5,
            { {}, QStringLiteral("0001"), QStringLiteral("TotalNetWeightInfo/UnitCode"),
                QStringLiteral("is empty, but the weight is above zero") } },
        { "no gross weight unit", "cmandetail", "idgrossunit", QString(),
            { {}, QStringLiteral("0001"), QStringLiteral("TotalGrossWeightInfo/UnitCode"),
                QStringLiteral("is empty") } },
        { "dangerous cargo without its line", "cmandetail", "idcargotype", QStringLiteral("2-Dangerous"),
            { {}, QStringLiteral("0001"), QStringLiteral("DangerousGoodsDetail"),
                QStringLiteral("is missing: cargo type 2 (dangerous) needs a dangerous-goods line") } },
        { "no car licence", "cmanhead", "idcarlicense", QString(),
            { {}, {}, QStringLiteral("DocumentControl/CarInfo/License"), QStringLiteral("is empty") } },
        { "Thai car without province", "cmanhead", "idcarcountry", QStringLiteral("TH"),
            { {}, {}, QStringLiteral("DocumentControl/CarInfo/ProvinceCode"),
                QStringLiteral("is missing: a car of country TH needs its province") } },
        { "coded column without code", "cmanhead", "idmsgfn", QStringLiteral("Original"),
            { {}, {}, QStringLiteral("DocumentControl/MessageFunction"), QStringLiteral("is empty") } },
    };
    const QString sound = QStringLiteral("AB01000000099");
    addManifest(sound, QStringLiteral("N"), 1);
    QStringList refnos;
    QList<GenerationProblem> expected;
    // Gives reference numbers AB01000000010 to AB01000000015, one per case, in the order of the
    // cases.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QString refno = QStringLiteral("AB0100000001%1").arg(i);
        addManifest(refno, QStringLiteral("N"), 1);
        // Table and column come from the fixed cases above; only the value and the refno are
        // bound.
        Sql::exec(db(), QStringLiteral("UPDATE %1 SET %2 = :v WHERE idrefno = :r").arg(cases[i].table, cases[i].column),
            { { QStringLiteral("v"), cases[i].value }, { QStringLiteral("r"), refno } });
        refnos << refno;
        expected << cases[i].problem;
        // The refno is only known here, so it is set on the copy kept as expected.
        expected.last().refno = refno;
    }
    const QString empty = QStringLiteral("AB01000000098");
    addManifest(empty, QStringLiteral("N"), 0);

    GenerationBatch batch(db(), settings());
    // The six broken manifests run first, then the sound one and the empty one, to show that a
    // refusal does not stop the run.
    batch.run(refnos + QStringList { sound, empty });
    const GenerationReport &report = batch.report();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // Exactly one problem per case, equal to the expected one; on a mismatch the whole report
        // is printed.
        EXPECT_EQ(report.problemsOf(refnos[i]), QList<GenerationProblem> { expected[i] })
            << cases[i].what << ": " << str(report.lines().join(u'\n'));
        // A refused manifest keeps its status N.
        EXPECT_EQ(head(refnos[i]).value(QStringLiteral("idstatus")).toString(), QStringLiteral("N")) << cases[i].what;
        // Each is named by the field the clerk mends it in.
        EXPECT_FALSE(expected[i].field().isEmpty()) << cases[i].what;
    }
    // refused lists the refused numbers in run order.
    EXPECT_EQ(report.refused, refnos);
    EXPECT_EQ(report.withoutItems, QStringList { empty });
    ASSERT_EQ(report.files.size(), 1);
    EXPECT_EQ(report.files.first().refno, sound);
    // Only the sound manifest's file exists; no partial or hidden file is left for the refused
    // ones.
    EXPECT_EQ(QDir(out()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("CMAN_AB01000000099.xml") });
    EXPECT_EQ(
        report.summary(), QStringLiteral("1 manifest(s) written, 6 refused for problems, 1 without items skipped"));
    EXPECT_TRUE(
        report.lines().contains(QStringLiteral("AB01000000010: not written, its document would not pass the check:")));
    // A problem line names the item, the field's label and its path, then the complaint.
    EXPECT_TRUE(report.lines().contains(QStringLiteral(
        "    item 0001, Net Weight unit (TotalNetWeightInfo/UnitCode): is empty, but the weight is above zero")));
    EXPECT_TRUE(report.lines().contains(QStringLiteral("AB01000000098: not written, it has no items")));

    // Second run over the six broken manifests with problems allowed: none is refused, the
    // problems equal the expected list in run order, and all six are written and marked W.
    GenerationBatch anyway(db(), allowingProblems());
    anyway.run(refnos);
    EXPECT_TRUE(anyway.report().refused.isEmpty());
    EXPECT_EQ(anyway.report().problems, expected);
    EXPECT_EQ(anyway.files().size(), refnos.size());
    for (const QString &refno : refnos)
        EXPECT_EQ(head(refno).value(QStringLiteral("idstatus")).toString(), QStringLiteral("W"));
    EXPECT_TRUE(anyway.report().lines().contains(QStringLiteral("AB01000000010: written with these problems:")));
}

TEST_F(GenerationBatchTest, StaleMarksAreRenewedBeforeWriting)
{
    // Three items of two containers each, all stored Y. After the run, only the last item and the
    // last container of each item keep Y, so the items read N, N, Y and the containers NY three
    // times.
    addManifest(QStringLiteral("AB01000000001"), QStringLiteral("N"), 3, 2); // every row stored with "Y"
    GenerationBatch batch(db(), settings());
    batch.run({ QStringLiteral("AB01000000001") });

    const pugi::xml_document doc = load(batch.files().first().xmlPath);
    QStringList itemMarks;
    QStringList lineMarks;
    // Gathers the LastEntry of every shipment and of every container line under it, in document
    // order.
    for (pugi::xml_node shipment : doc.child("CustomsCarManifest").children("GoodsShipment")) {
        itemMarks << QString::fromUtf8(shipment.child_value("LastEntry"));
        for (pugi::xml_node line : shipment.children("ContainerDetail"))
            lineMarks << QString::fromUtf8(line.child_value("LastEntry"));
    }
    EXPECT_EQ(itemMarks, (QStringList { QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("Y") }));
    EXPECT_EQ(lineMarks.join(QString()), QStringLiteral("NYNYNY"));
}

// Items sharing an item number both take its lines; lines of an item number
// without item row stay out of the document and keep their marks.
TEST_F(GenerationBatchTest, MarksOfSharedItemNumbersAndLinesWithoutItem)
{
    const QString refno = QStringLiteral("AB01000000001");
    addManifest(refno, QStringLiteral("N"), 0);
    // Inserts an item row holding only refno, number and mark, and returns its id.
    const auto item = [&](const char *number, const QVariant &mark) {
        return insert(QStringLiteral("cmandetail"),
            { { QStringLiteral("idrefno"), refno }, { QStringLiteral("iditem"), QString::fromLatin1(number) },
                { QStringLiteral("idlastitem"), mark } })
            .toLongLong();
    };
    // Inserts a container or dangerous-goods line holding only refno, item number and mark, and
    // returns its id.
    const auto line = [&](const char *table, const char *number, const QVariant &mark) {
        return insert(QString::fromLatin1(table),
            { { QStringLiteral("idrefno"), refno }, { QStringLiteral("iditem"), QString::fromLatin1(number) },
                { QStringLiteral("idlast"), mark } })
            .toLongLong();
    };
    const QString y = QStringLiteral("Y"), n = QStringLiteral("N");
    // Item 0002 is stored first with a null mark, and two items share number 0001. As the last
    // item, 0002 must become Y while both 0001 rows become N.
    const qint64 last = item("0002", QVariant());
    const qint64 first = item("0001", y);
    const qint64 shared = item("0001", y);
    // Container lines of 0001 (Y, null), 0002 (N) and 0009 (Y, N), where 0009 has no item row; the
    // dangerous-goods lines of 0002 hold Y and a lowercase n.
    const qint64 c1 = line("ctndtail", "0001", y), c2 = line("ctndtail", "0009", y);
    const qint64 c3 = line("ctndtail", "0001", QVariant()), c4 = line("ctndtail", "0002", n);
    const qint64 c5 = line("ctndtail", "0009", n);
    const qint64 d1 = line("dgdtail", "0002", y), d2 = line("dgdtail", "0002", QStringLiteral("n"));

    // The rows hold only what the marks need: written with their problems.
    GenerationBatch batch(db(), allowingProblems());
    batch.run({ refno });
    ASSERT_EQ(batch.files().size(), 1);

    // Reads the mark of every row of a table, keyed by id, with a null mark shown as a dash so it
    // stays apart from an empty one.
    const auto marks = [&](const char *table, const char *column) {
        QMap<qint64, QString> byId;
        for (const QVariantMap &row : rows(observer(),
                 QStringLiteral("SELECT id, IFNULL(%1, '-') AS m FROM %2")
                     .arg(QLatin1String(column), QLatin1String(table))))
            byId.insert(row.value(QStringLiteral("id")).toLongLong(), row.value(QStringLiteral("m")).toString());
        return byId;
    };
    // The last item by number is Y whatever it held; both 0001 rows are N.
    EXPECT_EQ(marks("cmandetail", "idlastitem"), (QMap<qint64, QString> { { last, y }, { first, n }, { shared, n } }));
    // In each item number the last line becomes Y and the earlier ones N. That gives c1 N and c3 Y
    // for 0001, c4 Y for 0002, and d1 N and d2 Y. The 0009 lines c2 and c5 keep their stored Y and
    // N.
    EXPECT_EQ(
        marks("ctndtail", "idlast"), (QMap<qint64, QString> { { c1, n }, { c2, y }, { c3, y }, { c4, y }, { c5, n } }));
    EXPECT_EQ(marks("dgdtail", "idlast"), (QMap<qint64, QString> { { d1, n }, { d2, y } }));

    // Per item: number, its mark, then the marks of its dangerous-goods and container lines.
    QStringList shown;
    const pugi::xml_document doc = load(batch.files().first().xmlPath);
    for (pugi::xml_node shipment : doc.child("CustomsCarManifest").children("GoodsShipment")) {
        // Each shipment is shown as number:mark, a space, its dangerous-goods marks, a slash, then
        // its container marks.
        QString text = QString::fromUtf8(shipment.child_value("Item")) + u':'
            + QString::fromUtf8(shipment.child_value("LastEntry")) + u' ';
        for (pugi::xml_node dg : shipment.children("DangerousGoodsDetail"))
            text += QString::fromUtf8(dg.child_value("LastEntry"));
        text += u'/';
        for (pugi::xml_node container : shipment.children("ContainerDetail"))
            text += QString::fromUtf8(container.child_value("LastEntry"));
        shown << text;
    }
    // Both 0001 shipments carry c1 and c3 (N then Y) and no dangerous goods, and 0002 carries d1
    // and d2 as NY and c4 as Y; the 0009 lines appear nowhere.
    EXPECT_EQ(shown,
        (QStringList { QStringLiteral("0001:N /NY"), QStringLiteral("0001:N /NY"), QStringLiteral("0002:Y NY/Y") }));
}

// An item's lines are those a select by its number finds: letter case and
// trailing blanks aside, but not leading blanks.
TEST_F(GenerationBatchTest, ItemLinesMatchTheItemNumberAsTheDatabaseDoes)
{
    const QString refno = QStringLiteral("AB01000000001");
    addManifest(refno, QStringLiteral("N"), 0);
    insert(QStringLiteral("cmandetail"), { { QStringLiteral("idrefno"), refno }, { QStringLiteral("iditem"), "A1" } });
    // Three container lines whose numbers differ from the item's A1 by case plus a trailing blank,
    // by a leading blank, and by nothing.
    for (const char *number : { "a1 ", " A1", "A1" })
        insert(QStringLiteral("ctndtail"),
            { { QStringLiteral("idrefno"), refno }, { QStringLiteral("iditem"), QString::fromLatin1(number) },
                { QStringLiteral("idconno"), QStringLiteral("C[%1]").arg(QString::fromLatin1(number)) } });

    GenerationBatch batch(db(), allowingProblems());
    batch.run({ refno });
    ASSERT_EQ(batch.files().size(), 1);
    QStringList containers;
    const pugi::xml_document doc = load(batch.files().first().xmlPath);
    for (pugi::xml_node container : doc.child("CustomsCarManifest").child("GoodsShipment").children("ContainerDetail"))
        containers << QString::fromUtf8(container.child_value("Number"));
    // The line with the leading blank is left out; the other two follow in the order they were
    // stored.
    EXPECT_EQ(containers, (QStringList { QStringLiteral("C[a1 ]"), QStringLiteral("C[A1]") }));
}

TEST_F(GenerationBatchTest, CancelModeWritesCancellationsAndLeavesTheStatus)
{
    // Cancel mode writes a CANMAN_ file, leaves idstatus at A, and marks the head and every item
    // with idcancelitem W.
    addManifest(QStringLiteral("AB01000000001"), QStringLiteral("A"), 2);
    GenerationBatch batch(db(), settings(true));
    batch.run({ QStringLiteral("AB01000000001") });

    const QString path = QDir(out()).filePath(QStringLiteral("CANMAN_AB01000000001.xml"));
    ASSERT_EQ(batch.files().size(), 1);
    EXPECT_EQ(batch.files().first().xmlPath, path);
    const pugi::xml_document doc = load(path);
    const pugi::xml_node control = doc.child("CustomsCancelManifest").child("DocumentControl");
    EXPECT_STREQ(control.child_value("ReceivedControlNumber"), "A0011680000123");
    EXPECT_STREQ(control.child_value("RegistrationID"), "0105599000019");
    const QVariantMap row = head(QStringLiteral("AB01000000001"));
    EXPECT_EQ(row.value(QStringLiteral("idstatus")).toString(), QStringLiteral("A"));
    EXPECT_EQ(row.value(QStringLiteral("idcancelitem")).toString(), QStringLiteral("W"));
    EXPECT_EQ(column(observer(), QStringLiteral("SELECT DISTINCT idcancelitem FROM cmandetail")),
        QStringList { QStringLiteral("W") });
}

TEST_F(GenerationBatchTest, EnvelopeIsWrittenOnlyWhenSwitchedOn)
{
    addManifest(QStringLiteral("AB01000000001"), QStringLiteral("N"), 1);
    addManifest(QStringLiteral("AB01000000002"), QStringLiteral("A"), 1);
    // Default settings leave the envelope off, so no JSON file appears.
    GenerationBatch(db(), settings()).run({ QStringLiteral("AB01000000001") });
    EXPECT_TRUE(QDir(out()).entryList({ QStringLiteral("*.json") }).isEmpty());

    // Both modes with the envelope on; the manifest in status A serves cancel mode.
    for (const bool cancelMode : { false, true }) {
        const QString refno = cancelMode ? QStringLiteral("AB01000000002") : QStringLiteral("AB01000000001");
        const QString action = cancelMode ? QStringLiteral("CANMAN") : QStringLiteral("CMAN");
        GenerationBatch batch(db(), settings(cancelMode, true));
        batch.run({ refno });
        ASSERT_EQ(batch.files().size(), 1);
        const QString jsonPath = QDir(out()).filePath(action + u'_' + refno + QStringLiteral(".json"));
        EXPECT_EQ(batch.files().first().jsonPath, jsonPath);
        QFile file(jsonPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const QJsonObject envelope = QJsonDocument::fromJson(text).object();
        // Exactly five members.
        EXPECT_EQ(envelope.keys().size(), 5);
        // Members in this order.
        const qsizetype positions[] = { text.indexOf("\"fromId\""), text.indexOf("\"toId\""),
            text.indexOf("\"action\""), text.indexOf("\"refNo\""), text.indexOf("\"fileName\"") };
        // Sorted order with the first member found means every later member was found too, after
        // it, so the raw text keeps the order fromId, toId, action, refNo, fileName.
        EXPECT_TRUE(std::is_sorted(std::begin(positions), std::end(positions)) && positions[0] >= 0) << text.data();
        EXPECT_EQ(envelope.value(QStringLiteral("fromId")).toString(), QStringLiteral("0105599000019"));
        // toId is whatever ReceiverIdentifier gives for the same ini path.
        EXPECT_EQ(envelope.value(QStringLiteral("toId")).toString(), ReceiverIdentifier(0, false, ini()));
        EXPECT_EQ(envelope.value(QStringLiteral("action")).toString(), action);
        EXPECT_EQ(envelope.value(QStringLiteral("refNo")).toString(), refno);
        // fileName names the signed form of the XML, ending .xml.sign, not the XML file written
        // here.
        EXPECT_EQ(
            envelope.value(QStringLiteral("fileName")).toString(), action + u'_' + refno + QStringLiteral(".xml.sign"));
    }
}

TEST_F(GenerationBatchTest, FolderChecksAndTrailingSeparator)
{
    addManifest(QStringLiteral("AB01000000001"), QStringLiteral("N"), 1);
    GenerationSettings missing = settings();
    missing.outputFolder = home.file(QStringLiteral("nowhere"));
    // A folder that does not exist is refused with InputError.
    try {
        GenerationBatch(db(), missing).run({ QStringLiteral("AB01000000001") });
        FAIL() << "a missing folder must be refused";
    } catch (const InputError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ไม่พบโฟล์เดอร์ปลายทาง"));
    }
    // An empty folder setting and an empty list of numbers both return without throwing, and the
    // manifest keeps status N.
    GenerationSettings empty = settings();
    empty.outputFolder.clear();
    GenerationBatch(db(), empty).run({ QStringLiteral("AB01000000001") });
    GenerationBatch(db(), settings()).run({});
    EXPECT_EQ(head(QStringLiteral("AB01000000001")).value(QStringLiteral("idstatus")).toString(), QStringLiteral("N"));

    // Reference numbers that would put the file into another folder or that
    // a Windows workstation cannot use as a file name.
    for (const QString &refno :
        { QStringLiteral("../AB01"), QStringLiteral("AB01\\x"), QStringLiteral("AB\n01"), QStringLiteral("AB01:1"),
            QStringLiteral("AB01*1"), QStringLiteral("AB01?1"), QStringLiteral("AB01\"1"), QStringLiteral("AB01<1"),
            QStringLiteral("AB01>1"), QStringLiteral("AB01|1"), QStringLiteral("AB01."), QStringLiteral("AB02 ") }) {
        // Each bad number is stored as a manifest and run after a good one. The run throws
        // InputError, and the checks after the loop show that not even the good manifest is
        // written, so numbers are checked before any file is made.
        addManifest(refno, QStringLiteral("N"), 1);
        EXPECT_THROW(GenerationBatch(db(), settings()).run({ QStringLiteral("AB01000000001"), refno }), InputError)
            << str(refno);
        EXPECT_EQ(head(refno).value(QStringLiteral("idstatus")).toString(), QStringLiteral("N")) << str(refno);
    }
    // No file is in out(), and none has escaped into the home folder.
    EXPECT_TRUE(QDir(out()).isEmpty());
    EXPECT_TRUE(QDir(home.path()).entryList({ QStringLiteral("*.xml") }).isEmpty());

    GenerationSettings trailing = settings();
    // A trailing separator must not show up doubled in the path of the written file.
    trailing.outputFolder = out() + u'/';
    GenerationBatch batch(db(), trailing);
    batch.run({ QStringLiteral("AB01000000001") });
    EXPECT_EQ(batch.files().first().xmlPath, QDir(out()).filePath(QStringLiteral("CMAN_AB01000000001.xml")));
}

TEST_F(GenerationBatchTest, AnErrorEndsTheRunAndKeepsWhatWasDone)
{
    addManifest(QStringLiteral("AB01000000001"), QStringLiteral("N"), 1);
    addManifest(QStringLiteral("AB01000000002"), QStringLiteral("E"), 1);
    addManifest(QStringLiteral("AB01000000003"), QStringLiteral("N"), 1);
    // A folder in the way of the second document.
    ASSERT_TRUE(QDir(out()).mkdir(QStringLiteral("CMAN_AB01000000002.xml")));

    // The first manifest is written and marked W, the second fails with FileError on the folder in
    // its way, and the third is never reached.
    GenerationBatch batch(db(), settings());
    EXPECT_THROW(batch.run({ QStringLiteral("AB01000000001"), QStringLiteral("AB01000000002"),
                     QStringLiteral("AB01000000003") }),
        FileError);
    ASSERT_EQ(batch.files().size(), 1);
    EXPECT_EQ(head(QStringLiteral("AB01000000001")).value(QStringLiteral("idstatus")).toString(), QStringLiteral("W"));
    // The failing manifest keeps its status E.
    EXPECT_EQ(head(QStringLiteral("AB01000000002")).value(QStringLiteral("idstatus")).toString(), QStringLiteral("E"));
    EXPECT_EQ(head(QStringLiteral("AB01000000003")).value(QStringLiteral("idstatus")).toString(), QStringLiteral("N"));
    EXPECT_FALSE(QFile::exists(QDir(out()).filePath(QStringLiteral("CMAN_AB01000000003.xml"))));
}

// Only manifests of the mailbox are written, and nothing is written when one
// is not: not even the marks of items whose manifest does not exist.
TEST_F(GenerationBatchTest, RefusesNumbersOutsideTheMailboxBeforeWriting)
{
    // A manifest of AB01 and one of ZZ99, plus items of AB01000000009 that have no head at all.
    addManifest(QStringLiteral("AB01000000001"), QStringLiteral("N"), 2);
    addManifest(QStringLiteral("ZZ99000000001"), QStringLiteral("N"), 1, 1, 0, QStringLiteral("ZZ99"));
    // Items left behind without their manifest, every mark "Y".
    for (const char *item : { "0001", "0002" })
        insert(QStringLiteral("cmandetail"),
            { { QStringLiteral("idrefno"), QStringLiteral("AB01000000009") },
                { QStringLiteral("iditem"), QString::fromLatin1(item) },
                { QStringLiteral("idlastitem"), QStringLiteral("Y") } });
    // Refused numbers: a manifest of another mailbox, a number with items but no head, a number
    // with quotes in it, and the other mailbox again in cancel mode.
    const struct
    {
        QString refno;
        bool cancelMode;
    } cases[] = {
        { QStringLiteral("ZZ99000000001"), false },
        { QStringLiteral("AB01000000009"), false },
        { QStringLiteral("AB01' OR '1'='1"), false },
        { QStringLiteral("ZZ99000000001"), true },
    };
    // Each run lists a good AB01 manifest first, then the bad one, with envelopes on. InputError
    // names the bad number and no file at all is written, so the mailbox check covers the whole
    // list before anything is written.
    for (const auto &c : cases) {
        GenerationBatch batch(db(), settings(c.cancelMode, true));
        try {
            batch.run({ QStringLiteral("AB01000000001"), c.refno });
            ADD_FAILURE() << str(c.refno) << " must be refused";
        } catch (const InputError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not in mailbox AB01: ") + c.refno);
        }
        EXPECT_TRUE(batch.files().isEmpty()) << str(c.refno);
        EXPECT_TRUE(QDir(out()).isEmpty()) << str(c.refno);
    }
    // After all four runs nothing has changed: the good manifest is still N, ZZ99 has no
    // cancellation mark, and every item mark, orphans included, is still Y.
    EXPECT_EQ(head(QStringLiteral("AB01000000001")).value(QStringLiteral("idstatus")).toString(), QStringLiteral("N"));
    EXPECT_EQ(head(QStringLiteral("ZZ99000000001")).value(QStringLiteral("idcancelitem")).toString(), QString());
    EXPECT_EQ(column(observer(),
                  QStringLiteral("SELECT DISTINCT idlastitem FROM cmandetail WHERE idrefno IN ('AB01000000001', "
                                 "'AB01000000009')")),
        QStringList { QStringLiteral("Y") });
}

// The database takes "demo000000002 " for DEMO000000002: file, document and
// status all belong to the stored number, once.
TEST_F(GenerationBatchTest, NumbersAreTakenAsStored)
{
    addManifest(QStringLiteral("DEMO000000002"), QStringLiteral("N"), 1);
    for (const bool cancelMode : { false, true }) {
        GenerationBatch batch(db(), settings(cancelMode, true));
        // Both spellings resolve to the one stored DEMO000000002, so each mode writes a single
        // file pair named by the stored form.
        batch.run({ QStringLiteral("demo000000002 "), QStringLiteral("Demo000000002") });
        ASSERT_EQ(batch.files().size(), 1);
        const QString name = cancelMode ? QStringLiteral("CANMAN_DEMO000000002") : QStringLiteral("CMAN_DEMO000000002");
        EXPECT_EQ(batch.files().first().refno, QStringLiteral("DEMO000000002"));
        EXPECT_EQ(batch.files().first().xmlPath, QDir(out()).filePath(name + QStringLiteral(".xml")));
        QFile envelope(batch.files().first().jsonPath);
        ASSERT_TRUE(envelope.open(QIODevice::ReadOnly));
        EXPECT_EQ(QJsonDocument::fromJson(envelope.readAll()).object().value(QStringLiteral("refNo")).toString(),
            QStringLiteral("DEMO000000002"));
    }
    const pugi::xml_document doc = load(QDir(out()).filePath(QStringLiteral("CMAN_DEMO000000002.xml")));
    EXPECT_STREQ(
        doc.child("CustomsCarManifest").child("DocumentControl").child_value("ReferenceNumber"), "DEMO000000002");
    // The two modes leave four files, XML and JSON for each, none named by a typed spelling.
    EXPECT_EQ(strs(QDir(out()).entryList(QDir::Files, QDir::Name)),
        strs({ QStringLiteral("CANMAN_DEMO000000002.json"), QStringLiteral("CANMAN_DEMO000000002.xml"),
            QStringLiteral("CMAN_DEMO000000002.json"), QStringLiteral("CMAN_DEMO000000002.xml") }));
    const QVariantMap row = head(QStringLiteral("DEMO000000002"));
    // The normal run set idstatus W and the cancel run set idcancelitem W, on the same row.
    EXPECT_EQ(row.value(QStringLiteral("idstatus")).toString(), QStringLiteral("W"));
    EXPECT_EQ(row.value(QStringLiteral("idcancelitem")).toString(), QStringLiteral("W"));
}

// A status that cannot be set takes the manifest's files away again; the
// manifests before keep theirs.
TEST_F(GenerationBatchTest, FailedStatusUpdateRemovesTheDocument)
{
    const struct
    {
        bool cancelMode;
        const char *refused; // the update the trigger refuses
        const char *prefix;
    } cases[] = {
        { false, "NEW.idstatus = 'W'", "CMAN_" },
        { true, "NEW.idcancelitem = 'W'", "CANMAN_" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.prefix);
        // Separate numbers per case, since the first case's manifests stay in the database.
        const QString first = c.cancelMode ? QStringLiteral("AB01000000011") : QStringLiteral("AB01000000001");
        const QString second = c.cancelMode ? QStringLiteral("AB01000000012") : QStringLiteral("AB01000000002");
        addManifest(first, QStringLiteral("A"), 1);
        addManifest(second, QStringLiteral("A"), 2);
        // CREATE OR REPLACE lets the second case put its own trigger in place under the same name;
        // the trigger refuses only the update that sets the second manifest's mark.
        QSqlQuery trigger(db());
        ASSERT_TRUE(trigger.exec(QStringLiteral("CREATE OR REPLACE TRIGGER refuse_second BEFORE UPDATE ON cmanhead "
                                                "FOR EACH ROW IF NEW.idrefno = '%1' AND %2 THEN "
                                                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF")
                                     .arg(second, QLatin1String(c.refused))))
            << str(trigger.lastError().text());

        GenerationBatch batch(db(), settings(c.cancelMode, true));
        // The second manifest's update fails with DatabaseError, and only the first manifest's
        // files remain.
        EXPECT_THROW(batch.run({ first, second }), DatabaseError);
        ASSERT_EQ(batch.files().size(), 1);
        const QString prefix = QString::fromLatin1(c.prefix);
        EXPECT_EQ(strs(QDir(out()).entryList(QDir::Files, QDir::Name)),
            strs({ prefix + first + QStringLiteral(".json"), prefix + first + QStringLiteral(".xml") }));
        // The second head is unchanged and none of its items got the cancellation mark, so its
        // whole unit was undone.
        const QVariantMap row = head(second);
        EXPECT_EQ(row.value(QStringLiteral("idstatus")).toString(), QStringLiteral("A"));
        EXPECT_EQ(row.value(QStringLiteral("idcancelitem")).toString(), QString());
        EXPECT_EQ(column(observer(),
                      QStringLiteral("SELECT COUNT(*) FROM cmandetail WHERE idcancelitem = 'W' "
                                     "AND idrefno = :r"),
                      { { QStringLiteral("r"), second } }),
            QStringList { QStringLiteral("0") });
        // Empties the folder so the next case sees only its own files.
        for (const QString &file : QDir(out()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(QDir(out()).filePath(file)));
    }
}

// Another workstation holds rows that a unit of the run must write: the unit
// waits, gives up on the lock wait and runs again once the rows are free.
TEST_F(GenerationBatchTest, UnitsRunAgainWhenAnotherSessionHoldsTheRows)
{
    // Two items of two containers each; once the run ends, the first item and the first container
    // of each item turn N.
    addManifest(QStringLiteral("AB01000000001"), QStringLiteral("A"), 2, 2); // marks all "Y": two change
    const struct
    {
        const char *name;
        bool cancelMode;
        QString locked;
    } cases[] = {
        { "marks", false, QStringLiteral("SELECT * FROM cmandetail WHERE iditem = '0001' FOR UPDATE") },
        { "status", false, QStringLiteral("SELECT * FROM cmanhead FOR UPDATE") },
        { "cancellation", true, QStringLiteral("SELECT * FROM cmandetail FOR UPDATE") },
    };
    // Only the session of db() waits at most one second for a lock, shorter than the 1.5 second
    // hold, so the unit's first try gives up while the rows are still held.
    Sql::exec(db(), QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
    // The cases lock the rows of item 0001, the head, and every item row.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Resets status, marks and cancellation marks through observer() before each case, so each
        // case starts from the same stored state.
        Sql::exec(observer(), QStringLiteral("UPDATE cmanhead SET idstatus = 'A', idcancelitem = NULL"));
        Sql::exec(observer(), QStringLiteral("UPDATE cmandetail SET idlastitem = 'Y', idcancelitem = NULL"));
        Sql::exec(observer(), QStringLiteral("UPDATE ctndtail SET idlast = 'Y'"));
        GenerationBatch batch(db(), settings(c.cancelMode));
        {
            // The lock is taken before the run and released at the end of its hold; leaving the
            // block joins the locking thread.
            const RowLock lock(m_db.param(), c.locked, 1500);
            batch.run({ QStringLiteral("AB01000000001") });
        }
        // One file, with the head and marks ending as if nothing had waited: W in normal mode, or
        // A with idcancelitem W in cancel mode.
        ASSERT_EQ(batch.files().size(), 1);
        EXPECT_TRUE(QFile::exists(batch.files().first().xmlPath));
        const QVariantMap row = head(QStringLiteral("AB01000000001"));
        EXPECT_EQ(row.value(QStringLiteral("idstatus")).toString(), QLatin1String(c.cancelMode ? "A" : "W"));
        EXPECT_EQ(row.value(QStringLiteral("idcancelitem")).toString(), QLatin1String(c.cancelMode ? "W" : ""));
        if (!c.cancelMode) {
            // Items read N then Y, and containers N Y N Y.
            EXPECT_EQ(column(observer(), QStringLiteral("SELECT idlastitem FROM cmandetail ORDER BY iditem")),
                (QStringList { QStringLiteral("N"), QStringLiteral("Y") }));
            EXPECT_EQ(
                column(observer(), QStringLiteral("SELECT idlast FROM ctndtail ORDER BY iditem, id")).join(QString()),
                QStringLiteral("NYNY"));
        }
    }
}

TEST_F(GenerationBatchTest, ListOffersTheMailboxWithoutTheChosenOnes)
{
    addManifest(QStringLiteral("AB01000000001"), QStringLiteral("N"), 0);
    addManifest(QStringLiteral("AB01000000002"), QStringLiteral("A"), 0);
    addManifest(QStringLiteral("AB01000000003"), QStringLiteral("A"), 0);
    addManifest(QStringLiteral("ZZ99000000001"), QStringLiteral("A"), 0, 0, 0, QStringLiteral("ZZ99"));
    // Runs the built statement with its bound parameters on db() and returns the listed numbers
    // sorted.
    const auto listed = [this](const QString &box, bool cancelMode, const QStringList &chosen) {
        const GenerationList list = GenerationListStatement(box, cancelMode, chosen);
        QStringList refnos;
        for (const QVariantMap &row : rows(db(), list.sql, list.params))
            refnos << row.value(QStringLiteral("idrefno")).toString();
        refnos.sort();
        return refnos;
    };
    // Normal mode offers all three AB01 manifests, status N and A alike, and none of ZZ99.
    EXPECT_EQ(listed(QStringLiteral("AB01"), false, {}).size(), 3);
    // Cancel mode offers only the manifests in status A.
    EXPECT_EQ(listed(QStringLiteral("AB01"), true, {}),
        (QStringList { QStringLiteral("AB01000000002"), QStringLiteral("AB01000000003") }));
    // Chosen numbers are left out.
    EXPECT_EQ(listed(QStringLiteral("AB01"), true, { QStringLiteral("AB01000000002") }),
        QStringList { QStringLiteral("AB01000000003") });
    // A chosen entry with quotes leaves out nothing more, and the real chosen number is still
    // excluded.
    EXPECT_EQ(
        listed(QStringLiteral("AB01"), false, { QStringLiteral("x' OR '1'='1"), QStringLiteral("AB01000000001") }),
        (QStringList { QStringLiteral("AB01000000002"), QStringLiteral("AB01000000003") }));
    // A mailbox with quotes in it matches nothing, rather than widening the list.
    EXPECT_TRUE(listed(QStringLiteral("AB01' OR '1'='1"), false, {}).isEmpty());
}

} // namespace

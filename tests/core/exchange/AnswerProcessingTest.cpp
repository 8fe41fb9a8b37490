/*
 * Runs AnswerProcessing end to end against a temporary receive folder and a seeded manifest
 * database, then checks the outcome list, the database rows and where each file ended up. The
 * fixture prepares RC through PrepareReceiveFolder, pins Clock so every written time equals the
 * fixed stamp, and seeds manifest heads and items at "W". Helpers read heads, items, answer rows
 * and log rows back as joined strings through the observer connection, so a whole row is compared
 * at once. Parameterised suites cover each answer kind and each error document. Single tests cover
 * unknown manifests, item keys, unreadable files, links at the destination, file order and
 * progress, backups, repeats after a commit, a database failure mid-run and text too long for the
 * tables.
 */
#include "exchange/AnswerProcessing.h"
#include "Clock.h"
#include "CoreError.h"
#include "exchange/ExchangeSettings.h"
#include "support/ManifestTestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using manifesttest::ManifestTestDb;

// Reference that the fixture answers name unless a test rewrites it; head() and items() default to
// it.
const QString refno = QStringLiteral("PROC000000001");
// Fixed reading time; expected rows show it whole in idtimestamp and split in idrdate (slashes
// instead of dashes) and idrtime.
const QString stamp = QStringLiteral("2026-12-14T09:08:07");

QString fixture(const char *name)
{
    // CMAN_TEST_DATA_DIR is a string literal macro, so it joins "/answers/" at compile time.
    return QStringLiteral(CMAN_TEST_DATA_DIR "/answers/") + QString::fromLatin1(name);
}

// A receive folder with its BAK and ERR, and a manifest database; the
// reading time of every answer is fixed.
class AnswerProcessingTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        // The base runs first so home and the database exist. RC is created before
        // PrepareReceiveFolder because that call is handed an existing folder, and its returned
        // path is the one used from then on.
        ManifestTestDb::SetUp();
        // An ASSERT inside SetUp only ends SetUp, so a failed mkpath still runs the test body on a
        // missing folder.
        ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("rc"))));
        rc = PrepareReceiveFolder(home.file(QStringLiteral("rc")), home.path());
        // With the clock fixed, idrdate, idrtime and idtimestamp can be compared as exact text.
        Clock::setFixed(QDateTime::fromString(stamp, Qt::ISODate));
    }
    // Clears the fixed time by passing a null QDateTime, so a later test does not start with this
    // test's clock.
    void TearDown() override { Clock::setFixed(QDateTime()); }

    // The manifest with its items, every status "W".
    void addWaitingManifest(const QString &reference, const QVariant &msgfnIndex = 1,
        const QVariant &storedControl = {},
        const QStringList &items = { QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003") })
    {
        // idbox "PROC" matches job().box. A default storedControl QVariant goes in as NULL, which
        // head() shows as "-".
        insert(QStringLiteral("cmanhead"),
            { { QStringLiteral("idrefno"), reference }, { QStringLiteral("idbox"), QStringLiteral("PROC") },
                { QStringLiteral("idstatus"), QStringLiteral("W") }, { QStringLiteral("idmsgfnindex"), msgfnIndex },
                { QStringLiteral("idreceivedcontrol"), storedControl },
                { QStringLiteral("idcancelitem"), QStringLiteral("W") } });
        // Every item starts as W/W, so any item that changes in an expected list was changed by
        // the answer.
        for (const QString &item : items)
            insert(QStringLiteral("cmandetail"),
                { { QStringLiteral("idrefno"), reference }, { QStringLiteral("iditem"), item },
                    { QStringLiteral("idstatus"), QStringLiteral("W") },
                    { QStringLiteral("idcancelitem"), QStringLiteral("W") } });
    }
    QString put(const char *fixtureName, const QString &name) const
    {
        // An existing file is removed first because QFile::copy does not overwrite; the path is
        // returned so a test can edit the copy.
        const QString path = QDir(rc).filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(fixture(fixtureName), path)) << fixtureName;
        return path;
    }
    AnswerProcessingJob job() const
    {
        // userLogin and box show up in log rows as iduserpg "tester" and idbox "PROC".
        AnswerProcessingJob job;
        job.receiveFolder = rc;
        job.userLogin = QStringLiteral("tester");
        job.box = QStringLiteral("PROC");
        return job;
    }
    QList<AnswerFileOutcome> process(AnswerProcessing::Callbacks callbacks = {})
    {
        // A new AnswerProcessing is built for every call, so the only thing carried from one run
        // to the next is what sits in the database and the folders.
        return AnswerProcessing(db(), job(), std::move(callbacks)).run();
    }
    QStringList filesIn(const QString &sub = {}) const
    {
        // Only files are listed, sorted by name. An empty sub lists RC itself, so BAK and ERR as
        // folders never count as files of RC.
        return QDir(QDir(rc).filePath(sub)).entryList(QDir::Files, QDir::Name);
    }
    // idstatus, idreceivedcontrol, iddocnumber, idrdate, idrtime, idcancelitem; NULL as "-"
    QString head(const QString &reference = refno)
    {
        // CONCAT_WS skips NULLs, so IFNULL turns them into "-" to keep every position. value(0)
        // yields an empty string when no head row exists.
        return column(observer(),
            QStringLiteral(
                "SELECT CONCAT_WS('|', idstatus, IFNULL(idreceivedcontrol, '-'), IFNULL(iddocnumber, '-'), "
                "IFNULL(idrdate, '-'), IFNULL(idrtime, '-'), idcancelitem) FROM cmanhead WHERE idrefno = :r"),
            { { QStringLiteral("r"), reference } })
            .value(0);
    }
    // iditem:idstatus:idcancelitem of each item
    QStringList items(const QString &reference = refno)
    {
        // Ordered by iditem, so the expected lists are written in item order.
        return column(observer(),
            QStringLiteral("SELECT CONCAT_WS(':', iditem, idstatus, idcancelitem) FROM cmandetail WHERE idrefno = :r "
                           "ORDER BY iditem"),
            { { QStringLiteral("r"), reference } });
    }
    // The ten columns of every answer row (a NULL is left out)
    QStringList answers()
    {
        // Ordered by id, which keeps insertion order; TwoAnswersInOneFile relies on this to check
        // that answers are applied in file order.
        return column(observer(),
            QStringLiteral("SELECT CONCAT_WS('|', idmessagetype, idreferenceno, idtimestamp, idreceivedcontrolno, "
                           "idlocalport, idlocalporttype, iddocnumber, idmessage, iderrorcode, idstatus) "
                           "FROM cusresrec ORDER BY id"));
    }
    // idxmltype|idrefno|iduserpg|idbox|idstatus of every log row
    QStringList logRows()
    {
        // The rows of error documents start with "|" because idxmltype is empty there.
        return column(observer(),
            QStringLiteral("SELECT CONCAT_WS('|', idxmltype, idrefno, iduserpg, idbox, idstatus) FROM xmlrec "
                           "ORDER BY id"));
    }

    // Temporary directory that holds RC and the manifest data.
    TempHome home;
    QString rc;
};

// One answer fixture with the seeded head and the expected head, items and answer rows.
struct AnswerCase
{
    const char *name;
    const char *fixture;
    QVariant msgfnIndex; // of the seeded manifest
    // "" seeds NULL (see the test body); any other text, even " ", is stored as written.
    const char *storedControl;
    // In the layout of head(): status, control, document number, date, time, cancel status.
    const char *head;
    QStringList items;
    QStringList answers;
};

QString row(const char *utf8)
{
    // The expected message texts are not Latin-1, so the literal is turned into a QString from
    // UTF-8.
    return u8(utf8);
}

class AnswerSteps : public AnswerProcessingTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(AnswerSteps, MoveTheStatusesAndRecordTheAnswers)
{
    const AnswerCase &c = GetParam();
    // A leading NUL means "" and so NULL. The fourth item "1234" is the one a long item number is
    // cut down to.
    addWaitingManifest(refno, c.msgfnIndex,
        *c.storedControl ? QVariant(QString::fromLatin1(c.storedControl)) : QVariant(),
        { QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003"), QStringLiteral("1234") });
    put(c.fixture, QStringLiteral("answer.xml"));

    // Each case has one answer file, and the case expects that file gone from RC, kept only in BAK
    // with ".bak" added, and no log row written.
    const QList<AnswerFileOutcome> outcomes = process();

    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, AnswerFileKind::Answers);
    EXPECT_TRUE(outcomes[0].dealtWith);
    EXPECT_EQ(str(head()), c.head);
    EXPECT_EQ(strs(items()), strs(c.items));
    EXPECT_EQ(strs(answers()), strs(c.answers));
    EXPECT_TRUE(logRows().isEmpty());
    EXPECT_TRUE(filesIn().isEmpty());
    EXPECT_EQ(strs(filesIn(QStringLiteral("BAK"))), strs({ QStringLiteral("answer.xml.bak") }));
    EXPECT_EQ(outcomes[0].place, AnswerFilePlace::Backup);
}

// Expected items when an answer leaves every item alone.
const QStringList waiting = { QStringLiteral("0001:W:W"), QStringLiteral("0002:W:W"), QStringLiteral("0003:W:W"),
    QStringLiteral("1234:W:W") };

// Across the cases, an acceptance with a control number sets the head to A with the control, the
// document number and the time, and accepts every item. Without a control number, the head goes to
// A with an empty control only when idmsgfnindex is 0 or the stored control is blank. A stored
// control with index 1 or NULL keeps the head untouched. A rejection marks one item N, and
// cancellations set only the cancel columns. An answer row is written in every case; the lambda
// names each test by its case.
INSTANTIATE_TEST_SUITE_P(AnswerProcessing, AnswerSteps,
    ::testing::Values(
        AnswerCase { "AcceptWithControlNumberAcceptsEveryItem", "process-cmaa-control.xml", 1, "",
            "A|A0012690000001|DOC-1|2026/12/14|09:08:07|W",
            { QStringLiteral("0001:A:W"), QStringLiteral("0002:A:W"), QStringLiteral("0003:A:W"),
                QStringLiteral("1234:A:W") },
            { row("CMAA|PROC000000001|2026-12-14T09:08:07|A0012690000001|2801||DOC-1|รับข้อมูลเรียบร้อย||A") } },
        // Without a control number the named item (a ManifestAccept names none) goes back to "N".
        AnswerCase { "AcceptWithoutControlNumberOfPreArrival", "process-cmaa-no-control.xml", 0, "OLD-CONTROL",
            "A||DOC-2|2026/12/14|09:08:07|W", waiting,
            { row("CMAA|PROC000000001|2026-12-14T09:08:07||2801||DOC-2|รับข้อมูลล่วงหน้า||A") } },
        AnswerCase { "AcceptWithoutControlNumberNorStoredOne", "process-cmaa-no-control.xml", 1, " ",
            "A||DOC-2|2026/12/14|09:08:07|W", waiting,
            { row("CMAA|PROC000000001|2026-12-14T09:08:07||2801||DOC-2|รับข้อมูลล่วงหน้า||A") } },
        AnswerCase { "AcceptWithoutControlNumberKeepsTheStoredOne", "process-cmaa-no-control.xml", 1, "OLD-CONTROL",
            "W|OLD-CONTROL|-|-|-|W", waiting,
            { row("CMAA|PROC000000001|2026-12-14T09:08:07||2801||DOC-2|รับข้อมูลล่วงหน้า||A") } },
        // A missing message function is no pre-arrival.
        AnswerCase { "AcceptWithoutControlNumberNorMessageFunction", "process-cmaa-no-control.xml", QVariant(),
            "OLD-CONTROL", "W|OLD-CONTROL|-|-|-|W", waiting,
            { row("CMAA|PROC000000001|2026-12-14T09:08:07||2801||DOC-2|รับข้อมูลล่วงหน้า||A") } },
        AnswerCase { "RejectOfItemThree", "process-cmar-item3.xml", 1, "",
            "E|A0012690000003|DOC-3|2026/12/14|09:08:07|W",
            { QStringLiteral("0001:W:W"), QStringLiteral("0002:W:W"), QStringLiteral("0003:N:W"),
                QStringLiteral("1234:W:W") },
            { row("CMAR|PROC000000001|2026-12-14T09:08:07|A0012690000003|2802||DOC-3|เลขทะเบียนรถไม่ถูกต้อง|E104|E") } },
        AnswerCase { "RejectOfALongItemNumberCutToFour", "process-cmar-item12345.xml", 1, "",
            "E||DOC-4|2026/12/14|09:08:07|W",
            { QStringLiteral("0001:W:W"), QStringLiteral("0002:W:W"), QStringLiteral("0003:W:W"),
                QStringLiteral("1234:N:W") },
            { row("CMAR|PROC000000001|2026-12-14T09:08:07||2802||DOC-4|น้ำหนักไม่ถูกต้อง|E207|E") } },
        AnswerCase { "CancellationAccepted", "process-cama.xml", 1, "", "W|-|-|-|-|A",
            { QStringLiteral("0001:W:A"), QStringLiteral("0002:W:A"), QStringLiteral("0003:W:A"),
                QStringLiteral("1234:W:A") },
            { row("CAMA|PROC000000001|2026-12-14T09:08:07||||DOC-5|ยกเลิกแล้ว||A") } },
        AnswerCase { "CancellationRejected", "process-camr.xml", 1, "", "W|-|-|-|-|E",
            { QStringLiteral("0001:W:E"), QStringLiteral("0002:W:E"), QStringLiteral("0003:W:E"),
                QStringLiteral("1234:W:E") },
            { row("CAMR|PROC000000001|2026-12-14T09:08:07||||DOC-6|ยกเลิกไม่ได้|C201|E") } },
        // Applied in file order: the acceptance after the rejection wins.
        AnswerCase { "TwoAnswersInOneFile", "process-two-answers.xml", 1, "",
            "A|A0012690000008|DOC-8|2026/12/14|09:08:07|W",
            { QStringLiteral("0001:A:W"), QStringLiteral("0002:A:W"), QStringLiteral("0003:A:W"),
                QStringLiteral("1234:A:W") },
            { row("CMAR|PROC000000001|2026-12-14T09:08:07||||DOC-7|แก้ไขรายการที่ 2|E104|E"),
                row("CMAA|PROC000000001|2026-12-14T09:08:07|A0012690000008|2801||DOC-8|รับข้อมูลเรียบร้อย||A") } }),
    [](const ::testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

TEST_F(AnswerProcessingTest, AnswerForAnUnknownManifestWritesNothingAndIsBackedUp)
{
    // Only a different reference is seeded, so the fixture's reference matches no head.
    addWaitingManifest(QStringLiteral("PROC000000002"));
    put("process-two-answers.xml", QStringLiteral("answer.xml"));
    const QList<AnswerFileOutcome> outcomes = process();
    ASSERT_EQ(outcomes.size(), 1);
    // The answers are still read and listed, both marked as not found, and the file is still
    // backed up.
    ASSERT_EQ(outcomes[0].answers.size(), 2);
    EXPECT_FALSE(outcomes[0].answers[0].manifestFound || outcomes[0].answers[1].manifestFound);
    EXPECT_TRUE(answers().isEmpty());
    // The seeded manifest stays exactly as seeded.
    EXPECT_EQ(str(head(QStringLiteral("PROC000000002"))), "W|-|-|-|-|W");
    EXPECT_EQ(strs(filesIn(QStringLiteral("BAK"))), strs({ QStringLiteral("answer.xml.bak") }));
}

TEST_F(AnswerProcessingTest, ItemKey)
{
    // Only digits, with an optional leading minus, are padded to four: "3" gives "0003" and "-7"
    // gives "-0007". "12345" is cut to its first four digits, "1234". Any other character, a
    // trailing blank included, leaves the text as it is, and an empty number stays empty.
    const std::vector<std::pair<const char *, const char *>> cases = { { "3", "0003" }, { "0003", "0003" },
        { "12345", "1234" }, { "12a", "12a" }, { "", "" }, { "-7", "-0007" }, { "3 ", "3 " } };
    for (const auto &[number, key] : cases)
        EXPECT_EQ(str(AnswerProcessing::itemKey(QString::fromLatin1(number))), key) << number;
}

// An error fixture and the text it is expected to yield.
struct ErrorCase
{
    const char *fixture;
    // Expected in errorText, in the answer row's message and as the log row's idstatus.
    const char *errorText;
};

class ErrorDocuments : public AnswerProcessingTest, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(ErrorDocuments, KnownManifestIsRejectedAndTheFileKeptInErr)
{
    // Manifest with refno and three items; the fixture must name it.
    addWaitingManifest(refno);
    put(GetParam().fixture, QStringLiteral("error.xml"));
    const QList<AnswerFileOutcome> outcomes = process();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, AnswerFileKind::ErrorDocument);
    EXPECT_EQ(str(outcomes[0].errorText), GetParam().errorText);
    // The head goes to E with nothing else set, and its items are left at W.
    EXPECT_EQ(str(head()), "E|-|-|-|-|W");
    EXPECT_EQ(
        strs(items()), strs({ QStringLiteral("0001:W:W"), QStringLiteral("0002:W:W"), QStringLiteral("0003:W:W") }));
    const QString text = QString::fromLatin1(GetParam().errorText);
    // A single CMAR row with no control, port or document number, and status E.
    EXPECT_EQ(strs(answers()), strs({ QStringLiteral("CMAR|PROC000000001|2026-12-14T09:08:07|||||%1||E").arg(text) }));
    // Log columns: empty xml type, the reference, the user, the box, then the error text as
    // status.
    EXPECT_EQ(strs(logRows()), strs({ QStringLiteral("|PROC000000001|tester|PROC|") + text }));
    EXPECT_TRUE(filesIn().isEmpty());
    EXPECT_TRUE(filesIn(QStringLiteral("BAK")).isEmpty());
    // Kept under its own name in ERR, not in BAK.
    EXPECT_EQ(strs(filesIn(QStringLiteral("ERR"))), strs({ QStringLiteral("error.xml") }));
}

// When no manifest matches, the file is deleted outright and the outcome is not dealt with.
TEST_P(ErrorDocuments, UnknownManifestDeletesTheFile)
{
    addWaitingManifest(QStringLiteral("PROC000000002"));
    put(GetParam().fixture, QStringLiteral("error.xml"));
    const QList<AnswerFileOutcome> outcomes = process();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].place, AnswerFilePlace::Deleted);
    EXPECT_FALSE(outcomes[0].dealtWith);
    EXPECT_TRUE(answers().isEmpty());
    EXPECT_TRUE(logRows().isEmpty());
    EXPECT_EQ(str(head(QStringLiteral("PROC000000002"))), "W|-|-|-|-|W");
    EXPECT_TRUE(
        filesIn().isEmpty() && filesIn(QStringLiteral("ERR")).isEmpty() && filesIn(QStringLiteral("BAK")).isEmpty());
}

// Six fixtures give four distinct texts; three of them give "XML FORMAT ERROR".
INSTANTIATE_TEST_SUITE_P(AnswerProcessing, ErrorDocuments,
    ::testing::Values(ErrorCase { "process-error-trans.xml", "XML FORMAT ERROR" },
        ErrorCase { "process-error-tp.xml", "XML FORMAT ERROR" }, ErrorCase { "process-error-pki.xml", "PKI ERROR" },
        ErrorCase { "process-error-untyped.xml", "XML FORMAT ERROR" },
        ErrorCase { "process-error-sender.xml", "SENDER INVALID PROVIDER" },
        ErrorCase { "process-error-receiver.xml", "RECEIVER NOT FOUND" }));

TEST_F(AnswerProcessingTest, ErrorDocumentTakesTheReferenceFromTheDownloadLog)
{
    addWaitingManifest(QStringLiteral("PROC000000002"));
    // The download log row whose fextractfilename equals the file name supplies the reference. Its
    // surrounding blanks are trimmed before lookup, since PROC000000002 is found.
    insert(QStringLiteral("cusres_webapi"),
        { { QStringLiteral("ftransactionid"), QStringLiteral("20261214_1") },
            { QStringLiteral("fextractfilename"), QStringLiteral("error.xml") },
            { QStringLiteral("freferenceno"), QStringLiteral(" PROC000000002 ") } });
    put("process-error-pki.xml", QStringLiteral("error.xml"));
    process();
    EXPECT_EQ(str(head(QStringLiteral("PROC000000002"))), "E|-|-|-|-|W");
    EXPECT_EQ(strs(filesIn(QStringLiteral("ERR"))), strs({ QStringLiteral("error.xml") }));
}

TEST_F(AnswerProcessingTest, FileOfNoAnswerStaysAndIsReadAgain)
{
    addWaitingManifest(refno);
    put("process-no-answer.xml", QStringLiteral("other.xml"));
    // Two runs show that such a file is met again each time rather than being recorded as handled.
    for (int run = 0; run < 2; ++run) {
        const QList<AnswerFileOutcome> outcomes = process();
        ASSERT_EQ(outcomes.size(), 1);
        EXPECT_EQ(outcomes[0].kind, AnswerFileKind::NoAnswer);
        EXPECT_FALSE(outcomes[0].dealtWith);
    }
    EXPECT_EQ(strs(filesIn()), strs({ QStringLiteral("other.xml") }));
    EXPECT_TRUE(answers().isEmpty() && logRows().isEmpty());
    EXPECT_EQ(str(head()), "W|-|-|-|-|W");
}

TEST_F(AnswerProcessingTest, MalformedFileGoesToErrWithItsReasonAndTheRunGoesOn)
{
    addWaitingManifest(refno);
    // The malformed file is handled first (last by name), the answer after it.
    put("process-cmar-item3.xml", QStringLiteral("a.xml"));
    put("malformed.xml", QStringLiteral("b.xml"));
    const QList<AnswerFileOutcome> outcomes = process();
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes[0].kind, AnswerFileKind::Malformed);
    EXPECT_EQ(outcomes[1].kind, AnswerFileKind::Answers);
    // The bad file does not stop the run: the rejection after it still sets the head to E.
    EXPECT_TRUE(head().startsWith(u'E'));
    const QStringList log = logRows();
    ASSERT_EQ(log.size(), 1);
    // A malformed file gets a log row with type CMAN, no reference, and "malformed" plus the file
    // name and the parser's reason.
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("CMAN||tester|PROC|malformed b.xml: ")));
    EXPECT_TRUE(log[0].contains(QStringLiteral("not well-formed XML"))) << str(log[0]);
    // The log holds the bare file name, never the RC path.
    EXPECT_FALSE(log[0].contains(rc)) << str(log[0]);
    EXPECT_EQ(strs(filesIn(QStringLiteral("ERR"))), strs({ QStringLiteral("b.xml") }));

    // Never read again.
    EXPECT_TRUE(process().isEmpty());
    EXPECT_EQ(logRows().size(), 1);
}

// A link planted where a handled file goes is never written through: the
// file stays in RC and the reason is told.
TEST_F(AnswerProcessingTest, MoveRefusesALinkAtItsDestination)
{
    addWaitingManifest(refno);
    const QString outside = home.file(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    // Two cases: a dangling link at ERR/b.xml, and a link at BAK/b.xml.bak pointing to an existing
    // file whose content must survive.
    const struct
    {
        const char *fixture;
        const char *link; // in RC
        bool targetExists;
    } cases[] = {
        { "malformed.xml", "ERR/b.xml", false },
        { "process-cama.xml", "BAK/b.xml.bak", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        // The same target is reused, so it is removed first to undo the previous case.
        const QString target = QDir(outside).filePath(QStringLiteral("target"));
        QFile::remove(target);
        if (c.targetExists) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        const QString link = QDir(rc).filePath(QString::fromLatin1(c.link));
        // This relies on ERR and BAK already existing after SetUp.
        ASSERT_TRUE(QFile::link(target, link));
        put(c.fixture, QStringLiteral("b.xml"));

        const QList<AnswerFileOutcome> outcomes = process();
        ASSERT_EQ(outcomes.size(), 1);
        // The file is left in RC and the reason names the link; the link itself is not replaced.
        EXPECT_EQ(outcomes[0].place, AnswerFilePlace::Left);
        EXPECT_TRUE(outcomes[0].reason.contains(QStringLiteral("symbolic link"))) << str(outcomes[0].reason);
        EXPECT_TRUE(filesIn().contains(QStringLiteral("b.xml")));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        QFile file(target);
        if (c.targetExists) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("kept"));
        } else {
            EXPECT_FALSE(file.exists());
        }
        // Removing the link and b.xml lets the next case start from an empty RC.
        QFile::remove(link);
        QFile::remove(QDir(rc).filePath(QStringLiteral("b.xml")));
    }
}

TEST_F(AnswerProcessingTest, FilesGoFromTheLastNameToTheFirstWithProgress)
{
    addWaitingManifest(refno);
    put("process-cmar-item3.xml", QStringLiteral("20261214090001_a.xml"));
    put("process-cmaa-control.xml", QStringLiteral("20261214090002_b.xml"));
    // The upper-case extension is still picked up as an answer file.
    put("process-cama.xml", QStringLiteral("20261214090003_c.XML"));
    QList<std::pair<int, int>> progress;
    QStringList handled;
    AnswerProcessing::Callbacks callbacks;
    // Progress reports (0, total) before the first file and then (done, total) after each one.
    callbacks.progress = [&](int done, int total) { progress.append({ done, total }); };
    callbacks.fileHandled = [&](const AnswerFileOutcome &outcome) { handled << outcome.fileName; };
    process(callbacks);
    EXPECT_EQ(strs(handled),
        strs({ QStringLiteral("20261214090003_c.XML"), QStringLiteral("20261214090002_b.xml"),
            QStringLiteral("20261214090001_a.xml") }));
    // Four reports for three files.
    EXPECT_EQ(progress, (QList<std::pair<int, int>> { { 0, 3 }, { 1, 3 }, { 2, 3 }, { 3, 3 } }));
    // The rejection, handled last, decides.
    EXPECT_EQ(str(head()), "E|A0012690000003|DOC-3|2026/12/14|09:08:07|A");
}

TEST_F(AnswerProcessingTest, ExistingBackupIsReplacedByTheNewerFile)
{
    addWaitingManifest(refno);
    ASSERT_TRUE(QDir(rc).mkpath(QStringLiteral("BAK")));
    // An older backup of the same name is already there before the run.
    QFile old(QDir(rc).filePath(QStringLiteral("BAK/answer.xml.bak")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older answer");
    old.close();
    put("process-cama.xml", QStringLiteral("answer.xml"));
    process();
    QFile backup(QDir(rc).filePath(QStringLiteral("BAK/answer.xml.bak")));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    QFile original(fixture("process-cama.xml"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The backup holds the new file byte for byte, so the old content was replaced.
    EXPECT_EQ(backup.readAll(), original.readAll());
}

// A run that ends between the commit and the move leaves the applied file in
// RC: met again, it is only moved; another file of the same name is new.
TEST_F(AnswerProcessingTest, FileMetAgainAfterItsCommitIsOnlyMoved)
{
    addWaitingManifest(refno);
    put("process-cmar-item3.xml", QStringLiteral("answer.xml"));
    // The first run applies the rejection and moves the file to BAK.
    process();
    // The same content under the same name stands for a file left in RC after its commit.
    put("process-cmar-item3.xml", QStringLiteral("answer.xml"));
    // Resetting the head to W shows whether the answer is applied again: a second application
    // would turn it back to E.
    Sql::exec(db(), QStringLiteral("UPDATE cmanhead SET idstatus = 'W'"));
    const QList<AnswerFileOutcome> again = process();
    ASSERT_EQ(again.size(), 1);
    // Marked repeated, still matched to its manifest and moved to BAK, with no second answer row.
    EXPECT_TRUE(again[0].repeated);
    ASSERT_EQ(again[0].answers.size(), 1);
    EXPECT_TRUE(again[0].answers[0].manifestFound);
    EXPECT_EQ(again[0].place, AnswerFilePlace::Backup);
    EXPECT_EQ(answers().size(), 1);
    EXPECT_TRUE(head().startsWith(u'W'));
    EXPECT_TRUE(filesIn().isEmpty());

    // Different content under the same name is treated as a new file and adds an answer row.
    put("process-cama.xml", QStringLiteral("answer.xml"));
    EXPECT_FALSE(process().value(0).repeated);
    EXPECT_EQ(answers().size(), 2);
}

// The database fails in the middle of a run: the file at hand is not applied
// and stays, those before it are applied and moved, those after it wait; the
// next run applies the rest once.
TEST_F(AnswerProcessingTest, RunStoppedByTheDatabaseIsCompletedByTheNextOnce)
{
    for (const char *reference : { "PROC000000001", "PROC000000002", "PROC000000003" })
        addWaitingManifest(QString::fromLatin1(reference));
    // Copies a fixture and swaps refno for another reference. The byte replace works only because
    // the fixture holds refno as plain Latin-1 text.
    const auto answerFor = [&](const char *fixtureName, const QString &name, const QString &reference) {
        const QString path = put(fixtureName, name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray content = file.readAll();
        file.close();
        content.replace(refno.toLatin1(), reference.toLatin1());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    // The names run c, b, a, so c (PROC000000001) is handled first and b (PROC000000002) second.
    answerFor("process-cmar-item3.xml", QStringLiteral("a.xml"), QStringLiteral("PROC000000003"));
    answerFor("process-cmar-item3.xml", QStringLiteral("b.xml"), QStringLiteral("PROC000000002"));
    answerFor("process-cmar-item3.xml", QStringLiteral("c.xml"), QStringLiteral("PROC000000001"));
    // Fails after the answer row and the header of PROC000000002 were written.
    Sql::exec(db(),
        QStringLiteral("CREATE TRIGGER fail_items BEFORE UPDATE ON cmandetail FOR EACH ROW BEGIN "
                       "IF NEW.idrefno = 'PROC000000002' THEN "
                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'disk full'; END IF; END"));

    QStringList handled;
    AnswerProcessing::Callbacks callbacks;
    callbacks.fileHandled = [&](const AnswerFileOutcome &outcome) { handled << outcome.fileName; };
    // The DatabaseError leaves run(), so no outcome list comes back; the callback is the only
    // record of what was handled.
    EXPECT_THROW(process(callbacks), DatabaseError);
    EXPECT_EQ(strs(handled), strs({ QStringLiteral("c.xml") }));
    EXPECT_EQ(strs(filesIn()), strs({ QStringLiteral("a.xml"), QStringLiteral("b.xml") }));
    EXPECT_EQ(strs(filesIn(QStringLiteral("BAK"))), strs({ QStringLiteral("c.xml.bak") }));
    // The answer row written for b is gone as well, so b's writes were undone together.
    EXPECT_EQ(strs(column(observer(), QStringLiteral("SELECT idreferenceno FROM cusresrec"))), strs({ refno }));
    // b's head is back to W, so its header change was undone too.
    EXPECT_EQ(str(head(QStringLiteral("PROC000000002"))), "W|-|-|-|-|W");

    Sql::exec(db(), QStringLiteral("DROP TRIGGER fail_items"));
    handled.clear();
    // Only b and a are met again; c is already in BAK.
    process(callbacks);
    EXPECT_EQ(strs(handled), strs({ QStringLiteral("b.xml"), QStringLiteral("a.xml") }));
    // Exactly one answer row per reference, so c was not applied twice.
    EXPECT_EQ(strs(column(observer(), QStringLiteral("SELECT idreferenceno FROM cusresrec ORDER BY idreferenceno"))),
        strs({ refno, QStringLiteral("PROC000000002"), QStringLiteral("PROC000000003") }));
    EXPECT_TRUE(filesIn().isEmpty());
    for (const char *reference : { "PROC000000001", "PROC000000002", "PROC000000003" })
        EXPECT_TRUE(head(QString::fromLatin1(reference)).startsWith(u'E')) << reference;
}

// Text the tables cannot hold makes the file unusable, not the run.
TEST_F(AnswerProcessingTest, AnswerTheTablesCannotHoldGoesToErr)
{
    addWaitingManifest(refno);
    const QString path = put("process-cmar-item3.xml", QStringLiteral("answer.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray content = file.readAll();
    file.close();
    // 300 characters in place of the error code are more than the table column holds.
    content.replace("E104", QByteArray(300, 'X'));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    const QList<AnswerFileOutcome> outcomes = process();
    ASSERT_EQ(outcomes.size(), 1);
    // The file is reported as malformed, nothing is written, one log row is added and the file
    // goes to ERR.
    EXPECT_EQ(outcomes[0].kind, AnswerFileKind::Malformed);
    EXPECT_TRUE(answers().isEmpty());
    EXPECT_EQ(str(head()), "W|-|-|-|-|W");
    EXPECT_EQ(logRows().size(), 1);
    EXPECT_EQ(strs(filesIn(QStringLiteral("ERR"))), strs({ QStringLiteral("answer.xml") }));
}

} // namespace

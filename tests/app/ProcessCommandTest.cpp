/*
 * Tests the cmanctl "process" subcommand. It reads answer XML files from a folder, applies them to
 * the manifest database and prints one JSON object per file. The fixture installs the manifest
 * schema on a test database, stores its connection in cman.ini, adds mailbox AB01 and user "free",
 * and creates the rc folder. manifests() then fills manifest heads and items, and answer() writes
 * fixture answers with their reference number rewritten. The tests check the JSON lines and where
 * each file went (BAK, ERR, deleted or left). They also check head and item statuses, rows in
 * cusresrec, the default folder, refusals, and the completion of a run killed midway.
 */
#include "CtlRunner.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A failed open records a test failure but does not abort; the caller then receives an empty
// array.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(CMAN_TEST_DATA_DIR "/answers/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A program folder for mailbox AB01 (user "free" without password) whose
// manifest database holds the manifests PROC000000001 and on, three items each.
class ProcessCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The schema must exist before the rows below are inserted into its tables.
        InstallSchema(db.param(), DatabaseKind::Manifest);
        SaveDBConnectParam(ini(), QStringLiteral("CMAN"), db.param());
        exec(
            QStringLiteral("INSERT INTO ediuser (idbox, refnum, taxno) VALUES ('AB01', '000000001', '0105599000019')"));
        // User "free" has an empty password and an empty idbox.
        exec(QStringLiteral("INSERT INTO userlogin (iduser, idpassword, idbox, stadmin) VALUES ('free', '', '', 'N')"));
        ASSERT_TRUE(QDir().mkpath(rc()));
    }
    void exec(const QString &sql) { Sql::exec(db.db(), sql); }
    // Uses the MariaDB sequence tables seq_1_to_N. For count = 2 this creates PROC000000001 and
    // PROC000000002 with head status W. The second insert joins every row of cmanhead with
    // seq_1_to_3, giving each head items 0001, 0002 and 0003 in status W.
    void manifests(int count)
    {
        exec(QStringLiteral("INSERT INTO cmanhead (idrefno, idbox, idstatus, idmsgfnindex, idcancelitem) "
                            "SELECT CONCAT('PROC', LPAD(seq, 9, '0')), 'AB01', 'W', 1, 'W' FROM seq_1_to_%1")
                 .arg(count));
        exec(QStringLiteral("INSERT INTO cmandetail (idrefno, iditem, idstatus) SELECT h.idrefno, LPAD(i.seq, 4, '0'), "
                            "'W' FROM cmanhead h JOIN seq_1_to_3 i"));
    }
    // The fixture as an answer for manifest number n, written to folder/name.
    static void answer(const QString &folder, const QString &name, const char *fixtureName, int n = 1)
    {
        // Writing into a file that already exists replaces it, so an answer can be rewritten under
        // the same name.
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only the literal PROC000000001 in the fixture is replaced. For n = 3 it becomes
        // PROC000000003: nine digits, padded with zeros.
        file.write(fixture(fixtureName)
                       .replace("PROC000000001", QStringLiteral("PROC%1").arg(n, 9, 10, QChar(u'0')).toLatin1()));
    }
    CtlResult run(const QStringList &args = {}) const
    {
        // Runs without an environment argument, unlike the login-refusal test, which passes its
        // own.
        return cmanctl(home.path(),
            QStringList { QStringLiteral("process"), QStringLiteral("--user"), QStringLiteral("free"),
                QStringLiteral("--box"), QStringLiteral("AB01") }
                + args);
    }
    // Each non-empty output line must be one JSON object. A line that is not one is still
    // appended, as an empty object, so the count checks stay aligned.
    static QList<QJsonObject> lines(const QString &out)
    {
        QList<QJsonObject> objects;
        for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8());
            EXPECT_TRUE(document.isObject()) << str(line);
            objects << document.object();
        }
        return objects;
    }
    QString scalar(const QString &sql) { return Sql::scalar(db.db(), sql).toString(); }
    QString ini() const { return home.file(QStringLiteral("cman.ini")); }
    QString rc() const { return home.file(QStringLiteral("rc")); }

    TestDatabase db;
    TempHome home;
};

TEST_F(ProcessCommand, AppliesTheFolderAndPrintsALinePerFile)
{
    manifests(2);
    // a.xml answers manifest 2, e.xml is an error document for manifest 3, and the others keep
    // manifest 1 or carry no reference number.
    answer(rc(), QStringLiteral("a.xml"), "process-camr.xml", 2);
    answer(rc(), QStringLiteral("b.xml"), "malformed.xml");
    answer(rc(), QStringLiteral("c.xml"), "process-no-answer.xml");
    answer(rc(), QStringLiteral("d.xml"), "process-cmar-item3.xml");
    answer(rc(), QStringLiteral("e.xml"), "process-error-pki.xml", 3);

    const CtlResult result = run({ QStringLiteral("--folder"), rc() });
    ASSERT_EQ(result.exitCode, 0) << str(result.err);
    const QList<QJsonObject> objects = lines(result.out);
    ASSERT_EQ(objects.size(), 5) << str(result.out);
    const QDir folder(rc());
    struct Expected
    {
        const char *file, *kind, *referenceNo, *status;
        QString went;
    };
    // The run's lines are expected from e.xml back to a.xml. Error documents are deleted, answers
    // go to BAK with .bak added, a file without an answer is left, and a malformed file goes to
    // ERR.
    const Expected expected[] = {
        { "e.xml", "error document", "PROC000000003", "", QStringLiteral("deleted") },
        { "d.xml", "answers", "PROC000000001", "E", QDir::toNativeSeparators(folder.filePath("BAK/d.xml.bak")) },
        { "c.xml", "no answer", "", "", QStringLiteral("left") },
        { "b.xml", "malformed", "", "", QDir::toNativeSeparators(folder.filePath("ERR/b.xml")) },
        { "a.xml", "answers", "PROC000000002", "E", QDir::toNativeSeparators(folder.filePath("BAK/a.xml.bak")) },
    };
    for (int i = 0; i < 5; ++i) {
        const QJsonObject &line = objects.at(i);
        EXPECT_EQ(str(line.value("file").toString()), expected[i].file);
        EXPECT_EQ(str(line.value("kind").toString()), expected[i].kind) << expected[i].file;
        EXPECT_EQ(str(line.value("referenceNo").toString()), expected[i].referenceNo) << expected[i].file;
        EXPECT_EQ(str(line.value("status").toString()), expected[i].status) << expected[i].file;
        EXPECT_EQ(str(line.value("went").toString()), str(expected[i].went)) << expected[i].file;
    }
    // Index 3 is b.xml, and a malformed file must give a reason.
    EXPECT_FALSE(objects.at(3).value("reason").toString().isEmpty());
    // The answer for item 3 leaves PROC000000001 as head status E and cancel state W. For
    // PROC000000002, the other answer gives W and E.
    EXPECT_EQ(str(scalar(QStringLiteral("SELECT CONCAT(idstatus, idcancelitem) FROM cmanhead "
                                        "WHERE idrefno = 'PROC000000001'"))),
        "EW");
    EXPECT_EQ(str(scalar(QStringLiteral("SELECT CONCAT(idstatus, idcancelitem) FROM cmanhead "
                                        "WHERE idrefno = 'PROC000000002'"))),
        "WE");
    // Two rows, one for each file of kind answers.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM cusresrec")).toInt(), 2);
    // Only c.xml stays at the top of the folder; the others were deleted or moved into subfolders.
    EXPECT_EQ(strs(folder.entryList(QDir::Files)), strs({ QStringLiteral("c.xml") }));
}

TEST_F(ProcessCommand, FolderDefaultsToTheStoredOneElseRes)
{
    manifests(2);
    const QString res = home.file(QStringLiteral("RES"));
    ASSERT_TRUE(QDir().mkpath(res));
    answer(res, QStringLiteral("x.xml"), "process-cama.xml", 1);
    answer(rc(), QStringLiteral("y.xml"), "process-cama.xml", 2);

    // The stored folder does not exist: RES.
    Ini_Save_Value(ini(), QStringLiteral("XML"), QStringLiteral("RCFolder"), home.file(QStringLiteral("missing")));
    // The stored folder does not exist, so this run handles only x.xml in home/RES.
    CtlResult result = run();
    ASSERT_EQ(result.exitCode, 0) << str(result.err);
    QList<QJsonObject> objects = lines(result.out);
    ASSERT_EQ(objects.size(), 1) << str(result.out);
    EXPECT_EQ(str(objects[0].value("went").toString()),
        str(QDir::toNativeSeparators(QDir(res).filePath(QStringLiteral("BAK/x.xml.bak")))));

    // Once the stored folder exists, it is used instead of RES.
    Ini_Save_Value(ini(), QStringLiteral("XML"), QStringLiteral("RCFolder"), rc());
    result = run();
    ASSERT_EQ(result.exitCode, 0) << str(result.err);
    objects = lines(result.out);
    ASSERT_EQ(objects.size(), 1) << str(result.out);
    EXPECT_EQ(str(objects[0].value("file").toString()), "y.xml");
    // The two runs set the cancel state of manifests 1 and 2 to A, one from each folder.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM cmanhead WHERE idcancelitem = 'A'")).toInt(), 2);
}

TEST_F(ProcessCommand, RefusesWhatItCannotRun)
{
    struct Case
    {
        QStringList args;
        int exitCode;
        const char *error;
    };
    // Missing --user is wrong use (exit 2); a missing folder and a refused login are refusals
    // (exit 1).
    const Case cases[] = {
        { { QStringLiteral("process"), QStringLiteral("--box"), QStringLiteral("AB01") }, 2, "--user and --box" },
        { { QStringLiteral("process"), QStringLiteral("--user"), QStringLiteral("free"), QStringLiteral("--box"),
              QStringLiteral("AB01"), QStringLiteral("--folder"), home.file(QStringLiteral("none")) },
            1, "No such folder" },
        { { QStringLiteral("process"), QStringLiteral("--user"), QStringLiteral("nobody"), QStringLiteral("--box"),
              QStringLiteral("AB01") },
            1, "Login refused" },
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // CMAN_PASSWORD is set to a wrong value for every case, so a login cannot succeed by password.
    environment.insert(QStringLiteral("CMAN_PASSWORD"), QStringLiteral("wrong"));
    for (const Case &c : cases) {
        const CtlResult result = cmanctl(home.path(), c.args, environment);
        EXPECT_EQ(result.exitCode, c.exitCode) << str(c.args.join(u' '));
        EXPECT_TRUE(result.err.contains(QString::fromLatin1(c.error))) << str(result.err);
        // No case may print any JSON line.
        EXPECT_TRUE(result.out.isEmpty()) << str(result.out);
    }
}

// A run killed in the middle leaves each file applied or untouched; the next
// run completes it and records every answer once. The run writes its lines
// into a pipe of one page that the test stops reading after the first line,
// so the run cannot end before the kill lands: it is either handling a file
// or waiting to print one.
TEST_F(ProcessCommand, KilledRunIsCompletedByTheNextOnce)
{
    // 500 files are enough that the run is still busy when the test kills it.
    constexpr int files = 500;
    manifests(files);
    for (int n = 1; n <= files; ++n)
        answer(rc(), QStringLiteral("%1.xml").arg(n, 4, 10, QChar(u'0')), "process-cmaa-control.xml", n);

    int pipeEnds[2];
    // O_CLOEXEC keeps both original ends from passing into the child; only the copy made by dup2
    // survives exec, as its stdout.
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    // F_SETPIPE_SZ shrinks the pipe to 4096 bytes and returns the new size. Once the test stops
    // reading, the child blocks on its next write after about one page of lines.
    ASSERT_GT(fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096), 0);
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, replacing stdout with the pipe, so QProcess never
    // reads those lines itself.
    process.setChildProcessModifier([out = pipeEnds[1]] { dup2(out, STDOUT_FILENO); });
    process.start(QStringLiteral(CMAN_BIN_DIR "/cmanctl"),
        { QStringLiteral("--home"), home.path(), QStringLiteral("process"), QStringLiteral("--user"),
            QStringLiteral("free"), QStringLiteral("--box"), QStringLiteral("AB01"), QStringLiteral("--folder"),
            rc() });
    ASSERT_TRUE(process.waitForStarted(10000));
    // The parent must close its write end. Otherwise read would never see end of file if the child
    // exits, and the loop below could block forever.
    close(pipeEnds[1]);
    char c = 0;
    // Reads one byte at a time up to the first newline. It stops early on end of file or error, in
    // which case c is not '\n'.
    while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') { }
    ASSERT_EQ(c, '\n') << "the run printed no line: " << str(QString::fromUtf8(process.readAllStandardError()));
    // A few more files, so that the kill may land inside one.
    QThread::msleep(20);
    // On Unix kill() sends SIGKILL, so the run gets no chance to clean up, and the exit status is
    // CrashExit.
    process.kill();
    ASSERT_TRUE(process.waitForFinished(10000));
    close(pipeEnds[0]);
    ASSERT_EQ(process.exitStatus(), QProcess::CrashExit);

    const QDir folder(rc());
    int moved = 0;
    // For each file, exactly one copy must exist, in BAK or in rc. There may be at most one
    // recorded row, items are AAA exactly when that row exists, and a backed-up file must have its
    // row. A file still in rc may already have its row if the kill came between applying and
    // moving it.
    for (int n = 1; n <= files; ++n) {
        const QString name = QStringLiteral("%1.xml").arg(n, 4, 10, QChar(u'0'));
        const bool inBackup = folder.exists(QStringLiteral("BAK/") + name + QStringLiteral(".bak"));
        const bool inRc = folder.exists(name);
        // Binds :r; for n = 7 the reference is PROC000000007.
        const QVariantMap refno { { QStringLiteral("r"), QStringLiteral("PROC%1").arg(n, 9, 10, QChar(u'0')) } };
        const int rows
            = Sql::scalar(db.db(), QStringLiteral("SELECT COUNT(*) FROM cusresrec WHERE idreferenceno = :r"), refno)
                  .toInt();
        const QString statuses = Sql::scalar(db.db(),
            QStringLiteral("SELECT GROUP_CONCAT(idstatus ORDER BY iditem SEPARATOR '') FROM cmandetail "
                           "WHERE idrefno = :r"),
            refno)
                                     .toString();
        EXPECT_NE(inBackup, inRc) << str(name);
        EXPECT_LE(rows, 1) << str(name);
        // The answer's changes stand or fall with its row.
        EXPECT_EQ(str(statuses), rows == 1 ? "AAA" : "WWW") << str(name);
        if (inBackup) {
            EXPECT_EQ(rows, 1) << str(name);
        }
        moved += inBackup ? 1 : 0;
    }
    // At least one file must be left, proving the kill landed before the run finished.
    EXPECT_LT(moved, files);

    const CtlResult result = run({ QStringLiteral("--folder"), rc() });
    ASSERT_EQ(result.exitCode, 0) << str(result.err);
    // The second run prints one line for each file left in rc.
    EXPECT_EQ(lines(result.out).size(), files - moved);
    EXPECT_TRUE(folder.entryList(QDir::Files).isEmpty());
    // 500 rows over 500 distinct references show that files applied before the kill but not moved
    // were not recorded a second time.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM cusresrec")).toInt(), files);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT idreferenceno) FROM cusresrec")).toInt(), files);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM cmanhead WHERE idstatus = 'A'")).toInt(), files);
}

} // namespace

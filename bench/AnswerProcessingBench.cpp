// Answer processing: a receive folder of answer files (CMAA, CMAR, CAMA and
// CAMR in turn, one per manifest of 5 items) applied by one run, against the
// same statements of every file (its transaction, the key look-up, the header
// read, the answer row, the status updates) sent through the client library
// in the same run. 1 000 and 10 000 files for the growth; medians of a few
// repetitions (two more for 1 000), the two sides taking turns to go first,
// the statuses and rows checked after each run.
//
//   bench_answer_processing [REPETITIONS]   default 3

#include "BenchSupport.h"
#include "Clock.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "exchange/AnswerProcessing.h"
#include "exchange/ExchangeSettings.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <vector>

namespace {

// Each of 1 000 and 10 000 files answers a different manifest, so the run is measured at this
// size. main seeds this many manifests with the same BNCH prefix and 9-digit padding that refnoOf
// writes.
constexpr int manifests = 10000;

// Zero-pads n to 9 digits after BNCH. For example, n = 42 gives BNCH000000042. This matches the
// CONCAT('BNCH', LPAD(seq, 9, '0')) rows that main inserts into cmanhead, so file n always finds
// manifest n.
QString refnoOf(int n)
{
    return QStringLiteral("BNCH%1").arg(n, 9, 10, QChar(u'0'));
}

struct Answer
{
    const char *type;
    const char *element;
    const char *inner;
};

// In turn by manifest number.
const Answer kinds[] = {
    { "CMAA", "ManifestAccept",
        "<ReceivedControlNumber>A0012690000001</ReceivedControlNumber><PortCode>2801</PortCode>"
        "<DocumentNumber>DOC-1</DocumentNumber><Message>รับข้อมูลเรียบร้อย</Message>" },
    { "CMAR", "ManifestReject",
        "<PortCode>2802</PortCode><DocumentNumber>DOC-2</DocumentNumber><ErrorCode>E104</ErrorCode>"
        "<ItemNumber>3</ItemNumber><Message>เลขทะเบียนรถไม่ถูกต้อง</Message>" },
    { "CAMA", "CancelDocumentAccept", "<DocumentNumber>DOC-3</DocumentNumber><Message>ยกเลิกแล้ว</Message>" },
    { "CAMR", "CancelDocumentReject",
        "<DocumentNumber>DOC-4</DocumentNumber><ErrorCode>C201</ErrorCode><Message>ยกเลิกไม่ได้</Message>" },
};

// The kind is kinds[n % 4]. Numbering starts at 1, so file 1 is a CMAR, file 2 a CAMA, file 3 a
// CAMR and file 4 a CMAA. The reference number inside the file is the same refnoOf(n) that appears
// in its name and in statementsOf.
QByteArray answerFile(int n)
{
    const Answer &a = kinds[n % 4];
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CUSRES>\n  <DocumentControl>\n    <MessageType>")
        + a.type + "</MessageType>\n    <ReferenceNumber>" + refnoOf(n).toLatin1()
        + "</ReferenceNumber>\n    <RegistrationID>REG</RegistrationID>\n    <DocumentDetail><" + a.element + ">"
        + a.inner + "</" + a.element + "></DocumentDetail>\n  </DocumentControl>\n</CUSRES>\n";
}

QString fileName(int n)
{
    // The digit n % 10 is appended to the fixed prefix, and the reference number follows. For
    // example, n = 13 ends in 3_CUSRES_BNCH000000013.xml. Because the name carries the reference
    // number, every file in one folder has a different name.
    return QStringLiteral("2026121409080%1_CUSRES_%2.xml").arg(n % 10).arg(refnoOf(n));
}

QByteArray quoted(const QString &text)
{
    // Wraps the text in single quotes without escaping anything. It is only used here on refnoOf
    // values, which hold letters and digits.
    return '\'' + text.toUtf8() + '\'';
}

// The statements the run sends for file n, with its values written in.
QByteArrayList statementsOf(int n)
{
    // The key must be the same text the run stores in idanswerfile, or the raw look-up and the
    // rows would differ from the run's.
    const QByteArray content = answerFile(n);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(fileName(n).toUtf8());
    // A single NUL byte sits between the name and the content, so a name "ab" with content "c"
    // does not hash the same as a name "a" with content "bc".
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(content);
    const QByteArray key = '\'' + hash.result().toHex() + '\'';
    const QByteArray r = quoted(refnoOf(n));
    const Answer &a = kinds[n % 4];
    const QByteArray type = QByteArray("'") + a.type + "'";
    // Even n gives 'A' and odd n gives 'E'. Traced through n % 4: CMAA (0) and CAMA (2) get 'A',
    // while CMAR (1) and CAMR (3) get 'E'.
    const QByteArray status = n % 2 == 0 ? "'A'" : "'E'";
    QByteArrayList sql = { "START TRANSACTION", "SELECT idanswerindex FROM cusresrec WHERE idanswerfile = " + key,
        "SELECT idmsgfnindex, idreceivedcontrol FROM cmanhead WHERE idrefno = " + r,
        "INSERT INTO cusresrec (idmessagetype, idreferenceno, idtimestamp, idreceivedcontrolno, idlocalport, "
        "idlocalporttype, iddocnumber, idmessage, iderrorcode, idstatus, idanswerfile, idanswerindex) VALUES ("
            + type + ", " + r + ", '2026-12-14T09:08:07', 'A0012690000001', '2801', '', 'DOC-1', '"
            + QByteArray("รับข้อมูลเรียบร้อย") + "', '', " + status + ", " + key + ", 0)" };
    // Cases 0 and 1 are the manifest answers: the header is updated first, then the items. A CMAA
    // marks all 5 items 'A', while a CMAR marks only item 0003. The cancel answers update
    // idcancelitem on the items first, then on the header.
    switch (n % 4) {
    case 0:
    case 1:
        sql << "UPDATE cmanhead SET idstatus = " + status
                + ", iddocnumber = 'DOC-1', idreceivedcontrol = 'A0012690000001', idrdate = '2026/12/14', "
                  "idrtime = '09:08:07' WHERE idrefno = "
                + r;
        sql << (n % 4 == 0 ? "UPDATE cmandetail SET idstatus = 'A' WHERE idrefno = " + r
                           : "UPDATE cmandetail SET idstatus = 'N' WHERE idrefno = " + r + " AND iditem = '0003'");
        break;
    default:
        sql << "UPDATE cmandetail SET idcancelitem = " + status + " WHERE idrefno = " + r;
        sql << "UPDATE cmanhead SET idcancelitem = " + status + " WHERE idrefno = " + r;
    }
    // Every file's list opens with START TRANSACTION and ends here. The raw side therefore commits
    // once per file, just as each file gets its own transaction.
    sql << "COMMIT";
    return sql;
}

void reset(const QSqlDatabase &db)
{
    // Deletes every answer row and returns every header and item to 'W'. Each measurement then
    // starts from the same state, and check counts only what that measurement did.
    Sql::exec(db, QStringLiteral("DELETE FROM cusresrec"));
    Sql::exec(db,
        QStringLiteral("UPDATE cmanhead SET idstatus = 'W', idcancelitem = 'W', iddocnumber = NULL, "
                       "idreceivedcontrol = NULL, idrdate = NULL, idrtime = NULL"));
    Sql::exec(db, QStringLiteral("UPDATE cmandetail SET idstatus = 'W', idcancelitem = 'W'"));
}

void check(const QSqlDatabase &db, int files, const char *what)
{
    // Each file inserts exactly one answer row. Each file also moves exactly one manifest: its
    // idstatus for CMAA and CMAR, or its idcancelitem for CAMA and CAMR. Both counts must
    // therefore equal files.
    const int rows = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM cusresrec")).toInt();
    const int moved = Sql::scalar(db,
        QStringLiteral("SELECT COUNT(*) FROM cmanhead WHERE idstatus <> 'W' OR "
                       "idcancelitem <> 'W'"))
                          .toInt();
    if (rows != files || moved != files) {
        std::fprintf(stderr, "%s: %d answer rows and %d manifests moved for %d files\n", what, rows, moved, files);
        // The program ends with status 1 instead of printing a time for work that was not fully
        // done.
        std::exit(1);
    }
}

double rawSeconds(MYSQL *mysql, const std::vector<QByteArrayList> &files)
{
    QElapsedTimer timer;
    timer.start();
    for (const QByteArrayList &file : files) {
        for (const QByteArray &sql : file) {
            bench::rawRun(mysql, sql);
            // mysql_store_result drains the rows of the two SELECTs before the next statement is
            // sent, which the client library requires. For the other statements it returns null
            // and nothing is freed.
            if (MYSQL_RES *result = mysql_store_result(mysql))
                mysql_free_result(result);
        }
    }
    // Only the statements are timed. Building them in statementsOf happens in main, before either
    // side runs.
    return timer.nsecsElapsed() / 1e9;
}

void writeFiles(const QString &rc, int files)
{
    // Files are numbered from 1, matching statementsOf and the seeded manifests. Writing them
    // happens before runSeconds starts its timer.
    for (int n = 1; n <= files; ++n) {
        QFile file(QDir(rc).filePath(fileName(n)));
        if (!file.open(QIODevice::WriteOnly) || file.write(answerFile(n)) < 0) {
            std::fprintf(stderr, "cannot write the answer files\n");
            std::exit(1);
        }
    }
}

double runSeconds(const QSqlDatabase &db, const QString &rc, int files)
{
    AnswerProcessingJob job;
    job.receiveFolder = rc;
    job.userLogin = QStringLiteral("bench");
    job.box = QStringLiteral("BNCH");
    QElapsedTimer timer;
    timer.start();
    // The timer covers only run(). The job's folder, login and box are set before the timer
    // starts.
    const QList<AnswerFileOutcome> outcomes = AnswerProcessing(db, job).run();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // The run counts as complete only if there is one outcome per file and the receive folder
    // holds no file afterwards.
    if (outcomes.size() != files || !QDir(rc).entryList(QDir::Files).isEmpty()) {
        std::fprintf(stderr, "the run did not deal with every file\n");
        std::exit(1);
    }
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // With no argument, 3 repetitions are used. The 1 000-file size then gets 5 turns.
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 3;
    TestDatabase cman;
    InstallSchema(cman.param(), DatabaseKind::Manifest);
    const QSqlDatabase db = cman.db();
    // Seeds the manifests through the seq_1_to_N sequence table, all in status 'W'. This is the
    // state that reset returns them to.
    Sql::exec(db,
        QStringLiteral("INSERT INTO cmanhead (idrefno, idbox, idstatus, idmsgfnindex, idcancelitem) "
                       "SELECT CONCAT('BNCH', LPAD(seq, 9, '0')), 'BNCH', 'W', 1, 'W' FROM seq_1_to_%1")
            .arg(manifests));
    // The join with seq_1_to_5 gives every manifest items 0001 to 0005, so 10 000 manifests yield
    // 50 000 item rows.
    Sql::exec(db,
        QStringLiteral("INSERT INTO cmandetail (idrefno, iditem, iddscgoods, idstatus, idcancelitem) "
                       "SELECT h.idrefno, LPAD(i.seq, 4, '0'), 'ผ้าไหม', 'W', 'W' FROM cmanhead h JOIN seq_1_to_5 i"));
    // The fixed clock's time of day matches the 09:08:07 that the raw INSERT writes as its
    // timestamp and idrtime.
    Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 8, 7)));
    MYSQL *mysql = bench::rawConnect(cman.param());
    QTemporaryDir home;

    std::printf("answer files for manifests of 5 items, CMAA/CMAR/CAMA/CAMR in turn; medians of %d (%d for 1 000)\n",
        repetitions, repetitions + 2);
    std::printf("%8s %12s %12s %8s %14s\n", "files", "run s", "raw SQL s", "ratio", "run ms/file");
    double perFileSmall = 0;
    // The 1 000-file size comes first, so perFileSmall is set before the 10 000-file line divides
    // by it.
    for (const int files : { 1000, manifests }) {
        std::vector<QByteArrayList> statements;
        for (int n = 1; n <= files; ++n)
            statements.push_back(statementsOf(n));
        std::vector<double> ours, raw;
        // Each side starts from a database at rest; they take turns going first.
        const auto measureRaw = [&] {
            reset(db);
            // A half-second pause after the reset and before the timer, in both lambdas.
            QThread::msleep(500);
            raw.push_back(rawSeconds(mysql, statements));
            check(db, files, "raw statements");
        };
        const auto measureRun = [&](int run) {
            reset(db);
            // Folder names carry both the size and the turn, so each run gets receive and program
            // folders that no earlier turn has used.
            const QString rc = PrepareReceiveFolder(home.filePath(QStringLiteral("rc%1_%2").arg(files).arg(run)),
                home.filePath(QStringLiteral("program%1_%2").arg(files).arg(run)));
            writeFiles(rc, files);
            QThread::msleep(500);
            ours.push_back(runSeconds(db, rc, files));
            check(db, files, "processing run");
        };
        // Even turns run raw first and odd turns run the processing first. With 5 turns, raw goes
        // first 3 times and the run goes first 2 times.
        const int turns = files == 1000 ? repetitions + 2 : repetitions;
        for (int run = 0; run < turns; ++run) {
            if (run % 2 == 0) {
                measureRaw();
                measureRun(run);
            } else {
                measureRun(run);
                measureRaw();
            }
        }
        // bench::median takes the middle element after sorting, which is index 2 of 5 values.
        const double o = bench::median(ours), r = bench::median(raw);
        // The last column is milliseconds per file. For example, 2.0 s for 1 000 files prints
        // 2.000.
        std::printf("%8d %12.3f %12.3f %8.2f %14.3f\n", files, o, r, o / r, o / files * 1000);
        if (files == 1000)
            perFileSmall = o / files;
        else
            std::printf("growth: time per file at %d files / at 1 000 files = %.2f\n", files, o / files / perFileSmall);
    }
    mysql_close(mysql);
    return 0;
}

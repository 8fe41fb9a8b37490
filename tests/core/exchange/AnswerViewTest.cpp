/*
 * Checks the text built from customs answer records and the grid that lists them. DescribeAnswer
 * turns one TCusresMSG into a title, a title colour and detail lines. AnswerFileLines turns the
 * outcome of one checked answer file into log lines. LoadAnswerGrid fills a ResultTable with one
 * mailbox's answers. The first two tests need no database; the grid test installs the manifest
 * schema into a TestDatabase, inserts cusresrec rows directly and reads them back through
 * LoadAnswerGrid.
 */
#include "exchange/AnswerView.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

namespace {

TEST(AnswerView, DescribesEachAnswerKind)
{
    // One record with every field filled is reused for each message type below; only messageType
    // changes between cases.
    TCusresMSG answer;
    answer.referenceNo = QStringLiteral("AB01000000001");
    answer.ReceivedControlNo = QStringLiteral("A0012512000001");
    answer.DocumentNo = QStringLiteral("D-1");
    answer.LocalPort = QStringLiteral("2801");
    answer.localPortType = QStringLiteral("P");
    answer.ItemNumber = QStringLiteral("0003");
    answer.aMessage = QStringLiteral("ข้อความ");
    answer.ErrorCode = QStringLiteral("E123");
    // These are the detail lines every kind shares, in order; the port line joins localPortType
    // and LocalPort as P:2801.
    const QStringList values { QStringLiteral("ReceivedControlNo : A0012512000001"), QStringLiteral("DocumentNo : D-1"),
        QStringLiteral("Port : P:2801"), QStringLiteral("ItemNo : 0003"), QStringLiteral("Message : ข้อความ") };
    // There are four known types, the accept and reject forms for a manifest and for its
    // cancellation, plus an unknown XXXX that must get no title.
    const struct
    {
        const char *type;
        QString title;
        bool reject;
    } cases[] = {
        { "CMAA", QStringLiteral("ManifestAccept : AB01000000001"), false },
        { "CMAR", QStringLiteral("ManifestReject : AB01000000001"), true },
        { "CAMA", QStringLiteral("CancelManifestAccept : AB01000000001"), false },
        { "CAMR", QStringLiteral("CancelManifestReject : AB01000000001"), true },
        { "XXXX", QString(), false },
    };
    // A reject kind expects the ErrorCode line ahead of the shared lines; the other kinds, the
    // unknown one included, expect only the shared lines. An empty title must come with a
    // titleColor that tests false; otherwise reject kinds expect 0xA6CAF0 and accept kinds
    // 0xFF0000.
    for (const auto &c : cases) {
        answer.messageType = QString::fromLatin1(c.type);
        const AnswerText text = DescribeAnswer(answer);
        EXPECT_EQ(text.title, c.title) << c.type;
        EXPECT_EQ(text.lines, (c.reject ? QStringList { QStringLiteral("ErrorCode : E123") } : QStringList()) + values)
            << c.type;
        if (c.title.isEmpty())
            EXPECT_FALSE(text.titleColor) << c.type;
        else
            EXPECT_EQ(text.titleColor, c.reject ? 0xA6CAF0u : 0xFF0000u) << c.type;
    }
    // text() joins the title and the lines with CR LF, so the text starts with the title followed
    // by the first detail line.
    answer.messageType = QStringLiteral("CMAA");
    EXPECT_TRUE(DescribeAnswer(answer).text().startsWith(
        QStringLiteral("ManifestAccept : AB01000000001\r\nReceivedControlNo : A0012512000001\r\n")));
}

// What a checked answer file did, in lines for the log: also what it did not
// do for a manifest this database does not hold.
TEST(AnswerView, LinesOfAnAnswerFile)
{
    // One answers file holds two applied answers of the same type: one whose manifest is in this
    // database and one whose reference number is not.
    AnswerFileOutcome answers;
    answers.fileName = QStringLiteral("CUSRES_1.xml");
    answers.kind = AnswerFileKind::Answers;
    AppliedAnswer known;
    known.record.messageType = QStringLiteral("CMAA");
    known.record.referenceNo = QStringLiteral("DEMO000000001");
    known.status = QStringLiteral("A");
    known.manifestFound = true;
    // It is copied from known, so only the reference number and manifestFound differ.
    AppliedAnswer stranger = known;
    stranger.record.referenceNo = QStringLiteral("DEMO000000099");
    stranger.manifestFound = false;
    answers.answers = { known, stranger };
    EXPECT_EQ(AnswerFileLines(answers),
        (QStringList { QStringLiteral("CUSRES_1.xml: CMAA for DEMO000000001 : status A"),
            QStringLiteral("CUSRES_1.xml: CMAA for DEMO000000099 : no manifest here, nothing written") }));

    // An error document has no list of answers. Its line names errorText where an answer names its
    // type, and it reports that there is no manifest here.
    AnswerFileOutcome error;
    error.fileName = QStringLiteral("ERR_1.xml");
    error.kind = AnswerFileKind::ErrorDocument;
    error.errorText = QStringLiteral("PKI ERROR");
    error.referenceNo = QStringLiteral("DEMO000000099");
    EXPECT_EQ(AnswerFileLines(error),
        QStringList { QStringLiteral("ERR_1.xml: PKI ERROR for DEMO000000099 : no manifest here, nothing written") });

    // A malformed file yields a single line holding only the file name and the reason.
    AnswerFileOutcome broken;
    broken.fileName = QStringLiteral("X.xml");
    broken.kind = AnswerFileKind::Malformed;
    broken.reason = QStringLiteral("not well-formed");
    EXPECT_EQ(AnswerFileLines(broken), QStringList { QStringLiteral("X.xml: not well-formed") });
}

TEST(AnswerView, GridListsTheMailboxsAnswersLatestFirst)
{
    // A fresh database with the manifest schema, so cusresrec exists and starts empty.
    TestDatabase db;
    InstallSchema(db.param(), DatabaseKind::Manifest);
    // The mailbox id leads the reference number. Three rows belong to AB01, two of them sharing a
    // timestamp. One belongs to AB02, and one holds an underscore, which a LIKE pattern would
    // treat as a wildcard.
    const struct
    {
        const char *refno;
        const char *stamp;
    } rows[] = {
        { "AB01000000001", "2026-12-14T09:00:00" }, { "AB01000000002", "2026-12-14T10:00:00" },
        { "AB01000000003", "2026-12-14T10:00:00" }, { "AB02000000001", "2026-12-14T11:00:00" }, // another mailbox
        { "A_01000000001", "2026-12-14T12:00:00" }, // "_" of a box id matches only itself
    };
    for (const auto &row : rows)
        Sql::exec(db.db(),
            QStringLiteral("INSERT INTO cusresrec (idmessagetype, idreferenceno, idtimestamp, idstatus) "
                           "VALUES ('CMAA', :r, :t, 'A')"),
            { { QStringLiteral("r"), QString::fromLatin1(row.refno) },
                { QStringLiteral("t"), QString::fromLatin1(row.stamp) } });
    // AB01 lists its three rows newest first, and the two equal timestamps come out with the
    // higher reference number first. A_01 matches only its own row and no AB01 row. A box of %
    // matches nothing.
    const struct
    {
        QString box;
        QStringList expected;
    } cases[] = {
        { QStringLiteral("AB01"),
            { QStringLiteral("AB01000000003"), QStringLiteral("AB01000000002"), QStringLiteral("AB01000000001") } },
        { QStringLiteral("A_01"), { QStringLiteral("A_01000000001") } },
        { QStringLiteral("%"), {} },
    };
    for (const auto &c : cases) {
        ResultTable table;
        // Each case fills a fresh table, and its rows are read back by column name.
        LoadAnswerGrid(table, db.db(), c.box);
        QStringList listed;
        for (int row = 0; row < table.rowCount(); ++row)
            listed << table.text(row, QStringLiteral("idreferenceno"));
        EXPECT_EQ(listed, c.expected) << c.box.toStdString();
        // The grid carries an iditem column even though the inserted rows set no item.
        EXPECT_GE(table.columnIndex(QStringLiteral("iditem")), 0);
    }
}

} // namespace

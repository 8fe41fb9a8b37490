#include "exchange/AnswerMailStore.h"
#include "Clock.h"
#include "CoreError.h"
#include "DateTexts.h"
#include "support/ManifestTestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

namespace {

using manifesttest::ManifestTestDb;

const QString refNo = QStringLiteral("A001670100001");
const QString stamp = QStringLiteral("2026121409050745"); // of the fixed clock below

struct MailPart
{
    std::optional<QByteArray> fileName; // none: a text part
    QByteArray content;
};

const MailPart textPart { std::nullopt, QByteArray() };

MailPart attachment(const QByteArray &name, const QByteArray &content = "<Answer>accepted</Answer>\r\n")
{
    return { name, content };
}

// An answer mail as the customs side sends it: the parts in base64.
QByteArray answerMail(const QString &subject, const QList<MailPart> &parts)
{
    QByteArray raw = "From: customs@mail.example\r\nSubject: " + subject.toUtf8()
        + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"part\"\r\n\r\n";
    for (const MailPart &part : parts) {
        raw += "--part\r\n";
        if (part.fileName)
            raw += "Content-Type: application/xml\r\nContent-Disposition: attachment; filename=\"" + *part.fileName
                + "\"\r\n";
        else
            raw += "Content-Type: text/plain; charset=windows-874\r\n";
        raw += "Content-Transfer-Encoding: base64\r\n\r\n" + part.content.toBase64() + "\r\n";
    }
    return raw + "--part--\r\n";
}

class AnswerMailStoreTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        ManifestTestDb::SetUp();
        manifestseed::addManifest(db(), refNo, QStringLiteral("A001"), QStringLiteral("W"));
        ASSERT_TRUE(QDir(m_top.path()).mkpath(QStringLiteral("RC")));
        Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7, 45)));
    }
    void TearDown() override { Clock::setFixed({}); }

    AnswerMailContext context(bool renamingHost = false)
    {
        return { db(), rc(), QStringLiteral("clerk"), QStringLiteral("A001"), renamingHost };
    }

    QString rc() const { return m_top.filePath(QStringLiteral("RC")); }
    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QStringList loggedStatuses()
    {
        return column(observer(), QStringLiteral("SELECT idstatus FROM xmlrec WHERE idrefno = :refno ORDER BY id"),
            { { QStringLiteral("refno"), refNo } });
    }
    QString manifestStatus()
    {
        return column(observer(), QStringLiteral("SELECT idstatus FROM cmanhead WHERE idrefno = :refno"),
            { { QStringLiteral("refno"), refNo } })
            .value(0);
    }

    QTemporaryDir m_top;
};

TEST_F(AnswerMailStoreTest, AnswersStoredAndLogged)
{
    const QByteArray errorAnswer = "<Answer>\r\n  <ErrorMessage>bad weight</ErrorMessage>\r\n</Answer>\r\n";
    const struct
    {
        const char *label;
        QString subject;
        bool renamingHost;
        QList<MailPart> parts;
        QStringList statuses;
        QStringList rcFiles;
        QStringList errFiles;
        const char *manifestStatus;
        bool answersArrived;
    } cases[] = {
        { "receipt: text part and attachment, two rows", QStringLiteral("XML_DATA:CMAN:A001670100001:0105551234567"),
            false, { textPart, attachment("CMAN_A001670100001.xml") }, { "Receive", "Receive" },
            { stamp + QStringLiteral("CMAN_A001670100001.xml") }, {}, "W", true },
        { "receipt on the renaming host", QStringLiteral("XML_DATA: CMAN_A001670100001.xml"), true,
            { attachment("answer.xml") }, { "Receive" }, { stamp + QStringLiteral("answer.xml") }, {}, "W", true },
        { "receipt whose attachment holds an error message", QStringLiteral("XML_DATA:CMAN:A001670100001"), false,
            { textPart, attachment("err.xml", errorAnswer), textPart }, { "Receive", "error format", "error format" },
            {}, { stamp + QStringLiteral("err.xml") }, "E", true },
        { "error mail", QStringLiteral("ERR_RESP=3ACMAN=3AA001670100001"), false, { textPart, attachment("reply.xml") },
            { "error format", "error format" }, {}, { stamp + QStringLiteral("reply.xml") }, "E", false },
        { "acknowledgement: nothing stored, one row", QStringLiteral("ACK:CMAN:A001670100001"), false,
            { textPart, attachment("ack.xml"), attachment("ack2.xml") }, { "process" }, {}, {}, "W", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Sql::exec(db(), QStringLiteral("DELETE FROM xmlrec"));
        Sql::exec(db(), QStringLiteral("UPDATE cmanhead SET idstatus = 'W'"));

        const AnswerMailOutcome outcome = StoreAnswerMail(context(c.renamingHost), answerMail(c.subject, c.parts));

        EXPECT_TRUE(outcome.remove);
        EXPECT_EQ(outcome.answersArrived, c.answersArrived);
        EXPECT_EQ(str(outcome.referenceNo), str(refNo));
        EXPECT_EQ(strs(loggedStatuses()), strs(c.statuses));
        EXPECT_EQ(str(manifestStatus()), c.manifestStatus);
        EXPECT_EQ(strs(filesIn(rc())), strs(c.rcFiles));
        const QString err = QDir(rc()).filePath(QStringLiteral("ERR"));
        EXPECT_EQ(strs(filesIn(err)), strs(c.errFiles));

        QStringList stored;
        for (const QString &name : c.rcFiles)
            stored << QDir(rc()).filePath(name);
        for (const QString &name : c.errFiles)
            stored << QDir(err).filePath(name);
        EXPECT_EQ(strs(outcome.storedFiles), strs(stored));
        for (const QString &path : std::as_const(stored)) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            EXPECT_TRUE(content == errorAnswer || content == attachment("x").content);
            file.close();
            QFile::remove(path);
        }
    }
    const auto row
        = rows(observer(), QStringLiteral("SELECT idxmltype, idrefno, iduserpg, idbox, iddatestamp FROM xmlrec"));
    ASSERT_EQ(row.size(), 1);
    manifesttest::expectSameRow(row[0],
        { { QStringLiteral("idxmltype"), QStringLiteral("CMAN") }, { QStringLiteral("idrefno"), refNo },
            { QStringLiteral("iduserpg"), QStringLiteral("clerk") },
            { QStringLiteral("idbox"), QStringLiteral("A001") },
            { QStringLiteral("iddatestamp"), DateTexts::storedDate(QDate(2026, 12, 14)) } });
}

TEST_F(AnswerMailStoreTest, MailsLeftAlone)
{
    const struct
    {
        const char *label;
        QString subject;
        AnswerKind kind;
    } cases[] = {
        { "unknown reference number", QStringLiteral("XML_DATA:CMAN:A001679999999"), AnswerKind::Receipt },
        { "acknowledgement of an unknown one", QStringLiteral("ACK:CMAN:A001679999999"), AnswerKind::Acknowledgement },
        { "no answer", QStringLiteral("Re: your invoice"), AnswerKind::None },
        { "quote in the reference number", QStringLiteral("XML_DATA:CMAN:A' OR '1'='1"), AnswerKind::Receipt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const AnswerMailOutcome outcome
            = StoreAnswerMail(context(), answerMail(c.subject, { textPart, attachment("CMAN_A001679999999.xml") }));
        EXPECT_FALSE(outcome.remove);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_TRUE(outcome.storedFiles.isEmpty());
        EXPECT_TRUE(filesIn(rc()).isEmpty());
        EXPECT_EQ(Sql::scalar(observer(), QStringLiteral("SELECT COUNT(*) FROM xmlrec")).toInt(), 0);
    }
}

TEST_F(AnswerMailStoreTest, HostileOrRepeatedAttachmentNamesStayInTheReceiveFolder)
{
    // In the quoted parameter "\\" stands for one backslash.
    const QByteArray names[] = { "x", "../x", "/etc/passwd", "a\\\\..\\\\b", "..", "C:\\\\evil.xml", "a:b?.xml",
        "  ...  ", "bad\x01name.xml", QByteArray(300, 'n') + ".xml" };
    QList<MailPart> parts;
    for (const QByteArray &name : names)
        parts << attachment(name);
    const AnswerMailOutcome outcome
        = StoreAnswerMail(context(), answerMail(QStringLiteral("XML_DATA:CMAN:A001670100001"), parts));

    ASSERT_TRUE(outcome.remove);
    for (const QString &path : outcome.storedFiles)
        EXPECT_EQ(str(QFileInfo(path).absolutePath()), str(QFileInfo(rc()).absoluteFilePath())) << str(path);
    QStringList expected { stamp + QStringLiteral("x"), stamp + QStringLiteral("_2_x"),
        stamp + QStringLiteral("passwd"), stamp + QStringLiteral("b"), stamp + QStringLiteral("attachment"),
        stamp + QStringLiteral("_2_attachment"), stamp + QStringLiteral("evil.xml"), stamp + QStringLiteral("a_b_.xml"),
        stamp + QStringLiteral("bad_name.xml"), stamp + QString(196, u'n') + QStringLiteral(".xml") };
    expected.sort();
    EXPECT_EQ(strs(filesIn(rc())), strs(expected));
    EXPECT_EQ(strs(QDir(m_top.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)), strs({ "RC" }));
}

TEST_F(AnswerMailStoreTest, FailureKeepsTheMailAndRemovesItsFiles)
{
    const QByteArray mail = answerMail(QStringLiteral("XML_DATA:CMAN:A001670100001"),
        { attachment("first.xml"), attachment("big.xml", QByteArray(1001, 'b')) });
    AnswerMailContext small = context();
    small.maxPartBytes = 1000;
    EXPECT_THROW(StoreAnswerMail(small, mail), FileError);
    EXPECT_TRUE(filesIn(rc()).isEmpty());
    EXPECT_TRUE(loggedStatuses().isEmpty());

    // The log cannot be written: the files already stored go again.
    Sql::exec(db(), QStringLiteral("DROP TABLE xmlrec"));
    EXPECT_THROW(StoreAnswerMail(
                     context(), answerMail(QStringLiteral("ERRRESP:CMAN:A001670100001"), { attachment("first.xml") })),
        DatabaseError);
    EXPECT_TRUE(filesIn(rc()).isEmpty());
    EXPECT_TRUE(filesIn(QDir(rc()).filePath(QStringLiteral("ERR"))).isEmpty());
    EXPECT_EQ(str(manifestStatus()), "W");
}

TEST_F(AnswerMailStoreTest, ABatchKeepsItsMailsOnlyOnceCommitted)
{
    AnswerMailContext small = context();
    small.maxPartBytes = 1000;
    const QByteArray good = answerMail(QStringLiteral("XML_DATA:CMAN:A001670100001"), { attachment("a.xml") });
    const QByteArray bad
        = answerMail(QStringLiteral("XML_DATA:CMAN:A001670100001"), { attachment("big.xml", QByteArray(1001, 'b')) });
    {
        // Abandoned: what it wrote goes again, nothing is logged.
        AnswerMailBatch batch(small);
        EXPECT_TRUE(batch.add(good).remove);
        EXPECT_EQ(filesIn(rc()).size(), 1);
    }
    EXPECT_TRUE(filesIn(rc()).isEmpty());
    EXPECT_TRUE(loggedStatuses().isEmpty());

    // A mail that fails leaves the others of its batch alone.
    AnswerMailBatch batch(small);
    EXPECT_TRUE(batch.add(good).remove);
    EXPECT_THROW(batch.add(bad), FileError);
    EXPECT_TRUE(batch.add(good).remove);
    EXPECT_EQ(batch.size(), 2);
    EXPECT_TRUE(loggedStatuses().isEmpty()); // nothing logged before the commit
    batch.commit();
    EXPECT_EQ(batch.size(), 0);
    EXPECT_EQ(filesIn(rc()).size(), 2);
    EXPECT_EQ(loggedStatuses().size(), 2);
}

} // namespace

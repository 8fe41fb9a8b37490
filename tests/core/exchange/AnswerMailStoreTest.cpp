/*
 * Checks StoreAnswerMail and AnswerMailBatch. Given a raw answer mail, they decide from its sender
 * and subject whether it answers a known manifest and store its .xml attachments in the receive
 * folder, or in its ERR subfolder when the answer is an error. They also log rows in xmlrec and
 * update the status in cmanhead. The fixture seeds two manifests, creates RC under a temporary
 * folder and fixes Clock, so every written file name begins with the same stamp. answerMail builds
 * the multipart mails with base64 parts. Failure cases check that a throw leaves no written file
 * and no logged row behind.
 */
#include "exchange/AnswerMailStore.h"
#include "Clock.h"
#include "CoreError.h"
#include "DateTexts.h"
#include "exchange/ReceivedMail.h"
#include "support/ManifestTestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

namespace {

using manifesttest::ManifestTestDb;

const QString refNo = QStringLiteral("A001670100001");
const QString otherRefNo = QStringLiteral("A001670100002"); // a second manifest of the mailbox
// Every stored or quarantined file name begins with this, because SetUp fixes the clock.
const QString stamp = QStringLiteral("2026121409050745"); // of the fixed clock below
// Bytes, so it can be joined into From lines; context() turns it into the customs address with
// fromLatin1.
const QByteArray customs = "customs@mail.example";

// A customs acceptance of the manifest refno.
QByteArray acceptance(const QString &refno = refNo)
{
    // The ReferenceNumber is the manifest the document answers; passing otherRefNo builds a
    // document that disagrees with the mail's subject.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CUSRES><DocumentControl>"
           "<MessageType>CMAA</MessageType><ReferenceNumber>"
        + refno.toUtf8()
        + "</ReferenceNumber><DocumentDetail><ManifestAccept>"
          "<ReceivedControlNumber>A0012690000001</ReceivedControlNumber><DocumentNumber>DOC-9</DocumentNumber>"
          "</ManifestAccept></DocumentDetail></DocumentControl></CUSRES>\r\n";
}

struct MailPart
{
    std::optional<QByteArray> fileName; // none: a text part
    QByteArray content;
};

// An empty text part; in the tables it sits beside attachments or stands alone.
const MailPart textPart { std::nullopt, QByteArray() };

// By default the attachment holds an acceptance of refNo, which matches the subjects used in most
// cases.
MailPart attachment(const QByteArray &name, const QByteArray &content = acceptance())
{
    return { name, content };
}

// An answer mail as the customs side sends it: the parts in base64. from is
// the whole From header line, none without one.
QByteArray answerMail(
    const QString &subject, const QList<MailPart> &parts, const std::optional<QByteArray> &from = "From: " + customs)
{
    // An empty optional writes no sender line at all; otherwise the given line goes in verbatim,
    // so cases can supply malformed or foreign From lines.
    QByteArray raw = from ? *from + "\r\n" : QByteArray();
    raw += "Subject: " + subject.toUtf8()
        + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"part\"\r\n\r\n";
    // Every part is base64, so a stored file that equals the original bytes shows the decoding
    // worked. Attachments are marked only by the filename in Content-Disposition.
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
        // refNo starts with status W and otherRefNo with E; the untrusted-mail cases check that
        // both stay so.
        manifestseed::addManifest(db(), refNo, QStringLiteral("A001"), QStringLiteral("W"));
        manifestseed::addManifest(db(), otherRefNo, QStringLiteral("A001"), QStringLiteral("E"));
        // Only RC is created; ERR and the quarantine folder are left for the code under test to
        // make, and MailsLeftAlone relies on the quarantine folder never appearing.
        ASSERT_TRUE(QDir(m_top.path()).mkpath(QStringLiteral("RC")));
        Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7, 45)));
    }
    // Clearing the fixed time gives later tests the real clock again.
    void TearDown() override { Clock::setFixed({}); }

    AnswerMailContext context(bool renamingHost = false)
    {
        AnswerMailContext context;
        context.db = db();
        context.rcFolder = rc();
        context.userLogin = QStringLiteral("clerk");
        context.box = QStringLiteral("A001");
        context.renamingHost = renamingHost;
        context.quarantineFolder = quarantine();
        context.customsAddress = QString::fromLatin1(customs);
        return context;
    }

    QString rc() const { return m_top.filePath(QStringLiteral("RC")); }
    QString err() const { return QDir(rc()).filePath(QStringLiteral("ERR")); }
    QString quarantine() const { return m_top.filePath(QStringLiteral("QUARANTINE")); }
    // Hidden and system files are listed too, so leftover temporary files would show. The list is
    // sorted by name so it can be compared with sorted expectations.
    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // Only rows of refNo, in insertion order; rows logged under another reference would not show
    // here.
    QStringList loggedStatuses()
    {
        return column(observer(), QStringLiteral("SELECT idstatus FROM xmlrec WHERE idrefno = :refno ORDER BY id"),
            { { QStringLiteral("refno"), refNo } });
    }
    QString manifestStatus(const QString &refno = refNo)
    {
        // value(0) yields an empty string when the manifest has no row.
        return column(observer(), QStringLiteral("SELECT idstatus FROM cmanhead WHERE idrefno = :refno"),
            { { QStringLiteral("refno"), refno } })
            .value(0);
    }
    // EXPECT rather than ASSERT, since an ASSERT cannot return from a function that yields a
    // value.
    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << str(path);
        return file.readAll();
    }
    // Empties the folders and the log between the cases of a table.
    void clear()
    {
        Sql::exec(db(), QStringLiteral("DELETE FROM xmlrec"));
        Sql::exec(db(), QStringLiteral("UPDATE cmanhead SET idstatus = 'W' WHERE idrefno = :refno"),
            { { QStringLiteral("refno"), refNo } });
        for (const QString &folder : { rc(), err(), quarantine() })
            for (const QString &name : filesIn(folder))
                QFile::remove(QDir(folder).filePath(name));
    }

    QTemporaryDir m_top;
};

TEST_F(AnswerMailStoreTest, AnswersStoredAndLogged)
{
    const QByteArray errorAnswer = "<Answer>\r\n  <ErrorMessage>bad weight</ErrorMessage>\r\n</Answer>\r\n";
    // One row per mail kind: the subject, the host mode, the parts, and everything expected
    // afterwards.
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
            { attachment("answer.XML") }, { "Receive" }, { stamp + QStringLiteral("answer.XML") }, {}, "W", true },
        { "receipt whose attachment holds an error message", QStringLiteral("XML_DATA:CMAN:A001670100001"), false,
            { textPart, attachment("err.xml", errorAnswer), textPart }, { "Receive", "error format", "error format" },
            {}, { stamp + QStringLiteral("err.xml") }, "E", true },
        { "error mail", QStringLiteral("ERR_RESP=3ACMAN=3AA001670100001"), false, { textPart, attachment("reply.xml") },
            { "error format", "error format" }, {}, { stamp + QStringLiteral("reply.xml") }, "E", false },
        { "acknowledgement: nothing stored, one row", QStringLiteral("ACK:CMAN:A001670100001"), false,
            { textPart, attachment("ack.xml"), attachment("ack2.xml") }, { "process" }, {}, {}, "W", false },
    };
    // Cases share the database and folders, so each one starts from clear().
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        clear();

        // Across these rows, an acceptance stays in RC and keeps status W. An error, whether named
        // by the subject or found inside the attachment, goes to ERR and sets status E. An
        // acknowledgement stores nothing and logs one "process" row. answersArrived is true only
        // for receipts.
        const AnswerMailOutcome outcome = StoreAnswerMail(context(c.renamingHost), answerMail(c.subject, c.parts));

        EXPECT_TRUE(outcome.remove);
        EXPECT_TRUE(outcome.keptAside.isEmpty());
        EXPECT_EQ(outcome.answersArrived, c.answersArrived);
        EXPECT_EQ(str(outcome.referenceNo), str(refNo));
        EXPECT_EQ(strs(loggedStatuses()), strs(c.statuses));
        EXPECT_EQ(str(manifestStatus()), c.manifestStatus);
        EXPECT_EQ(strs(filesIn(rc())), strs(c.rcFiles));
        EXPECT_EQ(strs(filesIn(err())), strs(c.errFiles));
        EXPECT_TRUE(filesIn(quarantine()).isEmpty());

        // Expected paths are listed RC first, then ERR, matching the order of outcome.storedFiles.
        QStringList stored;
        for (const QString &name : c.rcFiles)
            stored << QDir(rc()).filePath(name);
        for (const QString &name : c.errFiles)
            stored << QDir(err()).filePath(name);
        EXPECT_EQ(strs(outcome.storedFiles), strs(stored));
        for (const QString &path : std::as_const(stored)) {
            const QByteArray content = contentOf(path);
            EXPECT_TRUE(content == errorAnswer || content == acceptance());
        }
    }
    // clear() ran before every case, so only the last case's row, the acknowledgement, is left to
    // check the logged columns.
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
    // Each of these mails is neither answered nor quarantined: its subject names no known manifest
    // or is no answer at all, whatever its sender.
    const struct
    {
        const char *label;
        QString subject;
        AnswerKind kind;
        QByteArray from;
    } cases[] = {
        { "unknown reference number", QStringLiteral("XML_DATA:CMAN:A001679999999"), AnswerKind::Receipt, customs },
        { "acknowledgement of an unknown one", QStringLiteral("ACK:CMAN:A001679999999"), AnswerKind::Acknowledgement,
            customs },
        { "no answer", QStringLiteral("Re: your invoice"), AnswerKind::None, customs },
        { "quote in the reference number", QStringLiteral("XML_DATA:CMAN:A' OR '1'='1"), AnswerKind::Receipt, customs },
        { "a stranger's, for an unknown manifest", QStringLiteral("XML_DATA:CMAN:A001679999999"), AnswerKind::Receipt,
            "someone@elsewhere.example" },
        { "a stranger's, of no kind", QStringLiteral("Hello"), AnswerKind::None, "someone@elsewhere.example" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const AnswerMailOutcome outcome = StoreAnswerMail(
            context(), answerMail(c.subject, { textPart, attachment("CMAN_A001679999999.xml") }, "From: " + c.from));
        EXPECT_FALSE(outcome.remove);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_TRUE(outcome.storedFiles.isEmpty());
        EXPECT_TRUE(outcome.keptAside.isEmpty());
        EXPECT_TRUE(filesIn(rc()).isEmpty());
        // The quarantine folder is not even created for these mails.
        EXPECT_FALSE(QFileInfo::exists(quarantine()));
        EXPECT_EQ(Sql::scalar(observer(), QStringLiteral("SELECT COUNT(*) FROM xmlrec")).toInt(), 0);
    }
}

// A mail is an answer only when it comes from customs and answers the
// manifest its subject names; else it is kept whole in the quarantine
// folder, logged with the reason and taken off the server, and nothing of
// it reaches the receive folder.
TEST_F(AnswerMailStoreTest, MailsNotTrustedAreKeptAside)
{
    // CMAN_TEST_DATA_DIR is supplied by the build and points at the sample answer files.
    QFile pki(QStringLiteral(CMAN_TEST_DATA_DIR "/answers/process-error-pki.xml"));
    ASSERT_TRUE(pki.open(QIODevice::ReadOnly));
    // Swaps the sample's reference number for otherRefNo, so the error document names a manifest
    // other than the subject's.
    const QByteArray errorForOther = pki.readAll().replace("PROC000000001", otherRefNo.toLatin1());
    const QString receipt = QStringLiteral("XML_DATA:CMAN:A001670100001:0105551234567");
    const struct
    {
        const char *label;
        QByteArray from; // the From line
        QString subject;
        QList<MailPart> parts;
        // The exact reason returned in the outcome and logged as the only row's status.
        QString reason;
    } cases[] = {
        { "another sender, an acceptance of a second manifest", "From: Customs <attacker@evil.example>", receipt,
            { textPart, attachment("CUSRES.xml", acceptance(otherRefNo)) },
            QStringLiteral("not from customs: attacker@evil.example") },
        { "another sender, an error mail", "From: attacker@evil.example", QStringLiteral("ERR_RESP:CMAN:A001670100001"),
            { attachment("err.xml", "<ErrorMessage>forged</ErrorMessage>") },
            QStringLiteral("not from customs: attacker@evil.example") },
        { "another sender, an acknowledgement", "From: attacker@evil.example", QStringLiteral("ACK:CMAN:A001670100001"),
            { textPart }, QStringLiteral("not from customs: attacker@evil.example") },
        { "a look-alike of a listed domain", "From: clerk@evilcustoms.example", receipt, { attachment("a.xml") },
            QStringLiteral("not from customs: clerk@evilcustoms.example") },
        { "a listed domain inside another", "From: clerk@customs.example.evil.example", receipt,
            { attachment("a.xml") }, QStringLiteral("not from customs: clerk@customs.example.evil.example") },
        { "the customs address and another", "From: " + customs + ", attacker@evil.example", receipt,
            { attachment("a.xml") }, QStringLiteral("not from customs: no single sender address") },
        { "a group naming the customs address", "From: team: " + customs + ";", receipt, { attachment("a.xml") },
            QStringLiteral("not from customs: no single sender address") },
        { "no sender", "X-From: " + customs, receipt, { attachment("a.xml") },
            QStringLiteral("not from customs: no single sender address") },
        { "from customs, an acceptance of a second manifest", "From: " + customs, receipt,
            { textPart, attachment("CUSRES.xml", acceptance(otherRefNo)) },
            QStringLiteral("answer for A001670100002 under subject A001670100001") },
        { "from customs, the second attachment answers a second manifest", "From: " + customs, receipt,
            { attachment("a.xml"), attachment("b.xml", acceptance(otherRefNo)) },
            QStringLiteral("answer for A001670100002 under subject A001670100001") },
        { "from customs, an error document of a second manifest", "From: " + customs,
            QStringLiteral("ERR_RESP:CMAN:A001670100001"), { attachment("err.xml", errorForOther) },
            QStringLiteral("error document for A001670100002 under subject A001670100001") },
        { "from customs, an attachment that is no XML", "From: " + customs, receipt, { attachment("a.xml", "not xml") },
            QStringLiteral("The answer file a.xml cannot be read: not well-formed XML (No document element found "
                           "at offset 7)") },
        { "from customs, XML without an answer", "From: " + customs, receipt,
            { attachment("a.xml", "<Answer>accepted</Answer>") }, QStringLiteral("a.xml holds no answer") },
        { "from customs, a reason holding what the log cannot", "From: " + customs, receipt,
            { attachment("a.xml", acceptance(u8("ÉV\u2028IL"))) },
            QStringLiteral("answer for _V_IL under subject A001670100001") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        clear();
        AnswerMailContext listing = context();
        // Besides the customs address, any sender in this domain is trusted.
        listing.site.answerSenders = QStringList { QStringLiteral("@customs.example") };
        const QByteArray raw = answerMail(c.subject, c.parts, c.from);

        const AnswerMailOutcome outcome = StoreAnswerMail(listing, raw);

        EXPECT_TRUE(outcome.remove);
        EXPECT_FALSE(outcome.answersArrived);
        EXPECT_TRUE(outcome.storedFiles.isEmpty());
        EXPECT_EQ(str(outcome.reason), str(c.reason));
        // The whole mail is kept under the stamp and ".eml", byte for byte equal to the raw mail.
        EXPECT_EQ(str(outcome.keptAside), str(QDir(quarantine()).filePath(stamp + QStringLiteral(".eml"))));
        EXPECT_EQ(contentOf(outcome.keptAside), raw);
        EXPECT_EQ(strs(loggedStatuses()), strs({ c.reason }));
        EXPECT_TRUE(filesIn(rc()).isEmpty());
        EXPECT_TRUE(filesIn(err()).isEmpty());
        // Neither manifest's status changes for a mail kept aside.
        EXPECT_EQ(str(manifestStatus()), "W");
        EXPECT_EQ(str(manifestStatus(otherRefNo)), "E");
    }

    // A second one in the same millisecond keeps the first.
    clear();
    const QByteArray forged = answerMail(receipt, { attachment("a.xml") }, "From: attacker@evil.example");
    StoreAnswerMail(context(), forged);
    EXPECT_EQ(str(StoreAnswerMail(context(), forged).keptAside),
        str(QDir(quarantine()).filePath(stamp + QStringLiteral("_2.eml"))));
    EXPECT_EQ(filesIn(quarantine()).size(), 2);
}

// Matching ignores letter case. The customs address is trusted with an empty list, an address is
// taken from inside angle brackets, and an entry starting with "@" stands for a whole domain.
TEST_F(AnswerMailStoreTest, ListedSendersAreTrusted)
{
    const struct
    {
        const char *label;
        QByteArray from;
        QStringList listed;
    } cases[] = {
        { "the customs address in other letters", "From: CUSTOMS@Mail.Example", {} },
        { "a listed address", "From: Agency <Agent@Broker.Example>", { QStringLiteral("agent@broker.example") } },
        { "a listed domain", "From: night.desk@customs.example",
            { QStringLiteral("agent@broker.example"), QStringLiteral("@Customs.Example") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        clear();
        AnswerMailContext listing = context();
        listing.site.answerSenders = c.listed;

        const AnswerMailOutcome outcome = StoreAnswerMail(listing,
            answerMail(QStringLiteral("XML_DATA:CMAN:A001670100001"), { textPart, attachment("a.xml") }, c.from));

        EXPECT_TRUE(outcome.remove);
        EXPECT_TRUE(outcome.keptAside.isEmpty());
        EXPECT_EQ(strs(filesIn(rc())), strs({ stamp + QStringLiteral("a.xml") }));
        EXPECT_EQ(strs(loggedStatuses()), strs({ "Receive", "Receive" }));
    }
}

// Only attachments named ".xml" are stored, at most the site's number of
// them; the rest are counted in one row, and a mail of many parts writes no
// more rows than an ordinary one may.
TEST_F(AnswerMailStoreTest, AttachmentsStoredAtMostTheLimit)
{
    // 2000 attachments plus a closing text part, to show the row count stays bounded.
    QList<MailPart> many;
    for (int i = 0; i < 2000; ++i)
        many << attachment(QByteArray::number(i) + ".xml");
    many << textPart;
    const struct
    {
        const char *label;
        int limit;
        QList<MailPart> parts;
        QStringList stored;
        QStringList statuses;
    } cases[] = {
        { "a few of each", 3,
            { textPart, attachment("a.xml"), attachment("note.txt"), attachment("b.XML"), attachment("c.xml.exe"),
                attachment("c.xml"), attachment("d.xml"), textPart },
            { stamp + QStringLiteral("a.xml"), stamp + QStringLiteral("b.XML"), stamp + QStringLiteral("c.xml") },
            { "Receive", "Receive", "Receive", "Receive", "3 attachment(s) not stored" } },
        { "two thousand at the default limit", MailSite::defaultMaxAttachments, many, {},
            QStringList(MailSite::defaultMaxAttachments + 1, QStringLiteral("Receive"))
                << QStringLiteral("1980 attachment(s) not stored") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        clear();
        AnswerMailContext limited = context();
        limited.site.maxAttachments = c.limit;

        const AnswerMailOutcome outcome
            = StoreAnswerMail(limited, answerMail(QStringLiteral("XML_DATA:CMAN:A001670100001"), c.parts));

        EXPECT_TRUE(outcome.remove);
        // Both cases hold more .xml attachments than their limit, so exactly the limit is stored.
        EXPECT_EQ(outcome.storedFiles.size(), c.limit);
        EXPECT_EQ(filesIn(rc()).size(), c.limit);
        if (!c.stored.isEmpty()) {
            EXPECT_EQ(strs(filesIn(rc())), strs(c.stored));
        }
        EXPECT_EQ(strs(loggedStatuses()), strs(c.statuses));
    }
}

TEST_F(AnswerMailStoreTest, HostileOrRepeatedAttachmentNamesStayInTheReceiveFolder)
{
    // In the quoted parameter "\\" stands for one backslash.
    const QByteArray names[] = { "x.xml", "../x.xml", "/etc/passwd.xml", "a\\\\..\\\\b.xml", "C:\\\\evil.xml",
        "a:b?.xml", "bad\x01name.xml", QByteArray(300, 'n') + ".xml",
        // shortened from the front, so that a blank would lead
        QByteArray("ab ") + QByteArray(195, 'm') + ".xml" };
    QList<MailPart> parts;
    for (const QByteArray &name : names)
        parts << attachment(name);
    const AnswerMailOutcome outcome
        = StoreAnswerMail(context(), answerMail(QStringLiteral("XML_DATA:CMAN:A001670100001"), parts));

    ASSERT_TRUE(outcome.remove);
    for (const QString &path : outcome.storedFiles)
        EXPECT_EQ(str(QFileInfo(path).absolutePath()), str(QFileInfo(rc()).absoluteFilePath())) << str(path);
    QStringList expected { stamp + QStringLiteral("x.xml"), stamp + QStringLiteral("_2_x.xml"),
        stamp + QStringLiteral("passwd.xml"), stamp + QStringLiteral("b.xml"), stamp + QStringLiteral("evil.xml"),
        stamp + QStringLiteral("a_b_.xml"), stamp + QStringLiteral("bad_name.xml"),
        stamp + QString(196, u'n') + QStringLiteral(".xml"), stamp + QString(195, u'm') + QStringLiteral(".xml") };
    expected.sort();
    EXPECT_EQ(strs(filesIn(rc())), strs(expected));
    // Nothing was written beside RC under the temporary folder, so no name climbed out of it.
    EXPECT_EQ(strs(QDir(m_top.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)), strs({ "RC" }));

    // Names with nothing usable left.
    for (const char *name : { "", "..", "  ...  ", "dir/", "a\\" })
        EXPECT_EQ(str(SafeAttachmentName(QString::fromLatin1(name))), "attachment") << name;
}

TEST_F(AnswerMailStoreTest, FailureKeepsTheMailAndRemovesItsFiles)
{
    const QByteArray mail = answerMail(QStringLiteral("XML_DATA:CMAN:A001670100001"),
        { attachment("first.xml"), attachment("big.xml", QByteArray(1001, 'b')) });
    AnswerMailContext small = context();
    small.maxPartBytes = 1000;
    // The throw removes the file already stored and logs nothing.
    EXPECT_THROW(StoreAnswerMail(small, mail), FileError);
    EXPECT_TRUE(filesIn(rc()).isEmpty());
    EXPECT_TRUE(loggedStatuses().isEmpty());

    // A mail not trusted with nowhere to keep it stays on the server.
    AnswerMailContext nowhere = context();
    nowhere.quarantineFolder.clear();
    EXPECT_THROW(StoreAnswerMail(nowhere,
                     answerMail(QStringLiteral("XML_DATA:CMAN:A001670100001"), { attachment("first.xml") },
                         "From: attacker@evil.example")),
        FileError);
    EXPECT_TRUE(loggedStatuses().isEmpty());

    // The log cannot be written: the files already stored go again.
    Sql::exec(db(), QStringLiteral("DROP TABLE xmlrec"));
    EXPECT_THROW(StoreAnswerMail(
                     context(), answerMail(QStringLiteral("ERRRESP:CMAN:A001670100001"), { attachment("first.xml") })),
        DatabaseError);
    EXPECT_THROW(StoreAnswerMail(context(),
                     answerMail(QStringLiteral("ERRRESP:CMAN:A001670100001"), { attachment("first.xml") },
                         "From: attacker@evil.example")),
        DatabaseError);
    EXPECT_TRUE(filesIn(rc()).isEmpty());
    EXPECT_TRUE(filesIn(err()).isEmpty());
    EXPECT_TRUE(filesIn(quarantine()).isEmpty());
    EXPECT_EQ(str(manifestStatus()), "W");
}

// A link planted where a file of the mail goes is never written through:
// the file takes the next free name; a folder that is a link fails the mail,
// which stays on the server.
TEST_F(AnswerMailStoreTest, LinksAreNotWrittenThrough)
{
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("target"));
    const QByteArray errorMail = answerMail(
        QStringLiteral("ERR_RESP:CMAN:A001670100001"), { attachment("err.xml", "<ErrorMessage>x</ErrorMessage>") });
    const QByteArray forged = answerMail(
        QStringLiteral("XML_DATA:CMAN:A001670100001"), { attachment("a.xml") }, "From: attacker@evil.example");

    // At the temporary name of an attachment in ERR, and at the next name.
    ASSERT_TRUE(QDir().mkpath(err()));
    // The attachment is written under a temporary ".part" name first. Both it and the next free
    // name are links here, so the file must end up as "_3_err.xml".
    ASSERT_TRUE(QFile::link(target, QDir(err()).filePath(stamp + QStringLiteral("err.xml.part"))));
    ASSERT_TRUE(QFile::link(target, QDir(err()).filePath(stamp + QStringLiteral("_2_err.xml"))));
    const AnswerMailOutcome stored = StoreAnswerMail(context(), errorMail);
    // The link target is never created, so nothing was written through either link.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(strs(stored.storedFiles), strs({ QDir(err()).filePath(stamp + QStringLiteral("_3_err.xml")) }));
    EXPECT_EQ(contentOf(stored.storedFiles.value(0)), "<ErrorMessage>x</ErrorMessage>");

    // At the name the mail would be kept under.
    ASSERT_TRUE(QDir().mkpath(quarantine()));
    const QString planted = QDir(quarantine()).filePath(stamp + QStringLiteral(".eml"));
    ASSERT_TRUE(QFile::link(target, planted));
    const AnswerMailOutcome kept = StoreAnswerMail(context(), forged);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(str(kept.keptAside), str(QDir(quarantine()).filePath(stamp + QStringLiteral("_2.eml"))));
    EXPECT_EQ(contentOf(kept.keptAside), forged);

    // ERR itself, then the quarantine folder itself.
    clear();
    ASSERT_TRUE(QDir(err()).removeRecursively() && QDir(quarantine()).removeRecursively());
    // ERR itself is a link to the outside folder; the mail throws instead of writing into it.
    ASSERT_TRUE(QFile::link(outside.path(), err()));
    EXPECT_THROW(StoreAnswerMail(context(), errorMail), FileError);
    QFile::remove(err());
    ASSERT_TRUE(QFile::link(outside.path(), quarantine()));
    EXPECT_THROW(StoreAnswerMail(context(), forged), FileError);
    // The outside folder is still empty after both throws.
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_TRUE(loggedStatuses().isEmpty());
    EXPECT_EQ(str(manifestStatus()), "W");
}

TEST_F(AnswerMailStoreTest, ABatchKeepsItsMailsOnlyOnceCommitted)
{
    AnswerMailContext small = context();
    small.maxPartBytes = 1000;
    const QByteArray good = answerMail(QStringLiteral("XML_DATA:CMAN:A001670100001"), { attachment("a.xml") });
    const QByteArray bad
        = answerMail(QStringLiteral("XML_DATA:CMAN:A001670100001"), { attachment("big.xml", QByteArray(1001, 'b')) });
    const QByteArray forged = answerMail(
        QStringLiteral("XML_DATA:CMAN:A001670100001"), { attachment("a.xml") }, "From: attacker@evil.example");
    {
        // Abandoned: what it wrote goes again, nothing is logged.
        AnswerMailBatch batch(small);
        EXPECT_TRUE(batch.add(good).remove);
        EXPECT_TRUE(batch.add(forged).remove);
        EXPECT_EQ(filesIn(rc()).size(), 1);
        EXPECT_EQ(filesIn(quarantine()).size(), 1);
    }
    EXPECT_TRUE(filesIn(rc()).isEmpty());
    EXPECT_TRUE(filesIn(quarantine()).isEmpty());
    EXPECT_TRUE(loggedStatuses().isEmpty());

    // A mail that fails leaves the others of its batch alone.
    AnswerMailBatch batch(small);
    EXPECT_TRUE(batch.add(good).remove);
    // The failing mail throws and is not counted; the mails added before and after it stay in the
    // batch.
    EXPECT_THROW(batch.add(bad), FileError);
    EXPECT_TRUE(batch.add(good).remove);
    EXPECT_TRUE(batch.add(forged).remove);
    EXPECT_EQ(batch.size(), 3);
    EXPECT_TRUE(loggedStatuses().isEmpty()); // nothing logged before the commit
    // Commit writes the log rows of all mails added: one row for each good mail and one reason row
    // for the mail kept aside, then empties the batch.
    batch.commit();
    EXPECT_EQ(batch.size(), 0);
    EXPECT_EQ(filesIn(rc()).size(), 2);
    EXPECT_EQ(filesIn(quarantine()).size(), 1);
    EXPECT_EQ(loggedStatuses().size(), 3);
}

} // namespace

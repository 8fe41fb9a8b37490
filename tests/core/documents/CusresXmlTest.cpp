/*
 * Tests how TfrmCusresXml reads answer XML files into TCusresMSG records. Each test passes a
 * fixture or a file written into the temporary home to GetMessage2, then compares the resulting
 * MSGCusres list or the FileError text. SetUp fixes Clock and TearDown releases it, so every
 * Timestamp the reader stamps equals the constant now. The cases cover how fields map for each
 * answer kind, element-name matching and nesting, file encodings, the refusal of non-regular or
 * oversized files, the size limit from the settings file, and which character references are
 * valid.
 */
#include "Clock.h"
#include "CoreError.h"
#include "documents/TfrmCusresXml.h"
#include "settings/IniFile.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Lets gtest print a failing record field by field. The order matches the aggregate initialisers
// below: type, reference, time, control number, port, port type, document, message, error,
// registration, item.
void PrintTo(const TCusresMSG &m, std::ostream *os)
{
    *os << "{type=" << m.messageType.toStdString() << " ref=" << m.referenceNo.toStdString()
        << " time=" << m.Timestamp.toStdString() << " control=" << m.ReceivedControlNo.toStdString()
        << " port=" << m.LocalPort.toStdString() << " portType=" << m.localPortType.toStdString()
        << " doc=" << m.DocumentNo.toStdString() << " msg=" << m.aMessage.toStdString()
        << " error=" << m.ErrorCode.toStdString() << " reg=" << m.RegistrationID.toStdString()
        << " item=" << m.ItemNumber.toStdString() << "}";
}

namespace {

// The fixed moment that SetUp gives Clock, in the text form the reader stores in Timestamp.
const QString now = QStringLiteral("2024-02-29T07:05:09");

QString fixture(const char *name)
{
    // CMAN_TEST_DATA_DIR is a string-literal macro joined with "/answers/" at compile time, so
    // fixture("x.xml") names <data dir>/answers/x.xml.
    return QStringLiteral(CMAN_TEST_DATA_DIR "/answers/") + QString::fromLatin1(name);
}

class CusresXmlTest : public ::testing::Test
{
protected:
    // The reader stamps each record from Clock, so fixing the clock makes the expected lists
    // exact. TearDown passes a null QDateTime so that the fixed moment is undone after each test.
    void SetUp() override { Clock::setFixed(QDateTime(QDate(2024, 2, 29), QTime(7, 5, 9))); }
    void TearDown() override { Clock::setFixed(QDateTime()); }

    // Uses a fresh reader on every call, so no records from an earlier read can show up. A
    // FileError propagates to the caller, and EXPECT_THROW relies on that.
    QList<TCusresMSG> read(const QString &path)
    {
        TfrmCusresXml reader;
        reader.GetMessage2(path);
        return reader.MSGCusres;
    }
    QString write(const QByteArray &bytes)
    {
        // Every call overwrites the same answer.xml, so loop cases reuse one path. A failed open
        // or a short write is recorded as a test failure, but the path is still returned.
        const QString path = home.file(QStringLiteral("answer.xml"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    // The FileError's text, or "" when the file was read.
    QString refusal(const QString &path, qint64 maxBytes = TfrmCusresXml::defaultMaxBytes)
    {
        // Only FileError is caught. Any other exception escapes and fails the test, and a
        // successful read returns an empty string.
        try {
            TfrmCusresXml reader;
            reader.GetMessage2(path, maxBytes);
        } catch (const FileError &e) {
            return e.message();
        }
        return {};
    }

    // Supplies the folder and the paths of the files that these tests create.
    TempHome home;
};

// One cancellation answer whose message is the given text.
QByteArray answerWithMessage(const QByteArray &message)
{
    // The smallest cancellation answer. The message is pasted in raw, so callers can pass
    // entities, CDATA, comments or control bytes exactly as they should appear in the file.
    return "<R><DocumentControl><MessageType>CAMA</MessageType><DocumentDetail><CancelDocumentAccept><Message>"
        + message + "</Message></CancelDocumentAccept></DocumentDetail></DocumentControl></R>";
}

TEST_F(CusresXmlTest, ManifestAnswersInDocumentOrder)
{
    // An accept (CMAA) with no error code or item, and a reject (CMAR) with error E104 and item 3.
    // The second message contains &, < and >, which must come back as plain text. The port type is
    // empty in both records.
    const QList<TCusresMSG> expected = {
        { QStringLiteral("CMAA"), QStringLiteral("CMAN670100001"), now, QStringLiteral("A0012670000123"),
            QStringLiteral("2801"), QString(), QStringLiteral("DOC-1"), QStringLiteral("รับข้อมูลเรียบร้อย"), QString(),
            QStringLiteral("REG-1"), QString() },
        { QStringLiteral("CMAR"), QStringLiteral("CMAN670100002"), now, QStringLiteral("A0012670000124"),
            QStringLiteral("2802"), QString(), QStringLiteral("DOC-2"),
            QStringLiteral("เลขทะเบียนรถไม่ถูกต้อง & <ตรวจสอบ>"), QStringLiteral("E104"), QStringLiteral("REG-2"),
            QStringLiteral("3") },
    };
    EXPECT_EQ(read(fixture("two-answers.xml")), expected);
}

TEST_F(CusresXmlTest, CancellationAnswersNeverCarryControlNumberPortOrItem)
{
    // Both cancellation kinds, accept and reject, leave the control number, port, port type and
    // item empty. Only the reject carries an error code.
    const QList<TCusresMSG> expected = {
        { QStringLiteral("CAMA"), QStringLiteral("CMAN670100003"), now, QString(), QString(), QString(),
            QStringLiteral("DOC-3"), QStringLiteral("ยกเลิกแล้ว"), QString(), QStringLiteral("REG-3"), QString() },
        { QStringLiteral("CAMR"), QStringLiteral("CMAN670100004"), now, QString(), QString(), QString(),
            QStringLiteral("DOC-4"), QStringLiteral("ยกเลิกไม่ได้"), QStringLiteral("C201"), QStringLiteral("REG-4"),
            QString() },
    };
    EXPECT_EQ(read(fixture("cancellations.xml")), expected);
}

// Root not examined; any letter case; deep nesting; a prefix is part of the name.
TEST_F(CusresXmlTest, NamesIgnoreCaseButNotPrefixAtAnyDepthBelowTheRoot)
{
    // The first record shows names matched regardless of letter case. The second keeps only the
    // values found where the reader looks. The third has a reference number but no type and no
    // Timestamp: a record gets its stamp only along with a recognised answer.
    const QList<TCusresMSG> expected = {
        { QStringLiteral("CMAA"), QStringLiteral("CMAN670100005"), now, QStringLiteral("A0012670000127"),
            QStringLiteral("2805"), QString(), QStringLiteral("DOC-5"), QStringLiteral("lower"), QString(),
            QStringLiteral("REG-5"), QString() },
        { QStringLiteral("CMAR"), QStringLiteral("CMAN670100006"), now, QString(), QString(), QString(), QString(),
            QString(), QStringLiteral("E300"), QString(), QStringLiteral("4") },
        { QString(), QStringLiteral("CMAN670100008"), QString(), QString(), QString(), QString(), QString(), QString(),
            QString(), QString(), QString() },
    };
    EXPECT_EQ(read(fixture("names-and-depth.xml")), expected);
}

TEST_F(CusresXmlTest, NestedOrMissingElementsLeaveFieldsEmpty)
{
    // Builds an expected record holding only a type, a reference and a time. Every other field
    // stays empty.
    const auto record = [](const char *type, const char *reference, const QString &time) {
        TCusresMSG msg;
        msg.messageType = QString::fromLatin1(type);
        msg.referenceNo = QString::fromLatin1(reference);
        msg.Timestamp = time;
        return msg;
    };
    TCusresMSG nestedReject = record("CMAR", "CMAN670100009", now);
    nestedReject.RegistrationID = QStringLiteral("REG-9");
    // ManifestAccept is tested first and found deeper: it decides, and the direct reject is not read.
    const TCusresMSG acceptBeforeReject = record("CMAR", "CMAN670100010", now);
    // An accept whose reference number sits too deep to be read, so only its type and stamp are
    // filled.
    const TCusresMSG grandchildNotRead = record("CMAA", "", now);
    // A reference number without any detail gives neither a type nor a Timestamp.
    const TCusresMSG noDetail = record("", "CMAN670100012", QString());
    // The type is known but no answer element was found, so both the reference and the time stay
    // empty.
    const TCusresMSG noAnswer = record("CAMR", "", QString());

    const QList<TCusresMSG> expected = { nestedReject, acceptBeforeReject, grandchildNotRead, noDetail, noAnswer };
    EXPECT_EQ(read(fixture("nested-and-missing.xml")), expected);
}

TEST_F(CusresXmlTest, FileWithoutDocumentControlGivesNoRecords)
{
    // A file without DocumentControl is read without error and simply yields no records.
    EXPECT_TRUE(read(fixture("no-document-control.xml")).isEmpty());
}

TEST_F(CusresXmlTest, TimestampIsTheMomentOfReading)
{
    // Overrides the clock that SetUp fixed. Both records carry this later moment, so the stamp is
    // taken at the time of reading, not from the file, and is written without a zone.
    Clock::setFixed(QDateTime(QDate(2031, 12, 1), QTime(23, 59, 58)));
    const QList<TCusresMSG> records = read(fixture("two-answers.xml"));
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].Timestamp, QStringLiteral("2031-12-01T23:59:58"));
    EXPECT_EQ(records[1].Timestamp, QStringLiteral("2031-12-01T23:59:58"));
}

TEST_F(CusresXmlTest, TextIsDecodedFromTheFileEncoding)
{
    const QString thai = QStringLiteral("กรมศุลกากร");
    // The test expects these bytes to read back as thai when the file declares windows-874.
    const QByteArray tis620 = "\xA1\xC3\xC1\xC8\xD8\xC5\xA1\xD2\xA1\xC3";
    const auto document = [](const char *declaration, const QByteArray &message) {
        return QByteArray(declaration)
            + "<R><DocumentControl><MessageType>CAMA</MessageType><DocumentDetail><CancelDocumentAccept><Message>"
            + message + "</Message></CancelDocumentAccept></DocumentDetail></DocumentControl></R>";
    };
    // The whole document, its declaration included, is built as UTF-8 text and then re-encoded as
    // UTF-16LE with a byte-order mark, so the mark and the declaration agree.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray utf16Bytes
        = utf16.encode(QString::fromUtf8(document("<?xml version=\"1.0\" encoding=\"UTF-16\"?>", thai.toUtf8())));
    // The windows-874 case is expected to read only when this Qt build can decode that codec.
    // Otherwise the reader must throw FileError.
    const bool qtDecodesThai = QStringDecoder("windows-874").isValid();

    // When readable is false, a FileError is expected. Undeclared single-byte text is not guessed,
    // and an unknown encoding name is refused rather than replaced by a default.
    const struct
    {
        const char *label;
        QByteArray bytes;
        bool readable;
    } cases[] = {
        { "UTF-8 declared", document("<?xml version=\"1.0\" encoding=\"utf-8\"?>", thai.toUtf8()), true },
        { "UTF-8 with mark", "\xEF\xBB\xBF" + document("", thai.toUtf8()), true },
        { "UTF-16 with mark", utf16Bytes, true },
        { "windows-874 declared", document("<?xml version='1.0' encoding='windows-874'?>", tis620), qtDecodesThai },
        { "TIS-620 undeclared", document("", tis620), false },
        { "unknown encoding", document("<?xml version=\"1.0\" encoding=\"x-no-such-874\"?>", tis620), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = write(c.bytes);
        if (c.readable) {
            const QList<TCusresMSG> records = read(path);
            ASSERT_EQ(records.size(), 1);
            EXPECT_EQ(records[0].aMessage, thai);
        } else {
            // read lets FileError through, so the refusal surfaces here.
            EXPECT_THROW(read(path), FileError);
        }
    }
}

TEST_F(CusresXmlTest, UnreadableFilesThrowNamingTheFile)
{
    // Four kinds of unreadable input: malformed XML, an empty file, a file that does not exist,
    // and a folder. Every message must name the file.
    const QString cases[] = {
        fixture("malformed.xml"), fixture("empty.xml"), home.file(QStringLiteral("missing.xml")),
        home.path(), // a folder
    };
    for (const QString &path : cases) {
        SCOPED_TRACE(path.toStdString());
        TfrmCusresXml reader;
        // Seeds the reader with one record. After the throw it must still hold exactly one, so a
        // failed read neither clears nor appends to records gathered earlier.
        reader.MSGCusres = { TCusresMSG() };
        try {
            reader.GetMessage2(path);
            ADD_FAILURE() << "no error";
        } catch (const FileError &e) {
            EXPECT_TRUE(e.message().contains(QFileInfo(path).fileName())) << e.message().toStdString();
        }
        EXPECT_EQ(reader.MSGCusres.size(), 1);
    }
}

// Refused before anything is read: a FIFO without a writer would block an open.
TEST_F(CusresXmlTest, OnlyRegularFilesWithinTheLimitAreRead)
{
    const QByteArray answer = answerWithMessage("ok");
    // This file is exactly answer.size() bytes, which the first two limit cases below depend on.
    const QString fitting = write(answer);
    const QString fifo = home.file(QStringLiteral("answer.fifo"));
#ifdef Q_OS_UNIX
    // The FIFO exists only on Unix. Elsewhere its path is never created and its case is skipped.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
#endif
    // Should the reader open the FIFO after all, a writer lets it go on, so that the test fails instead of hanging.
    std::atomic<bool> done = false;
    std::thread unblock([&] {
        // Waits at most 100 × 50 ms = 5 s, or until done is set. The open that follows uses
        // O_NONBLOCK, so without a reader on the FIFO it fails at once instead of hanging the
        // test.
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
#ifdef Q_OS_UNIX
        if (const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
            ::close(fd);
#endif
    });

    // A null reason means the read must succeed. At the limit, maxBytes equals the file size and
    // the read succeeds; one byte lower it is refused, so the limit is inclusive. The
    // default-limit case expects the message to name 8388608 bytes.
    const struct
    {
        const char *label;
        QString path;
        qint64 maxBytes;
        const char *reason; // nullptr: read
    } cases[] = {
        { "at the limit", fitting, answer.size(), nullptr },
        { "one byte over", fitting, answer.size() - 1, "larger than the limit of" },
        { "default limit", home.file(QStringLiteral("large.xml")), TfrmCusresXml::defaultMaxBytes,
            "larger than the limit of 8388608 bytes" },
        { "fifo", fifo, TfrmCusresXml::defaultMaxBytes, "not a regular file" },
        { "device", QStringLiteral("/dev/zero"), TfrmCusresXml::defaultMaxBytes, "not a regular file" },
        { "folder", home.path(), TfrmCusresXml::defaultMaxBytes, "not a regular file" },
        { "missing", home.file(QStringLiteral("missing.xml")), TfrmCusresXml::defaultMaxBytes, "does not exist" },
    };
    {
        // The inner block closes large.xml before the loop reads it. resize extends the file to
        // defaultMaxBytes + 1 bytes without writing any content.
        QFile large(home.file(QStringLiteral("large.xml")));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(TfrmCusresXml::defaultMaxBytes + 1));
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
#ifndef Q_OS_UNIX
        // Skips the FIFO and /dev cases where the platform lacks them.
        if (c.path == fifo || c.path.startsWith(u"/dev/"))
            continue;
#endif
        const QString error = refusal(c.path, c.maxBytes);
        if (!c.reason) {
            EXPECT_EQ(error, QString());
            continue;
        }
        // The refusal must name the path with native separators as well as the reason.
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(c.path))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
    }
    // Once done is set, the thread stops waiting and makes its non-blocking open, which does
    // nothing when no reader holds the FIFO, and then join returns.
    done = true;
    unblock.join();
}

TEST_F(CusresXmlTest, LimitComesFromTheSettingsFile)
{
    // Before anything is saved, the settings file gives the default limit.
    const QString ini = home.file(QStringLiteral("cman.ini"));
    EXPECT_EQ(TfrmCusresXml::maxBytesSetting(ini), TfrmCusresXml::defaultMaxBytes);
    // A limit of 0 means the value must raise InputError. An empty value falls back to the
    // default, and 4294967296 shows that values beyond 32 bits are kept. Zero, a negative value
    // and a value with a unit are refused.
    const struct
    {
        const char *value;
        qint64 limit; // 0: refused
    } cases[] = {
        { "", TfrmCusresXml::defaultMaxBytes },
        { "1000", 1000 },
        { "4294967296", 4294967296 },
        { "0", 0 },
        { "-5", 0 },
        { "8 MB", 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // Each case overwrites the same key, answermaxbytes in section xml, before the limit is
        // read back.
        Ini_Save_Text(ini, QStringLiteral("xml"), QStringLiteral("answermaxbytes"), QString::fromLatin1(c.value));
        if (c.limit > 0)
            EXPECT_EQ(TfrmCusresXml::maxBytesSetting(ini), c.limit);
        else
            EXPECT_THROW(TfrmCusresXml::maxBytesSetting(ini), InputError);
    }
}

TEST_F(CusresXmlTest, ValueIsTheElementsOwnTextOnly)
{
    // The outer record's message is its own text only, "รับแล้ว & more", with nothing from the
    // answer nested inside it.
    TCusresMSG outer;
    outer.messageType = QStringLiteral("CMAA");
    outer.referenceNo = QStringLiteral("CMAN670100013");
    outer.Timestamp = now;
    outer.aMessage = QStringLiteral("รับแล้ว & more");
    TCusresMSG inner;
    // The nested answer becomes a record of its own, holding only a type and a reference, with no
    // Timestamp.
    inner.messageType = QStringLiteral("CMAR");
    inner.referenceNo = QStringLiteral("CMAN670100014");
    EXPECT_EQ(read(fixture("values-holding-answers.xml")), QList<TCusresMSG>({ outer, inner }));
}

// Answers nested in values and details: every record keeps its own text only
// and the answer kind is still found at any depth.
TEST_F(CusresXmlTest, DeepNestingStaysLinear)
{
    // Each of the 20000 levels nests a second DocumentControl inside the MessageType, after the
    // text CMAA. That gives two records per level, so 40000 in all.
    const int depth = 20000;
    QByteArray bytes = "<R>";
    for (int i = 0; i < depth; ++i)
        bytes += "<DocumentControl><MessageType>CMAA<DocumentControl><DocumentDetail>";
    bytes += "<ManifestAccept><Message>x</Message></ManifestAccept>";
    for (int i = 0; i < depth; ++i)
        bytes += "</DocumentDetail></DocumentControl></MessageType></DocumentControl>";
    bytes += "</R>";

    const QList<TCusresMSG> records = read(write(bytes));
    ASSERT_EQ(records.size(), 2 * depth);
    qsizetype text = 0;
    // Counts every text field except Timestamp. Each outer record contributes "CMAA", 4
    // characters, and the innermost record adds "x": 4 × 20000 + 1 = 80001.
    for (const TCusresMSG &m : records)
        text += m.messageType.size() + m.referenceNo.size() + m.ReceivedControlNo.size() + m.LocalPort.size()
            + m.DocumentNo.size() + m.aMessage.size() + m.ErrorCode.size() + m.RegistrationID.size()
            + m.ItemNumber.size();
    EXPECT_EQ(text, 4 * depth + 1);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(records[2 * i].messageType, QStringLiteral("CMAA")) << i;
        // The inner record of each level gets its stamp from the ManifestAccept at the very
        // bottom, thousands of levels below.
        ASSERT_EQ(records[2 * i + 1].Timestamp, now) << i; // the accept below decides
    }
    EXPECT_EQ(records.last().aMessage, QStringLiteral("x"));
}

TEST_F(CusresXmlTest, CharacterReferencesMustNameXmlCharacters)
{
    // When read is a null pointer, refusal is expected. Tab, letters, Thai text and U+10FFFF are
    // accepted. References inside CDATA, comments and processing instructions are not expanded,
    // and &amp;#0; is literal text. NUL, other control characters, FFFE/FFFF, surrogates in hex
    // and in decimal, values past U+10FFFF, overflowing digits, empty or malformed references, and
    // raw bad bytes are refused.
    const struct
    {
        QByteArray message;
        const char *read; // the message read, or nullptr when refused
    } cases[] = {
        { "a&#x9;b&#65;&#xE01;&#x10FFFF;", "a\tbA\u0E01\U0010FFFF" },
        { "<![CDATA[&#0;]]><!-- &#1; --><?pi &#2;?>&amp;#0;", "&#0;&#0;" },
        { "cut&#0;here", nullptr },
        { "&#x1;", nullptr },
        { "&#31;", nullptr },
        { "&#xFFFE;", nullptr },
        { "&#xffff;", nullptr },
        { "&#xD800;", nullptr },
        { "&#57343;", nullptr },
        { "&#x110000;", nullptr },
        { "&#99999999999999999999;", nullptr },
        { "&#;", nullptr },
        { "&#x;", nullptr },
        { "&#12", nullptr },
        { "&#1a;", nullptr },
        { "raw\x01", nullptr },
        { QByteArray("raw\0nul", 7), nullptr },
        { "raw\xEF\xBF\xBE", nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const QString path = write(answerWithMessage(c.message));
        if (c.read) {
            const QList<TCusresMSG> records = read(path);
            ASSERT_EQ(records.size(), 1);
            EXPECT_EQ(records[0].aMessage, QString::fromUtf8(c.read));
        } else {
            const QString error = refusal(path);
            // Every refusal must name the file that was read.
            EXPECT_TRUE(error.contains(QStringLiteral("answer.xml"))) << error.toStdString();
        }
    }
}

} // namespace

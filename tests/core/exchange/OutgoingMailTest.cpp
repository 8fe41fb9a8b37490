/*
 * Tests ComposeMail by building an OutgoingMail for a file written into a temporary directory,
 * composing the raw message and reading it back through ReceivedMail::parse. The round trip must
 * keep the subject, an empty first body part, and the attachment's bytes and name. The raw text
 * must end every line with CRLF, carry the expected headers and hold only 7-bit characters.
 * Composing and parsing must give intact results on several threads at once, and a missing
 * attachment file must throw FileError.
 */
#include "exchange/OutgoingMail.h"
#include "Clock.h"
#include "CoreError.h"
#include "exchange/ReceivedMail.h"
#include "support/TestText.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// One subject is shared by every composed mail; it is checked verbatim in the raw headers and
// again after parsing.
const QString subject = QStringLiteral("XML_DATA:CMAN:A001670100001:ES3770079843716227979529374F5");

// The signed XML with Thai text, followed by every byte value.
QByteArray thaiAndBinary()
{
    QByteArray content = u8("<?xml version=\"1.0\"?><Name>บริษัท ขนส่ง จำกัด</Name>\r\n").toUtf8();
    // All 256 byte values, zero included, are appended so the attachment encoding must carry
    // arbitrary bytes and not only text.
    for (int i = 0; i < 256; ++i)
        content.append(char(i));
    return content;
}

class OutgoingMailTest : public ::testing::Test
{
protected:
    // Writes content under name in the temporary directory and returns a mail with a fixed sender
    // and recipient that attaches that path. The QFile is closed when it goes out of scope at
    // return, before any caller composes the mail.
    OutgoingMail mailOf(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return { QStringLiteral("edi@forwarder.example"), QStringLiteral("customs@mail.example"), subject, path };
    }

    QTemporaryDir m_dir;
};

TEST_F(OutgoingMailTest, RoundTripKeepsSubjectPartsAndAttachment)
{
    // The cases cover plain XML, Thai text with every byte value, an empty file, and a 100000-byte
    // file with a long dashed name.
    const struct
    {
        const char *name;
        QByteArray content;
    } cases[] = {
        { "CMAN_A001670100001.xml.sign", QByteArray("<signed/>") },
        { "CMAN_A001670100002.xml.sign", thaiAndBinary() },
        { "CMAN_A001670100003.xml.sign", QByteArray() },
        { "CMAN-A001670100004-0105551234567-ES3770079843716227979529374F5.xml", QByteArray(100000, 'x') },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray raw = ComposeMail(mailOf(QString::fromUtf8(c.name), c.content));

        const ReceivedMail mail = ReceivedMail::parse(raw);
        EXPECT_EQ(str(mail.subject), str(subject));
        // A composed mail parses into exactly two leaves: an empty body that is not an attachment,
        // then the attachment carrying the original file name.
        ASSERT_EQ(mail.parts.size(), 2);
        EXPECT_FALSE(mail.parts[0].attachment);
        EXPECT_TRUE(mail.parts[0].content.isEmpty());
        EXPECT_TRUE(mail.parts[1].attachment);
        EXPECT_EQ(str(mail.parts[1].fileName), c.name);
        EXPECT_EQ(mail.parts[1].content, c.content);
    }
}

TEST_F(OutgoingMailTest, HeadersAndLineEndsInTheRawText)
{
    // The fixed clock makes the Date header predictable; it is reset right after composing so
    // later tests see the real time again.
    Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7), Qt::UTC));
    // fromLatin1 maps each byte to one character, so any 8-bit byte in the output shows up as a
    // character above 0x7f in the last check.
    const QString raw = QString::fromLatin1(ComposeMail(mailOf(QStringLiteral("CMAN_A1.xml.sign"), thaiAndBinary())));
    Clock::setFixed({});

    EXPECT_FALSE(raw.contains(QRegularExpression(QStringLiteral("[^\r]\n")))) << "a line without CR";
    for (const char *expected : {
             "From: edi@forwarder.example\r\n",
             "To: customs@mail.example\r\n",
             "Subject: XML_DATA:CMAN:A001670100001:ES3770079843716227979529374F5\r\n",
             "Date: Mon, 14 Dec 2026 09:05:07 +0000\r\n",
             "MIME-Version: 1.0\r\n",
             "Content-Type: text/plain; charset=windows-874\r\nContent-Transfer-Encoding: base64\r\n",
             "Content-Type: application/xml; name=CMAN_A1.xml.sign\r\n",
             "Content-Disposition: attachment; filename=CMAN_A1.xml.sign\r\n",
         })
        EXPECT_TRUE(raw.contains(QLatin1String(expected))) << expected << "\n" << str(raw);
    // The multipart header keeps the quoted boundary on its first line and puts the charset on a
    // folded continuation line.
    EXPECT_TRUE(raw.contains(QRegularExpression(
        QStringLiteral("Content-Type: multipart/mixed; boundary=\"[^\"]+\";\r\n\\s+charset=us-ascii\r\n"))))
        << str(raw);
    // Everything on the wire is 7-bit.
    EXPECT_FALSE(raw.contains(QRegularExpression(QStringLiteral("[^\\x01-\\x7f]"))));
}

TEST_F(OutgoingMailTest, ComposedAndReadOnSeveralThreadsAtOnce)
{
    // One mail is shared by eight threads. Each thread counts how many of its 50 rounds compose
    // and parse back intact, so any interference between threads shows as a count below 50. Each
    // slot of intact is written by its own thread only.
    const OutgoingMail mail = mailOf(QStringLiteral("CMAN_A1.xml.sign"), thaiAndBinary());
    std::vector<int> intact(8, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < intact.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                const ReceivedMail read = ReceivedMail::parse(ComposeMail(mail));
                intact[t]
                    += read.parts.size() == 2 && read.parts[1].content == thaiAndBinary() && read.subject == subject;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(intact, std::vector<int>(intact.size(), 50));
}

TEST_F(OutgoingMailTest, MissingAttachmentThrows)
{
    // The attachment path names a file that is never written.
    const OutgoingMail mail { QStringLiteral("a@b.example"), QStringLiteral("c@d.example"), subject,
        m_dir.filePath(QStringLiteral("gone.xml.sign")) };
    EXPECT_THROW(ComposeMail(mail), FileError);
}

} // namespace

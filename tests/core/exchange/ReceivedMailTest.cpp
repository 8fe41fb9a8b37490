/*
 * Tests ReceivedMail::parse on raw mails built in place. It covers subjects with encoded words and
 * folded lines, the single mailbox taken from From, and the leaf parts of nested multipart bodies
 * with their transfer encodings and file names. It also checks that an empty mail or one nested
 * too deeply is refused with InputError.
 */
#include "exchange/ReceivedMail.h"
#include "CoreError.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

namespace {

// The expected view of one leaf part: whether it counts as an attachment, its decoded file name,
// and its decoded content.
struct PartView
{
    bool attachment;
    const char *fileName;
    QByteArray content;
};

// Wraps the given parts in a multipart/mixed mail with boundary b1 and adds the closing delimiter;
// each part in parts must open with --b1 itself.
QByteArray mixed(const QByteArray &parts, const QByteArray &subject = "Subject: ACK:CMAN:A001670100001")
{
    return subject + "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n" + parts
        + "--b1--\r\n";
}

TEST(ReceivedMail, SubjectsDecoded)
{
    // Encoded words in Q and B form and in windows-874 are decoded. Text outside an encoded word
    // is kept as is, so =3A in a plain subject stays. A folded line joins the next with its
    // leading space. A mail without Subject gives an empty one.
    const struct
    {
        const char *header;
        const char *subject;
    } cases[] = {
        { "Subject: XML_DATA:CMAN:A001670100001", "XML_DATA:CMAN:A001670100001" },
        { "Subject: =?us-ascii?Q?XML=5FDATA=3ACMAN=3AA001670100001?=", "XML_DATA:CMAN:A001670100001" },
        { "Subject: =?UTF-8?B?4LiV4Lit4Lia4Lij4Lix4Lia?= ACK:CMAN:A1", "ตอบรับ ACK:CMAN:A1" },
        { "Subject: =?windows-874?Q?=B5=CD=BA?=", "ตอบ" },
        { "Subject: XML_DATA=3ACMAN=3AA001670100001", "XML_DATA=3ACMAN=3AA001670100001" },
        { "Subject: XML_DATA:CMAN:\r\n A001670100001", "XML_DATA:CMAN: A001670100001" },
        { "X-Other: no subject", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        // An empty line and a body follow the header, so it is the mail's only header.
        const ReceivedMail mail = ReceivedMail::parse(QByteArray(c.header) + "\r\n\r\nbody\r\n");
        EXPECT_EQ(str(mail.subject), c.subject);
    }
}

TEST(ReceivedMail, SenderIsTheOneMailboxOfFrom)
{
    // The sender is the address in From only when From holds exactly one mailbox. The angle
    // address wins over a display name, even a name that looks like an address, and its case is
    // kept. Two mailboxes, a group, an empty From, or only a Sender header give an empty sender.
    const struct
    {
        const char *header;
        const char *from;
    } cases[] = {
        { "From: customs@mail.example", "customs@mail.example" },
        { "From: Customs Office <Customs@Mail.Example>", "Customs@Mail.Example" },
        { "From: =?UTF-8?B?4LiV4Lit4Lia?= <customs@mail.example>", "customs@mail.example" },
        { "From: \"customs@mail.example\" <attacker@evil.example>", "attacker@evil.example" },
        { "From: customs@mail.example, attacker@evil.example", "" },
        { "From: team: customs@mail.example;", "" },
        { "From: ", "" },
        { "Sender: customs@mail.example", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        const ReceivedMail mail
            = ReceivedMail::parse(QByteArray(c.header) + "\r\nSubject: ACK:CMAN:A1\r\n\r\nbody\r\n");
        EXPECT_EQ(str(mail.from), c.from);
    }
}

TEST(ReceivedMail, LeafPartsInOrderWithTheirContentDecoded)
{
    const QByteArray raw
        = mixed("--b1\r\nContent-Type: text/plain; charset=windows-874\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\n\r\n"
                "--b1\r\nContent-Type: multipart/alternative; boundary=\"b2\"\r\n\r\n"
                "--b2\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                "a=3Db=\r\nc\r\n"
                "--b2\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n"
                "--b2--\r\n"
                "--b1\r\nContent-Type: application/xml; name=\"answer.xml\"\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\n"
            + u8("<a>ต</a>").toUtf8().toBase64()
            + "\r\n"
              "--b1\r\nContent-Type: application/octet-stream\r\n"
              "Content-Disposition: attachment\r\n\r\nraw\r\n"
              "--b1\r\nContent-Type: text/xml\r\nContent-Disposition: attachment;\r\n"
              " filename*=UTF-8''%E0%B8%95%E0%B8%AD%E0%B8%9A.xml\r\n\r\n<t/>\r\n"
              "--b1\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\ninner body\r\n");
    // Leaves come back in document order, with the nested b2 alternatives flattened in. The
    // quoted-printable text decodes a=3Db= plus c to a=bc: =3D becomes = and the soft break joins
    // the lines. The named XML counts as an attachment without a disposition. The last name comes
    // from the encoded filename* parameter. The message/rfc822 part stays one attachment holding
    // its raw text.
    const PartView expected[] = {
        { false, "", QByteArray() },
        { false, "", QByteArray("a=bc") },
        { false, "", QByteArray("<p>x</p>") },
        { true, "answer.xml", u8("<a>ต</a>").toUtf8() },
        { true, "", QByteArray("raw") },
        { true, "ตอบ.xml", QByteArray("<t/>") },
        { true, "", QByteArray("Subject: inner\r\n\r\ninner body\r\n") },
    };
    const ReceivedMail mail = ReceivedMail::parse(raw);
    ASSERT_EQ(mail.parts.size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mail.parts[i].attachment, expected[i].attachment);
        EXPECT_EQ(str(mail.parts[i].fileName), expected[i].fileName);
        // Contents are compared trimmed, so the line end before each boundary does not matter.
        EXPECT_EQ(mail.parts[i].content.trimmed(), expected[i].content.trimmed());
    }
}

TEST(ReceivedMail, UnreadableMailsRefused)
{
    QByteArray deep = "Subject: ACK:CMAN:A1\r\nContent-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
    // Each level opens a part under the previous boundary and declares the next one, so the mail
    // ends 41 multipart headers deep counting the top, with no closing delimiters.
    for (int level = 1; level <= 40; ++level)
        deep += "--b" + QByteArray::number(level - 1) + "\r\nContent-Type: multipart/mixed; boundary=\"b"
            + QByteArray::number(level) + "\"\r\n\r\n";
    const struct
    {
        const char *label;
        QByteArray raw;
    } cases[] = {
        { "empty", QByteArray() },
        { "parts nested 40 deep", deep },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(ReceivedMail::parse(c.raw), InputError);
    }
}

} // namespace

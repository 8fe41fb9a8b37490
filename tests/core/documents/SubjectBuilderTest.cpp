/*
 * Tests subject and file-tag building for outgoing XML documents, and the site settings it reads:
 * receiver identifiers, receiving party names, the customs test account check and mail host marks.
 * Table-driven cases go through the input helper, which fixes the tax number and receiver so that
 * only the path, address, web API flag and marks vary. The fixture writes a settings file into a
 * temporary home. ReceiverIdentifier and MailHostMarks::read then parse that file, so each test
 * writes it before reading.
 */
#include "documents/SubjectBuilder.h"
#include "CoreError.h"
#include "support/TestServer.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString tax = QStringLiteral("0105551234567");
const QString receiver = QStringLiteral("ES3770079843716227979529374F5");

// Fills every SubjectInput field. With no address and no marks, no host rule can apply.
SubjectInput input(const QString &path, const std::optional<QString> &address = std::nullopt, bool webApi = false,
    const MailHostMarks &marks = {})
{
    SubjectInput in;
    in.filePath = path;
    in.recipientAddress = address;
    in.taxNo = tax;
    in.receiverId = receiver;
    in.webApiMode = webApi;
    in.marks = marks;
    return in;
}

// Gives two TLS hosts, two underscore hosts and one rename host, so each ExampleForms case can
// pick one kind by its address.
MailHostMarks sampleMarks()
{
    MailHostMarks marks;
    marks.tls = { QStringLiteral("tls-a.example"), QStringLiteral("tls-b.example") };
    marks.underscore = { QStringLiteral("under-c.example"), QStringLiteral("under-d.example") };
    marks.rename = QStringLiteral("rename.example");
    return marks;
}

// The mail host chooses the joiner. No mark gives type:reference:receiver without the tax number.
// An underscore or TLS host gives reference_tax_receiver. A rename host or the web API route joins
// the tax number with colons. The file tag is hyphen-joined and leaves out the tax number only in
// the no-mark case.
TEST(SubjectBuilder, ExampleForms)
{
    const struct
    {
        const char *label;
        std::optional<QString> address;
        bool webApi;
        const char *subject;
        const char *fileTag;
    } cases[] = {
        { "no host mark", QStringLiteral("edi@plain.example"), false,
            "XML_DATA:CMAN:CMAN670100001:ES3770079843716227979529374F5",
            "CMAN-CMAN670100001-ES3770079843716227979529374F5" },
        { "underscore host", QStringLiteral("edi@UNDER-D.example"), false,
            "XML_DATA:CMAN:CMAN670100001_0105551234567_ES3770079843716227979529374F5",
            "CMAN-CMAN670100001-0105551234567-ES3770079843716227979529374F5" },
        { "TLS host counts as underscore host", QStringLiteral("edi@Tls-B.Example"), false,
            "XML_DATA:CMAN:CMAN670100001_0105551234567_ES3770079843716227979529374F5",
            "CMAN-CMAN670100001-0105551234567-ES3770079843716227979529374F5" },
        { "renaming host", QStringLiteral("edi@rename.example"), false,
            "XML_DATA:CMAN:CMAN670100001:0105551234567:ES3770079843716227979529374F5",
            "CMAN-CMAN670100001-0105551234567-ES3770079843716227979529374F5" },
        { "web API route", std::nullopt, true,
            "XML_DATA:CMAN:CMAN670100001:0105551234567:ES3770079843716227979529374F5",
            "CMAN-CMAN670100001-0105551234567-ES3770079843716227979529374F5" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Every case uses the same path, so CMAN and CMAN670100001 always come from the file name.
        const SubjectResult result = BuildSubject(
            input(QStringLiteral("/data/xml/CMAN_CMAN670100001.xml.sign"), c.address, c.webApi, sampleMarks()));
        EXPECT_EQ(result.subject, QString::fromUtf8(c.subject));
        EXPECT_EQ(result.fileTag, QString::fromUtf8(c.fileTag));
        EXPECT_EQ(result.fromId, tax);
        EXPECT_EQ(result.toId, receiver);
    }
}

// The type is the last path component up to its first underscore, and the reference runs from
// there to the first dot. Slashes and backslashes both split components. For "a.b_R3.xml" the dot
// before the underscore stays in the type. A name without an underscore keeps its whole name as
// the type. A trailing separator leaves both parts empty.
TEST(SubjectBuilder, DocumentTypeAndReferenceFromTheFileName)
{
    const struct
    {
        const char *path;
        const char *type;
        const char *reference;
    } cases[] = {
        { "/home/u/xml/CMAN_CMAN670100001.xml.sign", "CMAN", "CMAN670100001" },
        { "C:\\cman\\XML\\CANMAN_CMAN670100002.xml", "CANMAN", "CMAN670100002" },
        { "C:\\cman/mixed\\dir_x.y/CMAN_R1.xml", "CMAN", "R1" },
        { "CMAN_R2_extra.xml", "CMAN", "R2_extra" },
        { "a.b_R3.xml", "a.b", "R3" },
        { "/xml/NOUNDERSCORE.xml.sign", "NOUNDERSCORE.xml.sign", "NOUNDERSCORE" },
        { "/xml/CMAN_NODOT", "CMAN", "NODOT" },
        { "/xml/", "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const SubjectResult result = BuildSubject(input(QString::fromUtf8(c.path)));
        EXPECT_EQ(result.documentType, QString::fromUtf8(c.type));
        EXPECT_EQ(result.referenceNo, QString::fromUtf8(c.reference));
        EXPECT_EQ(result.subject, QStringLiteral("XML_DATA:%1:%2:%3").arg(c.type, c.reference, receiver));
        EXPECT_EQ(result.fileTag, QStringLiteral("%1-%2-%3").arg(c.type, c.reference, receiver));
    }
}

// write truncates the file, so each call replaces the earlier content. ASSERT_TRUE inside this
// void helper leaves only the helper, not the test.
class SubjectBuilderSiteTest : public ::testing::Test
{
protected:
    void write(const QString &content)
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content.toUtf8());
    }

    TempHome home;
    QString ini = home.file(QStringLiteral("cman.ini"));
};

TEST_F(SubjectBuilderSiteTest, ReceiverIdentifiers)
{
    // Section and key names match regardless of case. A test account at index i reads key
    // TestReceiverId(i+1): index 0 gives TEST1, and index 1 finds no key and gives an empty
    // string.
    write(QStringLiteral("[site]\nTestReceiverId1=TEST1\ntestreceiverid3=TEST3\n"));
    const struct
    {
        int index;
        bool testAccount;
        const char *identifier;
    } cases[] = {
        { -1, false, "" },
        { -1, true, "" },
        { 0, false, "ES3770079843716227979529374F5" },
        { 1, false, "SL5422558384117719163529884V8" },
        { 2, false, "GF9542796146941983587117265C1" },
        { 0, true, "TEST1" },
        { 1, true, "" }, // missing in the site section
        { 2, true, "TEST3" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.testAccount);
        EXPECT_EQ(ReceiverIdentifier(c.index, c.testAccount, ini), QString::fromUtf8(c.identifier));
    }
    // Only indices -1 to 2 are accepted. Index -1 yields an empty identifier for both kinds of
    // account.
    EXPECT_THROW(ReceiverIdentifier(3, false, ini), InputError);
    EXPECT_THROW(ReceiverIdentifier(-2, false, ini), InputError);

    EXPECT_EQ(ReceivingPartyNames(),
        (QStringList { QStringLiteral("กรมศุลกากร"), QStringLiteral("ท่าเรือกรุงเทพ"), QStringLiteral("ท่าเรือแหลมฉบัง") }));
    // The comparison is exact: a changed letter case or a trailing space fails.
    EXPECT_TRUE(IsCustomsTestAccount(QStringLiteral("rurivovuzeder")));
    EXPECT_FALSE(IsCustomsTestAccount(QStringLiteral("Rurivovuzeder")));
    EXPECT_FALSE(IsCustomsTestAccount(QStringLiteral("rurivovuzeder ")));
}

TEST_F(SubjectBuilderSiteTest, HostMarksFromTheSiteSection)
{
    // Lists split on commas, entries are trimmed and blank fragments are dropped. The rename value
    // is trimmed too.
    write(QStringLiteral("[Site]\nMailTlsHosts=Tls-A.example, ,tls-b.example\nMAILUNDERSCOREHOSTS=under-c.example,\n"
                         "MailRenameHost= Rename.Example \n"));
    const MailHostMarks marks = MailHostMarks::read(ini);
    const struct
    {
        const char *text;
        bool tls, underscore, rename;
    } cases[] = {
        { "edi@mail.TLS-A.EXAMPLE", true, true, false },
        { "pop.tls-b.example", true, true, false },
        { "edi@Under-C.example", false, true, false },
        { "edi@rename.example", false, false, true },
        { "edi@other.example", false, false, false },
        { "", false, false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(marks.matchesTls(text), c.tls);
        EXPECT_EQ(marks.matchesUnderscore(text), c.underscore);
        EXPECT_EQ(marks.matchesRename(text), c.rename);
    }

    // The empty fragment of the list is dropped: it must not match everything.
    EXPECT_FALSE(marks.matchesTls(QStringLiteral("edi@other.example")));
    // Brace fields follow the same order the input helper assigns. other.example matches no mark,
    // so the subject keeps the form without the tax number.
    const SubjectResult subject = BuildSubject(
        { QStringLiteral("CMAN_R9.xml.sign"), QStringLiteral("edi@other.example"), tax, receiver, false, marks });
    EXPECT_EQ(subject.subject, QStringLiteral("XML_DATA:CMAN:R9:") + receiver);
}

TEST_F(SubjectBuilderSiteTest, EmptyOrMissingMarksNeverMatch)
{
    // Both an empty text and an ordinary address must stay unmatched.
    const auto check = [](const MailHostMarks &marks) {
        for (const QString &text : { QString(), QStringLiteral("edi@any.example") }) {
            EXPECT_FALSE(marks.matchesTls(text));
            EXPECT_FALSE(marks.matchesUnderscore(text));
            EXPECT_FALSE(marks.matchesRename(text));
        }
    };
    // The fixture's fresh home has no settings file yet at this point.
    check(MailHostMarks::read(ini)); // no file
    write(QStringLiteral("[Site]\nMailTlsHosts=\nMailUnderscoreHosts= , ,\nMailRenameHost=\n"));
    check(MailHostMarks::read(ini));
    // Lists that hold one empty string, set directly, must not match every text either.
    MailHostMarks blank;
    blank.tls = { QString() };
    blank.underscore = { QString() };
    check(blank);
}

} // namespace

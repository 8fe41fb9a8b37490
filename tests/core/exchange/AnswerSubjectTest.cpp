/*
 * Checks ClassifySubject, which reads a mail subject into an answer kind and a reference number. A
 * flag selects the reference layout of a host that renames attachments. Each test is a table of
 * cases run through expectClassified, which compares kinds by name so that a failure prints
 * readable text.
 */
#include "exchange/AnswerSubject.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

namespace {

const char *kindName(AnswerKind kind)
{
    // The switch covers every enumerator; "?" is returned only for a value outside them.
    switch (kind) {
    case AnswerKind::None:
        return "none";
    case AnswerKind::Receipt:
        return "receipt";
    case AnswerKind::Error:
        return "error";
    case AnswerKind::Acknowledgement:
        return "acknowledgement";
    }
    return "?";
}

struct SubjectCase
{
    const char *label;
    const char *subject;
    bool renamingHost;
    AnswerKind kind;
    const char *referenceNo;
};

void expectClassified(const SubjectCase &c)
{
    // The label appears in any failure inside this call.
    SCOPED_TRACE(c.label);
    const AnswerSubject result = ClassifySubject(QString::fromUtf8(c.subject), c.renamingHost);
    EXPECT_STREQ(kindName(result.kind), kindName(c.kind));
    EXPECT_EQ(str(result.referenceNo), c.referenceNo);
}

TEST(AnswerSubject, KindsAndReferenceOnOtherHosts)
{
    // The cases show that tags are matched with their case anywhere in the subject, and that the
    // receipt tags win over the error tags, which win over ACK. The reference is taken after the
    // second colon, or after the only colon when there is just one. Blanks around the subject are
    // trimmed, and the reference is cut to 13 characters.
    const SubjectCase cases[] = {
        { "receipt, R of 13 characters, more text after it", "XML_DATA:CMAN:A001670100001:0105551234567:ES37", false,
            AnswerKind::Receipt, "A001670100001" },
        { "R cut to 13 characters", "XML_DATA:CMAN:A001670100001XYZ", false, AnswerKind::Receipt, "A001670100001" },
        { "customs answer tag", "CUSRES:CMAN:A001670100002", false, AnswerKind::Receipt, "A001670100002" },
        { "surrounding blanks trimmed", "  \tXML_DATA:CMAN:A001670100003  ", false, AnswerKind::Receipt,
            "A001670100003" },
        { "error tag", "ERR_RESP:CMAN:A001670100004", false, AnswerKind::Error, "A001670100004" },
        { "error action tag", "ERRRESP_ACTION:CMAN:A001670100005", false, AnswerKind::Error, "A001670100005" },
        { "short error tag", "ERRRESP:CMAN:A001670100006", false, AnswerKind::Error, "A001670100006" },
        { "acknowledgement", "ACK:CMAN:A001670100007", false, AnswerKind::Acknowledgement, "A001670100007" },
        { "receipt tag wins over error tag", "ERR_RESP:XML_DATA:A001670100008", false, AnswerKind::Receipt,
            "A001670100008" },
        { "error tag wins over ACK", "ACK:ERRRESP:A001670100009", false, AnswerKind::Error, "A001670100009" },
        { "tags are matched with their case", "xml_data:CMAN:A001670100010", false, AnswerKind::None, "" },
        { "unrelated mail", "Meeting on Monday", false, AnswerKind::None, "" },
        { "empty subject", "", false, AnswerKind::None, "" },
        { "one colon only: the rest after it taken whole", "ACK:A001670100011", false, AnswerKind::Acknowledgement,
            "A001670100011" },
    };
    for (const SubjectCase &c : cases)
        expectClassified(c);
}

TEST(AnswerSubject, EncodedSeparatorsDecodedWhenNoColonArrived)
{
    // "=3A" and "=5F" become ":" and "_" only when the subject has no real colon. In
    // "ACK:CMAN=3AA001670100003" the single real colon means the rest is taken as it stands and
    // cut to 13 characters: "CMAN=3AA00167".
    const SubjectCase cases[] = {
        { "every colon as =3A", "XML_DATA=3ACMAN=3AA001670100001=3A0105551234567", false, AnswerKind::Receipt,
            "A001670100001" },
        { "=5F becomes an underscore, so the error tag is found", "ERR=5FRESP=3ACMAN=3AA001670100002", false,
            AnswerKind::Error, "A001670100002" },
        { "=3A kept when a real colon arrived", "ACK:CMAN=3AA001670100003", false, AnswerKind::Acknowledgement,
            "CMAN=3AA00167" },
        { "renaming host after decoding", "XML=5FDATA=3A CMAN=5FA001670100004.xml", true, AnswerKind::Receipt,
            "A001670100004" },
    };
    for (const SubjectCase &c : cases)
        expectClassified(c);
}

TEST(AnswerSubject, ReferenceLayoutsOfTheRenamingHost)
{
    // On the renaming host the reference runs from after the underscore up to the dot, or lies
    // between tildes with its blanks trimmed. Without an underscore or a tilde, the rest is taken
    // whole. The same subject without the flag falls back to the colon layout and its 13-character
    // cut.
    const SubjectCase cases[] = {
        { "XML_DATA: after the colon, after the underscore, up to the dot",
            "XML_DATA: CMAN_ A001670100001.xml:0105551234567", true, AnswerKind::Receipt, "A001670100001" },
        { "XML_DATA without a dot: the rest whole", "XML_DATA:CMAN_A001670100002", true, AnswerKind::Receipt,
            "A001670100002" },
        { "tilde layout, the number trimmed", "ACK: CMAN_ X~ A001670100003 ~rest", true, AnswerKind::Acknowledgement,
            "A001670100003" },
        { "tilde layout of an error", "ERRRESP:CMAN_~A001670100004~", true, AnswerKind::Error, "A001670100004" },
        { "no underscore: taken whole", "CUSRES:x~A001670100005~y", true, AnswerKind::Receipt, "A001670100005" },
        { "no tilde: the rest after the underscore whole", "CUSRES:CMAN_ A001670100006", true, AnswerKind::Receipt,
            "A001670100006" },
        { "the same subject elsewhere takes the colon layout", "CUSRES:CMAN_~A001670100007~", false,
            AnswerKind::Receipt, "CMAN_~A001670" },
    };
    for (const SubjectCase &c : cases)
        expectClassified(c);
}

} // namespace

/*
 * Tests EscapeControls. Control characters are rewritten as visible escape text, while printable
 * text, including Thai, other non-ASCII text and backslashes, passes through unchanged. In the
 * Json form, a line that a JSON writer has already produced stays valid JSON and parses back to
 * the same value. str from the test support converts QStrings for comparison and failure output.
 */
#include "TerminalText.h"
#include "support/TestText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Built by concatenation so the QString really holds U+0000 as its middle character, length 3.
QString withNul()
{
    return QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b");
}

TEST(TerminalText, ControlsAreWrittenOutAndPrintableTextStays)
{
    // Expected default form: each C0 control, DEL and each C1 code point becomes "\x" plus two
    // lowercase hex digits. Characters from U+00A0 up, such as the no-break space in the first
    // case, are printable and stay. Backslashes are not doubled, as the Windows path case shows.
    const struct
    {
        const char *label;
        QString text;
        QString printed;
    } cases[] = {
        { "Thai and other printable text", u8("ใบขน สินค้า é € 漢 \u00a0 ~"), u8("ใบขน สินค้า é € 漢 \u00a0 ~") },
        { "an escape sequence", u8("\x1b]0;title\x07\x1b[2J"), QStringLiteral("\\x1b]0;title\\x07\\x1b[2J") },
        { "line ends and tabs", QStringLiteral("one\r\ntwo\tthree"), QStringLiteral("one\\r\\ntwo\\tthree") },
        { "NUL", withNul(), QStringLiteral("a\\x00b") },
        { "the last C0, DEL and the C1 range", u8("\x1f\x7f\u0080\u0085\u009b\u009f"),
            QStringLiteral("\\x1f\\x7f\\x80\\x85\\x9b\\x9f") },
        { "backslashes of a Windows path", QStringLiteral("C:\\cman\\RES\\"), QStringLiteral("C:\\cman\\RES\\") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(str(EscapeControls(c.text)), str(c.printed));
    }
}

// The JSON writer escapes the C0 controls; DEL and the C1 range are added
// in JSON's own form, and the line still reads back to the same text.
TEST(TerminalText, JsonFormEscapesWhatTheWriterLeaves)
{
    // Mixes a raw ESC sequence, the literal text "\x1b" (which must come back unchanged), quotes,
    // DEL and U+009B.
    const std::string value = u8("ใบขน \x1b[31m \\x1b \"q\" \x7f \u009b end").toStdString();
    const QString json = QString::fromStdString(nlohmann::json { { "text", value } }.dump());
    const QString printed = EscapeControls(json, ControlForm::Json);

    // No raw C0, DEL or C1 character is left anywhere in the escaped line.
    EXPECT_TRUE(std::none_of(printed.begin(), printed.end(), [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f);
    })) << str(printed);
    EXPECT_TRUE(printed.contains(QStringLiteral("\\u007f \\u009b"))) << str(printed);
    EXPECT_TRUE(printed.contains(u8("ใบขน"))) << str(printed);
    // The added escapes are valid JSON, and the line decodes to exactly the original bytes.
    EXPECT_EQ(nlohmann::json::parse(printed.toStdString()).at("text").get<std::string>(), value);
}

} // namespace

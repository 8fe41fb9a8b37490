/*
 * Checks the column-spec parser used for grid layouts. ColumnSpecTextToArray reads a
 * pipe-separated text whose first element is a count, and returns that many elements after it.
 * ParseColumnSpec reads that list: its first element is the column count, and each column follows
 * as a group of field, title, width and alignment. expectColumns compares each parsed
 * GridColumnSpec with an expected row, in order. The tests fix the alignment default, which widths
 * are refused, and that a width error names its column.
 */
#include "db/ColumnLayout.h"
#include "CoreError.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

namespace {

// One expected column; alignment is a plain char, widened to a QChar when compared with the parsed
// value.
struct Expected
{
    const char *field;
    const char *title;
    int width;
    char alignment;
};

// Asserts the count first so the indexed loop never reads past the parsed list; on an alignment
// mismatch the field name is streamed to show which column failed.
void expectColumns(const QList<GridColumnSpec> &columns, std::initializer_list<Expected> expected)
{
    ASSERT_EQ(columns.size(), qsizetype(expected.size()));
    qsizetype i = 0;
    for (const Expected &e : expected) {
        const GridColumnSpec &c = columns.at(i++);
        EXPECT_EQ(str(c.field), e.field);
        EXPECT_EQ(str(c.title), e.title);
        EXPECT_EQ(c.width, e.width);
        EXPECT_EQ(c.alignment, QChar(char16_t(e.alignment))) << e.field;
    }
}

TEST(ColumnSpec, ReadsTheTextForm)
{
    // The leading 17 counts the elements after it: 1 for the column count 4, plus 4 columns of 4
    // elements each; likewise 9 = 1 + 2 × 4 below.
    expectColumns(ParseColumnSpec(ColumnSpecTextToArray(QStringLiteral(
                      "17|4|idrefno|หมายเลขอ้างอิง|100|L|idstatus|สถานะ|35|C|idcontainerno|Container No.|70|L|"
                      "idcarlicense|ทะเบียนรถ|70|C|"))),
        { { "idrefno", "หมายเลขอ้างอิง", 100, 'L' }, { "idstatus", "สถานะ", 35, 'C' },
            { "idcontainerno", "Container No.", 70, 'L' }, { "idcarlicense", "ทะเบียนรถ", 70, 'C' } });
    expectColumns(ParseColumnSpec(ColumnSpecTextToArray(QStringLiteral("9|2|CDE|รหัส|50|C|DSC|ชื่อ|150|L|"))),
        { { "CDE", "รหัส", 50, 'C' }, { "DSC", "ชื่อ", 150, 'L' } });
}

TEST(ColumnSpec, TextFormTakesTheCountedElements)
{
    // The count 5 keeps exactly the five elements after it, so the trailing newline piece is not
    // returned; a space before the count is accepted.
    EXPECT_EQ(ColumnSpecTextToArray(QStringLiteral(" 5|1|a|A|10|R|\n")),
        QStringList({ QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("10"),
            QStringLiteral("R") }));
    // Elements may be empty; missing ones come back empty.
    EXPECT_EQ(ColumnSpecTextToArray(QStringLiteral("5|1|a||10")),
        QStringList({ QStringLiteral("1"), QStringLiteral("a"), QString(), QStringLiteral("10"), QString() }));
    // A count smaller than the elements present cuts the list short: 3 keeps only "1", "a" and
    // "A".
    EXPECT_EQ(ColumnSpecTextToArray(QStringLiteral("3|1|a|A|10|R|")),
        QStringList({ QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("A") }));
    // A count that is not a number, and empty input, both throw InputError.
    EXPECT_THROW(ColumnSpecTextToArray(QStringLiteral("x|1|a|A|10|R|")), InputError);
    EXPECT_THROW(ColumnSpecTextToArray(QString()), InputError);
}

TEST(ColumnSpec, AlignmentCountsTheFirstLetterOnly)
{
    // Only an uppercase C, R or L as the first letter, with surrounding spaces ignored, sets the
    // alignment, so "Right" gives R. "X", empty and lowercase "c" all fall back to L.
    const std::pair<const char *, char> cases[] = {
        { "C", 'C' },
        { "R", 'R' },
        { "L", 'L' },
        { "Right", 'R' },
        { " C ", 'C' },
        { "X", 'L' },
        { "", 'L' },
        { "c", 'L' },
    };
    for (const auto &[text, alignment] : cases) {
        // The width " 20 " has spaces around it and still parses to 20 in every case.
        const QList<GridColumnSpec> columns = ParseColumnSpec({ QStringLiteral("1"), QStringLiteral("f"),
            QStringLiteral("T"), QStringLiteral(" 20 "), QString::fromUtf8(text) });
        ASSERT_EQ(columns.size(), 1);
        EXPECT_EQ(columns.first().alignment, QChar(char16_t(alignment))) << text;
        EXPECT_EQ(columns.first().width, 20);
    }
}

TEST(ColumnSpec, WidthThatIsNoWholeNumberNamesTheColumn)
{
    // Each of these is refused as a width: empty, letters, a fraction, a negative, exponent form,
    // and a value beyond the range of int.
    const char *widths[] = { "", "abc", "10.5", "-5", "1e2", "99999999999" };
    for (const char *width : widths) {
        const QStringList spec { QStringLiteral("2"), QStringLiteral("CDE"), QStringLiteral("Code"),
            QStringLiteral("50"), QStringLiteral("C"), QStringLiteral("DSC"), QStringLiteral("Name"),
            QString::fromUtf8(width), QStringLiteral("L") };
        // The first column is valid, so the error must come from the second, and its message must
        // contain that column's field, DSC.
        try {
            ParseColumnSpec(spec);
            ADD_FAILURE() << "width \"" << width << "\" accepted";
        } catch (const InputError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("DSC"))) << str(e.message());
        }
    }
    // A count larger than the elements present leaves the width empty.
    EXPECT_THROW(ParseColumnSpec({ QStringLiteral("2"), QStringLiteral("CDE"), QStringLiteral("Code"),
                     QStringLiteral("50"), QStringLiteral("C") }),
        InputError);
    // A non-numeric column count and an empty list throw, while a count of 0 yields an empty list
    // of columns.
    EXPECT_THROW(ParseColumnSpec({ QStringLiteral("two") }), InputError);
    EXPECT_THROW(ParseColumnSpec({}), InputError);
    EXPECT_TRUE(ParseColumnSpec({ QStringLiteral("0") }).isEmpty());
}

} // namespace

/*
 * Tests the input rules for a field in each number mode: which typed keys are kept, how pasted
 * text is filtered or refused, how text is read back as a number, and how numbers are written out
 * with a pattern and a locale. Small helpers build one NumberMode each. typed() sends keys one at
 * a time through AcceptsKey against the text built so far, so each expected string is what a field
 * would hold after that typing. Three locales cover a point decimal separator, a comma decimal
 * separator and Thai script.
 */
#include "input/InputRules.h"
#include "support/TestText.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// The C locale uses '.' as the decimal point and ',' to group thousands; the German cases expect
// these two swapped.
const QLocale english = QLocale::c();
const QLocale german(QLocale::German, QLocale::Germany);
const QLocale thai(QLocale::Thai, QLocale::Thailand);

// Each helper turns on one mode through its setter, and the first test shows that this turns the
// other exclusive modes off.
NumberMode integers()
{
    NumberMode m;
    m.setIntegersOnly(true);
    return m;
}

NumberMode reals()
{
    NumberMode m;
    m.setRealOnly(true);
    return m;
}

NumberMode alphabet()
{
    NumberMode m;
    m.setAlphabetOnly(true);
    return m;
}

// charNumOnly is set directly and is not cleared by the setters, so it can sit alongside realOnly;
// the "char-num over real" case expects the digits-only rule to win, so the point is refused.
NumberMode charNum(bool withReal)
{
    NumberMode m;
    m.setRealOnly(withReal);
    m.charNumOnly = true;
    return m;
}

// The text that typing the keys one by one into an empty field leaves.
QString typed(const NumberMode &mode, const QString &keys, const QLocale &locale)
{
    // Accepted keys are appended before the next key is checked, so a rule like one point per
    // field sees earlier keys: in real mode "1.2.3" leaves "1.23".
    QString text;
    for (const QChar key : keys)
        if (AcceptsKey(mode, key, text, locale))
            text += key;
    return text;
}

// Switching on integersOnly, realOnly or alphabetOnly clears the other two, and none of them
// touches charNumOnly, which stays true to the end.
TEST(InputRules, ModesExcludeEachOtherWhenSwitchedOn)
{
    NumberMode m;
    m.charNumOnly = true;
    m.setIntegersOnly(true);
    m.setRealOnly(true);
    EXPECT_FALSE(m.integersOnly);
    EXPECT_TRUE(m.realOnly);
    m.setAlphabetOnly(true);
    EXPECT_FALSE(m.realOnly);
    EXPECT_TRUE(m.alphabetOnly);
    m.setIntegersOnly(false); // switching off changes nothing else
    EXPECT_TRUE(m.alphabetOnly);
    EXPECT_TRUE(m.charNumOnly);
}

TEST(InputRules, KeyFilterKeepsOnlyTheKeysOfTheMode)
{
    struct Case
    {
        const char *name;
        NumberMode mode;
        QString keys;
        QString expected;
        QLocale locale = english;
    };
    // In English the Thai digits are refused and only the ASCII 2 is kept. In German '.' is
    // refused and only the first ',' is taken as the point, so "1.2,5,6" gives "12,56". Plain mode
    // keeps every key.
    const Case cases[] = {
        { "real, second point", reals(), QStringLiteral("1.2.3"), QStringLiteral("1.23") },
        { "real, letter sign comma space", reals(), QStringLiteral("a-1, 2e"), QStringLiteral("12") },
        { "integer, point", integers(), QStringLiteral("-1.5x"), QStringLiteral("15") },
        { "integer, Thai digits", integers(), QStringLiteral("๑2๓"), QStringLiteral("2") },
        { "real in German, comma is the point", reals(), QStringLiteral("1.2,5,6"), QStringLiteral("12,56"), german },
        { "real in Thai", reals(), QStringLiteral("1.5.ก"), QStringLiteral("1.5"), thai },
        { "char-num", charNum(false), QStringLiteral("0105a-5"), QStringLiteral("01055") },
        { "char-num over real", charNum(true), QStringLiteral("1.2a3"), QStringLiteral("123") },
        { "alphabet", alphabet(), QStringLiteral("aBก1ไz_Z"), QStringLiteral("aBzZ") },
        { "plain", NumberMode(), QStringLiteral("ก1.-a ,"), QStringLiteral("ก1.-a ,") },
    };
    // Each failure message carries the case name, because one loop runs every row.
    for (const Case &c : cases)
        EXPECT_EQ(str(typed(c.mode, c.keys, c.locale)), str(c.expected)) << c.name;

    // Control keys (backspace, Enter, Delete) pass in every mode.
    for (const NumberMode &mode : { reals(), integers(), charNum(true), alphabet(), NumberMode() })
        for (const QChar key : { QChar(8), QChar(13), QChar(0x7f) })
            EXPECT_TRUE(AcceptsKey(mode, key, QStringLiteral("1.5"), english)) << int(key.unicode());
}

TEST(InputRules, InsertedTextIsFilteredCharacterByCharacter)
{
    struct Case
    {
        const char *name;
        NumberMode mode;
        QString inserted;
        QString remaining;
        QString expected;
    };
    // remaining holds text already in the field. In "point already there", ".5" goes into "1.2",
    // which already has a point, so only "5" is kept. Tabs and line breaks are dropped in alphabet
    // mode but kept in a plain field.
    const Case cases[] = {
        { "integer paste", integers(), QStringLiteral("12a3"), QString(), QStringLiteral("123") },
        { "points in the paste", reals(), QStringLiteral("1.2.3"), QString(), QStringLiteral("1.23") },
        { "point already there", reals(), QStringLiteral(".5"), QStringLiteral("1.2"), QStringLiteral("5") },
        { "line breaks and tabs", alphabet(), QStringLiteral("ab\tc\n"), QString(), QStringLiteral("abc") },
        { "plain field keeps all", NumberMode(), QStringLiteral("a\tก"), QString(), QStringLiteral("a\tก") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(str(FilterInsertedText(c.mode, c.inserted, c.remaining, english)), str(c.expected)) << c.name;
}

// A number field takes inserted text whole or not at all, and says what it
// left out; other filtered fields take what the filter lets through.
TEST(InputRules, NumberFieldsTakeInsertedTextWholeOrNotAtAll)
{
    // In integer, real and char-num modes, any refused character makes the whole paste come back
    // empty, with a note that quotes it. Grouping commas and blanks in real mode are dropped
    // without a note. Alphabet mode keeps its filtered letters and still writes a note.
    const struct
    {
        const char *name;
        NumberMode mode;
        QString inserted;
        QString expected;
        QString note;
    } cases[] = {
        { "decimal in a whole number", integers(), QStringLiteral("7.5"), QString(),
            QStringLiteral("Whole numbers only: \"7.5\" was not taken.") },
        { "letters in a weight", reals(), QStringLiteral("12a,5b"), QString(),
            QStringLiteral("Numbers only, with one decimal point: \"12a,5b\" was not taken.") },
        { "thousands and blanks fall away", reals(), QStringLiteral(" 1,234.5\n"), QStringLiteral("1234.5"),
            QString() },
        { "digits field", charNum(false), QStringLiteral("0105-5"), QString(),
            QStringLiteral("Digits only: \"0105-5\" was not taken.") },
        { "letters field keeps the letters", alphabet(), QStringLiteral("t-h"), QStringLiteral("th"),
            QStringLiteral("Latin letters only: \"t-h\" was not taken.") },
        { "plain field", NumberMode(), QStringLiteral("7.5 a"), QStringLiteral("7.5 a"), QString() },
    };
    for (const auto &c : cases) {
        // The note starts out non-empty so the test can confirm that InsertedText overwrites it,
        // leaving it empty when nothing was refused.
        QString note = QStringLiteral("stale");
        EXPECT_EQ(str(InsertedText(c.mode, c.inserted, QString(), english, note)), str(c.expected)) << c.name;
        EXPECT_EQ(str(note), str(c.note)) << c.name;
    }
}

TEST(InputRules, ReadsNumbersOnlyInTheirMode)
{
    struct IntCase
    {
        QString text;
        qint64 expected;
        QLocale locale = english;
    };
    // Grouping is parsed and the fraction is cut off: "1,234.56" reads as 1234. A trailing letter,
    // empty text, or a value past the qint64 limit each read as 0. The exact qint64 maximum still
    // reads back whole. The Thai locale reads '.' as the point.
    const IntCase ints[] = {
        { QStringLiteral("1,234.56"), 1234 },
        { QStringLiteral("-42"), -42 },
        { QStringLiteral("12a"), 0 },
        { QString(), 0 },
        { QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max() },
        { QStringLiteral("99999999999999999999"), 0 },
        { QStringLiteral("1.234,56"), 1234, german },
        { QStringLiteral("1,234.56"), 1234, thai },
    };
    for (const IntCase &c : ints)
        EXPECT_EQ(ReadIntValue(integers(), c.text, c.locale), c.expected) << str(c.text);
    // Reading a whole number from a field in a different mode gives 0, even when the text is a
    // valid number.
    EXPECT_EQ(ReadIntValue(reals(), QStringLiteral("12"), english), 0);

    struct RealCase
    {
        QString text;
        double expected;
        QLocale locale = english;
    };
    // The trailing underscore keeps this array from hiding the reals() helper. "nan" reads as 0,
    // and German text is accepted with or without its grouping dots.
    const RealCase reals_[] = {
        { QStringLiteral("1,234.56"), 1234.56 },
        { QStringLiteral("0.1"), 0.1 },
        { QStringLiteral("abc"), 0 },
        { QStringLiteral("nan"), 0 },
        { QStringLiteral("1.234,5"), 1234.5, german },
        { QStringLiteral("1234,5"), 1234.5, german },
        { QStringLiteral("1,234.5"), 1234.5, thai },
    };
    for (const RealCase &c : reals_)
        EXPECT_DOUBLE_EQ(ReadRealValue(reals(), c.text, c.locale), c.expected) << str(c.text);
    EXPECT_EQ(ReadRealValue(integers(), QStringLiteral("1.5"), english), 0);
}

TEST(InputRules, FormatsWithThePatternAndTheLocale)
{
    struct Case
    {
        double value;
        const char *pattern;
        bool integer;
        QString expected;
        QLocale locale = english;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The expected results round half away from zero as if on the decimal text. 2.675 and 1.005
    // are stored just below the half, yet they should become 2.68 and 1.01. 999.9995 carries up
    // into a new group, giving "1,000.000". -0.001 loses its sign and becomes "0.00". An empty
    // pattern gives the shortest text that reads back the same, with no exponent. NaN is written
    // as zero, padded by the pattern when one is given.
    const Case cases[] = {
        { 1234.5, "#,##0.000", false, QStringLiteral("1,234.500") },
        { 1234.567, "#,##0.00", false, QStringLiteral("1,234.57") },
        { -1234.5, "#,##0.00", false, QStringLiteral("-1,234.50") },
        { 1234.5, "#,##0", true, QStringLiteral("1,235") },
        { 12, "000000", true, QStringLiteral("000012") },
        { 12345, "0000", true, QStringLiteral("12345") },
        { 0, "000000", true, QStringLiteral("000000") },
        { 0, "", true, QStringLiteral("0") },
        { 1234.5, "", false, QStringLiteral("1234.5") },
        { 0.1 + 0.2, "", false, QStringLiteral("0.30000000000000004") },
        { 1e20, "", false, QStringLiteral("100000000000000000000") },
        { 2.675, "0.00", false, QStringLiteral("2.68") }, // stored as 2.67499999...
        { 1.005, "0.00", false, QStringLiteral("1.01") },
        { 999.9995, "#,##0.000", false, QStringLiteral("1,000.000") },
        { 9.5, "0", false, QStringLiteral("10") },
        { -0.001, "0.00", false, QStringLiteral("0.00") },
        { 0.5, "#.00", false, QStringLiteral(".50") },
        { 12.3, "0.0#", false, QStringLiteral("12.3") },
        { 12.345, "0.0#", false, QStringLiteral("12.35") },
        { 123456789012.5, "#,##0.00", false, QStringLiteral("123,456,789,012.50") },
        { 1e17, "#,##0", false, QStringLiteral("100,000,000,000,000,000") },
        { 5, "Kg 0.0", false, QStringLiteral("Kg 5.0") },
        { nan, "", false, QStringLiteral("0") },
        { nan, "000000", true, QStringLiteral("000000") },
        { 1234567.891, "#,##0.00", false, QStringLiteral("1.234.567,89"), german },
        { 1234.5, "", false, QStringLiteral("1234,5"), german },
        { 1234567.891, "#,##0.000", false, QStringLiteral("1,234,567.891"), thai },
    };
    // Failure messages show the value and the pattern, since the cases have no names.
    for (const Case &c : cases)
        EXPECT_EQ(str(FormatNumber(c.value, QString::fromLatin1(c.pattern), c.locale, c.integer)), str(c.expected))
            << c.value << " " << c.pattern;

    // Whole numbers beyond a double's precision stay exact.
    EXPECT_EQ(str(FormatNumber(std::numeric_limits<qint64>::max(), QStringLiteral("#,##0"), english)),
        "9,223,372,036,854,775,807");
    // The qint64 minimum with no pattern keeps its sign and all nineteen digits, with no grouping.
    EXPECT_EQ(str(FormatNumber(std::numeric_limits<qint64>::min(), QString(), english)), "-9223372036854775808");
}

TEST(InputRules, LeavingAFieldRewritesNumbersOnly)
{
    struct Case
    {
        const char *name;
        NumberMode mode;
        QString text;
        const char *pattern;
        QString expected;
    };
    // Leaving the field re-reads and reformats real and integer text. Empty or unreadable text
    // becomes zero in the pattern's shape, such as "0" or "000000". Char-num and plain text stay
    // exactly as typed even with a pattern, so the leading zero in "0105" is kept.
    const Case cases[] = {
        { "real with pattern", reals(), QStringLiteral("1234.5"), "#,##0.000", QStringLiteral("1,234.500") },
        { "real without pattern", reals(), QStringLiteral("1,234.50"), "", QStringLiteral("1234.5") },
        { "integer with zeros", integers(), QStringLiteral("12"), "000000", QStringLiteral("000012") },
        { "empty integer", integers(), QString(), "", QStringLiteral("0") },
        { "empty integer with zeros", integers(), QString(), "000000", QStringLiteral("000000") },
        { "unreadable real", reals(), QStringLiteral("."), "0.00", QStringLiteral("0.00") },
        { "char-num is not a number", charNum(false), QStringLiteral("0105"), "#,##0", QStringLiteral("0105") },
        { "plain", NumberMode(), QStringLiteral("ab 1"), "#,##0", QStringLiteral("ab 1") },
    };
    // The pattern is widened from Latin-1, so patterns with literal text such as "Kg 0.0" must
    // stay within that range.
    for (const Case &c : cases)
        EXPECT_EQ(str(TextOnLeave(c.mode, c.text, QString::fromLatin1(c.pattern), english)), str(c.expected)) << c.name;
}

} // namespace

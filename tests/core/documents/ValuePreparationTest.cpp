/*
 * Checks the rules that turn a stored value into the value passed on: code, date, number, text,
 * mark, the emptiness test, and the number format. Each rule test runs a table of stored and
 * expected values through expectRule. Tests that need another locale set the process-wide default
 * QLocale and put the saved one back before any expectation runs, so a failure cannot leave the
 * German locale in force for later tests.
 */
#include "documents/ValuePreparation.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Decodes UTF-8 so the Thai and accented literals keep their characters whatever the source
// encoding setting.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// One row of a rule table: the value as stored and what the rule must return for it.
struct Case
{
    QString stored;
    QString passed;
};

// Only free functions taking a const QString reference fit the rule pointer.
void expectRule(QString (*rule)(const QString &), const std::vector<Case> &cases)
{
    // The streamed text names the failing row, which the two compared results alone would not
    // show.
    for (const Case &c : cases)
        EXPECT_EQ(rule(c.stored), c.passed) << "stored \"" << c.stored.toStdString() << '"';
}

TEST(ValuePreparation, CodeIsTheTextBeforeTheFirstHyphen)
{
    // Only the text before the first hyphen counts ("7-A-B" gives "7"), and whatever follows it,
    // Thai included, is ignored; no hyphen or nothing before it gives a null QString.
    expectRule(PrepCode,
        {
            { u8("23-Import"), u8("23") },
            { u8("2-Pre Arrival"), u8("2") },
            { u8("9-LCL/CFS"), u8("9") },
            { u8("3-ทางรถยนต์, คนเดินทางบก"), u8("3") },
            { u8("L-ผ่านแดนไปลาว"), u8("L") },
            { u8("7-A-B"), u8("7") },
            { u8("-Import"), QString() },
            { u8("Import"), QString() },
            { QString(), QString() },
        });
}

TEST(ValuePreparation, DateBecomesYearMonthDay)
{
    // Day and month may have one or two digits and the year must have four; blanks around the date
    // are dropped. The result is year-month-day, so "5/3/2024" gives "2024-03-05". A date missing
    // from the calendar (29/02/2023), a two-digit year, an ISO date, a trailing time, a
    // three-digit day or a non-digit all give an empty string.
    expectRule(PrepDate,
        {
            { u8("05/03/2024"), u8("2024-03-05") },
            { u8("5/3/2024"), u8("2024-03-05") },
            { u8("31/12/2023"), u8("2023-12-31") },
            { u8(" 29/02/2024 "), u8("2024-02-29") },
            { u8("29/02/2023"), QString() },
            { u8("13/13/2024"), QString() },
            { u8("05/03/24"), QString() },
            { u8("2024-03-05"), QString() },
            { u8("05/03/2024 10:00"), QString() },
            { u8("005/03/2024"), QString() },
            { u8("/03/2024"), QString() },
            { u8("a5/03/2024"), QString() },
            { QString(), QString() },
        });
}

TEST(ValuePreparation, NumberPassesDecimalsUnchangedAndAnythingElseAsZero)
{
    // A value that reads as a number is passed as written, blanks included (" 7 " stays " 7 ");
    // anything else, blank and null too, becomes "0".
    expectRule(PrepNumber,
        {
            { u8("12.5"), u8("12.5") },
            { u8(" 7 "), u8(" 7 ") },
            { u8("-3"), u8("-3") },
            { u8("0"), u8("0") },
            { u8("abc"), u8("0") },
            { u8("12kg"), u8("0") },
            { u8("   "), u8("0") },
            { QString(), u8("0") },
        });

    // The workstation's number format decides.
    const QLocale saved;
    // The default locale is shared by the whole process, so it is put back on the next line but
    // one, before the expectation.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // With a decimal comma "12,5" reads as a number and so passes unchanged instead of becoming
    // "0".
    const QString germanDecimal = PrepNumber(u8("12,5"));
    QLocale::setDefault(saved);
    EXPECT_EQ(germanDecimal, u8("12,5"));
}

TEST(ValuePreparation, TextJoinsLinesAndMarksBlankAsNotAvailable)
{
    // "\r\n" and a lone "\r" each become one space, while a lone "\n" is dropped ("a\nb" gives
    // "ab"). Blanks around real text stay; only whitespace-only or null text becomes "N/A".
    expectRule(PrepText,
        {
            { u8("Line one\r\nLine two"), u8("Line one Line two") },
            { u8("a\nb"), u8("ab") },
            { u8("a\rb"), u8("a b") },
            { u8(" กล่องไม้ "), u8(" กล่องไม้ ") },
            { u8("N/A"), u8("N/A") },
            { u8(" \t\r\n"), u8("N/A") },
            { QString(), u8("N/A") },
        });
    EXPECT_EQ(PrepMark(u8("Y")), u8("Y"));
}

TEST(ValuePreparation, ValueIsNotEmptyIgnoresBlanksAndExactNotAvailable)
{
    // Whitespace, control characters such as \x01, and "N/A" after trimming count as empty. The
    // match is exact and case-sensitive, so "n/a", "N/a" and "N/A." count as present, and so does
    // "0".
    const std::pair<QString, bool> cases[] = {
        { QString(), false },
        { u8("   "), false },
        { u8("\t\r\n\x01"), false },
        { u8("N/A"), false },
        { u8(" N/A\r\n"), false },
        { u8("n/a"), true },
        { u8("N/a"), true },
        { u8("N/A."), true },
        { u8("0"), true },
        { u8(" x "), true },
        { u8("ไทย"), true },
    };
    for (const auto &[value, present] : cases)
        EXPECT_EQ(ValueIsNotEmpty(value), present) << value.toStdString();
}

// NumberFormat writes and reads numbers as QLocale() does, for the system
// locale and for a default set in its place.
TEST(ValuePreparation, NumberFormatIsTheWorkstationFormat)
{
    // Values chosen to show fraction digits, sign, a small fraction, a large magnitude and
    // grouping when written.
    const double numbers[] = { 1200.5, -3, 0.1, 1e20, 2500.75 };
    // Texts with grouping in either style, blanks, sign, exponent, letters and a null, so both the
    // parsed value and the ok flag are compared.
    const QString texts[]
        = { u8("12500.5"), u8("1,200.5"), u8("1.200,5"), u8(" -3 "), u8("+7"), u8("1e3"), u8("abc"), QString() };
    const QLocale saved;
    for (const QLocale &locale : { QLocale::system(), QLocale(QLocale::German, QLocale::Germany) }) {
        QLocale::setDefault(locale);
        // Built after setDefault, so it is exactly what QLocale() gives at that moment;
        // NumberFormat is called at the same point for comparison.
        const QLocale expected;
        const QLocale format = NumberFormat();
        // Restored before the expectations, so an assertion failure cannot leak the German
        // default.
        QLocale::setDefault(saved);
        SCOPED_TRACE(locale.name().toStdString());
        for (const double number : numbers)
            EXPECT_EQ(format.toString(number, 'f', QLocale::FloatingPointShortest),
                expected.toString(number, 'f', QLocale::FloatingPointShortest));
        for (const QString &text : texts) {
            bool ok = false, expectedOk = false;
            const double read = format.toDouble(text, &ok);
            EXPECT_EQ(read, expected.toDouble(text, &expectedOk)) << text.toStdString();
            EXPECT_EQ(ok, expectedOk) << text.toStdString();
        }
    }
}

} // namespace

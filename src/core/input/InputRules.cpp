/*
 * Implements the input rules of edit fields: the key filter, the checking of pasted text with its
 * refusal notes, reading a field's text as a number, and showing a number through a digit pattern.
 * AcceptsKey is the single-character check; FilterInsertedText runs it over a growing text, and
 * InsertedText decides whether a number field takes a paste at all. Formatting turns the value
 * into a Decimal of digit strings, rounds those strings rather than the double, and lays them out
 * by a Pattern parsed from the format; TextOnLeave chains reading and formatting.
 */
#include "input/InputRules.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace {

bool isControl(QChar c)
{
    // Tab, Enter and the other codes below space count as control, as does DEL.
    return c.unicode() < 32 || c.unicode() == 0x7f;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isLatinLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

QString decimalPoint(const QLocale &locale)
{
    const QString point = locale.decimalPoint();
    // A locale with no separator falls back to ".", so the comparisons and searches below always
    // have one.
    return point.isEmpty() ? QStringLiteral(".") : point;
}

// The text with its commas removed, unless the comma is the decimal separator.
QString withoutCommas(QString text, const QLocale &locale)
{
    // Where the comma is the decimal separator it stays, or "1,5" would read as 15.
    if (decimalPoint(locale) != u",")
        text.remove(u',');
    return text;
}

// A number as decimal digits: whole part and fraction, without sign.
struct Decimal
{
    bool negative = false;
    QString whole;
    QString fraction;
};

Decimal decimalOf(double value)
{
    if (!std::isfinite(value))
        value = 0;
    // Shortest text that reads back as the same double, without exponent.
    char buffer[400];
    // With fixed and no precision, to_chars gives the shortest round-trip text: 0.1 gives "0.1",
    // not its binary expansion. 400 characters hold the longest fixed form of a double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    Decimal d;
    if (text.startsWith(u'-')) {
        d.negative = true;
        text.remove(0, 1);
    }
    const qsizetype point = text.indexOf(u'.');
    d.whole = point < 0 ? text : text.left(point);
    d.fraction = point < 0 ? QString() : text.mid(point + 1);
    return d;
}

Decimal decimalOf(qint64 value)
{
    Decimal d;
    d.negative = value < 0;
    // Negating in unsigned arithmetic keeps the smallest qint64 right, since its magnitude does
    // not fit in qint64.
    const quint64 magnitude = d.negative ? 0 - quint64(value) : quint64(value);
    d.whole = QString::number(magnitude);
    return d;
}

// Rounds half away from zero to the given number of decimals.
void roundTo(Decimal &d, int places)
{
    if (d.fraction.size() <= places)
        return;
    // Only the first dropped digit decides. Since the sign is kept apart, rounding the magnitude
    // up is rounding away from zero.
    const bool up = d.fraction.at(places) >= u'5';
    d.fraction.truncate(places);
    if (!up)
        return;
    QString digits = d.whole + d.fraction;
    qsizetype i = digits.size() - 1;
    // The carry runs through fraction and whole together: 9.96 to one place gives digits "99",
    // both become "0", a "1" is prepended, and the split yields 10.0.
    for (; i >= 0 && digits.at(i) == u'9'; --i)
        digits[i] = u'0';
    if (i < 0)
        digits.prepend(u'1');
    else
        digits[i] = QChar(digits.at(i).unicode() + 1);
    d.whole = digits.left(digits.size() - places);
    d.fraction = digits.right(places);
}

struct Pattern
{
    QString prefix;
    QString suffix;
    int minWhole = 1;
    bool grouping = false;
    int minFraction = 0;
    int maxFraction = 0;
};

Pattern plainPattern(bool integer)
{
    Pattern p;
    // With no limit on decimals, roundTo leaves a real value untouched.
    p.maxFraction = integer ? 0 : INT_MAX;
    return p;
}

bool isPlaceholder(QChar c)
{
    return c == u'0' || c == u'#' || c == u'.' || c == u',';
}

Pattern parsePattern(const QString &format)
{
    // Only the first section: "positive;negative;zero" sections are not used.
    const QString section = format.section(u';', 0, 0);
    qsizetype first = 0;
    // The prefix runs up to the first placeholder and the suffix from after the last; a format
    // with no placeholder becomes all prefix.
    while (first < section.size() && !isPlaceholder(section.at(first)))
        ++first;
    qsizetype last = section.size() - 1;
    while (last >= first && !isPlaceholder(section.at(last)))
        --last;

    Pattern p;
    // Only '0' before the point counts, so "#.##" may show no whole digit: 0.5 gives ".5".
    p.minWhole = 0;
    p.prefix = section.left(first);
    p.suffix = section.mid(last + 1);
    bool afterPoint = false;
    for (qsizetype i = first; i <= last; ++i) {
        const QChar c = section.at(i);
        if (c == u'.') {
            afterPoint = true;
        } else if (c == u',') {
            p.grouping = p.grouping || !afterPoint;
        } else if (c == u'0') {
            // Each '0' after the point raises both limits and sets the minimum to all decimals so
            // far: "0.0#" gives 1 to 2 decimals, while "0.#0" always gives 2.
            if (afterPoint)
                p.minFraction = ++p.maxFraction;
            else
                ++p.minWhole;
        } else if (c == u'#' && afterPoint) {
            ++p.maxFraction;
        }
    }
    return p;
}

QString format(Decimal d, const Pattern &p, const QLocale &locale)
{
    roundTo(d, p.maxFraction);
    while (d.fraction.size() > p.minFraction && d.fraction.endsWith(u'0'))
        d.fraction.chop(1);
    while (d.fraction.size() < p.minFraction)
        d.fraction.append(u'0');

    qsizetype leadingZeros = 0;
    while (leadingZeros < d.whole.size() && d.whole.at(leadingZeros) == u'0')
        ++leadingZeros;
    QString whole = d.whole.mid(leadingZeros);
    // Zero is judged after rounding, so -0.001 with "0.00" shows "0.00" without a sign.
    const bool zero = whole.isEmpty() && d.fraction.count(u'0') == d.fraction.size();
    if (whole.size() < p.minWhole)
        whole.prepend(QString(p.minWhole - whole.size(), u'0'));
    if (p.grouping) {
        const QString separator = locale.groupSeparator();
        // Separators go in from the right every three digits: 1234567 becomes "1,234,567" with a
        // comma separator.
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, separator);
    }

    QString text;
    if (d.negative && !zero)
        text += locale.negativeSign();
    text += p.prefix + whole;
    if (!d.fraction.isEmpty())
        text += decimalPoint(locale) + d.fraction;
    return text + p.suffix;
}

} // namespace

void NumberMode::setIntegersOnly(bool on)
{
    integersOnly = on;
    // Switching one off leaves the others as they are.
    if (on)
        realOnly = alphabetOnly = false;
}

void NumberMode::setRealOnly(bool on)
{
    realOnly = on;
    if (on)
        integersOnly = alphabetOnly = false;
}

void NumberMode::setAlphabetOnly(bool on)
{
    alphabetOnly = on;
    if (on)
        integersOnly = realOnly = false;
}

bool AcceptsKey(const NumberMode &mode, QChar typed, const QString &currentText, const QLocale &locale)
{
    // Enter is a control character, so it passes in every mode.
    const bool control = isControl(typed);
    // charNumOnly is tested first and so overrides the other modes.
    if (mode.charNumOnly)
        return control || isDigit(typed);
    if (mode.isNumeric()) {
        const QString point = decimalPoint(locale);
        // A second decimal point in the same text is refused.
        if (mode.realOnly && point == typed)
            return !currentText.contains(point);
        return control || isDigit(typed);
    }
    if (mode.alphabetOnly)
        return control || isLatinLetter(typed);
    return true;
}

QString FilterInsertedText(
    const NumberMode &mode, const QString &inserted, const QString &remainingText, const QLocale &locale)
{
    if (!mode.charNumOnly && !mode.isNumeric() && !mode.alphabetOnly)
        return inserted;
    QString text = remainingText;
    QString passed;
    for (const QChar c : inserted) {
        // text grows with each accepted character, so a paste of "1.2.3" into an empty real field
        // gives "1.23".
        if (isControl(c) || !AcceptsKey(mode, c, text, locale))
            continue;
        passed += c;
        text += c;
    }
    return passed;
}

QString RefusedInputNote(const NumberMode &mode, const QString &refused)
{
    QString kind;
    if (mode.charNumOnly)
        kind = QStringLiteral("Digits only");
    else if (mode.integersOnly)
        kind = QStringLiteral("Whole numbers only");
    else if (mode.realOnly)
        kind = QStringLiteral("Numbers only, with one decimal point");
    else if (mode.alphabetOnly)
        kind = QStringLiteral("Latin letters only");
    else
        return {};
    QString shown = refused;
    shown.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
    return QStringLiteral("%1: \"%2\" was not taken.").arg(kind, shown);
}

QString InsertedText(
    const NumberMode &mode, const QString &inserted, const QString &remainingText, const QLocale &locale, QString &note)
{
    note.clear();
    const QString passed = FilterInsertedText(mode, inserted, remainingText, locale);
    if (passed == inserted)
        return passed;
    note = RefusedInputNote(mode, inserted);
    // Letter fields take the filtered part, with the note.
    if (!mode.charNumOnly && !mode.isNumeric())
        return passed;
    // Only blanks and thousands commas may fall away from a number.
    QString kept = inserted;
    kept.removeIf([](QChar c) { return c.isSpace(); });
    if (mode.isNumeric())
        kept = withoutCommas(kept, locale);
    // Only blanks, and in number modes commas, may fall away. "1, 234" in a whole-number field
    // goes in as "1234" without a note; in a digits-only field the comma stays in kept, so that
    // paste is refused.
    if (kept == passed) {
        note.clear();
        return passed;
    }
    // Nothing goes in, and the note stays set.
    return {};
}

QString CutToWidthNote(int width)
{
    return QStringLiteral("Cut to %1 characters: the field takes no more.").arg(width);
}

qint64 ReadIntValue(const NumberMode &mode, const QString &text, const QLocale &locale)
{
    if (!mode.integersOnly)
        return 0;
    QString whole = text;
    // The fraction is cut, not rounded: "7.9" reads 7.
    const qsizetype point = whole.indexOf(decimalPoint(locale));
    if (point >= 0)
        whole.truncate(point);
    bool ok = false;
    const qint64 value = locale.toLongLong(withoutCommas(whole, locale), &ok);
    // Text toLongLong cannot read, an overflow included, gives 0.
    return ok ? value : 0;
}

double ReadRealValue(const NumberMode &mode, const QString &text, const QLocale &locale)
{
    if (!mode.realOnly)
        return 0;
    bool ok = false;
    const double value = locale.toDouble(withoutCommas(text, locale), &ok);
    return ok && std::isfinite(value) ? value : 0;
}

QString FormatNumber(double value, const QString &digitFormat, const QLocale &locale, bool integer)
{
    Decimal d = decimalOf(value);
    // The value is rounded on its decimal digits before the pattern applies: 2.5 gives 3 and -2.5
    // gives -3.
    if (integer)
        roundTo(d, 0);
    return format(d, digitFormat.isEmpty() ? plainPattern(integer) : parsePattern(digitFormat), locale);
}

QString FormatNumber(qint64 value, const QString &digitFormat, const QLocale &locale)
{
    return format(decimalOf(value), digitFormat.isEmpty() ? plainPattern(true) : parsePattern(digitFormat), locale);
}

QString TextOnLeave(const NumberMode &mode, const QString &text, const QString &digitFormat, const QLocale &locale)
{
    // A whole-number field holding "1,234.56" reads 1234 and is rewritten through the pattern.
    if (mode.integersOnly)
        return FormatNumber(ReadIntValue(mode, text, locale), digitFormat, locale);
    if (mode.realOnly)
        return FormatNumber(ReadRealValue(mode, text, locale), digitFormat, locale, false);
    return text;
}

/*
 * Turns stored manifest column texts into the values written to customs documents. Trimming treats
 * whitespace and Unicode control characters alike. ValueIsNotEmpty uses the same trimming, so the
 * "N/A" that PrepText puts in for a blank text counts as absent.
 */
#include "documents/ValuePreparation.h"

#include "db/QueryHelpers.h"

#include <QDate>

namespace {

bool isBlank(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

QStringView trimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// The value of minDigits..maxDigits ASCII digits; -1 for anything else.
int digits(QStringView part, qsizetype minDigits, qsizetype maxDigits)
{
    // "5" with 1..2 digits gives 5. "123", "1a" and an empty part give -1.
    if (part.size() < minDigits || part.size() > maxDigits)
        return -1;
    int value = 0;
    for (QChar c : part) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

QString PrepCode(const QString &stored)
{
    const qsizetype hyphen = stored.indexOf(u'-');
    return hyphen < 0 ? QString() : stored.left(hyphen);
}

QString PrepDate(const QString &stored)
{
    // " 5/3/2024 " gives "2024-03-05". "31/02/2024" fails QDate's check. "1/2/2024/5" fails
    // because its year part has six characters.
    const QStringView text = trimmedView(stored);
    const qsizetype first = text.indexOf(u'/');
    const qsizetype second = first < 0 ? -1 : text.indexOf(u'/', first + 1);
    if (second < 0)
        return QString();
    const int day = digits(text.first(first), 1, 2);
    const int month = digits(text.sliced(first + 1, second - first - 1), 1, 2);
    const int year = digits(text.sliced(second + 1), 4, 4);
    const QDate date(year, month, day);
    if (day < 0 || month < 0 || year < 0 || !date.isValid())
        return QString();
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString PrepNumber(const QString &stored)
{
    return StrNullToZero(stored);
}

QString PrepText(const QString &stored)
{
    if (trimmedView(stored).isEmpty())
        return QStringLiteral("N/A");
    // Only the test is trimmed; the returned text keeps its blanks. "a\r\nb" gives "a b".
    QString text = stored;
    text.remove(u'\n');
    text.replace(u'\r', u' ');
    return text;
}

QLocale NumberFormat()
{
    const QLocale current;
    // A locale the program set as default is returned as it is; only the system locale is
    // replaced.
    if (current != QLocale::system())
        return current;
    QLocale named(current.name());
    named.setNumberOptions(current.numberOptions());
    const bool same = named.decimalPoint() == current.decimalPoint()
        && named.groupSeparator() == current.groupSeparator() && named.zeroDigit() == current.zeroDigit()
        && named.negativeSign() == current.negativeSign() && named.positiveSign() == current.positiveSign()
        && named.exponential() == current.exponential();
    return same ? named : current;
}

QString PrepMark(const QString &stored)
{
    return stored;
}

bool ValueIsNotEmpty(QStringView value)
{
    const QStringView text = trimmedView(value);
    return !text.isEmpty() && text != u"N/A";
}

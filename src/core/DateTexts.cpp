/*
 * Writes dates year first and times hour first, with the separator that the locale's short format
 * uses, falling back to / and : when the format has none.
 */
#include "DateTexts.h"

namespace {

// The first character of a format that is neither a letter nor a space.
QChar firstSeparator(const QString &format, QChar fallback)
{
    bool quoted = false;
    for (const QChar c : format) {
        // A quote toggles literal text on and off, and nothing inside quotes can be taken as the
        // separator.
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && !c.isLetter() && !c.isSpace())
            return c;
    }
    return fallback;
}

} // namespace

namespace DateTexts {

QChar dateSeparator(const QLocale &locale)
{
    return firstSeparator(locale.dateFormat(QLocale::ShortFormat), u'/');
}

QChar timeSeparator(const QLocale &locale)
{
    return firstSeparator(locale.timeFormat(QLocale::ShortFormat), u':');
}

QString storedDate(const QDate &date, const QLocale &locale)
{
    const QChar s = dateSeparator(locale);
    // The field order stays fixed whatever the locale and only the separator follows it, so a
    // locale whose short format is d.M.yy gives 2026.12.13.
    return date.toString(QStringLiteral("yyyy")) + s + date.toString(QStringLiteral("MM")) + s
        + date.toString(QStringLiteral("dd"));
}

QString storedTime(const QTime &time, const QLocale &locale)
{
    const QChar s = timeSeparator(locale);
    return time.toString(QStringLiteral("HH")) + s + time.toString(QStringLiteral("mm")) + s
        + time.toString(QStringLiteral("ss"));
}

} // namespace DateTexts

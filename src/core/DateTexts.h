#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Dates and times stored as text in the manifest database: "yyyy/mm/dd" and
// "HH:MM:SS", written with the workstation's date and time separators.
namespace DateTexts {

QChar dateSeparator(const QLocale &locale = QLocale());
QChar timeSeparator(const QLocale &locale = QLocale());

// "2026/12/13" (separator of the locale)
QString storedDate(const QDate &date, const QLocale &locale = QLocale());
// "09:05:07" (separator of the locale)
QString storedTime(const QTime &time, const QLocale &locale = QLocale());

} // namespace DateTexts

#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

// How manifest columns become the values of the customs documents.

// The code of a pick-list entry such as "23-Import": the text before the first
// hyphen; empty when there is no hyphen.
QString PrepCode(const QString &stored);

// An entered date "dd/mm/yyyy" (day and month may have one digit) as
// "yyyy-mm-dd"; empty for a null, empty or unreadable date.
QString PrepDate(const QString &stored);

// The stored text when, trimmed, it reads as a decimal number in the
// workstation's format, else "0".
QString PrepNumber(const QString &stored);

// "N/A" for a text that is blank; otherwise the text with line feeds removed
// and each carriage return turned into one space.
QString PrepText(const QString &stored);

// The workstation's number format, QLocale(), to read and write many numbers
// with: the system locale asks the system for its symbols on every use, so it
// is replaced by the locale of its name when that has the same symbols.
QLocale NumberFormat();

// A last-entry mark "Y"/"N", passed as stored.
QString PrepMark(const QString &stored);

// True when the value, without leading and trailing blanks and control
// characters, is neither empty nor exactly "N/A" (a lower-case "n/a" counts as
// present).
bool ValueIsNotEmpty(QStringView value);

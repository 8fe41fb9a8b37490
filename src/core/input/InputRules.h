#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

// Input mode of an edit field. integersOnly, realOnly and alphabetOnly exclude
// each other: the setters switch the other two off when one is switched on.
// charNumOnly is independent and, when set, decides the key filter alone.
struct NumberMode
{
    bool integersOnly = false;
    bool realOnly = false;
    bool alphabetOnly = false;
    bool charNumOnly = false;

    void setIntegersOnly(bool on);
    void setRealOnly(bool on);
    void setAlphabetOnly(bool on);
    // A mode that reads the text as a number.
    bool isNumeric() const { return integersOnly || realOnly; }
};

// Key filter: true when the typed character may go into a field holding
// currentText. Enter and control characters always pass; with charNumOnly
// only the digits 0-9; with integersOnly or realOnly digits, and the locale's
// decimal separator once with realOnly; with alphabetOnly the Latin letters.
bool AcceptsKey(const NumberMode &mode, QChar typed, const QString &currentText, const QLocale &locale = QLocale());

// The part of inserted text (a paste, a drop, an input-method commit) that the
// key filter lets through, each character checked against remainingText grown
// by the characters already let through. In a filtered mode control
// characters are dropped too: they are keys, not text.
QString FilterInsertedText(
    const NumberMode &mode, const QString &inserted, const QString &remainingText, const QLocale &locale = QLocale());

// What a field says when it refuses typed or inserted text that its mode does
// not take: the kind of text it takes and what was refused ("Whole numbers
// only: \".\" was not taken."). Empty for a mode that takes everything.
QString RefusedInputNote(const NumberMode &mode, const QString &refused);

// Inserted text as a field takes it. A number or digits-only field takes it
// whole or not at all: when the key filter would drop more than blanks and
// thousands commas ("7.5" in a whole-number field, "12a,5b" in a weight),
// nothing goes in; other modes take what the filter lets through. note is
// set to RefusedInputNote when anything was left out, else cleared.
QString InsertedText(const NumberMode &mode, const QString &inserted, const QString &remainingText,
    const QLocale &locale, QString &note);

// What a field says when text was cut to its width.
QString CutToWidthNote(int width);

// The text read as a whole number: the part before the first decimal
// separator, commas removed. 0 without integersOnly or when unreadable.
qint64 ReadIntValue(const NumberMode &mode, const QString &text, const QLocale &locale = QLocale());

// The text read as a decimal number in the locale's format, commas removed
// (unless the comma is the decimal separator). 0 without realOnly or when
// unreadable.
double ReadRealValue(const NumberMode &mode, const QString &text, const QLocale &locale);

// A number shown with a pattern such as "#,##0.000", "#,##0", "000000" or
// "0.##": "0" is a digit always shown, "#" a digit shown when needed, ","
// anywhere before the decimal point groups thousands, "." the decimal point.
// Other characters before or after the placeholders are copied. Separators
// come from the locale. Rounding is half away from zero on the shortest
// decimal form of the value. An empty pattern gives the plain number (whole
// with integer, else the shortest decimal text). A value that is not finite
// is shown as 0.
QString FormatNumber(double value, const QString &digitFormat, const QLocale &locale, bool integer);
QString FormatNumber(qint64 value, const QString &digitFormat, const QLocale &locale);

// The text a field shows once left: rewritten from its whole number with
// integersOnly, else from its decimal number with realOnly; else unchanged.
QString TextOnLeave(const NumberMode &mode, const QString &text, const QString &digitFormat, const QLocale &locale);

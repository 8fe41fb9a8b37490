#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// Layout of one grid column.
struct GridColumnSpec
{
    QString field;
    QString title;
    int width = 0; // pixels
    QChar alignment = u'L'; // 'C' centred, 'R' right, 'L' left
};

// Array form: the column count C, then field, title, width and alignment
// letter for each column. Elements are trimmed; missing ones read as empty.
// An alignment other than "C" or "R" (first letter) reads as 'L'. A count or
// width that is not a whole number throws InputError.
QList<GridColumnSpec> ParseColumnSpec(const QStringList &arrayForm);

// Text form "N|C|field|title|width|align|...|" to the array form: N is the
// number of elements after it; missing elements come back empty.
QStringList ColumnSpecTextToArray(const QString &textForm);

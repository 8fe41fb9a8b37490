#pragma once

#include <QChar>
#include <QList>
#include <QString>

// Layout of one grid column.
struct GridColumnSpec
{
    QString field;
    QString title;
    int width = 0; // pixels
    QChar alignment = u'L'; // 'C' centred, 'R' right, 'L' left
};

// One column of a grid's layout: Column("idrefno", "Ref. No.", 120, 'C').
GridColumnSpec Column(const char *field, const char *title, int width, char alignment = 'L');

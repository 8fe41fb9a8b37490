#pragma once

#include <QList>
#include <QString>

// The text columns of cmanhead that the header editor shows and stores, with
// the label the user knows each by and the longest text it takes (its
// field's maximum length). Text the column cannot hold is refused by the
// server (Sql::failure names the column).
struct HeaderField
{
    QString column;
    QString label;
    int width = 0;
};

const QList<HeaderField> &HeaderFields();
// The field of a column; a default field (empty column) when there is none.
HeaderField HeaderFieldOf(const QString &column);

#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// The text columns of cmanhead that the header editor shows and stores, with
// the label the user knows each by and the longest text it takes.
struct HeaderField
{
    QString column;
    QString label;
    int width = 0;
};

const QList<HeaderField> &HeaderFields();
// The field of a column; a default field (empty column) when there is none.
HeaderField HeaderFieldOf(const QString &column);

// Whether the manifest database can hold the text: ASCII and Thai (the
// characters of TIS-620).
bool IsStorableText(const QString &text);

// Checks the texts of the header fields found in values (by column): each
// must be storable and no longer than its field's width. Throws InputError
// naming the first field that fails.
void CheckStorableTexts(const QVariantMap &values);

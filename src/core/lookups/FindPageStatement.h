#pragma once

#include <QString>
#include <QVariantMap>

// A select with its parameters (":name").
struct FindQuery
{
    QString sql;
    QVariantMap params;
};

// How many rows the first page of a find shows around its starting row.
struct FindPageSize
{
    int before = 100; // rows ordered before the starting value
    int from = 300; // the starting row and the rows after it, or the first rows
};

// The first page of a find list, read before the whole list: the rows the
// dialog shows first, ordered by orderColumn (the first column of its layout;
// the list's table has an index on it). With a keyValue for keyField ==
// orderColumn (compared without regard to case) it holds size.before rows
// before the value and size.from rows from it on; otherwise the first
// size.from rows. list.sql is a plain select, perhaps with a where clause and
// parameters, without its own order or limit. Throws InputError for an empty
// orderColumn.
FindQuery FindPageStatement(const FindQuery &list, const QString &orderColumn, const QString &keyField,
    const QString &keyValue, FindPageSize size = {});

// The first size.from rows of the list by orderColumn.
FindQuery FindFirstPageStatement(const FindQuery &list, const QString &orderColumn, FindPageSize size = {});

/*
 * Searches a freshly read table for a row equal to a remembered row. It maps each column to the
 * new table by name first, then compares rows in order until every value agrees.
 */
#include "lookups/SameRow.h"

#include "db/ResultTable.h"

#include <QList>
#include <QString>

int SameRow(const ResultTable &from, int row, const ResultTable &in)
{
    // Equal column counts, plus every name being found below, mean both tables hold the same set
    // of columns.
    if (row < 0 || row >= from.rowCount() || from.columnCount() != in.columnCount())
        return -1;
    struct Value
    {
        int column; // of in
        bool null;
        QString text;
    };
    QList<Value> values;
    for (int c = 0; c < from.columnCount(); ++c) {
        const int column = in.columnIndex(from.columnName(c));
        if (column < 0)
            return -1;
        values.append({ column, from.isNull(row, c), from.text(row, c) });
    }
    for (int r = 0; r < in.rowCount(); ++r) {
        bool same = true;
        for (const Value &v : std::as_const(values)) {
            // Values are compared by their text form and nullness, so a NULL never equals an empty
            // text.
            if (in.isNull(r, v.column) != v.null || in.text(r, v.column) != v.text) {
                same = false;
                break;
            }
        }
        if (same)
            return r;
    }
    return -1;
}

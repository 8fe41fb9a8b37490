#include "exchange/RowPicking.h"

QStringList PickRows(const QList<FileListRow> &rows)
{
    QStringList picked;
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        // A highlighted row becomes ticked unless it is a folder; a ticked folder loses its tick.
        if ((row->ticked || row->highlighted) && !row->isFolder)
            picked.append(row->path);
    }
    return picked;
}

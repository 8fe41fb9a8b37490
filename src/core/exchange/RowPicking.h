#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One row of a file list with check boxes (the XML list and the signed list).
struct FileListRow
{
    QString path;
    bool isFolder = false;
    bool ticked = false;
    bool highlighted = false;
};

// The rows a command processes, in processing order: from the last row to the
// first, every ticked row and every highlighted one (it counts as ticked),
// except folders, which are never processed.
QStringList PickRows(const QList<FileListRow> &rows);

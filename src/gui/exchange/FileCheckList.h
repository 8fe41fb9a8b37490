#pragma once

#include "exchange/RowPicking.h"

#include <QFileSystemWatcher>
#include <QListWidget>
#include <QString>

// The files of one folder that match a pattern, and its subfolders, each row
// with a tick; several rows can be highlighted. With watching on, the list
// follows changes of the folder by itself.
class FileCheckList : public QListWidget
{
    Q_OBJECT

public:
    using Row = FileListRow;

    explicit FileCheckList(const QString &pattern, bool watching, QWidget *parent = nullptr);

    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }
    // Lists the folder again, keeping the ticks and highlights of rows still there.
    void refresh();

    QList<Row> rows() const;
    void setTicked(const QString &path, bool ticked);
    // Highlights the row of path alone (the file under work); "" clears.
    void highlightOnly(const QString &path);
    QListWidgetItem *itemOf(const QString &path) const;

private:
    QString m_pattern;
    QString m_folder;
    QFileSystemWatcher *m_watcher = nullptr;
};

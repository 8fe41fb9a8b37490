/*
 * Keeps a list widget in step with one folder: its subfolders first, then the files that match the
 * pattern, each row holding its absolute path and a folder flag in item data. setFolder points the
 * list at a folder and, when watching, moves the one watched path there. refresh rebuilds the rows
 * and carries ticks and highlights over by path. rows, itemOf, setTicked and highlightOnly read
 * and change rows by that same path.
 */
#include "exchange/FileCheckList.h"

#include <QDir>
#include <QFileIconProvider>
#include <QSet>

namespace {

// Item data role holding each row's absolute path, the key that every lookup matches on.
constexpr int pathRole = Qt::UserRole;
// Item data role holding whether the row is a subfolder.
constexpr int folderRole = Qt::UserRole + 1;

} // namespace

FileCheckList::FileCheckList(const QString &pattern, bool watching, QWidget *parent)
    : QListWidget(parent)
    , m_pattern(pattern)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (watching) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileCheckList::refresh);
    }
}

void FileCheckList::setFolder(const QString &folder)
{
    // Drops the folder watched before, so at most one folder is watched at a time.
    if (m_watcher && !m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    m_folder = folder;
    // Clearing before refresh leaves no rows to carry over, so a folder that has just been set
    // starts with no ticks or highlights, even when it is the same path.
    clear();
    if (m_watcher && QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
    refresh();
}

void FileCheckList::refresh()
{
    QSet<QString> ticked;
    QSet<QString> highlighted;
    for (const Row &row : rows()) {
        if (row.ticked)
            ticked.insert(row.path);
        if (row.highlighted)
            highlighted.insert(row.path);
    }
    // Blocks the list's own signals while rows are removed, added and given their check states.
    const QSignalBlocker quiet(this);
    clear();
    // With no folder set, the list stays empty.
    if (m_folder.isEmpty())
        return;
    const QDir dir(m_folder);
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // The pattern filters files only, and hidden files that match are listed too; both lists sort
    // by name, ignoring case.
    const QFileInfoList files
        = dir.entryInfoList({ m_pattern }, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    static const QFileIconProvider icons;
    for (const QFileInfoList &list : { folders, files })
        for (const QFileInfo &info : list) {
            const QString path = info.absoluteFilePath();
            auto *item = new QListWidgetItem(icons.icon(info), info.fileName(), this);
            item->setData(pathRole, path);
            item->setData(folderRole, info.isDir());
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(ticked.contains(path) ? Qt::Checked : Qt::Unchecked);
            item->setSelected(highlighted.contains(path));
        }
}

QList<FileCheckList::Row> FileCheckList::rows() const
{
    QList<Row> result;
    for (int i = 0; i < count(); ++i) {
        const QListWidgetItem *row = item(i);
        result.append({ row->data(pathRole).toString(), row->data(folderRole).toBool(),
            row->checkState() == Qt::Checked, row->isSelected() });
    }
    return result;
}

QListWidgetItem *FileCheckList::itemOf(const QString &path) const
{
    // Linear search by path: returns the first match, or nullptr when the path is not listed.
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(pathRole).toString() == path)
            return item(i);
    return nullptr;
}

void FileCheckList::setTicked(const QString &path, bool ticked)
{
    // A path that is not listed is ignored.
    if (QListWidgetItem *row = itemOf(path))
        row->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void FileCheckList::highlightOnly(const QString &path)
{
    // Any highlight goes first, so an empty or unlisted path leaves nothing highlighted.
    clearSelection();
    if (QListWidgetItem *row = itemOf(path)) {
        row->setSelected(true);
        scrollToItem(row);
    }
}

#pragma once

#include "db/ColumnLayout.h"

#include "CoreError.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// The items of one manifest for the header editor's grid, read a page at a
// time in the order of their numbers (then of their ids): open() reads the
// first page, and a view asks for the next ones (canFetchMore/fetchMore) as
// it scrolls towards the end. Each page is one keyset select of the grid's
// columns and the id, so the first rows paint without reading the rest.
class ManifestItemPages : public QAbstractTableModel
{
    Q_OBJECT

public:
    // data() role answering a double for the weight and package columns and
    // the text otherwise, for sorting.
    static constexpr int SortRole = Qt::UserRole + 1;
    static constexpr int defaultPageSize = 200;

    explicit ManifestItemPages(const QSqlDatabase &db, QObject *parent = nullptr);

    // The columns read: id, then the grid's fields.
    static const QStringList &columns();
    // The header editor's item grid: iditem and the columns after it.
    static const QList<GridColumnSpec> &gridColumns();

    // Reads the first page of manifest idrefno; an empty number empties the
    // model. Throws DatabaseError (the model is then empty).
    void open(const QString &idrefno);
    void setPageSize(int rows) { m_pageSize = rows; }
    // Reads every page not read yet. Throws DatabaseError.
    void fetchAll();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    // A page that cannot be read ends the reading; lastError() tells why and
    // pageFailed() reports it.
    void fetchMore(const QModelIndex &parent) override;

    // Text of the named column; empty outside the rows read.
    QString text(int row, const QString &column) const;
    QString lastError() const { return m_lastError; }

signals:
    // A page asked for by a view could not be read; the rows read so far stay.
    void pageFailed(const DatabaseError &error);

private:
    // Reads the next page; throws DatabaseError.
    void readPage();

    QSqlDatabase m_db;
    QString m_refNo;
    int m_pageSize = defaultPageSize;
    bool m_atEnd = true;
    std::vector<std::vector<QVariant>> m_rows;
    QString m_lastError;
};

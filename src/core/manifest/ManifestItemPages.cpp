/*
 * Serves the item rows of one manifest to a Qt view, page by page. open() resets the model and
 * reads the first page. fetchMore() or fetchAll() then read the rows after the last one held,
 * keyed on (iditem, id). Rows are kept as QVariant vectors in the order of columns(). data()
 * answers the display and edit roles with text, and SortRole with text or a double.
 */
#include "manifest/ManifestItemPages.h"

#include "CoreError.h"
#include "db/NativeStatement.h"

namespace {

// id, then the grid's fields from iditem: the key of the last row read is columns 0 and 1.
const QStringList itemColumns = [] {
    QStringList columns { QStringLiteral("id") };
    for (const GridColumnSpec &column : ManifestItemPages::gridColumns())
        columns << column.field;
    return columns;
}();

bool numericColumn(int column)
{
    // Columns 0, 3 and 5 are id, idgross and idpackage in itemColumns.
    return column == 0 || column == 3 || column == 5;
}

} // namespace

ManifestItemPages::ManifestItemPages(const QSqlDatabase &db, QObject *parent)
    : QAbstractTableModel(parent)
    , m_db(db)
{
}

const QList<GridColumnSpec> &ManifestItemPages::gridColumns()
{
    static const QList<GridColumnSpec> columns { Column("iditem", "ลำดับที่", 40, 'C'),
        Column("iddscgoods", "รายละเอียดสินค้า", 200), Column("idgross", "G.W.", 70, 'R'),
        Column("idgrossunit", "หน่วย", 30, 'C'), Column("idpackage", "หีบห่อ", 70, 'R'),
        Column("idpackageunit", "หน่วย", 30, 'C'), Column("idcnname", "ผู้รับสินค้า", 150) };
    return columns;
}

const QStringList &ManifestItemPages::columns()
{
    return itemColumns;
}

void ManifestItemPages::open(const QString &idrefno)
{
    beginResetModel();
    m_rows.clear();
    m_refNo = idrefno;
    m_atEnd = idrefno.isEmpty();
    m_lastError.clear();
    // The first page is read inside the reset, so readPage adds it without an insert notification.
    try {
        if (!m_atEnd)
            readPage();
    } catch (const DatabaseError &) {
        // Ends the reset before rethrowing, so a view is not left mid-reset, and leaves the model
        // empty with nothing more to fetch.
        m_rows.clear();
        m_atEnd = true;
        endResetModel();
        throw;
    }
    endResetModel();
}

void ManifestItemPages::readPage()
{
    // Through the client library: the rows stream into the page without Qt's copy of the result.
    QString sql = QStringLiteral("SELECT %1 FROM cmandetail WHERE idrefno = ?").arg(itemColumns.join(u','));
    QStringList params { m_refNo };
    if (!m_rows.empty()) {
        const std::vector<QVariant> &last = m_rows.back();
        sql += QStringLiteral(" AND (iditem > ? OR (iditem = ? AND id > ?))");
        // The next page starts after the last row held: a later item number, or the same number
        // with a higher id.
        params << last[1].toString() << last[1].toString() << last[0].toString();
    }
    // One row more than a page tells whether another page follows.
    sql += QStringLiteral(" ORDER BY iditem, id LIMIT %1").arg(m_pageSize + 1);
    NativeStatement query(m_db, sql);
    query.execute(params);

    std::vector<std::vector<QVariant>> page;
    page.reserve(size_t(m_pageSize));
    bool more = false;
    while (query.next()) {
        // With a page size of 200, up to 201 rows are read. The 201st row only sets more and is
        // not kept.
        if (int(page.size()) == m_pageSize) {
            more = true;
            break;
        }
        std::vector<QVariant> row(size_t(itemColumns.size()));
        for (int c = 0; c < itemColumns.size(); ++c)
            row[size_t(c)] = query.value(c);
        page.push_back(std::move(row));
    }
    query.finish();
    m_atEnd = !more;
    if (page.empty())
        return;
    const int first = int(m_rows.size());
    // An empty model means the call came from open() inside beginResetModel, where row inserts
    // must not be signalled.
    const bool inReset = first == 0;
    if (!inReset)
        beginInsertRows(QModelIndex(), first, first + int(page.size()) - 1);
    for (auto &row : page)
        m_rows.push_back(std::move(row));
    if (!inReset)
        endInsertRows();
}

void ManifestItemPages::fetchAll()
{
    while (!m_atEnd)
        readPage();
}

int ManifestItemPages::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ManifestItemPages::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(itemColumns.size());
}

QVariant ManifestItemPages::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= itemColumns.size())
        return {};
    const QVariant &value = m_rows[size_t(index.row())][size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // NULL gives an empty QVariant rather than empty text.
        return value.isNull() ? QVariant() : QVariant(value.toString());
    case SortRole:
        if (value.isNull())
            return {};
        return numericColumn(index.column()) ? QVariant(value.toDouble()) : QVariant(value.toString());
    default:
        return {};
    }
}

QVariant ManifestItemPages::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return itemColumns.value(section);
}

bool ManifestItemPages::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void ManifestItemPages::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    try {
        readPage();
    } catch (const DatabaseError &error) {
        // Setting m_atEnd makes canFetchMore false, so the view stops asking for this failing
        // page.
        m_atEnd = true;
        m_lastError = error.message();
        emit pageFailed(error);
    }
}

QString ManifestItemPages::text(int row, const QString &column) const
{
    const int c = itemColumns.indexOf(column);
    // An unknown column name or a row not read yet gives empty text.
    if (row < 0 || row >= int(m_rows.size()) || c < 0)
        return {};
    return m_rows[size_t(row)][size_t(c)].toString();
}

#include "manifest/ManifestItemPages.h"

#include "CoreError.h"
#include "db/Sql.h"

#include <QSqlQuery>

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
    try {
        if (!m_atEnd)
            readPage();
    } catch (const DatabaseError &) {
        m_rows.clear();
        m_atEnd = true;
        endResetModel();
        throw;
    }
    endResetModel();
}

void ManifestItemPages::readPage()
{
    const QString select
        = QStringLiteral("SELECT %1 FROM cmandetail WHERE idrefno = :idrefno").arg(itemColumns.join(u','));
    QVariantMap params { { QStringLiteral("idrefno"), m_refNo }, { QStringLiteral("limit"), m_pageSize + 1 } };
    QString sql;
    if (m_rows.empty()) {
        sql = select + QStringLiteral(" ORDER BY iditem, id LIMIT :limit");
    } else {
        const std::vector<QVariant> &last = m_rows.back();
        params.insert(QStringLiteral("item"), last[1]);
        params.insert(QStringLiteral("id"), last[0]);
        sql = select
            + QStringLiteral(" AND (iditem > :item OR (iditem = :item AND id > :id)) ORDER BY iditem, id LIMIT :limit");
    }
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw Sql::failure(query);
    Sql::bind(query, params);
    Sql::execPrepared(query);

    std::vector<std::vector<QVariant>> page;
    page.reserve(size_t(m_pageSize));
    while (query.next()) {
        if (int(page.size()) == m_pageSize)
            break; // one row more than a page: there is another page
        std::vector<QVariant> row(size_t(itemColumns.size()));
        for (int c = 0; c < itemColumns.size(); ++c)
            row[size_t(c)] = query.value(c);
        page.push_back(std::move(row));
    }
    m_atEnd = int(page.size()) < m_pageSize || !query.isValid();
    if (page.empty())
        return;
    const int first = int(m_rows.size());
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
        m_atEnd = true;
        m_lastError = error.message();
        emit pageFailed(error);
    }
}

QString ManifestItemPages::text(int row, const QString &column) const
{
    const int c = itemColumns.indexOf(column);
    if (row < 0 || row >= int(m_rows.size()) || c < 0)
        return {};
    return m_rows[size_t(row)][size_t(c)].toString();
}

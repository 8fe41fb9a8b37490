/*
 * Builds the parameterized queries for a mailbox's manifest headers (cmanhead) and for one
 * manifest's items (cmandetail), and holds both result tables for the main window. reload runs the
 * header query and works out which row to make current. The caller then passes that row to
 * showItemsOf, which reads the row's idrefno and loads that manifest's items. Both tables use one
 * database handle. The item table matches only the manifest row last passed to showItemsOf.
 */
#include "manifest/ManifestList.h"

#include "Clock.h"
#include "DateTexts.h"

namespace {

const QString refnoColumn = QStringLiteral("idrefno");

} // namespace

ManifestStatement ManifestListStatement(ManifestFilter filter, const QString &box)
{
    ManifestStatement statement;
    // The mailbox condition comes first, so each filter only appends "and (...)" clauses; All
    // appends nothing.
    statement.sql = QStringLiteral("select * from cmanhead\nwhere (idbox = :box)");
    statement.params.insert(QStringLiteral("box"), box);
    switch (filter) {
    case ManifestFilter::All:
        break;
    case ManifestFilter::Complete:
        statement.sql += QStringLiteral("\nand ((idstatus = 'A') or (idstatus = 'C'))");
        break;
    case ManifestFilter::Pending:
        // Pending takes any header that is unanswered, waiting or in error, or has a cancellation
        // waiting or in error. It also takes any header whose idrdate is today or later, so
        // headers dated today stay listed.
        statement.sql += QStringLiteral("\nand ((idstatus = 'N') or (idstatus is null) or (idstatus = '') or "
                                        "(idstatus = 'W') or (idstatus = 'E') or "
                                        "(idcancelitem = 'W') or (idcancelitem = 'E') "
                                        "or (idrdate >= :today))");
        statement.params.insert(QStringLiteral("today"), DateTexts::storedDate(Clock::now().date()));
        break;
    }
    return statement;
}

ManifestStatement ManifestItemsStatement(const QString &idrefno)
{
    return { QStringLiteral("select * from cmandetail where idrefno = :idrefno"),
        { { QStringLiteral("idrefno"), idrefno } } };
}

int ManifestListCurrentRow(const ResultTable &manifests, const QString &refno)
{
    if (manifests.rowCount() == 0)
        return -1;
    const int column = manifests.columnIndex(refnoColumn);
    // Without an idrefno column no row can be matched or compared, so the last row is taken.
    if (column < 0)
        return manifests.rowCount() - 1;
    const int found = manifests.locate(refnoColumn, refno);
    if (found >= 0)
        return found;
    // Fallback: the row with the greatest idrefno by compare, where ">= 0" lets a later equal row
    // win. Example: with idrefno B, C, A, row 1 (C) beats row 0 (B) and row 2 (A) does not, so 1
    // is returned.
    int last = 0;
    for (int row = 1; row < manifests.rowCount(); ++row)
        if (manifests.compare(row, last, column) >= 0)
            last = row;
    return last;
}

const QList<GridColumnSpec> &ManifestList::manifestColumns()
{
    static const QList<GridColumnSpec> columns { Column("idrefno", "หมายเลขอ้างอิง", 150),
        Column("idjobno", "Job no", 150), Column("idreceivedcontrol", "เลขที่ใบศบ.1", 120),
        Column("idstatus", "สถานะ", 45, 'C'), Column("idcancelitem", "Cancel", 45, 'C'),
        Column("idshednumber", "สถานที่ตรวจปล่อย", 100, 'C'), Column("idcarlicense", "ทะเบียนรถ", 100, 'C'),
        Column("iddrivername", "คนขับ", 200), Column("idfreightname", "Freight", 200) };
    return columns;
}

const QList<GridColumnSpec> &ManifestList::itemColumns()
{
    static const QList<GridColumnSpec> columns { Column("iditem", "ลำดับที่", 50, 'C'),
        Column("iddscgoods", "รายละเอียดสินค้า", 250), Column("idgross", "G.W.", 80, 'R'),
        Column("idgrossunit", "หน่วย", 45, 'C'), Column("idpackage", "หีบห่อ", 80, 'R'),
        Column("idpackageunit", "หน่วย", 45, 'C'), Column("idcnname", "Consignee", 200),
        Column("idspname", "Shipper", 200) };
    return columns;
}

ManifestList::ManifestList(const QSqlDatabase &db)
    : m_db(db)
{
}

int ManifestList::reload(ManifestFilter filter, const QString &box, const QString &refno)
{
    // Items are emptied before the load, so they never belong to the previous list, even when the
    // load throws.
    m_items.clear();
    const ManifestStatement statement = ManifestListStatement(filter, box);
    m_manifests.load(m_db, statement.sql, statement.params);
    return ManifestListCurrentRow(m_manifests, refno);
}

void ManifestList::showItemsOf(int manifestRow)
{
    // An out-of-range row, -1 included, leaves the items empty instead of showing the previous
    // manifest's.
    if (manifestRow < 0 || manifestRow >= m_manifests.rowCount()) {
        m_items.clear();
        return;
    }
    const ManifestStatement statement = ManifestItemsStatement(refnoAt(manifestRow));
    m_items.load(m_db, statement.sql, statement.params);
}

QString ManifestList::refnoAt(int manifestRow) const
{
    if (manifestRow < 0 || manifestRow >= m_manifests.rowCount())
        return {};
    return m_manifests.text(manifestRow, refnoColumn);
}

/*
 * Removes and renumbers the items of one manifest in cmandetail together with their dgdtail and
 * ctndtail lines, each call inside RunUnitOfWork. ItemsNeedRenumbering compares the item count
 * with the highest number. RenumberItems ranks the current numbers with DENSE_RANK and pads the
 * rank to four digits.
 */
#include "manifest/ItemRenumbering.h"

#include "db/Sql.h"
#include "db/UnitOfWork.h"
#include "manifest/LastEntryMarks.h"

#include <QSqlQuery>

namespace {

const QStringList lineTables { QStringLiteral("dgdtail"), QStringLiteral("ctndtail") };

// Old item number and its new one, as a derived table over the manifest's items.
const QString newNumbers
    = QStringLiteral("(SELECT iditem AS olditem, LPAD(DENSE_RANK() OVER (ORDER BY iditem), 4, '0') AS newitem "
                     "FROM cmandetail WHERE idrefno = :idrefno)");

} // namespace

void DeleteManifestItems(const QSqlDatabase &db, const QString &idrefno, const QStringList &iditems)
{
    RunUnitOfWork(db, [&] {
        for (const QString &item : iditems) {
            const QVariantMap key { { QStringLiteral("idrefno"), idrefno }, { QStringLiteral("iditem"), item } };
            // Each item's row and both kinds of line are deleted with one shared key map; a key
            // that matches nothing simply deletes no rows.
            for (const char *table : { "cmandetail", "dgdtail", "ctndtail" })
                Sql::exec(db,
                    QStringLiteral("delete from %1\rwhere (idrefno = :idrefno) and (iditem = :iditem)")
                        .arg(QString::fromLatin1(table)),
                    key);
        }
        // Item marks are renewed once, after every listed item is gone.
        AddLastCManDetail(db, idrefno);
    });
}

bool ItemsNeedRenumbering(const QSqlDatabase &db, const QString &idrefno)
{
    QSqlQuery query
        = Sql::exec(db, QStringLiteral("SELECT COUNT(*), MAX(iditem) FROM cmandetail WHERE idrefno = :idrefno"),
            { { QStringLiteral("idrefno"), idrefno } });
    if (!query.next())
        return false;
    const qint64 count = query.value(0).toLongLong();
    if (count == 0)
        return false;
    bool isNumber = false;
    // For example, three items with highest "0003" give 3 == 3, so no renumbering is needed;
    // highest "0005" with three items, or a value such as "A1" that does not read as a number,
    // calls for renumbering.
    const qint64 last = query.value(1).toString().trimmed().toLongLong(&isNumber);
    return !isNumber || last != count;
}

void RenumberItems(const QSqlDatabase &db, const QString &idrefno)
{
    const QVariantMap key { { QStringLiteral("idrefno"), idrefno } };
    RunUnitOfWork(db, [&] {
        // The lines first, while the items still carry the numbers they match.
        for (const QString &table : lineTables)
            Sql::exec(db,
                QStringLiteral("UPDATE %1 l JOIN (SELECT DISTINCT olditem, newitem FROM %2 n) m "
                               "ON l.idrefno = :idrefno AND l.iditem = m.olditem "
                               "SET l.iditem = m.newitem WHERE l.iditem <> m.newitem")
                    .arg(table, newNumbers),
                key);
        // The join goes through the row id, so items sharing a number each receive the shared
        // rank. Rows already carrying their new number are skipped by the WHERE condition.
        Sql::exec(db,
            QStringLiteral("UPDATE cmandetail d JOIN (SELECT id, LPAD(DENSE_RANK() OVER (ORDER BY iditem), 4, '0') "
                           "AS newitem FROM cmandetail WHERE idrefno = :idrefno) n ON d.id = n.id "
                           "SET d.iditem = n.newitem WHERE d.iditem <> n.newitem"),
            key);
    });
}

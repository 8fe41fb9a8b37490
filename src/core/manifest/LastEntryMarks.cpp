/*
 * Keeps one row per group marked 'Y' and the rest 'N': the last item of a manifest in cmandetail,
 * and the last line of each item in ctndtail and dgdtail. The AddLast functions rewrite the marks
 * of one manifest or item directly in SQL. RenewManifestMarks reads every mark of a manifest once
 * and passes each row through ManifestMarks: the constructor decides the items, line() decides
 * each container or dangerous-goods line, and apply() writes only the marks that differ. readMarks
 * is the shared loop that tells each row whether the next row has the same item key.
 */
#include "manifest/LastEntryMarks.h"

#include "db/NativeStatement.h"
#include "db/Sql.h"
#include "db/UnitOfWork.h"

#include <QSqlQuery>
#include <algorithm>

namespace {

const QString containerLines = QStringLiteral("ctndtail");
const QString dangerousGoodsLines = QStringLiteral("dgdtail");

// Clears every line of the item and then marks the one with the highest id, in one unit so no
// reader sees the item without a 'Y'. When the item has no lines, both updates touch nothing.
void renewItemLines(const QSqlDatabase &db, const QString &table, const QString &idrefno, const QString &iditem)
{
    const QVariantMap params { { QStringLiteral("idrefno"), idrefno }, { QStringLiteral("iditem"), iditem } };
    RunUnitOfWork(db, [&] {
        Sql::exec(db,
            QStringLiteral("UPDATE %1 SET idlast = 'N' WHERE idrefno = :idrefno AND iditem = :iditem").arg(table),
            params);
        Sql::exec(db,
            QStringLiteral("UPDATE %1 SET idlast = 'Y' WHERE idrefno = :idrefno AND iditem = :iditem "
                           "ORDER BY id DESC LIMIT 1")
                .arg(table),
            params);
    });
}

const QString yes = QStringLiteral("Y");
const QString no = QStringLiteral("N");

// Ids go into the statement as numbers; a statement takes a bounded number.
void setMarks(
    const QSqlDatabase &db, const QString &table, const QString &column, const QString &mark, const QList<qint64> &ids)
{
    // For example, 2500 ids give three statements of 1000, 1000 and 500 ids.
    constexpr qsizetype perStatement = 1000;
    for (qsizetype from = 0; from < ids.size(); from += perStatement) {
        QString list;
        // Separates the ids with commas, so a chunk reads as "12,15,40".
        for (qsizetype i = from; i < std::min(ids.size(), from + perStatement); ++i) {
            if (i > from)
                list += u',';
            list += QString::number(ids.at(i));
        }
        Sql::exec(db, QStringLiteral("UPDATE %1 SET %2 = '%3' WHERE id IN (%4)").arg(table, column, mark, list));
    }
}

// Marks, item numbers' keys and ids.
QString marksSelect(const QString &table, const QString &column)
{
    // Sorting by iditem and then id puts rows of equal item numbers next to each other, with the
    // highest id last. readMarks relies on this.
    return QStringLiteral("SELECT id, %1, %2 FROM %3 WHERE idrefno = ? ORDER BY iditem, id")
        .arg(column, ManifestMarks::keyColumn(), table);
}

// The rows of marksSelect: decide(id, stored mark, key, key of the next row if any).
template <typename Decide> void readMarks(NativeStatement &query, const Decide &decide)
{
    // The current row's values are read before next() moves on, because next() is also how the
    // following row's key is found. The last row gets nullopt as its next key.
    bool more = query.next();
    while (more) {
        const qint64 id = query.value(0).toLongLong();
        const QVariant stored = query.value(1);
        const QByteArray key = ManifestMarks::key(query.value(2));
        more = query.next();
        decide(id, stored, key, more ? std::optional(ManifestMarks::key(query.value(2))) : std::nullopt);
    }
    query.finish();
}

} // namespace

void AddLastCManDetail(const QSqlDatabase &db, const QString &idrefno)
{
    const QVariantMap params { { QStringLiteral("idrefno"), idrefno } };
    // The first update also sets the future 'Y' row to 'N'. That is harmless because the second
    // update runs in the same unit.
    RunUnitOfWork(db, [&] {
        // Only the rows whose mark changes: with many items a save stays as fast as with few.
        Sql::exec(db,
            QStringLiteral("UPDATE cmandetail SET idlastitem = 'N' WHERE idrefno = :idrefno "
                           "AND (idlastitem IS NULL OR idlastitem <> 'N')"),
            params);
        Sql::exec(db,
            // The item index is read backwards; without the hint the server sorts every item.
            QStringLiteral("UPDATE cmandetail FORCE INDEX (ix_cmandetail_item) SET idlastitem = 'Y' "
                           "WHERE idrefno = :idrefno ORDER BY iditem DESC, id DESC LIMIT 1"),
            params);
    });
}

void AddLastCTDetail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem)
{
    renewItemLines(db, containerLines, idrefno, iditem);
}

void AddLastDGDetail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem)
{
    renewItemLines(db, dangerousGoodsLines, idrefno, iditem);
}

// The marks are read and written in one unit, so a re-run decides them again.
void RenewManifestMarks(const QSqlDatabase &db, const QString &idrefno)
{
    RunUnitOfWork(db, [&] {
        NativeStatement items(db, ManifestMarks::itemSelect());
        ManifestMarks marks(db, items.execute({ idrefno }));
        // Both line tables are read with the same select and decided the same way. Only the enum
        // slot and the table name differ.
        const std::pair<ManifestMarks::Lines, QString> tables[]
            = { { ManifestMarks::Containers, containerLines }, { ManifestMarks::DangerousGoods, dangerousGoodsLines } };
        for (const auto &[lines, table] : tables) {
            NativeStatement query(db, marksSelect(table, QStringLiteral("idlast")));
            readMarks(query.execute({ idrefno }),
                [&, lines = lines](qint64 id, const QVariant &stored, const QByteArray &key,
                    const std::optional<QByteArray> &next) { marks.line(lines, id, key, stored, next != key); });
        }
        marks.apply();
    });
}

ManifestMarks::ManifestMarks(const QSqlDatabase &db, NativeStatement &items)
    : m_db(db)
{
    // Only the very last row of the whole select has no next row, so exactly one item, the highest
    // number with the highest id, is decided 'Y'. Every key is kept so line() can tell which item
    // numbers exist.
    readMarks(
        items, [&](qint64 id, const QVariant &stored, const QByteArray &key, const std::optional<QByteArray> &next) {
            m_itemKeys.insert(key);
            renew(m_items, id, stored, !next);
        });
}

QString ManifestMarks::itemSelect()
{
    return marksSelect(QStringLiteral("cmandetail"), QStringLiteral("idlastitem"));
}

QString ManifestMarks::keyColumn()
{
    return QStringLiteral("HEX(WEIGHT_STRING(iditem))");
}

// The collation's weights of the item number, in hexadecimal (a driver may
// hand binary text over as UTF-8). Comparison pads the shorter text with
// blanks, so trailing blank weights (20) do not count.
QByteArray ManifestMarks::key(const QVariant &keyColumnValue)
{
    QByteArray weights = keyColumnValue.toByteArray();
    qsizetype end = weights.size();
    // Drops trailing "20" pairs two hex digits at a time. For example "41422020" becomes "4142",
    // while "4120" followed by "42" is left whole.
    while (end >= 2 && weights.at(end - 2) == '2' && weights.at(end - 1) == '0')
        end -= 2;
    weights.truncate(end);
    return weights;
}

std::optional<QString> ManifestMarks::line(
    Lines table, qint64 id, const QByteArray &key, const QVariant &stored, bool last)
{
    if (!m_itemKeys.contains(key))
        return std::nullopt;
    return renew(m_lines[table], id, stored, last);
}

QString ManifestMarks::renew(Changes &changes, qint64 id, const QVariant &stored, bool last)
{
    const QString &mark = last ? yes : no;
    // A NULL mark is always written, even when the decided mark is 'N'.
    if (stored.isNull() || stored.toString() != mark)
        (last ? changes.toYes : changes.toNo).append(id);
    return mark;
}

void ManifestMarks::apply() const
{
    // Pairs each change list with the table and column it belongs to, so apply() runs one loop for
    // all three tables.
    const struct
    {
        const Changes &changes;
        QString table;
        QString column;
    } targets[] = {
        { m_items, QStringLiteral("cmandetail"), QStringLiteral("idlastitem") },
        { m_lines[Containers], containerLines, QStringLiteral("idlast") },
        { m_lines[DangerousGoods], dangerousGoodsLines, QStringLiteral("idlast") },
    };
    bool any = false;
    for (const auto &target : targets)
        any = any || !target.changes.toYes.isEmpty() || !target.changes.toNo.isEmpty();
    if (!any)
        return;
    // Setting fixed marks by id: a re-run writes the same.
    RunUnitOfWork(m_db, [&] {
        for (const auto &target : targets) {
            // Writes the 'N' marks before the 'Y' marks in each table, all inside the one unit.
            setMarks(m_db, target.table, target.column, no, target.changes.toNo);
            setMarks(m_db, target.table, target.column, yes, target.changes.toYes);
        }
    });
}

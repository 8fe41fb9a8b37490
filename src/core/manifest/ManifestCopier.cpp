/*
 * Builds INSERT ... SELECT statements that copy manifest headers, items and their container and
 * dangerous-goods lines. The statements select from the same table they insert into. The editor
 * field lists decide which columns carry the source value, which are cleared and which are left to
 * defaults. Named placeholders such as :idrefnoN and :iduserpg stand in the select list for the
 * copy's own values. Header and item copies record the copy's status through ManifestStatus in the
 * same unit as the insert.
 */
#include "manifest/ManifestCopier.h"

#include "CoreError.h"
#include "db/Sql.h"
#include "db/UnitOfWork.h"
#include "manifest/HeaderFields.h"
#include "manifest/ItemFields.h"
#include "manifest/ManifestStatus.h"

#include <QStringList>
#include <functional>

namespace {

// Columns a copy carries and what it puts in each: the source's value, an
// empty text or a value of the copy's own.
struct CopiedColumn
{
    QString column;
    // Either a column name, which copies the source row's value, a quoted literal, or a
    // placeholder bound by the caller.
    QString value;
};

QList<CopiedColumn> copiedColumns(const QList<EditorField> &fields)
{
    QList<CopiedColumn> columns;
    for (const EditorField &field : fields) {
        // A field only shown is copied only when the copy clears it.
        if (field.copy == FieldCopy::NotCopied || (!field.stored && field.copy != FieldCopy::Cleared))
            continue;
        columns.append({ field.column, field.copy == FieldCopy::Cleared ? QStringLiteral("''") : field.column });
        if (!field.indexColumn.isEmpty())
            columns.append({ field.indexColumn, field.indexColumn });
    }
    return columns;
}

QString copySql(const QString &table, const QList<CopiedColumn> &columns, const QString &where)
{
    QStringList names;
    QStringList values;
    for (const CopiedColumn &c : columns) {
        names << c.column;
        values << c.value;
    }
    // For example, the pairs (a,a) and (b,'') on table t give "INSERT INTO t (a,b) SELECT a,''
    // FROM t WHERE ...". The name lists and value lists stay aligned by position.
    return QStringLiteral("INSERT INTO %1 (%2)\nSELECT %3 FROM %1\nWHERE %4")
        .arg(table, names.join(u','), values.join(u','), where);
}

// The header's number and user are the copy's own (its status is set by
// ManifestStatus); the columns the header fields leave out of a copy keep
// their defaults.
QString headCopySql()
{
    QList<CopiedColumn> columns = copiedColumns(HeaderFields());
    for (CopiedColumn &c : columns)
        if (c.column == u"idrefno")
            c.value = QStringLiteral(":idrefnoN");
    columns.append({ QStringLiteral("iduserpg"), QStringLiteral(":iduserpg") });
    columns.append({ QStringLiteral("idbox"), QStringLiteral("idbox") });
    return copySql(QStringLiteral("cmanhead"), columns, QStringLiteral("idrefno = :idrefno"));
}

QString detailCopySql(bool oneItem)
{
    QList<CopiedColumn> columns { { QStringLiteral("idrefno"), QStringLiteral(":idrefnoN") },
        { QStringLiteral("iditem"), oneItem ? QStringLiteral(":iditemN") : QStringLiteral("iditem") } };
    columns << copiedColumns(ItemFields());
    for (const char *kept : { "idunnumber", "idimoclass", "idbox" })
        columns.append({ QString::fromLatin1(kept), QString::fromLatin1(kept) });
    columns.append({ QStringLiteral("iduserpg"), QStringLiteral(":iduserpg") });
    // Every copied item starts with last-item mark 'N'. Any later renewal of the marks is left to
    // the caller.
    columns.append({ QStringLiteral("idlastitem"), QStringLiteral("'N'") });
    return copySql(QStringLiteral("cmandetail"), columns,
        oneItem ? QStringLiteral("idrefno = :idrefno AND iditem = :iditem") : QStringLiteral("idrefno = :idrefno"));
}

enum class LineTable { DangerousGoods, Containers };

QString lineCopySql(LineTable table, bool oneItem)
{
    const QString columns = table == LineTable::DangerousGoods
        ? QStringLiteral("idcode,idimo,idundg,idlast")
        : QStringLiteral("idconno,idconsize,idcontype,idsealno,idlast");
    const QString name = table == LineTable::DangerousGoods ? QStringLiteral("dgdtail") : QStringLiteral("ctndtail");
    // The line's idlast mark is copied as it is. ORDER BY id inserts the copies in the same order
    // as their source lines.
    return QStringLiteral("INSERT INTO %1 (idrefno,iditem,%2)\nSELECT :idrefnoN,%3,%2 FROM %1\nWHERE %4\nORDER BY id")
        .arg(name, columns, oneItem ? QStringLiteral(":iditemN") : QStringLiteral("iditem"),
            oneItem ? QStringLiteral("idrefno = :idrefno AND iditem = :iditem") : QStringLiteral("idrefno = :idrefno"));
}

void requireItemNumber(const QString &iditem, const QString &iditemN)
{
    // An empty iditem means the whole manifest, which needs no new item number. Only a single-item
    // copy has to be given one.
    if (!iditem.isEmpty() && iditemN.isEmpty())
        throw InputError(QStringLiteral("Item %1 cannot be copied without a new item number").arg(iditem));
}

// Copies in one unit with what follows (the copy's status).
void runCopy(
    const QSqlDatabase &db, const QString &sql, const QVariantMap &params, const std::function<void()> &then = {})
{
    // Runs the follow-up step inside the same unit as the insert, so a failed status update also
    // undoes the copy.
    RunUnitOfWork(db, [&] {
        Sql::exec(db, sql, params);
        if (then)
            then();
    });
}

void copyLines(const QSqlDatabase &db, LineTable table, const QString &idrefno, const QString &iditem,
    const QString &idrefnoN, const QString &iditemN)
{
    requireItemNumber(iditem, iditemN);
    QVariantMap params { { QStringLiteral("idrefno"), idrefno }, { QStringLiteral("idrefnoN"), idrefnoN } };
    // Adds the item placeholders only for a single-item copy, since only that form of the
    // statement uses them.
    const bool oneItem = !iditem.isEmpty();
    if (oneItem) {
        params.insert(QStringLiteral("iditem"), iditem);
        params.insert(QStringLiteral("iditemN"), iditemN);
    }
    runCopy(db, lineCopySql(table, oneItem), params);
}

} // namespace

void CopyCmanHead(const QSqlDatabase &db, const QString &idrefno, const QString &idrefnoN, const QString &iduserpg)
{
    runCopy(db, headCopySql(),
        { { QStringLiteral("idrefno"), idrefno }, { QStringLiteral("idrefnoN"), idrefnoN },
            { QStringLiteral("iduserpg"), iduserpg } },
        [&] { ManifestStatus(db).entered(idrefnoN); });
}

void CopyCmanDetail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem, const QString &idrefnoN,
    const QString &iditemN, const QString &iduserpg)
{
    requireItemNumber(iditem, iditemN);
    QVariantMap params { { QStringLiteral("idrefno"), idrefno }, { QStringLiteral("idrefnoN"), idrefnoN },
        { QStringLiteral("iduserpg"), iduserpg } };
    const bool oneItem = !iditem.isEmpty();
    if (oneItem) {
        params.insert(QStringLiteral("iditem"), iditem);
        params.insert(QStringLiteral("iditemN"), iditemN);
    }
    // The status follows the form of the copy: just the new item for a single-item copy, or the
    // whole new manifest when all items were copied.
    runCopy(db, detailCopySql(oneItem), params, [&] {
        if (oneItem)
            ManifestStatus(db).itemEntered(idrefnoN, iditemN);
        else
            ManifestStatus(db).entered(idrefnoN);
    });
}

void CopyDGDtail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem, const QString &idrefnoN,
    const QString &iditemN)
{
    copyLines(db, LineTable::DangerousGoods, idrefno, iditem, idrefnoN, iditemN);
}

void CopyCTDtail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem, const QString &idrefnoN,
    const QString &iditemN)
{
    copyLines(db, LineTable::Containers, idrefno, iditem, idrefnoN, iditemN);
}

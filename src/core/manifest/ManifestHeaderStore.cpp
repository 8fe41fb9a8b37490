/*
 * Reads, saves, deletes and copies manifest header rows in cmanhead through statements built once
 * from the header field list. Save locks the stored row and compares it with the row the editor
 * opened before writing. It then draws a number when none is given and chooses between UPDATE and
 * INSERT. The item statuses and last-item marks are reset in the same unit. Copy draws a new
 * number and runs the ManifestCopier functions, all inside one unit.
 */
#include "manifest/ManifestHeaderStore.h"

#include "CoreError.h"
#include "db/Sql.h"
#include "db/StatementBuilder.h"
#include "db/UnitOfWork.h"
#include "manifest/HeaderFields.h"
#include "manifest/LastEntryMarks.h"
#include "manifest/ManifestCopier.h"
#include "manifest/ManifestNumbering.h"
#include "manifest/ManifestStatus.h"

namespace {

const QString table = QStringLiteral("cmanhead");
const QString byRefno = QStringLiteral("idrefno = :idrefno");

// The editor's columns and those the store sets; the status is ManifestStatus's.
QString fieldList()
{
    // The columns are joined with ';' because BuildSQLParams takes them in that form.
    // savedColumns() splits the same string back into a list.
    return (StoredColumns(HeaderFields()) << QStringLiteral("iduserpg") << QStringLiteral("idbox")).join(u';');
}

const SqlParamsStatements &statements()
{
    // Built on first use and reused by every store afterwards.
    static const SqlParamsStatements built
        = BuildSQLParams(table, fieldList(), QStringLiteral("idrefno|=|"), {}, false);
    return built;
}

QVariantMap refParam(const QString &idrefno)
{
    return { { QStringLiteral("idrefno"), idrefno } };
}

} // namespace

ManifestHeaderStore::ManifestHeaderStore(const QSqlDatabase &db)
    : m_db(db)
{
}

const QStringList &ManifestHeaderStore::savedColumns()
{
    static const QStringList columns = fieldList().split(u';');
    return columns;
}

StoredRow ManifestHeaderStore::load(const QString &idrefno) const
{
    return StoredRow::read(m_db, table, byRefno, refParam(idrefno));
}

ManifestHeaderStore::Saved ManifestHeaderStore::save(
    const QVariantMap &values, const StoredRow &opened, const QString &user, const QString &box, bool overwrite) const
{
    const QString shownRefNo = values.value(QStringLiteral("idrefno")).toString().trimmed();
    return RunUnitOfWork(m_db, [&] {
        QString refNo = shownRefNo;
        StoredRow locked;
        // A newly drawn number has no stored row to lock, so locked stays empty and the statement
        // becomes an INSERT.
        if (refNo.isEmpty())
            refNo = GetNewRefNO(m_db, box);
        else
            locked = StoredRow::read(m_db, table, byRefno, refParam(refNo), true);
        // The check also runs for a new number, where the empty locked row is compared with
        // opened.
        if (!overwrite && !locked.sameAs(opened))
            throw ChangedElsewhereError(
                QStringLiteral("Another workstation has %1 manifest %2 since it was opened here.")
                    .arg(locked.exists() ? QStringLiteral("changed") : QStringLiteral("deleted"), refNo));

        QVariantMap params;
        for (const QString &column : savedColumns())
            params.insert(column, values.value(column, QString()));
        for (const EditorField &field : HeaderFields())
            if (!field.indexColumn.isEmpty())
                params.insert(field.indexColumn, values.value(field.indexColumn, 0).toInt());
        params.insert(QStringLiteral("idrefno"), refNo);
        params.insert(QStringLiteral("iduserpg"), user);
        params.insert(QStringLiteral("idbox"), box);
        Sql::exec(m_db, locked.exists() ? statements().updateSql : statements().insertSql, params);
        ManifestStatus(m_db).entered(refNo);
        AddLastCManDetail(m_db, refNo);
        // The row is read again inside the unit, so the returned row is the one the next save will
        // compare with.
        return Saved { refNo, load(refNo) };
    });
}

void ManifestHeaderStore::remove(const QString &idrefno) const
{
    RunUnitOfWork(m_db, [&] {
        Sql::exec(m_db, statements().deleteSql, refParam(idrefno));
        // The items and both line tables are deleted in the same unit as the header, so no lines
        // are left behind without their header.
        for (const char *lines : { "cmandetail", "dgdtail", "ctndtail" })
            Sql::exec(m_db, QStringLiteral("delete from %1\rwhere idrefno = :idrefno").arg(QString::fromLatin1(lines)),
                refParam(idrefno));
    });
}

ManifestHeaderStore::Saved ManifestHeaderStore::copy(
    const QString &idrefno, const QString &user, const QString &box) const
{
    return RunUnitOfWork(m_db, [&] {
        const QString newRefNo = GetNewRefNO(m_db, box);
        CopyCmanHead(m_db, idrefno, newRefNo, user);
        CopyCmanDetail(m_db, idrefno, {}, newRefNo, {}, user);
        CopyDGDtail(m_db, idrefno, {}, newRefNo, {});
        CopyCTDtail(m_db, idrefno, {}, newRefNo, {});
        Saved saved { newRefNo, load(newRefNo) };
        // When the source header is gone, nothing was inserted. The throw undoes the number drawn
        // and any item or line copies.
        if (!saved.row.exists())
            throw InputError(QStringLiteral("Manifest %1 is no longer stored: it cannot be copied.").arg(idrefno));
        return saved;
    });
}

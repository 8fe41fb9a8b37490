/*
 * Keeps one row's full record and compares two such snapshots column by column, matching columns
 * by name. A row read before editing can then be checked against a fresh read at save time.
 */
#include "db/StoredRow.h"

#include "db/Sql.h"

#include <QSqlQuery>

StoredRow StoredRow::read(
    const QSqlDatabase &db, const QString &table, const QString &where, const QVariantMap &params, bool forUpdate)
{
    QSqlQuery query = Sql::exec(db,
        QStringLiteral("SELECT * FROM %1 WHERE %2%3")
            .arg(table, where, forUpdate ? QStringLiteral(" FOR UPDATE") : QString()),
        params);
    StoredRow row;
    // Only the first matching row is kept.
    if (query.next()) {
        row.m_record = query.record();
        row.m_exists = true;
    }
    return row;
}

bool StoredRow::sameAs(const StoredRow &other, const QStringList &ignored) const
{
    if (m_exists != other.m_exists)
        return false;
    // Two absent rows have empty records and compare equal. Ignored columns still count toward
    // this total.
    if (m_record.count() != other.m_record.count())
        return false;
    for (int i = 0; i < m_record.count(); ++i) {
        if (ignored.contains(m_record.fieldName(i), Qt::CaseInsensitive))
            continue;
        const int j = other.m_record.indexOf(m_record.fieldName(i));
        if (j < 0 || m_record.isNull(i) != other.m_record.isNull(j))
            return false;
        if (!m_record.isNull(i) && m_record.value(i) != other.m_record.value(j))
            return false;
    }
    return true;
}

#pragma once

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One row as it was read, to tell at save time whether another session has
// changed it since (optimistic concurrency): every column counts.
class StoredRow
{
public:
    // No row: a record that is not stored yet.
    StoredRow() = default;

    // All columns of the row of table that where (":name" parameters) selects;
    // no row when none matches. forUpdate locks the row until the enclosing
    // transaction ends. table and where are the program's own constants.
    // Throws DatabaseError.
    static StoredRow read(const QSqlDatabase &db, const QString &table, const QString &where, const QVariantMap &params,
        bool forUpdate = false);

    bool exists() const { return m_exists; }
    const QSqlRecord &record() const { return m_record; }
    QVariant value(const QString &column) const { return m_record.value(column); }

    // Both absent, or both present with the same columns holding equal values
    // (NULL equal to NULL only). Columns named in ignored do not count.
    bool sameAs(const StoredRow &other, const QStringList &ignored = {}) const;

private:
    QSqlRecord m_record;
    bool m_exists = false;
};

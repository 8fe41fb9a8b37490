#pragma once

#include "db/ColumnLayout.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

// What a selection dialog lists: its base statement, condition and the
// condition's values, the key column, the column sorted first and the grid's
// columns.
struct SelectionSource
{
    QString sql;
    QString where;
    QVariantMap params;
    QString keyField;
    int sortColumn = 0;
    Qt::SortOrder sortOrder = Qt::DescendingOrder;
    QList<GridColumnSpec> columns;
};

// The records offered by a selection dialog and the keys chosen from them.
// The offered records are those of the base statement that meet the
// condition and whose key is not chosen. The condition's values and every
// chosen key travel as bound parameters, so a key only ever excludes the
// record that holds it.
class RecordSelection
{
public:
    struct Statement
    {
        QString sql;
        QVariantMap params;
    };

    // base: a select without condition ("select * from decl"); where: empty
    // or a condition that begins with "where", its values as ":name"
    // placeholders given in params (names beginning with "chosenKey" are the
    // selection's own); keyField: the key column, one of the program's names.
    // Throws InputError for an empty base statement or key column.
    RecordSelection(const QString &base, const QString &where, const QVariantMap &params, const QString &keyField);

    QString keyField() const { return m_keyField; }

    // The grid's statement: the base, the condition, and one exclusion per
    // chosen key joined by "and".
    Statement statement() const;

    // The chosen keys in the order they were added.
    const QStringList &keys() const { return m_keys; }
    // Appends the keys in order, each trimmed; empty keys and keys already
    // chosen are left out. Answers how many were appended.
    int add(const QStringList &keys);
    // Removes the keys at the given positions of keys(); positions outside
    // are left alone.
    void removeAt(const QList<int> &positions);
    void clear() { m_keys.clear(); }

private:
    QString m_base;
    QString m_where;
    QVariantMap m_params;
    QString m_keyField;
    QStringList m_keys;
};

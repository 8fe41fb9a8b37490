#pragma once

#include <QString>
#include <QStringList>

// Builders that turn a table's small text descriptions into SQL.
//
// Field list: columns separated by ";" ("iduser;idpassword").
// Key list: items "column|operator|" separated by ";" ("idrefno|=|;iditem|=|").
// Condition item: "column|operator|value|type" ("idbox|=|AB01|S").
//
// Table names, columns and operators are the program's own constants and are
// written unchanged; only the values of condition items come from outside and
// are checked and quoted here.

// Insert, update and delete of one table with named parameters (":column").
struct SqlParamsStatements
{
    QString insertSql;
    QString updateSql;
    QString deleteSql;
};

// The and-keys and or-keys are joined by "or" when orFlag is set, else by
// "and". A key that is also a field shares its parameter, so an update cannot
// change a key. Without keys the update and delete have an empty where clause
// and the server refuses them.
SqlParamsStatements BuildSQLParams(
    const QString &table, const QString &fields, const QString &andKeys, const QString &orKeys, bool orFlag);

// One condition item read and its value written as an SQL literal.
struct SqlConditionItem
{
    QString column;
    QString op;
    QString literal;
};

// Type "S": the value quoted, single quotes doubled (complete with
// NO_BACKSLASH_ESCAPES), '' when empty. Type "I": an integer, 0 when empty.
// Any other type: a decimal number, nothing when empty. With the operator LIKE
// every "*" becomes "%". A value that is no number for "I" and the other types
// throws InputError. The item is cut at every "|", so a value ends at its first
// "|" and the part after it is read as the type.
SqlConditionItem ParseConditionItem(const QString &item);

enum SqlStatementKind { SqlSelect = 0, SqlUpdate = 1, SqlInsert = 2, SqlDelete = 3 };

// One statement with the values of the condition items written into the text.
// Select: whereItems, then extra (e.g. "order by iditem"). Update: setItems
// ("column|=|value|type") and whereItems. Insert: setItems. Delete: extra when
// given, else whereItems; with neither it deletes every row of the table.
QString BuildSQL(int kind, const QString &table, const QStringList &whereItems, const QStringList &setItems,
    const QString &extra, const QString &selectList);

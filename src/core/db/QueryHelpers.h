#pragma once

#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

// Makes query a fresh query on db. With putStatement the statement runs:
// executed when execute is set (errors throw DatabaseError), else opened as a
// navigable result; an error while opening leaves the query inactive and is
// not reported. Params are bound by name (":name").
void SetUniQ(const QSqlDatabase &db, const QString &sql, QSqlQuery &query, bool putStatement, bool execute,
    const QVariantMap &params = {});

// Makes the first row whose column equals value (ignoring case) current.
// False without moving for an empty column or value; false with the position
// unchanged when no row matches. A column the result lacks throws InputError.
bool LocateRecord(QSqlQuery &query, const QString &column, const QString &value);

// True when the select returns rows and the column of its last row, read as
// an integer, differs from the number of rows.
bool NeedsRenumber(const QSqlDatabase &db, const QString &selectSql, const QString &column);

// Numbers the column of the select's rows 0001, 0002, ... in the select's
// order; rows that shared a value share the new one. Each row is saved by its
// rowKey, which the select must return; all in one transaction. Answers every
// old value with its new value.
QMap<QString, QString> RenumberField(const QSqlDatabase &db, const QString &table, const QString &selectSql,
    const QString &column, const QString &rowKey = QStringLiteral("id"));

// text when its trimmed form is a decimal number in the workstation's number
// format, else "0".
QString StrNullToZero(const QString &text);

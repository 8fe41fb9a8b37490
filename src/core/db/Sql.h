#pragma once

#include "CoreError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

// Small helpers around QSqlQuery that turn failures into DatabaseError.
namespace Sql {

// Prepares sql, binds params by name (":name") and executes it.
QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const QVariantMap &params = {});

// Runs sql and answers the first column of its first row (null when there is none).
QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantMap &params = {});

void bind(QSqlQuery &query, const QVariantMap &params);

// Executes an already prepared and bound query; throws DatabaseError on failure.
void execPrepared(QSqlQuery &query);

// Whether the database has the table, compared without regard to case.
bool hasTable(const QSqlDatabase &db, const QString &table);

// Name quoted for use as a MariaDB identifier.
QString quoteIdentifier(const QString &name);

// Text of the last error of the query, for messages.
QString errorText(const QSqlQuery &query);

// The query's last error as "Database error: ..." with the server's error number.
DatabaseError failure(const QSqlQuery &query);
DatabaseError failure(const QSqlError &error);

} // namespace Sql

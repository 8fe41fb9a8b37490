/*
 * Runs SQL through QSqlQuery and turns every failed prepare or exec into a thrown DatabaseError
 * built by failure. The message uses the server's own text when there is one, and for two server
 * error numbers it names the column read from that text. exec prepares and binds only when
 * parameters are given, and scalar builds on exec.
 */
#include "db/Sql.h"

#include "CoreError.h"

#include <QSqlError>

namespace Sql {

QString errorText(const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

namespace {

// The column a server message names ("... for column `db`.`table`.`col` at row 1").
QString columnNamed(const QString &text)
{
    // For "... for column `db`.`table`.`col` at row 1" this skips the 7 characters of "column ",
    // cuts at " at row", drops the quotes and keeps "col", the part after the last dot.
    const qsizetype from = text.indexOf(QStringLiteral("column "));
    if (from < 0)
        return {};
    QString name = text.mid(from + 7);
    name.truncate(name.indexOf(QStringLiteral(" at row")));
    name.remove(u'`').remove(u'\'');
    return name.section(u'.', -1);
}

} // namespace

DatabaseError failure(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    // A native code that is not a number reads as 0 and gets the plain message.
    const int code = error.nativeErrorCode().toInt();
    // Values refused under STRICT_ALL_TABLES are bad input the user can mend.
    if (code == 1366)
        return DatabaseError(QStringLiteral("The text for %1 has characters the database cannot store (only Thai, "
                                            "Latin letters, digits and common signs fit): %2")
                                 .arg(columnNamed(text), text),
            code);
    if (code == 1406)
        return DatabaseError(
            QStringLiteral("The text for %1 is longer than the database can store: %2").arg(columnNamed(text), text),
            code);
    return DatabaseError(QStringLiteral("Database error: %1").arg(text), code);
}

DatabaseError failure(const QSqlQuery &query)
{
    return failure(query.lastError());
}

void bind(QSqlQuery &query, const QVariantMap &params)
{
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        // Keys work with or without the colon. A map holding both "id" and ":id" binds the one
        // placeholder twice, and "id" wins because it sorts last.
        const QString name = it.key().startsWith(u':') ? it.key() : u':' + it.key();
        query.bindValue(name, it.value());
    }
}

void execPrepared(QSqlQuery &query)
{
    if (!query.exec())
        throw failure(query);
}

QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    QSqlQuery query(db);
    if (params.isEmpty()) {
        if (!query.exec(sql))
            throw failure(query);
        return query;
    }
    if (!query.prepare(sql))
        throw failure(query);
    bind(query, params);
    execPrepared(query);
    return query;
}

QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    QSqlQuery query = exec(db, sql, params);
    // No row, or a statement without a result set, gives a null QVariant.
    return query.next() ? query.value(0) : QVariant();
}

bool hasTable(const QSqlDatabase &db, const QString &table)
{
    return db.tables().contains(table, Qt::CaseInsensitive);
}

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    // a`b becomes `a``b`.
    quoted.replace(u'`', QStringLiteral("``"));
    return u'`' + quoted + u'`';
}

} // namespace Sql

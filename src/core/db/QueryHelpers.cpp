/*
 * Offers helpers on Qt queries. SetUniQ replaces a shared query, and LocateRecord scans it for a
 * matching value. NeedsRenumber and RenumberField check a numbering column and rewrite it as a
 * four-digit sequence. A column name missing from the result throws InputError.
 */
#include "db/QueryHelpers.h"

#include "CoreError.h"
#include "db/Sql.h"
#include "db/TransactionGuard.h"

#include <QList>
#include <QLocale>
#include <QSqlRecord>
#include <cmath>

namespace {

int columnIndex(const QSqlQuery &query, const QString &column)
{
    const int index = query.record().indexOf(column);
    if (index < 0)
        throw InputError(QStringLiteral("The result has no column %1").arg(column));
    return index;
}

} // namespace

void SetUniQ(const QSqlDatabase &db, const QString &sql, QSqlQuery &query, bool putStatement, bool execute,
    const QVariantMap &params)
{
    // The query is replaced first, so the old result is dropped even when putStatement is false,
    // leaving an empty query on db.
    query = QSqlQuery(db);
    if (!putStatement)
        return;
    if (execute) {
        query = Sql::exec(db, sql, params);
        return;
    }
    // Scrollable so LocateRecord can use first() and seek(). Failures on this path stay in
    // query.lastError() instead of being thrown as on the execute path.
    query.setForwardOnly(false);
    // Without parameters the text goes to the server as it is, untouched by
    // Qt's placeholder rewriting.
    if (params.isEmpty()) {
        query.exec(sql);
    } else if (query.prepare(sql)) {
        Sql::bind(query, params);
        query.exec();
    }
}

bool LocateRecord(QSqlQuery &query, const QString &column, const QString &value)
{
    if (column.isEmpty() || value.isEmpty() || !query.isActive() || !query.isSelect())
        return false;
    const int index = columnIndex(query, column);
    // The position is saved so that a miss leaves the query where it was.
    const int start = query.at();
    for (bool row = query.first(); row; row = query.next())
        if (query.value(index).toString().compare(value, Qt::CaseInsensitive) == 0)
            return true;
    // seek() cannot reach the position after the last row, so that state is rebuilt by moving to
    // the last row and stepping past it.
    if (start == QSql::AfterLastRow) {
        query.last();
        query.next();
    } else {
        query.seek(start); // a negative position puts it before the first row
    }
    return false;
}

bool NeedsRenumber(const QSqlDatabase &db, const QString &selectSql, const QString &column)
{
    QSqlQuery query = Sql::exec(db, selectSql);
    const int index = columnIndex(query, column);
    int rows = 0;
    QString last;
    while (query.next()) {
        ++rows;
        last = query.value(index).toString();
    }
    // Only the last row's value is compared with the row count. For three rows a last value of 3
    // or "0003" needs nothing, while 5 or "A3" does.
    if (rows == 0)
        return false;
    bool ok = false;
    const int number = last.trimmed().toInt(&ok);
    return !ok || number != rows;
}

QMap<QString, QString> RenumberField(const QSqlDatabase &db, const QString &table, const QString &selectSql,
    const QString &column, const QString &rowKey)
{
    struct Row
    {
        QVariant key;
        QString value;
        bool done = false;
    };

    // The read and all updates run in one transaction, committed only after every row is written;
    // a throw leaves the commit undone.
    TransactionGuard transaction(db);
    QList<Row> rows;
    {
        // All rows are read and the select closed before any update runs.
        QSqlQuery query = Sql::exec(db, selectSql);
        const int valueIndex = columnIndex(query, column);
        const int keyIndex = columnIndex(query, rowKey);
        while (query.next())
            rows.append({ query.value(keyIndex), query.value(valueIndex).toString() });
    }

    QSqlQuery update(db);
    const QString updateSql
        = QStringLiteral("UPDATE %1 SET %2 = :value WHERE %3 = :rowkey")
              .arg(Sql::quoteIdentifier(table), Sql::quoteIdentifier(column), Sql::quoteIdentifier(rowKey));
    if (!update.prepare(updateSql))
        throw Sql::failure(update);

    QMap<QString, QString> renumbered;
    int k = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].done)
            continue;
        const QString old = rows[i].value;
        // Distinct old values are numbered in order of first appearance and padded to four digits:
        // old values 7, 7, 12 become 0001, 0001, 0002.
        const QString number = QStringLiteral("%1").arg(++k, 4, 10, QChar(u'0'));
        renumbered.insert(old, number);
        for (qsizetype j = i; j < rows.size(); ++j) {
            if (rows[j].done || rows[j].value != old)
                continue;
            rows[j].done = true;
            // A row already holding its new number is marked done without an update, though the
            // map still records it.
            if (old == number)
                continue;
            update.bindValue(QStringLiteral(":value"), number);
            update.bindValue(QStringLiteral(":rowkey"), rows[j].key);
            Sql::execPrepared(update);
        }
    }
    transaction.commit();
    return renumbered;
}

QString StrNullToZero(const QString &text)
{
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    // Parsing follows the default locale, so "1,5" parses in a German locale. Text that parses is
    // returned as given, untrimmed; anything that is not a finite number, the empty string
    // included, becomes "0".
    return ok && std::isfinite(value) ? text : QStringLiteral("0");
}

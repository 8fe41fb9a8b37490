/*
 * Turns short text descriptions of a table into SQL. BuildSQLParams lays out insert, update and
 * delete with ":column" parameters from field and key lists, assembling each statement from lines
 * that oneLine then flattens. BuildSQL instead writes values in as literals. Each of its items is
 * read by ParseConditionItem, which checks numbers with isInteger and isDecimal and quotes text.
 * BuildSQL throws InputError for a value that is not a number of its type, or for an unknown kind.
 */
#include "db/StatementBuilder.h"

#include "CoreError.h"

namespace {

// "a; ;b;" gives ["a", "b"]: parts are trimmed and empty ones dropped.
QStringList splitList(const QString &list)
{
    QStringList items;
    for (const QString &part : list.split(u';')) {
        const QString item = part.trimmed();
        if (!item.isEmpty())
            items << item;
    }
    return items;
}

// "column|operator|": the operator is what lies between the first "|" and the
// item's last character.
QString keyCondition(const QString &item)
{
    const qsizetype bar = item.indexOf(u'|');
    const QString column = bar < 0 ? item : item.left(bar);
    // For "idrefno|=|" the bar is at 7 and the size is 10, so mid(8, 1) gives "=" and the result
    // is "(idrefno = :idrefno)". Without a bar the operator is empty.
    const QString op = bar < 0 ? QString() : item.mid(bar + 1, item.size() - bar - 2);
    return u'(' + column + u' ' + op + QStringLiteral(" :") + column + u')';
}

// "(" cond1 joiner cond2 ... ")" with a line break after every condition.
QString keyGroup(const QStringList &keys, const QString &joiner)
{
    if (keys.isEmpty())
        return {};
    QStringList conditions;
    for (const QString &key : keys)
        conditions << keyCondition(key);
    // Each joiner is followed by a line break, and the group closes on a line of its own. oneLine
    // later turns each break into a space.
    return u'(' + conditions.join(joiner + u'\n') + QStringLiteral("\n)");
}

// The statements are assembled from lines; every line break becomes one space
// and only the where clause starts a line of its own.
QString oneLine(QString text)
{
    text.replace(u'\n', u' ');
    return text;
}

bool isSign(QChar c)
{
    return c == u'+' || c == u'-';
}
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isInteger(const QString &text)
{
    qsizetype i = !text.isEmpty() && isSign(text.front()) ? 1 : 0;
    // Empty text, or a lone sign, has no digit and is refused.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (!isDigit(text.at(i)))
            return false;
    return true;
}

// [sign] digits [. digits], at least one digit.
bool isDecimal(const QString &text)
{
    qsizetype i = !text.isEmpty() && isSign(text.front()) ? 1 : 0;
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isDigit(c))
            ++digits;
        else if (c == u'.' && !point)
            point = true;
        else
            return false;
    }
    // "." and "-" have no digit and fail, "1." and ".5" pass, and a second point fails.
    return digits > 0;
}

} // namespace

SqlParamsStatements BuildSQLParams(
    const QString &table, const QString &fields, const QString &andKeys, const QString &orKeys, bool orFlag)
{
    const QStringList fieldList = splitList(fields);
    const QString andGroup = keyGroup(splitList(andKeys), QStringLiteral(" and "));
    const QString orGroup = keyGroup(splitList(orKeys), QStringLiteral(" or "));

    QString where;
    // With both groups the flag chooses the word that joins them. With one group it stands alone,
    // and with none the where clause is left empty.
    if (!andGroup.isEmpty() && !orGroup.isEmpty())
        where = andGroup + (orFlag ? QStringLiteral(" or ") : QStringLiteral(" and ")) + orGroup;
    else
        where = andGroup.isEmpty() ? orGroup : andGroup;
    // whereLine is added after oneLine, so its line break survives and the where clause starts a
    // line of its own.
    const QString whereLine = QStringLiteral("\nwhere ") + oneLine(where);

    QStringList params;
    QStringList assignments;
    for (const QString &field : fieldList) {
        params << u':' + field;
        assignments << field + QStringLiteral(" = :") + field;
    }

    SqlParamsStatements statements;
    // Fields "a;b" give "insert into t ( a, b ) values ( :a, :b );". Only the insert ends with
    // ";".
    statements.insertSql = oneLine(QStringLiteral("insert into ") + table + QStringLiteral(" (\n")
        + fieldList.join(QStringLiteral(",\n")) + QStringLiteral("\n) values (\n") + params.join(QStringLiteral(",\n"))
        + QStringLiteral("\n);"));
    statements.updateSql = oneLine(QStringLiteral("update ") + table + QStringLiteral(" set \n")
                               + assignments.join(QStringLiteral(",\n")))
        + whereLine;
    statements.deleteSql = QStringLiteral("delete from ") + table + whereLine;
    return statements;
}

SqlConditionItem ParseConditionItem(const QString &item)
{
    const QStringList parts = item.split(u'|');
    // Missing parts read as empty, so "col|=" has an empty value and an empty type.
    const auto part = [&parts](int i) { return i < parts.size() ? parts.at(i).trimmed() : QString(); };

    SqlConditionItem condition;
    condition.column = part(0);
    condition.op = part(1);
    QString value = part(2);
    const QString type = part(3);

    // This runs before quoting, so "O'Br*" with LIKE and type S becomes 'O''Br%'.
    if (condition.op.compare(QLatin1String("LIKE"), Qt::CaseInsensitive) == 0)
        value.replace(u'*', u'%');

    if (type.compare(QLatin1String("S"), Qt::CaseInsensitive) == 0) {
        value.replace(u'\'', QStringLiteral("''"));
        condition.literal = u'\'' + value + u'\'';
    } else if (type.compare(QLatin1String("I"), Qt::CaseInsensitive) == 0) {
        // "qty|=||I" gives the literal 0. Type letters match without regard to case.
        if (value.isEmpty())
            condition.literal = QStringLiteral("0");
        else if (isInteger(value))
            condition.literal = value;
        else
            throw InputError(QStringLiteral("%1: \"%2\" is not a whole number").arg(condition.column, value));
    } else {
        // An empty value of this type leaves the literal empty, so the condition ends with its
        // operator.
        if (value.isEmpty() || isDecimal(value))
            condition.literal = value;
        else
            throw InputError(QStringLiteral("%1: \"%2\" is not a number").arg(condition.column, value));
    }
    return condition;
}

QString BuildSQL(int kind, const QString &table, const QStringList &whereItems, const QStringList &setItems,
    const QString &extra, const QString &selectList)
{
    QStringList conditions;
    // Both lists are parsed before the kind is looked at, so a bad value in either list throws for
    // every kind.
    for (const QString &item : whereItems) {
        const SqlConditionItem c = ParseConditionItem(item);
        conditions << u'(' + c.column + u' ' + c.op + u' ' + c.literal + u')';
    }
    const QString where = QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "));

    QList<SqlConditionItem> sets;
    for (const QString &item : setItems)
        sets << ParseConditionItem(item);

    const bool hasExtra = !extra.trimmed().isEmpty();
    switch (kind) {
    case SqlSelect: {
        QString sql = QStringLiteral("SELECT ") + selectList + QStringLiteral(" FROM ") + table;
        if (!conditions.isEmpty())
            sql += u'\n' + where;
        if (hasExtra)
            sql += u'\n' + extra;
        return sql;
    }
    case SqlUpdate: {
        QStringList assignments;
        for (const SqlConditionItem &s : sets)
            assignments << s.column + u' ' + s.op + u' ' + s.literal;
        return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + assignments.join(QStringLiteral(", "))
            + u'\n' + where;
    }
    case SqlInsert: {
        QStringList columns;
        QStringList values;
        for (const SqlConditionItem &s : sets) {
            // Insert keeps only column and literal, and a set item's operator is ignored.
            columns << s.column;
            values << s.literal;
        }
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
            + QStringLiteral(")\nVALUES (") + values.join(QStringLiteral(", ")) + u')';
    }
    case SqlDelete: {
        QString sql = QStringLiteral("DELETE FROM ") + table;
        // When extra is given, the where items are dropped.
        if (hasExtra)
            sql += u'\n' + extra;
        else if (!conditions.isEmpty())
            sql += u'\n' + where;
        return sql;
    }
    default:
        throw InputError(QStringLiteral("Unknown statement kind %1").arg(kind));
    }
}

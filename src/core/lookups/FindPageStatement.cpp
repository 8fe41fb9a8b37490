#include "lookups/FindPageStatement.h"

#include "CoreError.h"
#include "db/Sql.h"

namespace {

// Parameter names of the page's own values; list statements do not use them.
const QString keyBefore = QStringLiteral("find_page_before");
const QString keyFrom = QStringLiteral("find_page_from");

// The list as a named result; the server merges it into each part, so every
// part reads its rows through the index on the order column.
QString withList(const FindQuery &list)
{
    return QStringLiteral("with find_rows as (%1)\n").arg(list.sql);
}

QString checkedColumn(const QString &orderColumn)
{
    if (orderColumn.trimmed().isEmpty())
        throw InputError(QStringLiteral("A find list needs a column to order its first page by"));
    return Sql::quoteIdentifier(orderColumn.trimmed());
}

} // namespace

FindQuery FindFirstPageStatement(const FindQuery &list, const QString &orderColumn, FindPageSize size)
{
    const QString column = checkedColumn(orderColumn);
    return { withList(list) + QStringLiteral("select * from find_rows order by %1 limit %2").arg(column).arg(size.from),
        list.params };
}

FindQuery FindPageStatement(const FindQuery &list, const QString &orderColumn, const QString &keyField,
    const QString &keyValue, FindPageSize size)
{
    const QString column = checkedColumn(orderColumn);
    if (keyValue.isEmpty() || keyField.trimmed().compare(orderColumn.trimmed(), Qt::CaseInsensitive) != 0)
        return FindFirstPageStatement(list, orderColumn, size);

    // The value is compared as the tables store text: a character TIS-620
    // cannot hold becomes "?" instead of making the server refuse the
    // comparison. The two parts hold different rows, so no row comes twice.
    const QString key = QStringLiteral("convert(:%1 using tis620)");
    FindQuery page;
    page.sql = withList(list)
        + QStringLiteral("(select * from find_rows where %1 < %2 order by %1 desc limit %3)\n"
                         "union all\n"
                         "(select * from find_rows where %1 >= %4 order by %1 limit %5)")
              .arg(column, key.arg(keyBefore))
              .arg(size.before)
              .arg(key.arg(keyFrom))
              .arg(size.from);
    page.params = list.params;
    page.params.insert(keyBefore, keyValue);
    page.params.insert(keyFrom, keyValue);
    return page;
}

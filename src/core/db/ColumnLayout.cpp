#include "db/ColumnLayout.h"

#include "CoreError.h"

namespace {

// A whole number (digits only) or -1.
int wholeNumber(const QString &text)
{
    if (text.isEmpty())
        return -1;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return -1;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : -1;
}

} // namespace

QList<GridColumnSpec> ParseColumnSpec(const QStringList &arrayForm)
{
    const auto element
        = [&arrayForm](qsizetype i) { return i < arrayForm.size() ? arrayForm.at(i).trimmed() : QString(); };
    const QString countText = element(0);
    const int count = wholeNumber(countText);
    if (count < 0)
        throw InputError(QStringLiteral("Grid layout: the column count \"%1\" is not a whole number").arg(countText));

    QList<GridColumnSpec> columns;
    for (int i = 0; i < count; ++i) {
        GridColumnSpec column;
        column.field = element(4 * i + 1);
        column.title = element(4 * i + 2);
        const QString widthText = element(4 * i + 3);
        column.width = wholeNumber(widthText);
        if (column.width < 0)
            throw InputError(QStringLiteral("Grid layout: the width \"%1\" of column %2 (%3) is not a whole number")
                                 .arg(widthText)
                                 .arg(i + 1)
                                 .arg(column.field));
        const QString align = element(4 * i + 4);
        const QChar letter = align.isEmpty() ? QChar() : align.front();
        column.alignment = letter == u'C' || letter == u'R' ? letter : QChar(u'L');
        columns << column;
    }
    return columns;
}

QStringList ColumnSpecTextToArray(const QString &textForm)
{
    QString text = textForm;
    text.replace(u'|', u'\n');
    const QStringList lines = text.trimmed().split(u'\n');
    const QString countText = lines.first().trimmed();
    const int count = wholeNumber(countText);
    if (count < 0)
        throw InputError(QStringLiteral("Grid layout: the element count \"%1\" is not a whole number").arg(countText));

    QStringList array;
    for (int i = 1; i <= count; ++i)
        array << (i < lines.size() ? lines.at(i) : QString());
    return array;
}

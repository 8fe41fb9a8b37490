/*
 * Places the find dialog next to its field inside the screen's work area, and picks the query row
 * a find opens on.
 */
#include "lookups/FindDialogGeometry.h"

#include "db/QueryHelpers.h"

#include <algorithm>

QRect FindDialogGeometry(const QRect &fieldOnScreen, const QSize &dialogSize, const QRect &workArea)
{
    // x + width and y + height: the edges just past the field.
    const int fieldRight = fieldOnScreen.x() + fieldOnScreen.width();
    const int fieldBottom = fieldOnScreen.y() + fieldOnScreen.height();
    const int workBottom = workArea.y() + workArea.height();

    // If the dialog is wider than the space left of the field's right edge, the left edge is
    // clamped. For example, right edge 300 and width 400 give -100, which becomes the work area's
    // left.
    const int left = std::max(fieldRight - dialogSize.width(), workArea.left());
    int top = fieldBottom;
    if (top + dialogSize.height() > workBottom)
        top = std::max(fieldOnScreen.y() - dialogSize.height(), workArea.top()); // title bar stays reachable
    return QRect(QPoint(left, top), dialogSize);
}

int StartingRow(QSqlQuery &query, const QString &keyField, const QString &keyValue)
{
    // LocateRecord leaves the matched row current, so at() is its zero-based row number.
    if (LocateRecord(query, keyField, keyValue))
        return query.at();
    query.first();
    return 0;
}

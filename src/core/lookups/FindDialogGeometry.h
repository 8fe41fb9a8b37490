#pragma once

#include <QRect>
#include <QSize>
#include <QSqlQuery>
#include <QString>

// Where the find dialog opens: its right edge on the field's right edge, not
// left of the work area, just below the field, or just above it when below
// would pass the work area's bottom (but never above the work area's top).
QRect FindDialogGeometry(const QRect &fieldOnScreen, const QSize &dialogSize, const QRect &workArea);

// Makes the row whose keyField equals keyValue (without regard to case)
// current and answers its number; otherwise makes the first row current and
// answers 0 (also for an empty result, where no row is current).
int StartingRow(QSqlQuery &query, const QString &keyField, const QString &keyValue);

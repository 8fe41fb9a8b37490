#pragma once

#include "db/ColumnLayout.h"

#include <QChar>
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>

class DataGrid;
class QPainter;

// Lays out the grid's columns: only those fields are shown, in that order. A
// field the grid's model lacks is shown as an error line over the grid.
void SetGridColumns(DataGrid *grid, const QList<GridColumnSpec> &columns);

// Removes the sort mark and shows the rows in the model's own order.
void ClearDBGSort(DataGrid *grid);

// Left edge of a text textWidth wide in cell: "C" centred (halved towards
// zero), "L" 3 pixels in, "R" 3 pixels before the right edge, else the
// cell's left edge.
int DBGridTextLeft(const QRect &cell, int textWidth, QChar alignment);

// Paints one data cell: a rectangle one pixel larger than the cell on every
// side, filled with color and outlined with the painter's pen, then text in
// the painter's font and textColor, 2 pixels below the cell's top at the
// left edge DBGridTextLeft gives.
void SetDBGridColor(QPainter *painter, const QRect &cell, const QColor &color, QChar alignment, const QString &text,
    const QColor &textColor);

// Paints a status column: the background chosen by the value's first letter
// (none for an empty value), the value centred (SetDBGridColor).
class StatusColorDelegate : public QStyledItemDelegate
{
public:
    using ColorOf = std::function<QColor(QChar letter)>;

    // GetDBGColor's colours.
    static QColor statusBackground(QChar letter);

    explicit StatusColorDelegate(ColorOf colorOf = statusBackground, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ColorOf m_colorOf;
};

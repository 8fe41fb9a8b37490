/*
 * DataGrid's column and sort helpers pass straight through to the grid and its proxy. The painting
 * helpers draw one filled, outlined cell whose text position DBGridTextLeft decides.
 * StatusColorDelegate picks the fill from the first letter of a cell's text and paints through
 * SetDBGridColor.
 */
#include "widgets/GridHelpers.h"

#include "db/ColumnLayout.h"
#include "manifest/StatusColors.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QSortFilterProxyModel>

void SetGridColumns(DataGrid *grid, const QList<GridColumnSpec> &columns)
{
    grid->setColumnLayout(columns);
}

void ClearDBGSort(DataGrid *grid)
{
    // Section -1 hides the sort mark, and sorting the proxy by column -1 restores the source
    // order.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->proxyModel()->sort(-1);
}

int DBGridTextLeft(const QRect &cell, int textWidth, QChar alignment)
{
    if (alignment == u'C')
        return cell.left() + (cell.width() - textWidth) / 2;
    if (alignment == u'L')
        return cell.left() + 3;
    if (alignment == u'R')
        return cell.left() + cell.width() - textWidth - 3;
    return cell.left();
}

void SetDBGridColor(QPainter *painter, const QRect &cell, const QColor &color, QChar alignment, const QString &text,
    const QColor &textColor)
{
    const QFontMetrics metrics(painter->font());
    const int left = DBGridTextLeft(cell, metrics.horizontalAdvance(text), alignment);
    painter->save();
    painter->setBrush(color);
    // A one-pixel pen outlines the rectangle on its edge pixels.
    painter->drawRect(cell.adjusted(-1, -1, 0, 0));
    painter->setPen(textColor);
    // drawText takes the baseline, so adding the ascent puts the text's top 2 pixels below the
    // cell's top.
    painter->drawText(QPoint(left, cell.top() + 2 + metrics.ascent()), text);
    painter->restore();
}

QColor StatusColorDelegate::statusBackground(QChar letter)
{
    return QColor::fromRgb(GetDBGColor(letter));
}

StatusColorDelegate::StatusColorDelegate(ColorOf colorOf, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_colorOf(std::move(colorOf))
{
}

void StatusColorDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const QWidget *view = option.widget;
    const QStyle *style = view ? view->style() : QApplication::style();
    painter->save();
    painter->setFont(option.font);
    // The style's grid-line colour becomes the pen that SetDBGridColor outlines the rectangle
    // with.
    painter->setPen(
        QColor::fromRgba(static_cast<QRgb>(style->styleHint(QStyle::SH_Table_GridLineColor, &option, view))));
    SetDBGridColor(painter, option.rect, m_colorOf(text.isEmpty() ? QChar() : text.front()), u'C', text,
        option.palette.color(QPalette::Text));
    painter->restore();
}

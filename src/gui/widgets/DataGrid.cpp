/*
 * Provides a read-only, row-selecting table view whose model is a GridProxyModel over a caller's
 * source model. Callers and signals use source rows, and sourceRowAt and currentRow translate
 * between source and visual rows. Each proxy reset reapplies the column layout: field delegates
 * are set, columns not named in the layout are hidden, and the named ones are ordered and sized by
 * it. Their titles and alignments go to the proxy, and layout fields missing from the model are
 * reported on a red error line laid over the viewport.
 */
#include "widgets/DataGrid.h"

#include "db/ResultTable.h"
#include "widgets/PlainText.h"

#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <algorithm>

// Sort proxy that also carries the layout's titles and alignments, and sorts
// a ResultTable by its own comparison (numbers as numbers, no text copies).
class GridProxyModel : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setSourceModel(QAbstractItemModel *model) override
    {
        // m_table is null for any other model type, and lessThan then falls back to the standard
        // comparison.
        m_table = qobject_cast<ResultTable *>(model);
        QSortFilterProxyModel::setSourceModel(model);
    }

    void setLook(const QHash<int, QString> &titles, const QHash<int, Qt::Alignment> &alignments)
    {
        m_titles = titles;
        m_alignments = alignments;
        // Views read titles and alignments from the proxy, so they must be told to fetch them
        // again.
        if (columnCount() > 0)
            emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::TextAlignmentRole) {
            const auto it = m_alignments.constFind(index.column());
            if (it != m_alignments.constEnd())
                return QVariant::fromValue(*it);
        }
        return QSortFilterProxyModel::data(index, role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal) {
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
            if (role == Qt::DisplayRole) {
                const auto it = m_titles.constFind(section);
                if (it != m_titles.constEnd())
                    return *it;
            }
        }
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        if (m_table)
            return m_table->compare(left.row(), right.row(), left.column()) < 0;
        return QSortFilterProxyModel::lessThan(left, right);
    }

private:
    ResultTable *m_table = nullptr;
    QHash<int, QString> m_titles;
    QHash<int, Qt::Alignment> m_alignments;
};

namespace {

Qt::Alignment cellAlignment(QChar letter)
{
    if (letter == u'C')
        return Qt::AlignCenter;
    if (letter == u'R')
        return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

} // namespace

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent)
    , m_proxy(new GridProxyModel(this))
    , m_errorLine(NewPlainLabel({}, this))
{
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    setModel(m_proxy);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // The selection stays as visible without focus as with it.
    QPalette look = palette();
    // The inactive colours are copied from the active ones so the selection does not fade when the
    // grid loses focus.
    for (const QPalette::ColorRole role : { QPalette::Highlight, QPalette::HighlightedText })
        look.setColor(QPalette::Inactive, role, look.color(QPalette::Active, role));
    setPalette(look);

    QHeaderView *titles = horizontalHeader();
    titles->setDefaultAlignment(Qt::AlignCenter);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setSectionsClickable(true);
    // Section -1 leaves the grid unsorted until a title is clicked or a sort is asked for.
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);

    QHeaderView *rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row height of one text line plus six pixels.
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    rows->hide();

    m_errorLine->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: #C00000; padding: 2px; }"));
    m_errorLine->setWordWrap(true);
    m_errorLine->hide();

    connect(m_proxy, &QAbstractItemModel::modelReset, this, &DataGrid::applyLayout);
    // After a sort the current row may have moved, so the view scrolls back to it.
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, [this] {
        if (currentIndex().isValid())
            scrollTo(currentIndex());
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        emit currentRowChanged(current.isValid() ? m_proxy->mapToSource(current).row() : -1);
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit rowDoubleClicked(m_proxy->mapToSource(index).row());
    });
}

DataGrid::~DataGrid() = default;

void DataGrid::setSourceModel(QAbstractItemModel *model)
{
    m_proxy->setSourceModel(model); // the proxy's reset applies the layout
}

QAbstractItemModel *DataGrid::sourceModel() const
{
    return m_proxy->sourceModel();
}

QSortFilterProxyModel *DataGrid::proxyModel() const
{
    return m_proxy;
}

void DataGrid::setColumnLayout(const QList<GridColumnSpec> &columns)
{
    m_layout = columns;
    // A new layout drops the previous error, and applyLayout sets a fresh one.
    m_layoutError.clear();
    applyLayout();
}

void DataGrid::setLayoutError(const QString &error)
{
    m_layoutError = error;
    m_errorLine->setText(error);
    m_errorLine->setVisible(!error.isEmpty());
    placeErrorLine();
}

void DataGrid::setFieldDelegate(const QString &field, QAbstractItemDelegate *delegate)
{
    // Keys are lowercased here, and sourceColumn matches them against the header titles without
    // regard to case.
    m_fieldDelegates.insert(field.toLower(), delegate);
    applyLayout();
}

int DataGrid::sourceColumn(const QString &field) const
{
    const QAbstractItemModel *model = m_proxy->sourceModel();
    if (!model)
        return -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString().compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void DataGrid::applyLayout()
{
    // Delegates from the previous application are removed first so a column that loses its field
    // does not keep an old delegate.
    for (const int column : std::as_const(m_delegateColumns))
        setItemDelegateForColumn(column, nullptr);
    m_delegateColumns.clear();
    const int columns = m_proxy->columnCount();
    // With no columns yet, only the error already stored is shown again; the layout waits for the
    // next reset.
    if (columns == 0) {
        setLayoutError(m_layoutError);
        return;
    }
    for (auto it = m_fieldDelegates.constBegin(); it != m_fieldDelegates.constEnd(); ++it) {
        const int column = sourceColumn(it.key());
        if (column >= 0 && it.value()) {
            setItemDelegateForColumn(column, it.value());
            m_delegateColumns << column;
        }
    }
    // Without a layout every column stays visible in model order and keeps its default title.
    if (m_layout.isEmpty()) {
        setLayoutError(m_layoutError);
        return;
    }

    QHeaderView *titles = horizontalHeader();
    for (int c = 0; c < columns; ++c)
        setColumnHidden(c, true);
    QHash<int, QString> titleOf;
    QHash<int, Qt::Alignment> alignmentOf;
    QStringList unknown;
    int position = 0;
    for (const GridColumnSpec &spec : std::as_const(m_layout)) {
        const int column = sourceColumn(spec.field);
        // A field not in the model is reported; a field named twice keeps only its first entry.
        if (column < 0 || titleOf.contains(column)) {
            if (column < 0)
                unknown << spec.field;
            continue;
        }
        titleOf.insert(column, spec.title);
        alignmentOf.insert(column, cellAlignment(spec.alignment));
        setColumnHidden(column, false);
        // Each found column is moved to the next free visual position, so the layout order becomes
        // the on-screen order from the left.
        titles->moveSection(titles->visualIndex(column), position++);
        titles->resizeSection(column, layoutWidth(spec.width));
    }
    m_proxy->setLook(titleOf, alignmentOf);
    // For example, layout fields "code" and "qty" on a model without qty show "Grid layout: the
    // list has no column qty".
    setLayoutError(unknown.isEmpty()
            ? QString()
            : QStringLiteral("Grid layout: the list has no column %1").arg(unknown.join(QStringLiteral(", "))));
}

void DataGrid::sortByFirstColumn()
{
    QHeaderView *titles = horizontalHeader();
    // Hidden columns are skipped, so the sort uses the leftmost column the user can see.
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int column = titles->logicalIndex(visual);
        if (!titles->isSectionHidden(column)) {
            sortByColumn(column, Qt::AscendingOrder);
            return;
        }
    }
}

int DataGrid::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_proxy->mapToSource(current).row() : -1;
}

void DataGrid::setCurrentRow(int sourceRow)
{
    QAbstractItemModel *model = m_proxy->sourceModel();
    // An out-of-range row or a missing model clears the selection instead of moving the cursor.
    if (!model || sourceRow < 0 || sourceRow >= model->rowCount()) {
        selectionModel()->clear();
        return;
    }
    int column = 0;
    const QHeaderView *titles = horizontalHeader();
    // The current index is placed on the leftmost visible column so it never sits on a hidden one.
    for (int visual = 0; visual < titles->count(); ++visual) {
        if (!titles->isSectionHidden(titles->logicalIndex(visual))) {
            column = titles->logicalIndex(visual);
            break;
        }
    }
    const QModelIndex index = m_proxy->mapFromSource(model->index(sourceRow, column));
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

int DataGrid::sourceRowAt(int visualRow) const
{
    // Returns -1 for a row outside the proxy, so callers can pass an unchecked visual row.
    if (visualRow < 0 || visualRow >= m_proxy->rowCount())
        return -1;
    return m_proxy->mapToSource(m_proxy->index(visualRow, 0)).row();
}

void DataGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeErrorLine();
}

void DataGrid::placeErrorLine()
{
    // A hidden error line keeps its old geometry until it is shown again through setLayoutError.
    if (!m_errorLine->isVisible())
        return;
    const QRect area = viewport()->geometry();
    m_errorLine->setFixedWidth(area.width());
    m_errorLine->move(area.topLeft());
    m_errorLine->adjustSize();
    m_errorLine->raise();
}

int DataGrid::layoutWidth(int width) const
{
    // Widths are scaled by a sixth of the digit zero's advance but never shrunk; for example, an
    // advance of 9 gives a scale of 1.5 and turns 80 into 120, while an advance of 5 leaves 80
    // unchanged.
    const double scale = std::max(1.0, fontMetrics().horizontalAdvance(QLatin1Char('0')) / 6.0);
    return qRound(width * scale);
}

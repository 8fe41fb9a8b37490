/*
 * Runs the record selection dialog, in which a sortable DataGrid over a ResultTable lists records
 * and a list on the right holds the keys chosen so far. Choosing or removing keys updates the
 * RecordSelection, redraws the key list from it and then refills the grid from the selection's
 * current statement, so grid and list always follow the same state. The first show centres the
 * window, loads the grid and applies the source's sort. A print button passes the chosen keys to
 * the opener's print command and closes the dialog only when that command succeeds.
 */
#include "print/TfrmPrintG.h"

#include "CoreError.h"
#include "db/ColumnLayout.h"
#include "widgets/DataGrid.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/GridHelpers.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Lets the constructor reject inputs without grid columns inside its initializer list, before
// m_selection or any widget is built.
const TfrmPrintG::Inputs &checked(const TfrmPrintG::Inputs &inputs)
{
    if (inputs.source.columns.isEmpty())
        throw InputError(QStringLiteral("The selection window cannot open without its grid columns."));
    return inputs;
}

} // namespace

TfrmPrintG::TfrmPrintG(Inputs inputs, QWidget *parent)
    : QDialog(parent)
    , m_inputs(checked(inputs))
    , m_selection(m_inputs.source.sql, m_inputs.source.where, m_inputs.source.params, m_inputs.source.keyField)
    , DBG(new DataGrid)
    , ListBox(new QListWidget)
    , bADD(new QPushButton(QStringLiteral("ADD")))
    , bPrint(new QPushButton)
    , bPrintSBO(new QPushButton)
    , bPrintSBO_F(new QPushButton)
    , bPrintSBO_C(new QPushButton)
    , m_commands(new QVBoxLayout)
{
    setWindowTitle(QStringLiteral("Print"));
    DBG->setObjectName(QStringLiteral("DBG"));
    ListBox->setObjectName(QStringLiteral("ListBox"));
    bADD->setObjectName(QStringLiteral("bADD"));
    // The i-th button gets the i-th caption of PrintVariant::all() and prints that variant; the
    // lambda looks the variant up again at click time.
    m_printButtons = { bPrint, bPrintSBO, bPrintSBO_F, bPrintSBO_C };
    const char *names[] = { "bPrint", "bPrintSBO", "bPrintSBO_F", "bPrintSBO_C" };
    const QList<PrintVariant> &variants = PrintVariant::all();
    for (int i = 0; i < m_printButtons.size(); ++i) {
        QPushButton *button = m_printButtons.at(i);
        button->setObjectName(QString::fromLatin1(names[i]));
        button->setText(variants.at(i).caption);
        connect(button, &QPushButton::clicked, this, [this, i] { print(PrintVariant::all().at(i)); });
    }
    // Without auto-default, focus on one of these buttons does not make Enter press it in the
    // dialog.
    for (QPushButton *button : m_printButtons + QList<QPushButton *> { bADD })
        button->setAutoDefault(false);

    DBG->setSourceModel(&m_list);
    DBG->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBG->setMinimumHeight(420);
    ListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox->installEventFilter(this);
    SetGridColumns(DBG, m_inputs.source.columns);
    // The grid shows its columns whole.
    int width = 2 * DBG->frameWidth() + DBG->verticalScrollBar()->sizeHint().width();
    for (const GridColumnSpec &column : DBG->columnLayout())
        width += DBG->layoutWidth(column.width);
    DBG->setMinimumWidth(std::max(320, width));

    auto *side = new QVBoxLayout;
    side->addWidget(bADD);
    side->addWidget(ListBox, 1);
    for (QPushButton *button : m_printButtons)
        m_commands->addWidget(button);
    side->addLayout(m_commands);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(DBG, 1);
    layout->addLayout(side);
    // The dialog takes the fixed size its layout asks for, so the grid's minimum size decides the
    // window size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(bADD, &QPushButton::clicked, this, &TfrmPrintG::addChosen);
    connect(DBG, &DataGrid::rowDoubleClicked, this, &TfrmPrintG::addChosen);
}

TfrmPrintG::~TfrmPrintG() = default;

void TfrmPrintG::setPrintButtonsVisible(bool visible)
{
    for (QPushButton *button : m_printButtons)
        button->setVisible(visible);
}

void TfrmPrintG::addCommandButton(QPushButton *button)
{
    button->setAutoDefault(false);
    m_commands->addWidget(button);
}

void TfrmPrintG::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show loads and places the window; later shows keep the grid, the sort and the
    // position as they are.
    if (!m_FirstCNT)
        return;
    if (const QScreen *shown = screen())
        move(shown->availableGeometry().center() - rect().center());
    BuildList();
    // sortColumn is read as a visual position in the header and turned into a logical column; a
    // position that does not exist gives -1 and no sort.
    const int column = DBG->horizontalHeader()->logicalIndex(m_inputs.source.sortColumn);
    if (column >= 0)
        DBG->sortByColumn(column, m_inputs.source.sortOrder);
    // After sorting, the cursor goes to the top visible row, which replaces the row BuildList
    // chose before the sort.
    if (DBG->proxyModel()->rowCount() > 0)
        DBG->setCurrentRow(DBG->sourceRowAt(0));
    m_FirstCNT = false;
}

void TfrmPrintG::BuildList()
{
    const RecordSelection::Statement statement = m_selection.statement();
    // A failed load is shown to the user and leaves the grid with whatever the table holds after
    // the attempt.
    RunShowingErrors(this, [&] { m_list.load(m_inputs.UniCNT, statement.sql, statement.params); });
    const int rows = DBG->proxyModel()->rowCount();
    if (rows > 0)
        DBG->setCurrentRow(DBG->sourceRowAt(std::min(m_returnRow, rows - 1)));
}

void TfrmPrintG::addChosen()
{
    if (m_list.rowCount() == 0)
        return;
    QList<int> visualRows;
    // selectedRows gives proxy rows, so after sorting they follow visual order; the sort makes the
    // first one the topmost.
    for (const QModelIndex &index : DBG->selectionModel()->selectedRows())
        visualRows << index.row();
    std::sort(visualRows.begin(), visualRows.end());
    if (visualRows.isEmpty()) {
        const int current = DBG->currentRow();
        if (current < 0)
            return;
        // currentRow is a source row, so it is mapped back to its visual row to match the selected
        // case.
        visualRows << DBG->proxyModel()->mapFromSource(m_list.index(current, 0)).row();
    }
    QStringList keys;
    // When reading a key fails, nothing is added and the selection stays unchanged.
    if (!RunShowingErrors(this, [&] {
            for (int row : visualRows)
                keys << m_list.text(DBG->sourceRowAt(row), m_inputs.source.keyField);
        }))
        return;
    // The cursor returns to where the first chosen row stood; for example, choosing visual rows 3
    // and 5 puts it on the row that moves up into position 3.
    m_returnRow = std::max(0, visualRows.first());
    m_selection.add(keys);
    showChosen();
    BuildList();
}

void TfrmPrintG::removeSelected()
{
    QList<int> positions;
    for (const QListWidgetItem *item : ListBox->selectedItems())
        positions << ListBox->row(item);
    if (positions.isEmpty())
        return;
    m_selection.removeAt(positions);
    showChosen();
    BuildList();
}

void TfrmPrintG::showChosen()
{
    ListBox->clear();
    ListBox->addItems(m_selection.keys());
}

bool TfrmPrintG::eventFilter(QObject *watched, QEvent *event)
{
    // Delete in the key list removes the selected keys, and the event is consumed so the list does
    // not handle it as well.
    if (watched == ListBox && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        removeSelected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmPrintG::print(const PrintVariant &variant)
{
    const QStringList keys = chosen();
    if (!RunShowingErrors(this, [&] {
            // An empty print command does nothing, and the dialog still closes.
            if (m_inputs.print)
                m_inputs.print(variant, keys);
        }))
        return;
    // Reached only when the command did not fail; after an error the dialog stays open with its
    // keys.
    accept();
}

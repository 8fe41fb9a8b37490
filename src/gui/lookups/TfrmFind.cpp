/*
 * A find dialog: a search bar above a DataGrid of ResultTable rows, placed under the field that
 * asked, on the main window's screen. setTable shows rows the caller keeps. setQuery loads a first
 * page around the starting key into a table the dialog owns and starts a FindListLoader. The
 * loader's loaded signal swaps in the whole list through listLoaded; its failed signal is reported
 * once the dialog is visible. m_settingRow marks row changes made by code, so only user moves set
 * m_userMoved and m_movedBySearch, which decide the row the whole list opens on.
 */
#include "lookups/TfrmFind.h"

#include "CoreError.h"
#include "db/ColumnLayout.h"
#include "db/ResultTable.h"
#include "lookups/FindDialogGeometry.h"
#include "lookups/FindListLoader.h"
#include "lookups/PrefixSearch.h"
#include "lookups/SameRow.h"
#include "widgets/DataGrid.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/GridHelpers.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSqlField>
#include <QVBoxLayout>

namespace {

// The starting size; layOutColumns may widen it to fit the columns, while the height stays.
constexpr int defaultWidth = 320;
constexpr int defaultHeight = 360;

// Both the main Return key and the keypad Enter choose a row.
bool isEnter(const QKeyEvent &e)
{
    return e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter;
}

// The screen of the main window, or the primary screen without one.
QScreen *mainScreen()
{
    // Top-level widgets are scanned in order, and the first visible QMainWindow that has a screen
    // decides.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (qobject_cast<QMainWindow *>(w) && w->isVisible() && w->screen())
            return w->screen();
    return QGuiApplication::primaryScreen();
}

} // namespace

// edSearch and DBG are children of the dialog, so Qt frees them with it.
TfrmFind::TfrmFind(const Inputs &inputs, QWidget *parent)
    : QDialog(parent)
    , edSearch(new QLineEdit(this))
    , DBG(new DataGrid(this))
    , m_inputs(inputs)
{
    setObjectName(QStringLiteral("TfrmFind"));
    setSizeGripEnabled(true);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(QStringLiteral("ค้นหา"));
    edSearch->setClearButtonEnabled(true);
    DBG->setObjectName(QStringLiteral("DBG"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(edSearch);
    layout->addWidget(DBG, 1);
    resize(defaultWidth, defaultHeight);

    connect(DBG, &DataGrid::rowDoubleClicked, this, &TfrmFind::choose);
    // Changes made while m_settingRow is set come from showRows or setRow and are ignored. Any
    // other change is a user move, which also clears m_movedBySearch; search sets that flag only
    // after its own setRow.
    connect(DBG, &DataGrid::currentRowChanged, this, [this] {
        if (!m_settingRow) {
            m_userMoved = true;
            m_movedBySearch = false;
        }
    });
    // textEdited fires only for user edits, not for setText, so code that changes the text never
    // starts a search.
    connect(edSearch, &QLineEdit::textEdited, this, &TfrmFind::search);
    // Both filters route keys: Enter chooses, arrows move the grid from the search bar, and typing
    // in the grid goes to the search bar.
    edSearch->installEventFilter(this);
    DBG->installEventFilter(this);
    layOutColumns();
}

TfrmFind::~TfrmFind()
{
    // The grid lets go of the rows before they are freed.
    DBG->setSourceModel(nullptr);
}

void TfrmFind::layOutColumns()
{
    // The dialog's width is the sum of the column widths plus the grid frame on both sides, the
    // vertical scroll bar, the layout margins and 4 spare pixels, with a minimum of 200. Example:
    // columns of 100 and 150, frame 1, scroll bar 16, margins 4 and 4 give 250 + 2 + 16 + 8 + 4 =
    // 280.
    SetGridColumns(DBG, m_inputs.FieldsList);
    int width = 0;
    for (const GridColumnSpec &column : DBG->columnLayout())
        width += DBG->layoutWidth(column.width);
    if (width > 0) {
        const int chrome = 2 * DBG->frameWidth() + DBG->verticalScrollBar()->sizeHint().width()
            + layout()->contentsMargins().left() + layout()->contentsMargins().right() + 4;
        resize(std::max(width + chrome, 200), height());
    }
}

// The field of the first grid column, or empty when there are no columns; pages are ordered by it,
// and search falls back to it.
QString TfrmFind::firstField() const
{
    const QList<GridColumnSpec> columns = DBG->columnLayout();
    return columns.isEmpty() ? QString() : columns.first().field;
}

void TfrmFind::setTable(ResultTable *table)
{
    // A loader started by setQuery is dropped, so its result never replaces the caller's rows.
    delete m_loader;
    m_loader = nullptr;
    showRows(table);
    // The owned table is freed only after the grid has switched to the new rows.
    m_ownTable.reset();
}

void TfrmFind::setQuery(const QSqlDatabase &db, const TDBConnectParam &param, const FindQuery &query)
{
    // The page stays in the unique_ptr until it has been shown, then moves into m_ownTable.
    auto page = std::make_unique<ResultTable>();
    const QString first = firstField();
    // With no first field no loader starts, so isComplete is true at once.
    if (first.isEmpty()) {
        // Nothing to order a page by: the whole list at once.
        page->load(db, query.sql, query.params);
    } else {
        const FindQuery around = FindPageStatement(query, first, m_inputs.KeyFields, m_inputs.KeyValues);
        page->load(db, around.sql, around.params);
        // An empty KeyValues means there is no start row to look for, so the page around the key
        // is kept.
        bool found = m_inputs.KeyValues.isEmpty();
        if (!found) {
            try {
                // An InputError from locate counts as not found.
                found = page->locate(m_inputs.KeyFields, m_inputs.KeyValues) >= 0;
            } catch (const InputError &) {
            }
        }
        if (!found) {
            // The list opens on its first row.
            const FindQuery firstRows = FindFirstPageStatement(query, first);
            page->load(db, firstRows.sql, firstRows.params);
        }
        // Only one loader runs at a time; an earlier one is dropped before the new one starts.
        delete m_loader;
        m_loader = new FindListLoader(this);
        connect(m_loader, &FindListLoader::loaded, this, &TfrmFind::listLoaded);
        connect(m_loader, &FindListLoader::failed, this, &TfrmFind::listFailed);
        // The loader reads the whole statement over its own connection from param, not over db.
        m_loader->start(param, query);
    }
    // Moving the unique_ptr keeps the object where it is, so the pointer just shown stays valid.
    // The previous owned table is freed only by this assignment, after the grid has let go of it.
    showRows(page.get());
    m_ownTable = std::move(page);
}

bool TfrmFind::isComplete() const
{
    // listLoaded and listFailed both clear m_loader, so the dialog is also complete after a failed
    // load.
    return !m_loader;
}

void TfrmFind::showRows(ResultTable *table)
{
    // Swapping the model may move the current row; the flag keeps that from counting as a user
    // move.
    m_settingRow = true;
    DBG->setSourceModel(table);
    m_table = table;
    m_settingRow = false;
}

void TfrmFind::setVisible(bool visible)
{
    // Only the change from hidden to shown places the dialog; calls while it is already visible
    // leave its position alone.
    const bool showing = visible && !isVisible();
    if (showing) {
        // Placed before it shows, so it never appears elsewhere first.
        setWindowTitle(m_inputs.TableName);
        place();
    }
    QDialog::setVisible(visible);
    // The second pass uses the frame size the window manager gave the window; place moves the
    // dialog only when the position differs.
    if (showing)
        place(); // again with the frame the window got
}

void TfrmFind::place()
{
    const QRect workArea = mainScreen()->availableGeometry();
    // FindDialogGeometry gets the asking field's rectangle, the frame size and the work area; only
    // the top-left corner of its result is used.
    const QPoint topLeft = FindDialogGeometry(m_inputs.Position, frameGeometry().size(), workArea).topLeft();
    if (frameGeometry().topLeft() != topLeft)
        move(topLeft);
}

void TfrmFind::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Sorting, the start row and focus happen on the first show only, so a later show keeps the
    // user's row.
    if (!m_started) {
        m_started = true;
        DBG->sortByFirstColumn();
        goToStartRow();
        edSearch->setFocus();
    }
    // A failure that arrived while hidden is reported by a queued call, so the show finishes
    // before the error box and reject.
    if (!m_failure.isEmpty())
        QMetaObject::invokeMethod(this, &TfrmFind::reportFailure, Qt::QueuedConnection);
}

void TfrmFind::goToStartRow()
{
    if (!m_table)
        return;
    // row stays -1 when locate finds nothing or throws, and the start then falls to the source row
    // behind visual row 0.
    int row = -1;
    try {
        row = m_table->locate(m_inputs.KeyFields, m_inputs.KeyValues);
    } catch (const InputError &) {
        // A column the list lacks starts on the first row.
    }
    setRow(row >= 0 ? row : DBG->sourceRowAt(0));
    // An empty list has no current index, so there is nothing to scroll to.
    if (DBG->currentIndex().isValid())
        DBG->scrollTo(DBG->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void TfrmFind::setRow(int sourceRow)
{
    m_settingRow = true;
    DBG->setCurrentRow(sourceRow);
    m_settingRow = false;
}

void TfrmFind::search(const QString &text)
{
    // Clearing the search text leaves the current row where it is.
    if (text.isEmpty() || !m_table)
        return;
    const QHeaderView *titles = DBG->horizontalHeader();
    const QSortFilterProxyModel *proxy = DBG->proxyModel();
    const int rows = proxy->rowCount();
    int column = titles->sortIndicatorSection();
    int found = -1;
    // Only a text column that is the sort column is known to be in text order, so only then can
    // FirstWithPrefix search the visual rows in order, told whether the order is descending.
    if (column >= 0 && column < m_table->columnCount() && !m_table->isNumeric(column)) {
        const auto textAt = [this, column](int visual) { return m_table->text(DBG->sourceRowAt(visual), column); };
        found = FirstWithPrefix(rows, textAt, text, titles->sortIndicatorOrder() == Qt::DescendingOrder);
    } else {
        // Numbers, or no sort: not ordered as text, so each row is looked at.
        if (column < 0 || column >= m_table->columnCount())
            column = DBG->sourceColumn(firstField());
        for (int visual = 0; visual < rows && column >= 0; ++visual) {
            // The first visual row whose text starts with the search text wins, ignoring case:
            // typing "ab" stops at the first row starting "AB" or "ab".
            if (m_table->text(DBG->sourceRowAt(visual), column).startsWith(text, Qt::CaseInsensitive)) {
                found = visual;
                break;
            }
        }
    }
    if (found < 0)
        return;
    setRow(DBG->sourceRowAt(found));
    // Both flags are set after setRow because its change is ignored; listLoaded reads them to
    // decide whether to search again in the whole list.
    m_userMoved = true;
    m_movedBySearch = true;
}

void TfrmFind::choose(int sourceRow)
{
    // A row of -1 or past the end does nothing, so Enter with no current row leaves the dialog
    // open.
    if (!m_table || sourceRow < 0 || sourceRow >= m_table->rowCount())
        return;
    QSqlRecord record;
    // Each column becomes a field of its own column type, holding the row's text, or a null
    // QVariant for a null cell.
    for (int c = 0; c < m_table->columnCount(); ++c) {
        QSqlField field(m_table->columnName(c), m_table->columnType(c));
        field.setValue(m_table->isNull(sourceRow, c) ? QVariant() : QVariant(m_table->text(sourceRow, c)));
        record.append(field);
    }
    m_chosen = record;
    // Saved is set before accept, so the caller reads it after exec returns.
    m_saved = true;
    accept();
}

void TfrmFind::listLoaded()
{
    // The loader emitted this signal, so it is freed with deleteLater rather than deleted here.
    std::unique_ptr<ResultTable> full = m_loader->takeTable();
    m_loader->deleteLater();
    m_loader = nullptr;
    // With no table nothing changes and the page stays, but the dialog now counts as complete.
    if (!full)
        return;
    const bool searchAgain = m_movedBySearch && !edSearch->text().isEmpty();
    int sameRow = -1;
    // SameRow maps the current page row into the whole list; it runs before showRows, while
    // m_table is still the page.
    if (m_userMoved && !searchAgain && m_table && DBG->currentRow() >= 0)
        sameRow = SameRow(*m_table, DBG->currentRow(), *full);

    showRows(full.get());
    m_ownTable = std::move(full); // frees the page
    // A search runs again when the user's last move came from a search; otherwise the row the user
    // moved to is kept; otherwise the dialog goes to the start row.
    if (searchAgain)
        search(edSearch->text()); // the page may have lacked a better match
    else if (m_userMoved && sameRow >= 0)
        setRow(sameRow);
    else
        goToStartRow();
    emit listCompleted();
}

void TfrmFind::listFailed(const QString &message)
{
    m_loader->deleteLater();
    m_loader = nullptr;
    // When hidden, showEvent reports the kept message on the next show.
    m_failure = message;
    if (isVisible())
        reportFailure();
}

void TfrmFind::reportFailure()
{
    if (m_failure.isEmpty())
        return;
    // The message is cleared before the error box shows, so a show event during it cannot report
    // it a second time.
    const QString message = m_failure;
    m_failure.clear();
    ShowError(this, message, m_inputs.TableName);
    m_saved = false;
    // The dialog closes with Saved false.
    reject();
}

bool TfrmFind::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Enter from either the search bar or the grid chooses the grid's current row.
    if (isEnter(*key)) {
        choose(DBG->currentRow());
        return true;
    }
    if (watched == edSearch) {
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The list moves while the search bar keeps the focus.
            QCoreApplication::sendEvent(DBG, event);
            return true;
        default:
            break;
        }
    } else if (watched == DBG) {
        const QString text = key->text();
        // Shift is allowed, so capitals pass; Ctrl, Alt and Meta keep their shortcuts in the grid.
        const bool typed = !text.isEmpty() && text.at(0).isPrint()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typed) {
            // Typing in the list types into the search bar.
            edSearch->setFocus();
            // Sending the event to edSearch edits its text, which fires textEdited and so runs
            // search.
            QCoreApplication::sendEvent(edSearch, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

/*
 * Lets the user pick manifests for XML generation and runs the generation in a GenerationRunner.
 * The grid lists manifests from GenerationListStatement. Choosing one adds its refno to ListBox
 * and rebuilds the grid, and the refnos in ListBox go to the runner along with the settings read
 * on first show and the chosen folder. While a run goes on, setRunning disables the controls, and
 * choose, removeSelected, generate and done refuse to act. runFinished re-enables them, empties
 * the choice, reports, and may offer a second run for the refused manifests.
 */
#include "documents/TfrmSelGen.h"

#include "CoreError.h"
#include "db/ColumnLayout.h"
#include "db/DbConnection.h"
#include "db/PathSettings.h"
#include "documents/GenerationBatch.h"
#include "documents/GenerationRunner.h"
#include "widgets/DataGrid.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/GridHelpers.h"
#include "widgets/PlainText.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Throws an InputError that names every empty input, such as "without BOX, userLogin", so the
// dialog is never built with inputs missing. When none is empty it returns the same Inputs to
// initialise m_inputs.
const TfrmSelGen::Inputs &checked(const TfrmSelGen::Inputs &inputs)
{
    QStringList empty;
    const std::pair<const char *, bool> missing[] { { "FieldList", inputs.FieldList.isEmpty() },
        { "DBGField", inputs.DBGField.isEmpty() }, { "iniFile", inputs.iniFile.isEmpty() },
        { "BOX", inputs.BOX.isEmpty() }, { "userLogin", inputs.userLogin.isEmpty() },
        { "pathSettingsFile", inputs.pathSettingsFile.isEmpty() } };
    for (const auto &[name, isMissing] : missing)
        if (isMissing)
            empty << QString::fromLatin1(name);
    if (!empty.isEmpty())
        throw InputError(
            QStringLiteral("The generation window cannot open without %1.").arg(empty.join(QStringLiteral(", "))));
    return inputs;
}

} // namespace

TfrmSelGen::TfrmSelGen(Inputs inputs, QWidget *parent)
    : QDialog(parent)
    , m_inputs(checked(inputs))
    , DBG(new DataGrid)
    , ListBox(new QListWidget)
    , chbCancel(new QCheckBox(QStringLiteral("Cancel Car Manifest")))
    , tbXMLFolder(new QLineEdit)
    , bXMLFolder(new QToolButton)
    , bGenCMAN(new QPushButton(QStringLiteral("Gen XML")))
    , bSign(new QPushButton(QStringLiteral("Sign")))
    , PGS(new QProgressBar)
    , mmReport(new QPlainTextEdit)
    , m_runner(new GenerationRunner(this))
{
    setWindowTitle(QStringLiteral("Generate XML"));
    DBG->setObjectName(QStringLiteral("DBG"));
    ListBox->setObjectName(QStringLiteral("ListBox"));
    chbCancel->setObjectName(QStringLiteral("chbCancel"));
    tbXMLFolder->setObjectName(QStringLiteral("tbXMLFolder"));
    bXMLFolder->setObjectName(QStringLiteral("bXMLFolder"));
    bGenCMAN->setObjectName(QStringLiteral("bGenCMAN"));
    bSign->setObjectName(QStringLiteral("bSign"));
    PGS->setObjectName(QStringLiteral("PGS"));
    mmReport->setObjectName(QStringLiteral("mmReport"));
    // A click on the window's free area gives the window itself the focus (Shift+F3).
    setFocusPolicy(Qt::ClickFocus);

    DBG->setSourceModel(&m_list);
    DBG->setMinimumSize(320, 300);
    DBG->setFieldDelegate(
        QStringLiteral("idstatus"), new StatusColorDelegate(StatusColorDelegate::statusBackground, this));
    ListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox->setFixedWidth(150);
    // ListBox and DBG keys pass through eventFilter: Delete in the list, and Return, Enter and
    // Space in the grid.
    ListBox->installEventFilter(this);
    tbXMLFolder->setReadOnly(true);
    bXMLFolder->setText(QStringLiteral("..."));
    // Neither button becomes the dialog's default button, so Enter does not press Gen XML or Sign.
    bGenCMAN->setAutoDefault(false);
    bSign->setAutoDefault(false);
    // A range of 0..1 at value 0 shows an empty bar; the progress handler widens the range once a
    // run reports its total.
    PGS->setRange(0, 1);
    PGS->setValue(0);
    mmReport->setReadOnly(true);
    mmReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmReport->setPlaceholderText(
        QStringLiteral("Choose manifests with a double-click, Enter or Space; Delete takes them out of the list."));
    // The report is six text lines high, plus its frame on both sides and a small margin.
    mmReport->setFixedHeight(mmReport->fontMetrics().lineSpacing() * 6 + 2 * mmReport->frameWidth() + 8);
    DBG->installEventFilter(this);

    auto *lists = new QHBoxLayout;
    lists->addWidget(DBG, 1);
    lists->addWidget(ListBox);
    auto *folder = new QHBoxLayout;
    folder->addWidget(new QLabel(QStringLiteral("XML's Folder")));
    folder->addWidget(tbXMLFolder, 1);
    folder->addWidget(bXMLFolder);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chbCancel);
    buttons->addStretch();
    buttons->addWidget(bGenCMAN);
    buttons->addWidget(bSign);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(folder);
    layout->addLayout(buttons);
    layout->addWidget(PGS);
    layout->addWidget(mmReport);

    connect(DBG, &DataGrid::rowDoubleClicked, this, &TfrmSelGen::choose);
    // Switching the cancel mode drops the chosen refnos before the grid is built again.
    connect(chbCancel, &QCheckBox::toggled, this, [this] {
        ListBox->clear();
        BuildList();
    });
    connect(bXMLFolder, &QToolButton::clicked, this, &TfrmSelGen::browseFolder);
    connect(bGenCMAN, &QPushButton::clicked, this, &TfrmSelGen::generate);
    connect(bSign, &QPushButton::clicked, this, [this] {
        // CallSign is set before accept, so it is already true when done closes the dialog.
        CallSign = true;
        accept();
    });
    connect(m_runner, &GenerationRunner::progress, this, [this](int done, int total) {
        // A total of 0 would give a 0..0 range, which QProgressBar shows as busy, so the maximum
        // is at least 1; done is clamped to that maximum.
        PGS->setMaximum(std::max(total, 1));
        PGS->setValue(std::min(done, PGS->maximum()));
    });
    connect(m_runner, &GenerationRunner::finished, this, &TfrmSelGen::runFinished);
}

TfrmSelGen::~TfrmSelGen() = default;

QStringList TfrmSelGen::chosen() const
{
    QStringList refnos;
    for (int i = 0; i < ListBox->count(); ++i)
        refnos << ListBox->item(i)->text();
    return refnos;
}

bool TfrmSelGen::isRunning() const
{
    return m_runner->isRunning();
}

void TfrmSelGen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The grid columns, the width and the first list are set up only on the first show; later
    // shows do only QDialog's own work.
    if (m_opened)
        return;
    m_opened = true;
    SetGridColumns(DBG, m_inputs.DBGField);
    // The grid shows its columns whole.
    int width = 2 * DBG->frameWidth() + DBG->verticalScrollBar()->sizeHint().width();
    for (const GridColumnSpec &column : DBG->columnLayout())
        width += DBG->layoutWidth(column.width);
    DBG->setMinimumWidth(std::max(DBG->minimumWidth(), width));
    BuildList();
    openSettings();
}

void TfrmSelGen::openSettings()
{
    RunShowingErrors(this, [this] {
        // m_stored keeps these settings for every later startRun; if reading them throws, the
        // folder field stays as it was.
        m_stored = GenerationSettings::stored(m_inputs.iniFile, m_inputs.pathSettingsFile);
        tbXMLFolder->setText(m_stored.outputFolder);
    });
}

void TfrmSelGen::BuildList()
{
    // The statement is built from the mailbox, the cancel mode and the refnos already in ListBox,
    // so each rebuild follows the current choice.
    const GenerationList statement = GenerationListStatement(m_inputs.BOX, chbCancel->isChecked(), chosen());
    RunShowingErrors(this, [&] { m_list.load(m_inputs.UniCNT.database(), statement.sql, statement.params); });
    // ColoumSort is read as a visual header position. logicalIndex gives -1 when it lies outside
    // the columns, and the grid then keeps its order.
    const int column = DBG->horizontalHeader()->logicalIndex(m_inputs.ColoumSort);
    if (column >= 0)
        DBG->sortByColumn(column, m_inputs.SortOrder);
    const int rows = DBG->proxyModel()->rowCount();
    // m_returnRow counts from 1 and is cut to the row count: with m_returnRow 5 and 3 rows, view
    // row index 2, the last row, becomes current.
    if (rows > 0)
        DBG->setCurrentRow(DBG->sourceRowAt(std::min(m_returnRow, rows) - 1));
}

void TfrmSelGen::choose(int sourceRow)
{
    if (isRunning())
        return;
    QString refno;
    // If reading the refno fails, ListBox and the grid stay as they are.
    if (!RunShowingErrors(this, [&] { refno = m_list.text(sourceRow, m_inputs.FieldList); }))
        return;
    // shownRow is the chosen row's 1-based place in the sorted view, and m_returnRow is one above
    // it but never below 1. Choosing the fourth shown row makes the third current after the
    // rebuild; choosing the first keeps the first.
    const int shownRow = DBG->proxyModel()->mapFromSource(m_list.index(sourceRow, 0)).row() + 1;
    m_returnRow = std::max(1, shownRow - 1);
    ListBox->addItem(refno);
    BuildList();
}

void TfrmSelGen::removeSelected()
{
    const QList<QListWidgetItem *> selected = ListBox->selectedItems();
    if (isRunning() || selected.isEmpty())
        return;
    // Deleting the items takes them out of ListBox; the rebuild then passes the shorter choice to
    // the statement.
    qDeleteAll(selected);
    BuildList();
}

bool TfrmSelGen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBG && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            // Return, Enter and Space are consumed even when there is no current row, so they
            // never reach the dialog's default handling.
            if (DBG->currentRow() >= 0)
                choose(DBG->currentRow());
            return true;
        }
    }
    if (watched == ListBox && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        removeSelected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSelGen::browseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("XML's Folder"), tbXMLFolder->text());
    // A cancelled folder dialog returns an empty string, which leaves the field unchanged.
    if (!folder.isEmpty())
        tbXMLFolder->setText(QDir::toNativeSeparators(folder));
}

void TfrmSelGen::generate()
{
    const QStringList refnos = chosen();
    const QString folder = tbXMLFolder->text();
    // Nothing happens while a run goes on, when no refno is chosen, or when no folder is set.
    if (isRunning() || refnos.isEmpty() || folder.isEmpty())
        return;
    if (!QFileInfo(folder).isDir()) {
        ShowError(this, InputError(GenerationBatch::folderMissingMessage()));
        return;
    }
    // The folder is fixed for the run in m_runFolder, which startRun and showReport use. The
    // report is cleared here, but not before a "Generate anyway" run.
    m_runFolder = folder;
    mmReport->clear();
    startRun(refnos, false);
}

void TfrmSelGen::startRun(const QStringList &refnos, bool allowProblems)
{
    // Each run starts from the stored settings, with the inputs, the folder, the cancel mode and
    // allowProblems laid over them.
    GenerationSettings settings = m_stored;
    settings.iniPath = m_inputs.iniFile;
    settings.box = m_inputs.BOX;
    settings.userLogin = m_inputs.userLogin;
    settings.outputFolder = m_runFolder;
    settings.cancelMode = chbCancel->isChecked();
    settings.allowProblems = allowProblems;
    PGS->setRange(0, 1);
    PGS->setValue(0);
    // The controls are disabled only when the runner accepted the start.
    if (m_runner->start(m_inputs.UniCNT.param(), settings, refnos))
        setRunning(true);
}

QString TfrmSelGen::generateAnywayQuestion(int refused)
{
    return QStringLiteral("%1 manifest(s) would not pass the check and were not written; the window lists their "
                          "problems.\nGenerate them anyway?")
        .arg(refused);
}

void TfrmSelGen::runFinished()
{
    // The controls come back and the choice is emptied before the report and any messages, so the
    // grid is rebuilt with an empty ListBox.
    setRunning(false);
    ListBox->clear();
    BuildList();
    showReport();
    // An error from the run is rethrown inside RunShowingErrors so that it is shown like any
    // other.
    if (const std::exception_ptr error = m_runner->lastError())
        RunShowingErrors(this, [&] { std::rethrow_exception(error); });
    const GenerationReport &report = m_runner->lastReport();
    // The question comes only after a run without error that did not already allow problems, so a
    // "Generate anyway" run never asks again; Cancel is its default button.
    if (!m_runner->lastError() && !report.allowProblems && !report.refused.isEmpty()) {
        PlainMessageBox question(QMessageBox::Warning, windowTitle(),
            generateAnywayQuestion(static_cast<int>(report.refused.size())), QMessageBox::NoButton, this);
        QPushButton *anyway = question.addButton(generateAnywayText(), QMessageBox::AcceptRole);
        question.addButton(QMessageBox::Cancel);
        question.setDefaultButton(qobject_cast<QPushButton *>(question.button(QMessageBox::Cancel)));
        question.exec();
        if (question.clickedButton() == anyway) {
            // Only the refused refnos run again, with problems allowed. The return skips
            // generationFinished, which is emitted when that second run finishes.
            startRun(report.refused, true);
            return;
        }
    }
    emit generationFinished();
}

// The summary of the run below those before it (a run of "Generate anyway"
// follows the one that refused).
void TfrmSelGen::showReport()
{
    const GenerationReport &report = m_runner->lastReport();
    QStringList text { report.summary() + QStringLiteral(" in ") + QDir::toNativeSeparators(m_runFolder) };
    text += report.lines();
    mmReport->appendPlainText(text.join(u'\n'));
}

void TfrmSelGen::setRunning(bool running)
{
    // DBG stays enabled, which is why choose and removeSelected check isRunning themselves.
    const QList<QWidget *> controls { bGenCMAN, bSign, chbCancel, bXMLFolder, ListBox };
    for (QWidget *control : controls)
        control->setEnabled(!running);
    if (running)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void TfrmSelGen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F3 && event->modifiers() == Qt::ShiftModifier) {
        // Shift+F3 is always consumed, but the path is stored only when the dialog itself holds
        // the focus, as it does after a click on its free area.
        if (QApplication::focusWidget() == this)
            storeOutPath();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmSelGen::storeOutPath()
{
    RunShowingErrors(this, [this] { PathSettings(m_inputs.pathSettingsFile).setOutPath(tbXMLFolder->text()); });
}

void TfrmSelGen::done(int result)
{
    // While a run goes on, every close is ignored, whether it comes from OK, Esc or Sign.
    if (isRunning())
        return;
    // The folder is stored only after the first show, because before that the field was never
    // filled from the settings.
    if (m_opened)
        RunShowingErrors(this, [this] { GenerationSettings::storeFolder(m_inputs.iniFile, tbXMLFolder->text()); });
    QDialog::done(result);
}

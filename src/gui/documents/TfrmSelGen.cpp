#include "documents/TfrmSelGen.h"

#include "CoreError.h"
#include "db/ColumnLayout.h"
#include "db/DbConnection.h"
#include "db/PathSettings.h"
#include "documents/GenerationBatch.h"
#include "documents/GenerationRunner.h"
#include "settings/IniFile.h"
#include "widgets/DataGrid.h"
#include "widgets/GridHelpers.h"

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
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString xmlSection = QStringLiteral("XML");
const QString xmlFolderKey = QStringLiteral("XMLFolder");

} // namespace

TfrmSelGen::TfrmSelGen(QWidget *parent)
    : QDialog(parent)
    , DBG(new DataGrid)
    , ListBox(new QListWidget)
    , chbCancel(new QCheckBox(QStringLiteral("Cancel Car Manifest")))
    , tbXMLFolder(new QLineEdit)
    , bXMLFolder(new QToolButton)
    , bGenCMAN(new QPushButton(QStringLiteral("Gen XML")))
    , bSign(new QPushButton(QStringLiteral("Sign")))
    , PGS(new QProgressBar)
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
    // A click on the window's free area gives the window itself the focus (Shift+F3).
    setFocusPolicy(Qt::ClickFocus);

    DBG->setSourceModel(&m_list);
    DBG->setMinimumSize(320, 300);
    DBG->setFieldDelegate(
        QStringLiteral("idstatus"), new StatusColorDelegate(StatusColorDelegate::statusBackground, this));
    ListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox->setFixedWidth(150);
    ListBox->installEventFilter(this);
    tbXMLFolder->setReadOnly(true);
    bXMLFolder->setText(QStringLiteral("..."));
    bGenCMAN->setAutoDefault(false);
    bSign->setAutoDefault(false);
    PGS->setRange(0, 1);
    PGS->setValue(0);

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

    connect(DBG, &DataGrid::rowDoubleClicked, this, &TfrmSelGen::choose);
    connect(chbCancel, &QCheckBox::toggled, this, [this] {
        ListBox->clear();
        BuildList();
    });
    connect(bXMLFolder, &QToolButton::clicked, this, &TfrmSelGen::browseFolder);
    connect(bGenCMAN, &QPushButton::clicked, this, &TfrmSelGen::generate);
    connect(bSign, &QPushButton::clicked, this, [this] {
        CallSign = true;
        accept();
    });
    connect(m_runner, &GenerationRunner::progress, this, [this](int done, int total) {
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
    if (m_opened)
        return;
    m_opened = true;
    SetGridColumns(DBG, ColumnSpecTextToArray(DBGField));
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
    try {
        const QString configured = Ini_Get_Value(iniFile, xmlSection, xmlFolderKey, QStringLiteral("C:\\"));
        m_writeEnvelope = Ini_Get_Value(iniFile, QStringLiteral("AX_MESSAGE_PROXY"), QStringLiteral("JSON"), false);
        tbXMLFolder->setText(ResolveOutputFolder(configured, pathSettingsFile));
    } catch (const CoreError &error) {
        QMessageBox::critical(this, windowTitle(), error.message());
    }
}

void TfrmSelGen::BuildList()
{
    if (!UniCNT)
        return;
    const GenerationList statement = GenerationListStatement(BOX, chbCancel->isChecked(), chosen());
    try {
        m_list.load(UniCNT->database(), statement.sql, statement.params);
    } catch (const CoreError &error) {
        QMessageBox::critical(this, windowTitle(), error.message());
    }
    const int column = DBG->horizontalHeader()->logicalIndex(ColoumSort);
    if (column >= 0)
        DBG->sortByColumn(column, SortOrder);
    const int rows = DBG->proxyModel()->rowCount();
    if (rows > 0)
        DBG->setCurrentRow(DBG->sourceRowAt(std::min(m_returnRow, rows) - 1));
}

void TfrmSelGen::choose(int sourceRow)
{
    if (isRunning())
        return;
    QString refno;
    try {
        refno = m_list.text(sourceRow, FieldList);
    } catch (const CoreError &error) {
        QMessageBox::critical(this, windowTitle(), error.message());
        return;
    }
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
    qDeleteAll(selected);
    BuildList();
}

bool TfrmSelGen::eventFilter(QObject *watched, QEvent *event)
{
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
    if (!folder.isEmpty())
        tbXMLFolder->setText(QDir::toNativeSeparators(folder));
}

void TfrmSelGen::generate()
{
    const QStringList refnos = chosen();
    const QString folder = tbXMLFolder->text();
    if (isRunning() || !UniCNT || refnos.isEmpty() || folder.isEmpty())
        return;
    if (!QFileInfo(folder).isDir()) {
        QMessageBox::warning(this, windowTitle(), GenerationBatch::folderMissingMessage(), QMessageBox::Ok);
        return;
    }
    GenerationSettings settings;
    settings.iniPath = iniFile;
    settings.box = BOX;
    settings.userLogin = userLogin;
    settings.outputFolder = folder;
    settings.cancelMode = chbCancel->isChecked();
    settings.writeEnvelope = m_writeEnvelope;
    PGS->setRange(0, 1);
    PGS->setValue(0);
    if (m_runner->start(UniCNT->param(), settings, refnos))
        setRunning(true);
}

void TfrmSelGen::runFinished(const QString &error)
{
    setRunning(false);
    ListBox->clear();
    BuildList();
    if (!error.isEmpty())
        QMessageBox::critical(this, windowTitle(), error);
    emit generationFinished();
}

void TfrmSelGen::setRunning(bool running)
{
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
        if (QApplication::focusWidget() == this)
            storeOutPath();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmSelGen::storeOutPath()
{
    try {
        PathSettings(pathSettingsFile).setOutPath(tbXMLFolder->text());
    } catch (const CoreError &error) {
        QMessageBox::critical(this, windowTitle(), error.message());
    }
}

void TfrmSelGen::done(int result)
{
    if (isRunning())
        return;
    if (m_opened && !iniFile.isEmpty()) {
        try {
            Ini_Save_Value(iniFile, xmlSection, xmlFolderKey, tbXMLFolder->text());
        } catch (const CoreError &error) {
            QMessageBox::critical(this, windowTitle(), error.message());
        }
    }
    QDialog::done(result);
}

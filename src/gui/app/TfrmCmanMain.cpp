/*
 * Builds the main window: the manifest and item grids, the filter and search row, the status
 * labels and the menu, and runs the start-up once the window is first shown. Start-up opens the
 * connections and then creates the LoginSession and LoginRoutine. Until that has happened, most
 * commands return at once because m_session or m_login is null. Commands that change data reload
 * the list through LoadList afterwards. FRefno tells LoadList which manifest to select, and
 * FDesignReport switches on designer mode for one print.
 */
#include "app/TfrmCmanMain.h"

#include "BuildSettings.h"
#include "app/LoginRoutine.h"
#include "app/StartupFlow.h"
#include "datamodule/TDMD.h"
#include "documents/GenerationBatch.h"
#include "documents/TfrmSelGen.h"
#include "exchange/TfrmEDIUser.h"
#include "exchange/TfrmSign.h"
#include "lookups/FindService.h"
#include "manifest/StatusColors.h"
#include "manifest/TfrmCMAN.h"
#include "print/PrintCommands.h"
#include "print/ReportPrint.h"
#include "print/TfrmPrintG.h"
#include "users/LoginSession.h"
#include "widgets/DataGrid.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/GridHelpers.h"
#include "widgets/PlainText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString programName = QStringLiteral("Car Manifest");

// The caption literals in this file are UTF-8 byte strings, and this decodes them explicitly.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The manifest grid on the upper half of the panel, the item grid below.
class HalvesPanel : public QWidget
{
public:
    // Both grids are already built and are only reparented here; the panel then places them itself
    // instead of using a layout.
    HalvesPanel(QWidget *upper, QWidget *lower, QWidget *parent)
        : QWidget(parent)
        , m_upper(upper)
        , m_lower(lower)
    {
        upper->setParent(this);
        lower->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The height is split in half with integer division, so the lower grid gets any odd pixel.
        // For example, a height of 601 gives 300 above and 301 below.
        const int upperHeight = height() / 2;
        m_upper->setGeometry(0, 0, width(), upperHeight);
        m_lower->setGeometry(0, upperHeight, width(), height() - upperHeight);
    }

private:
    QWidget *m_upper;
    QWidget *m_lower;
};

} // namespace

// Members are initialised in declaration order. dbgM and dbgD are declared before m_listPanel, so
// they already exist when HalvesPanel takes them. m_list and m_finds use the dmd parameter
// directly.
TfrmCmanMain::TfrmCmanMain(TDMD &dmd, QWidget *parent)
    : QMainWindow(parent)
    , rdbShowPending(new QRadioButton(QStringLiteral("Pending")))
    , rdbShowComplete(new QRadioButton(QStringLiteral("Complete")))
    , rdbShowAll(new QRadioButton(QStringLiteral("ALL")))
    , dbgM(new DataGrid)
    , dbgD(new DataGrid)
    , tbSearch(new QLineEdit)
    , stUserLogin(NewPlainLabel())
    , stBox(NewPlainLabel())
    , iniCMAN(dmd.iniPath())
    , m_dmd(dmd)
    , m_list(dmd.UniCNT_CMAN.database())
    , m_finds(std::make_unique<FindService>(dmd))
    , m_listPanel(new HalvesPanel(dbgM, dbgD, nullptr))
{
    setWindowTitle(programName);
    // Fixed object names let findChild look these widgets up by name.
    rdbShowPending->setObjectName(QStringLiteral("rdbShowPending"));
    rdbShowComplete->setObjectName(QStringLiteral("rdbShowComplete"));
    rdbShowAll->setObjectName(QStringLiteral("rdbShowAll"));
    dbgM->setObjectName(QStringLiteral("dbgM"));
    dbgD->setObjectName(QStringLiteral("dbgD"));
    tbSearch->setObjectName(QStringLiteral("tbSearch"));
    stUserLogin->setObjectName(QStringLiteral("stUserLogin"));
    stBox->setObjectName(QStringLiteral("stBox"));
    // Pending is the default filter, so the first LoadList shows pending manifests.
    rdbShowPending->setChecked(true);

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *filters = new QHBoxLayout;
    filters->setContentsMargins(6, 4, 6, 4);
    for (QRadioButton *button : { rdbShowPending, rdbShowComplete, rdbShowAll }) {
        filters->addWidget(button);
        // Every filter button reloads the whole list when clicked.
        connect(button, &QRadioButton::clicked, this, &TfrmCmanMain::LoadList);
    }
    filters->addSpacing(16);
    filters->addWidget(new QLabel(QStringLiteral("Find:")));
    tbSearch->setPlaceholderText(QStringLiteral("reference, licence, control number ..."));
    tbSearch->setClearButtonEnabled(true);
    tbSearch->setMinimumWidth(220);
    filters->addWidget(tbSearch);
    filters->addStretch();
    // What the colours of the status column stand for.
    for (const StatusMeaning &status : StatusLegend()) {
        auto *key = NewPlainLabel(QStringLiteral(" %1 ").arg(status.letter));
        key->setObjectName(QStringLiteral("legend") + status.letter);
        // The colour is written as six hex digits padded with zeros. For example, a value of
        // 0xFF00 becomes "#00ff00".
        key->setStyleSheet(QStringLiteral("background-color: #%1; font-weight: bold; border: 1px solid #999999;")
                               .arg(GetDBGColor(status.letter), 6, 16, QLatin1Char('0')));
        key->setToolTip(status.meaning);
        filters->addWidget(key);
        filters->addWidget(NewPlainLabel(status.meaning));
        filters->addSpacing(6);
    }
    layout->addLayout(filters);
    layout->addWidget(m_listPanel, 1);
    setCentralWidget(central);

    dbgM->setSourceModel(m_list.manifests());
    dbgD->setSourceModel(m_list.items());
    auto *statusDelegate = new StatusColorDelegate(StatusColorDelegate::statusBackground, this);
    dbgM->setFieldDelegate(QStringLiteral("idstatus"), statusDelegate);
    dbgM->setFieldDelegate(QStringLiteral("idcancelitem"), statusDelegate);
    // Moving the current manifest row reloads the item grid for that row.
    connect(dbgM, &DataGrid::currentRowChanged, this, &TfrmCmanMain::showItems);
    // An empty list sends nothing.
    connect(dbgM, &DataGrid::rowDoubleClicked, this, [this](int row) { openManifest(m_list.refnoAt(row)); });
    // The filter on dbgM lets Return or Enter open the current manifest (see eventFilter).
    dbgM->installEventFilter(this);
    // Column -1 makes the search match the text in any column of a row, ignoring case.
    dbgM->proxyModel()->setFilterKeyColumn(-1);
    dbgM->proxyModel()->setFilterCaseSensitivity(Qt::CaseInsensitive);
    connect(tbSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
        dbgM->proxyModel()->setFilterFixedString(text.trimmed());
        // If the filter left no current row but some rows are still visible, the first visible row
        // is selected. sourceRowAt(0) maps that row back to the source model.
        if (dbgM->currentRow() < 0 && dbgM->proxyModel()->rowCount() > 0)
            dbgM->setCurrentRow(dbgM->sourceRowAt(0));
    });

    // With ActionsContextMenu, the print actions added below become the grid's right-click menu.
    dbgM->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const PrintVariant &variant : PrintVariant::all()) {
        auto *action = new QAction(variant.caption, dbgM);
        // The variant is captured by value, so each action keeps its own copy after the loop ends.
        connect(action, &QAction::triggered, this, [this, variant] { print(variant); });
        dbgM->addAction(action);
    }

    for (QLabel *item : { stUserLogin, stBox }) {
        item->setMinimumWidth(120);
        // A double-click on either status label is caught in eventFilter and starts changeUser.
        item->installEventFilter(this);
        statusBar()->addWidget(item);
    }

    buildMenu();
    auto *design = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F3), this);
    // Ctrl+Shift+Alt+F3 only sets the flag. The next print reads it and clears it again.
    connect(design, &QShortcut::activated, this, [this] { FDesignReport = true; });
    // The screen's size also where no window manager maximises.
    setGeometry(screen()->availableGeometry());
    // The geometry set just above gives the window the screen's size even where the maximised
    // state is ignored.
    setWindowState(Qt::WindowMaximized);
}

TfrmCmanMain::~TfrmCmanMain() = default;

void TfrmCmanMain::buildMenu()
{
    QMenuBar *bar = menuBar();

    connect(bar->addAction(QStringLiteral("&Car Manifest")), &QAction::triggered, this,
        [this] { openManifest(QString()); });
    connect(bar->addAction(QStringLiteral("&Freight Forwarder")), &QAction::triggered, this,
        &TfrmCmanMain::freightForwarder);
    QMenu *car = bar->addMenu(QStringLiteral("Ca&r and Drive Info"));
    connect(car->addAction(QStringLiteral("&Car Info")), &QAction::triggered, this, [this] { carDriver(true); });
    connect(car->addAction(QStringLiteral("&Drive Info")), &QAction::triggered, this, [this] { carDriver(false); });
    QMenu *addresses = bar->addMenu(QStringLiteral("&Address Info"));
    const QList<QPair<QString, QString>> parties { { QStringLiteral("&Shipper"), QStringLiteral("shipper") },
        { QStringLiteral("&Consignee"), QStringLiteral("consignee") },
        { QStringLiteral("&Notify Party"), QStringLiteral("notifyparty") },
        { QStringLiteral("&Transhipment Applicant"), QStringLiteral("transhipmentapplicant") } };
    // The second value is the table name passed to the address lookup.
    for (const auto &[caption, table] : parties)
        connect(addresses->addAction(caption), &QAction::triggered, this, [this, table] { address(table); });
    connect(bar->addAction(QStringLiteral("&Gen XML")), &QAction::triggered, this, &TfrmCmanMain::genXML);
    connect(bar->addAction(QStringLiteral("S&ign")), &QAction::triggered, this, &TfrmCmanMain::sign);

    QMenu *setting = bar->addMenu(QStringLiteral("&Setting"));
    const QList<QPair<QString, QString>> setups { { QStringLiteral("&DBSetup(CMAN)"), QStringLiteral("CMAN") },
        { QStringLiteral("D&BSetup(REF)"), QStringLiteral("REF") },
        { QStringLiteral("DB&Setup(IMP)"), QStringLiteral("IMP") },
        { QStringLiteral("DBSe&tup(EXP)"), QStringLiteral("EXP") } };
    for (const auto &[caption, section] : setups)
        connect(setting->addAction(caption), &QAction::triggered, this, [this, section] { setupDB(section); });
    connect(setting->addAction(QStringLiteral("&EDI User Setting")), &QAction::triggered, this,
        &TfrmCmanMain::ediUserSetting);
    connect(setting->addAction(QStringLiteral("&Programs User Setting")), &QAction::triggered, this,
        &TfrmCmanMain::userSetting);

    QMenu *prints = bar->addMenu(QStringLiteral("&Print"));
    // The captions are paired with PrintVariant::all() by position, so the order of the two lists
    // must match. The array holds four entries.
    const char *const printCaptions[] = { "&Print", "Print ศบ.1 (เจ้าของพาหนะ Transhipment)(&I)",
        "Print ศบ.1 (เจ้าของพาหนะ Freight)(&N)", "Print ศบ.1 (เจ้าของพาหนะ Consignee)(&T)" };
    for (qsizetype i = 0; i < PrintVariant::all().size(); ++i) {
        const PrintVariant &variant = PrintVariant::all().at(i);
        connect(
            prints->addAction(text(printCaptions[i])), &QAction::triggered, this, [this, variant] { print(variant); });
    }
    connect(prints->addAction(QStringLiteral("P&rint more")), &QAction::triggered, this, &TfrmCmanMain::printMore);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    connect(help->addAction(QStringLiteral("&About")), &QAction::triggered, this, &TfrmCmanMain::about);

    // Exit goes through close, so closeEvent still logs the session out.
    connect(bar->addAction(QStringLiteral("&Exit")), &QAction::triggered, this, &QWidget::close);
}

void TfrmCmanMain::about()
{
    PlainMessageBox box(QMessageBox::Information, QStringLiteral("About ") + programName,
        programName + QStringLiteral("\nVersion ") + QStringLiteral(CMAN_VERSION), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.exec();
}

QAction *TfrmCmanMain::command(const QString &caption) const
{
    // Plain actions are searched first, then submenus by the text of their menu action. The
    // caption must match exactly, including its '&'.
    for (QAction *action : menuBar()->findChildren<QAction *>())
        if (action->text() == caption)
            return action;
    for (QMenu *menu : menuBar()->findChildren<QMenu *>())
        if (menu->menuAction()->text() == caption)
            return menu->menuAction();
    return nullptr;
}

void TfrmCmanMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The flag makes the start-up run only on the first show. The zero timer lets the window
    // appear before start-up opens its modal dialogs.
    if (!m_started) {
        m_started = true;
        QTimer::singleShot(0, this, &TfrmCmanMain::startUp);
    }
}

void TfrmCmanMain::startUp()
{
    // Designer mode is switched off at start-up.
    FDesignReport = false;
    // Start-up proceeds in order: connections, site settings, session and login, captions, grid
    // columns, then the list. A request to end at any of the gating steps skips everything after
    // it.
    if (OpenStartupConnections(m_dmd, this))
        return endProgram();

    SiteSettings site;
    // An error reading the settings is shown, and site keeps its default value.
    RunShowingErrors(this, [&] { site = SiteSettings::read(iniCMAN); });
    m_session = std::make_unique<LoginSession>(m_dmd.UniCNT_CMAN.database(), TDMD::Get_ComputerName());
    m_login = std::make_unique<LoginRoutine>(m_dmd.UniCNT_CMAN.database(), site, *m_session);
    // The default is EndProgram, so an exception thrown by run ends the program.
    LoginSession::Outcome outcome = LoginSession::Outcome::EndProgram;
    // A login that cannot read the users ends the program like a cancelled one.
    RunShowingErrors(this, [&] { outcome = m_login->run(true, this); });
    if (outcome == LoginSession::Outcome::EndProgram)
        return endProgram();
    showCaptions();

    SetGridColumns(dbgM, ManifestList::manifestColumns());
    SetGridColumns(dbgD, ManifestList::itemColumns());
    LoadList();
    emit startupFinished();
}

void TfrmCmanMain::endProgram()
{
    // m_ended is set before close, so startupEnded already reads true for anyone reacting to
    // startupFinished.
    m_ended = true;
    close();
    emit startupFinished();
}

void TfrmCmanMain::showCaptions()
{
    stUserLogin->setText(m_session->stUserLogin());
    stBox->setText(m_session->stBox());
}

void TfrmCmanMain::ediUserSetting()
{
    // This returns before login, when no session exists yet.
    if (!m_session)
        return;
    bool deleted = false;
    RunShowingErrors(this, [&] {
        TfrmEDIUser dialog({ m_dmd.UniCNT_CMAN, m_session->UserLoginST().idBOX }, this);
        dialog.exec();
        // BoxDelete is read while the dialog still exists; a deletion then closes the main window.
        deleted = dialog.BoxDelete();
    });
    // The session's mailbox may be gone: the next start asks for one again.
    if (deleted) {
        close();
        return;
    }
}

ManifestFilter TfrmCmanMain::filter() const
{
    if (rdbShowComplete->isChecked())
        return ManifestFilter::Complete;
    if (rdbShowAll->isChecked())
        return ManifestFilter::All;
    // Pending is the fallback whenever neither of the other two buttons is checked.
    return ManifestFilter::Pending;
}

void TfrmCmanMain::LoadList()
{
    // The sort on both grids is cleared before reloading; sortByFirstColumn restores a fixed order
    // afterwards.
    ClearDBGSort(dbgM);
    ClearDBGSort(dbgD);
    int row = -1;
    const QString box = m_session ? m_session->UserLoginST().idBOX : QString();
    // reload returns the row to select for FRefno. If it fails, the error is shown and the grids
    // keep their earlier state.
    if (!RunShowingErrors(this, [&] { row = m_list.reload(filter(), box, FRefno); }))
        return;
    {
        // The items are loaded once below, not again from the row change.
        const QSignalBlocker quiet(dbgM);
        // Signals are blocked while the row is set, so currentRowChanged does not load the items;
        // showItems below loads them exactly once.
        dbgM->sortByFirstColumn();
        dbgM->setCurrentRow(row);
    }
    showItems(row);
}

void TfrmCmanMain::showItems(int manifestRow)
{
    RunShowingErrors(this, [&] { m_list.showItemsOf(manifestRow); });
    dbgD->sortByFirstColumn();
}

bool TfrmCmanMain::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click on the user or box label is consumed and opens the login again.
    if ((watched == stUserLogin || watched == stBox) && event->type() == QEvent::MouseButtonDblClick) {
        changeUser();
        return true;
    }
    if (watched == dbgM && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return and Enter are always consumed in the manifest grid. A manifest opens only when a
        // row is current.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (dbgM->currentRow() >= 0)
                openManifest(m_list.refnoAt(dbgM->currentRow()));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmCmanMain::changeUser()
{
    if (!m_login)
        return;
    // The default is KeptPrevious, so an error inside run changes nothing. Captions and list are
    // refreshed only after a new successful login.
    LoginSession::Outcome outcome = LoginSession::Outcome::KeptPrevious;
    RunShowingErrors(this, [&] { outcome = m_login->run(false, this); });
    if (outcome != LoginSession::Outcome::LoggedIn)
        return;
    showCaptions();
    LoadList();
}

void TfrmCmanMain::setupDB(const QString &section)
{
    // settingsOnly is true and endOnCancel is false here. The window closes only when the setup
    // itself asks for the program to end.
    if (OpenDBConnection(m_dmd, section, true, false, this))
        close();
}

void TfrmCmanMain::genXML()
{
    if (!m_session)
        return;
    const TUserLoginST &user = m_session->UserLoginST();
    bool callSign = false;
    RunShowingErrors(this, [&] {
        // The batch dialog lists manifests by idrefno, sorted on the first column in descending
        // order, for the session's box and user.
        TfrmSelGen batch({ .UniCNT = m_dmd.UniCNT_CMAN,
                             .FieldList = QStringLiteral("idrefno"),
                             .DBGField = GenerationListColumns(),
                             .ColoumSort = 0,
                             .SortOrder = Qt::DescendingOrder,
                             .iniFile = iniCMAN,
                             .BOX = user.idBOX,
                             .userLogin = user.idUser,
                             .pathSettingsFile = m_dmd.pathSettingsFile() },
            this);
        batch.exec();
        callSign = batch.CallSign;
    });
    LoadList();
    // Signing starts only when the batch dialog asked for it, and after the list has been
    // reloaded.
    if (callSign)
        sign();
}

void TfrmCmanMain::sign()
{
    if (!m_session)
        return;
    const TUserLoginST &user = m_session->UserLoginST();
    RunShowingErrors(this, [&] {
        TfrmSign dialog(
            { .dmd = m_dmd, .finds = *m_finds, .IniFile = iniCMAN, .userLogin = user.idUser, .BOX = user.idBOX }, this);
        dialog.exec();
    });
    LoadList();
}

void TfrmCmanMain::openManifest(const QString &refNo)
{
    if (!m_session)
        return;
    const TUserLoginST &user = m_session->UserLoginST();
    // deleted starts true, so if the editor throws, FRefno keeps its earlier value.
    bool deleted = true;
    QString shown;
    RunShowingErrors(this, [&] {
        TfrmCMAN editor({ m_dmd, *m_finds, user.idUser, user.idBOX, refNo }, this);
        editor.exec();
        deleted = editor.DeleteCMAN();
        shown = editor.RefNO();
    });
    // If the manifest was not deleted, FRefno takes the number the editor ended on, so LoadList
    // puts the cursor there. A new manifest, opened with an empty number, is selected the same
    // way.
    if (!deleted)
        FRefno = shown;
    LoadList();
}

void TfrmCmanMain::print(const PrintVariant &variant)
{
    // Nothing prints without a session or when the current row yields an empty number.
    const QString refNo = m_list.refnoAt(dbgM->currentRow());
    if (!m_session || refNo.isEmpty())
        return;
    const bool design = FDesignReport;
    // The flag is cleared before printing, so designer mode covers this one print even if printing
    // fails.
    FDesignReport = false;
    ShowSinglePrint(this, { m_dmd, m_session->UserLoginST().idBOX }, variant, refNo, design);
}

void TfrmCmanMain::printMore()
{
    if (!m_session)
        return;
    const PrintInputs inputs { m_dmd, m_session->UserLoginST().idBOX };
    TfrmPrintG::Inputs selection;
    selection.UniCNT = m_dmd.UniCNT_CMAN.database();
    selection.source = ReportPrint::selection(inputs.BOX);
    // The print callback holds its own copy of inputs, so group prints use the box that was
    // current when the dialog opened.
    selection.print = [this, inputs](const PrintVariant &variant, const QStringList &keys) {
        ShowGroupPrint(this, inputs, variant, keys);
    };
    RunShowingErrors(this, [&] {
        TfrmPrintG dialog(std::move(selection), this);
        dialog.exec();
    });
}

void TfrmCmanMain::freightForwarder()
{
    // Each lookup window starts from a fresh default record.
    TFreightParam record;
    m_finds->CallFreight(record);
}

void TfrmCmanMain::carDriver(bool carMode)
{
    TCarDriveParam record;
    m_finds->CallCarDriver(record, carMode);
}

void TfrmCmanMain::address(const QString &table)
{
    TADDParam record;
    m_finds->CallAddress(table, record);
}

void TfrmCmanMain::userSetting()
{
    if (!m_login)
        return;
    std::optional<LoginSession::Outcome> outcome;
    RunShowingErrors(this, [&] { outcome = m_login->PGUserSet(this); });
    // No outcome means either no administrator or no relogin was needed. An EndProgram outcome
    // closes the window; any other outcome refreshes the captions and the list.
    if (!outcome)
        return;
    if (*outcome == LoginSession::Outcome::EndProgram) {
        close();
        return;
    }
    showCaptions();
    LoadList();
}

void TfrmCmanMain::closeEvent(QCloseEvent *event)
{
    // Logout runs only when a login ID is set (>= 0). An error there is shown, and the window
    // still closes.
    if (m_session && m_session->F_LoginID() >= 0)
        RunShowingErrors(this, [this] { m_session->logOut(); });
    QMainWindow::closeEvent(event);
}

/*
 * Drives TfrmCmanMain end to end against a real test database and a temporary home. SetUp fixes
 * the clock, installs the manifest schema, points every ini section at that one database and seeds
 * a user, a mailbox and manifests; start() then shows the window and answers its login dialog.
 * Tests act through mouse clicks, keys and the window's named commands, while ModalScript objects
 * answer each modal window a flow opens, in order. Grid helpers read values through each grid's
 * proxy, so they see the rows as displayed, after filtering and sorting.
 */
#include "app/TfrmCmanMain.h"
#include "BuildSettings.h"
#include "Clock.h"
#include "DateTexts.h"
#include "ModalScript.h"
#include "app/TfrmLogin.h"
#include "app/TfrmSetupDB.h"
#include "datamodule/TDMD.h"
#include "db/ResultTable.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "manifest/StatusColors.h"
#include "manifest/TfrmCMAN.h"
#include "print/TfrmDesigner.h"
#include "print/TfrmPreview.h"
#include "print/TfrmPrintG.h"
#include "settings/DBConnectSettings.h"
#include "support/ManifestSeed.h"
#include "support/TestServer.h"
#include "support/TestText.h"
#include "support/WindowChild.h"
#include "widgets/DataGrid.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <gtest/gtest.h>

namespace {

// The fixed current day; M02's answer time is built on it and M03's on the day before, which is
// what separates them in the pending list.
const QDate today(2026, 5, 10);

// Mailbox BX01: M01 new, M02 answered "A" today, M03 answered "A" yesterday,
// M04 complete with a cancellation waiting, M05 rejected; M09 of another
// mailbox. M02 has two items, M04 one.
class TfrmCmanMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The time is fixed at 09:30, after M02's 08:00 answer, so anything the window derives
        // from the current time does not depend on when the test runs.
        Clock::setFixed(QDateTime(today, QTime(9, 30)));
        InstallSchema(db.param(), DatabaseKind::Manifest);
        const QString ini = home.file(QStringLiteral("cman.ini"));
        // Every section, not only CMAN, gets the same parameters, so each connection the TDMD
        // opens reaches the one test database.
        for (const QString &section : TDMD::sectionNames())
            SaveDBConnectParam(ini, section, db.param());
        // The login steps type "admin" and an empty password, which must match this row; its
        // mailbox BX01 is what the lists filter on.
        exec("INSERT INTO userlogin (iduser, idpassword, idbox, stadmin) VALUES ('admin', '', 'BX01', 'Y')");
        exec("INSERT INTO ediuser (idbox) VALUES ('BX01')");
        // The rows store dates in this text form; now is today's text and before is yesterday's.
        const QString now = DateTexts::storedDate(today), before = DateTexts::storedDate(today.addDays(-1));
        addManifest("M01", "BX01", "N");
        addManifest("M02", "BX01", "A", {}, now + QStringLiteral(" 08:00:00"));
        addManifest("M03", "BX01", "A", {}, before + QStringLiteral(" 16:00:00"));
        addManifest("M04", "BX01", "C", QStringLiteral("W"), before);
        addManifest("M05", "BX01", "E");
        // A manifest of another mailbox; no expected BX01 list includes it, so its appearance in
        // any of them fails a test.
        addManifest("M09", "ZZ09", "N");
        // M02's items go in as "2" then "1", so the order "1", "2" expected in the item grid comes
        // from the window and not from the order of insertion.
        for (const auto &[refno, item] : { std::pair { "M02", "2" }, { "M02", "1" }, { "M04", "1" } })
            manifestseed::addItem(db.db(), QString::fromLatin1(refno), QString::fromLatin1(item));
    }

    // Undoes the fixed time from SetUp by passing an empty QDateTime.
    void TearDown() override { Clock::setFixed(QDateTime()); }

    void exec(const char *sql) { Sql::exec(db.db(), QString::fromLatin1(sql)); }

    // cancel and rdate default to null QVariants and are passed on unchanged to the seeding
    // helper.
    void addManifest(
        const char *refno, const char *box, const char *status, const QVariant &cancel = {}, const QVariant &rdate = {})
    {
        manifestseed::addManifest(
            db.db(), QString::fromLatin1(refno), QString::fromLatin1(box), QString::fromLatin1(status), cancel, rdate);
    }

    // Shows the window and logs in as admin (or cancels the login).
    void start(bool cancelLogin = false)
    {
        // The spy exists before show() so that a startupFinished emitted while the login runs is
        // still counted.
        QSignalSpy finished(&window, &TfrmCmanMain::startupFinished);
        // The script lives to the end of start(); its destructor fails the test if the login step
        // never ran.
        ModalScript script;
        script.on<TfrmLogin>([cancelLogin](TfrmLogin *d) {
            if (cancelLogin) {
                // Rejecting the login is the path the tests of a cancelled start depend on.
                d->reject();
                return;
            }
            retype(Child<TVxRzButtonEdit>(*d, "tbxUser"), QStringLiteral("admin"));
            retype(Child<TVxRzButtonEdit>(*d, "tbxPassword"), QString());
            // Return submits the dialog from the password field, as a user would.
            pressKey(Qt::Key_Return);
        });
        window.show();
        // wait() only catches an emission after it starts, so a signal already counted also
        // passes.
        ASSERT_TRUE(finished.wait(30000) || finished.count() > 0);
    }

    // Both grids wrap a ResultTable behind a proxy; the cast relies on that source model.
    ResultTable *manifests() { return static_cast<ResultTable *>(Child<DataGrid>(window, "dbgM")->sourceModel()); }
    ResultTable *items() { return static_cast<ResultTable *>(Child<DataGrid>(window, "dbgD")->sourceModel()); }

    // A grid's values of one field in the order shown.
    static QStringList shown(DataGrid *grid, const QString &field)
    {
        auto *table = static_cast<ResultTable *>(grid->sourceModel());
        QStringList values;
        // v walks the proxy's rows in view order, and sourceRowAt maps each one back to the
        // ResultTable row its field is read from. For example, with "Show All" checked this yields
        // M01 to M05.
        for (int v = 0; v < grid->proxyModel()->rowCount(); ++v)
            values.append(table->text(grid->sourceRowAt(v), field));
        return values;
    }

    QModelIndex viewIndex(int sourceRow, const QString &field)
    {
        // A ResultTable row and field must be mapped through the proxy to a view index before
        // visualRect can place them on screen.
        const int column = Child<DataGrid>(window, "dbgM")->sourceColumn(field);
        return Child<DataGrid>(window, "dbgM")
            ->proxyModel()
            ->mapFromSource(Child<DataGrid>(window, "dbgM")->sourceModel()->index(sourceRow, column));
    }

    void clickRow(const QString &refno)
    {
        // locate gives a source row, or a negative value when the refno is not listed, which stops
        // the test here.
        const int row = manifests()->locate(QStringLiteral("idrefno"), refno);
        ASSERT_GE(row, 0) << refno.toStdString();
        // Clicking the centre of the idrefno cell makes the row current the way a user would,
        // through the view.
        QTest::mouseClick(Child<DataGrid>(window, "dbgM")->viewport(), Qt::LeftButton, {},
            Child<DataGrid>(window, "dbgM")->visualRect(viewIndex(row, QStringLiteral("idrefno"))).center());
    }

    // The command at index of the menu "&Print", which shares its caption with the first.
    QAction *printCommand(int index)
    {
        // The menu is reached as the first object the "P&rint more" action belongs to. An empty
        // list gives nullptr and a failed expectation.
        const QList<QObject *> holders = window.command(QStringLiteral("P&rint more"))->associatedObjects();
        auto *menu = holders.isEmpty() ? nullptr : qobject_cast<QMenu *>(holders.first());
        EXPECT_TRUE(menu);
        // Index 0 is the single print and index 4 is "P&rint more" in the tests below.
        return menu ? menu->actions().at(index) : nullptr;
    }

    // The program's report templates beside the program.
    void copyTemplates()
    {
        // The program's RPT directory is found relative to the test data directory.
        const QDir source(QStringLiteral(CMAN_TEST_DATA_DIR "/../../RPT"));
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("RPT")));
        // QFile::copy fails when the target exists, and each test gets a fresh TempHome, so both
        // copies succeed only once per test.
        for (const QString &name : { QStringLiteral("cman.html"), QStringLiteral("cmansbo.html") })
            ASSERT_TRUE(QFile::copy(source.filePath(name), home.file(QStringLiteral("RPT/") + name)));
    }

    QString currentRefno()
    {
        // The grid's currentRow is used directly as a ResultTable row; -1 when nothing is current.
        return manifests()->text(Child<DataGrid>(window, "dbgM")->currentRow(), QStringLiteral("idrefno"));
    }

    int logoutsRecorded()
    {
        // Counts only login records with a logout time; exit and each change of user add one.
        return Sql::scalar(db.db(), QStringLiteral("SELECT COUNT(*) FROM loginrec WHERE logout_datetime IS NOT NULL"))
            .toInt();
    }

    // Members start in declaration order: dmd needs home's path and window needs dmd, so this
    // order must be kept.
    TestDatabase db;
    TempHome home;
    TDMD dmd { home.path() };
    TfrmCmanMain window { dmd };
};

// The "Show Pending" filter is the default after login, and both grids load their column layouts
// without error.
TEST_F(TfrmCmanMainTest, FiltersListTheMailboxManifestsWithTheLastRowCurrent)
{
    start();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Car Manifest"));
    EXPECT_EQ(Child<QLabel>(window, "stUserLogin")->text(), QStringLiteral("admin"));
    EXPECT_EQ(Child<QLabel>(window, "stBox")->text(), QStringLiteral("BX01"));
    EXPECT_TRUE(Child<QRadioButton>(window, "rdbShowPending")->isChecked());
    EXPECT_TRUE(Child<DataGrid>(window, "dbgM")->layoutError().isEmpty())
        << Child<DataGrid>(window, "dbgM")->layoutError().toStdString();
    EXPECT_TRUE(Child<DataGrid>(window, "dbgD")->layoutError().isEmpty())
        << Child<DataGrid>(window, "dbgD")->layoutError().toStdString();
    EXPECT_EQ(Child<DataGrid>(window, "dbgM")->columnLayout().size(), 9);
    EXPECT_EQ(Child<DataGrid>(window, "dbgD")->columnLayout().size(), 8);

    // For each filter: "Show Complete" lists M02, M03 and M04; "Show All" lists all five of BX01;
    // "Show Pending" drops M03, answered yesterday, but keeps M02, answered today. M09 of ZZ09 is
    // never listed.
    const struct
    {
        QRadioButton *button;
        QStringList listed;
    } cases[] = {
        { Child<QRadioButton>(window, "rdbShowComplete"), { "M02", "M03", "M04" } },
        { Child<QRadioButton>(window, "rdbShowAll"), { "M01", "M02", "M03", "M04", "M05" } },
        { Child<QRadioButton>(window, "rdbShowPending"), { "M01", "M02", "M04", "M05" } },
    };
    for (const auto &c : cases) {
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(shown(Child<DataGrid>(window, "dbgM"), QStringLiteral("idrefno")), c.listed)
            << c.button->text().toStdString();
        // After each reload the last listed row is current, for example M04 under "Show Complete".
        EXPECT_EQ(currentRefno(), c.listed.last()) << c.button->text().toStdString();
    }

    // The mailbox comes from the login, not from what the status bar shows.
    Child<QLabel>(window, "stBox")->setText(QStringLiteral("ZZ09"));
    // The label now reads ZZ09, yet the reload still lists BX01's pending rows, since "Show
    // Pending" was the last filter clicked.
    window.LoadList();
    EXPECT_EQ(shown(Child<DataGrid>(window, "dbgM"), QStringLiteral("idrefno")), cases[2].listed);
}

TEST_F(TfrmCmanMainTest, StatusCellsArePaintedInTheirColours)
{
    start();
    QTest::mouseClick(Child<QRadioButton>(window, "rdbShowAll"), Qt::LeftButton);
    // With no current row, no selection colour covers the status cells being sampled.
    Child<DataGrid>(window, "dbgM")->setCurrentRow(-1); // no selection colour over the cells
    const QImage picture = Child<DataGrid>(window, "dbgM")->viewport()->grab().toImage();

    const struct
    {
        const char *refno;
        const char *field;
        QRgb color;
    } cases[] = {
        { "M01", "idstatus", 0xEEEEEE },
        { "M02", "idstatus", 0xFF0000 },
        { "M04", "idstatus", 0x808080 },
        { "M04", "idcancelitem", 0xFFFFA4 },
        { "M05", "idstatus", 0xA6CAF0 },
        { "M05", "idcancelitem", 0xEEEEEE },
    };
    for (const auto &c : cases) {
        const int row = manifests()->locate(QStringLiteral("idrefno"), QString::fromLatin1(c.refno));
        const QRect cell = Child<DataGrid>(window, "dbgM")->visualRect(viewIndex(row, QString::fromLatin1(c.field)));
        ASSERT_TRUE(cell.isValid());
        // Each cell is sampled 3 pixels inside its left edge at mid height; the mask drops the
        // alpha byte before comparing with the listed colour.
        EXPECT_EQ(picture.pixel(cell.left() + 3, cell.center().y()) & 0xFFFFFF, c.color) << c.refno << " " << c.field;
    }
    // Other columns keep the grid's own background.
    const QRect plain
        = Child<DataGrid>(window, "dbgM")
              ->visualRect(viewIndex(
                  manifests()->locate(QStringLiteral("idrefno"), QStringLiteral("M02")), QStringLiteral("idjobno")));
    // M02's idjobno cell, in the same row as a coloured status cell, must not take that colour.
    EXPECT_NE(picture.pixel(plain.left() + 3, plain.center().y()) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(TfrmCmanMainTest, ItemGridFollowsTheCurrentManifestAndReloadStandsOnFRefno)
{
    start();
    const struct
    {
        const char *refno;
        QStringList items;
    } cases[] = { { "M02", { "1", "2" } }, { "M01", {} }, { "M04", { "1" } } };
    for (const auto &c : cases) {
        clickRow(QString::fromLatin1(c.refno));
        EXPECT_EQ(currentRefno(), QString::fromLatin1(c.refno));
        EXPECT_EQ(shown(Child<DataGrid>(window, "dbgD"), QStringLiteral("iditem")), c.items) << c.refno;
    }

    // FRefno is given in lower case, yet the reload under "Show Complete" makes M02 current rather
    // than the last row, so the match ignores case.
    window.FRefno = QStringLiteral("m02");
    QTest::mouseClick(Child<QRadioButton>(window, "rdbShowComplete"), Qt::LeftButton);
    EXPECT_EQ(currentRefno(), QStringLiteral("M02"));
    EXPECT_EQ(shown(Child<DataGrid>(window, "dbgD"), QStringLiteral("iditem")), (QStringList { "1", "2" }));
    // Gone from the list: the last row.
    window.FRefno = QStringLiteral("M01");
    // M01 is not in the "Show Complete" list, so the reload falls back to its last row, M04.
    window.LoadList();
    EXPECT_EQ(currentRefno(), QStringLiteral("M04"));
}

TEST_F(TfrmCmanMainTest, EveryCommandIsEnabledAndExitRecordsTheLogout)
{
    start();
    // Each caption must name an existing, enabled command; a missing one stops the test at the
    // assertion.
    for (const char *caption : { "&Car Manifest", "&Freight Forwarder", "&Car Info", "&Drive Info", "&Shipper",
             "&Consignee", "&Notify Party", "&Transhipment Applicant", "&DBSetup(CMAN)", "D&BSetup(REF)",
             "DB&Setup(IMP)", "DBSe&tup(EXP)", "&EDI User Setting", "&Programs User Setting", "&Gen XML", "S&ign",
             "&Print", "Print ศบ.1 (เจ้าของพาหนะ Transhipment)(&I)", "Print ศบ.1 (เจ้าของพาหนะ Freight)(&N)",
             "Print ศบ.1 (เจ้าของพาหนะ Consignee)(&T)", "P&rint more", "&About", "&Exit" }) {
        QAction *action = window.command(QString::fromUtf8(caption));
        ASSERT_TRUE(action) << caption;
        EXPECT_TRUE(action->isEnabled()) << caption;
    }
    // The manifest grid carries four actions of its own.
    EXPECT_EQ(Child<DataGrid>(window, "dbgM")->actions().size(), 4);

    // The window must hold the keyboard before the key chord is sent to the grid.
    ASSERT_TRUE(makeActive(&window));
    QTest::keyClick(
        Child<DataGrid>(window, "dbgM"), Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(window.FDesignReport);

    EXPECT_EQ(logoutsRecorded(), 0);
    // Exit both hides the window and writes the logout time of the session into loginrec.
    window.command(QStringLiteral("&Exit"))->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(logoutsRecorded(), 1);
}

TEST_F(TfrmCmanMainTest, HeaderEditorOpensForANewManifestAndForADoubleClickedRow)
{
    // With refnum at 000000007, the next new manifest takes the number after it, prefixed with the
    // mailbox: BX01000000008.
    exec("UPDATE ediuser SET refnum = '000000007'");
    start();
    {
        ModalScript script;
        script
            .on<TfrmCMAN>([](TfrmCMAN *editor) {
                EXPECT_EQ(editor->RefNO(), QString());
                EXPECT_EQ(Child<QLabel>(*editor, "stUserLogin")->text(), QStringLiteral("admin"));
                EXPECT_EQ(Child<QLabel>(*editor, "stBox")->text(), QStringLiteral("BX01"));
                retype(Child<TVxRzButtonEdit>(*editor, "tbMBL"), QStringLiteral("MBL-NEW"));
                // Saving a header with only its MBL shows a warning; the next step answers it
                // inside this click, and the number is checked once the click returns.
                QTest::mouseClick(Child<QPushButton>(*editor, "bSave"), Qt::LeftButton);
                EXPECT_EQ(editor->RefNO(), QStringLiteral("BX01000000008"));
                editor->reject();
            })
            .then([](QWidget *w) { // the header is incomplete: told, stored all the same
                EXPECT_EQ(w->objectName(), QStringLiteral("checkEmptyWarning"));
                static_cast<QDialog *>(w)->accept();
            });
        window.command(QStringLiteral("&Car Manifest"))->trigger();
    }
    // After the editor closes, the window remembers the new manifest and makes it the current row.
    EXPECT_EQ(window.FRefno, QStringLiteral("BX01000000008"));
    EXPECT_EQ(currentRefno(), QStringLiteral("BX01000000008"));

    // Deleted in the editor: the remembered manifest stays, the row goes.
    const int row = manifests()->locate(QStringLiteral("idrefno"), QStringLiteral("M05"));
    // The row is looked up before the double-click, because the click position comes from the
    // source row through the proxy.
    ASSERT_GE(row, 0);
    {
        ModalScript script;
        script
            .on<TfrmCMAN>([](TfrmCMAN *editor) {
                EXPECT_EQ(editor->RefNO(), QStringLiteral("M05"));
                // Delete asks a question; the next step answers Yes while this click is still
                // running.
                QTest::mouseClick(Child<QPushButton>(*editor, "bDelete"), Qt::LeftButton);
            })
            .then([](QWidget *w) {
                auto *question = qobject_cast<QMessageBox *>(w);
                ASSERT_TRUE(question);
                QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
            });
        // The previous modal window has just closed, so the main window is made active before the
        // mouse events are sent.
        ASSERT_TRUE(makeActive(&window));
        doubleClick(Child<DataGrid>(window, "dbgM")->viewport(),
            Child<DataGrid>(window, "dbgM")->visualRect(viewIndex(row, QStringLiteral("idrefno"))).center());
    }
    // The deleted M05 was never the remembered manifest, so the new one stays current after the
    // reload.
    EXPECT_EQ(window.FRefno, QStringLiteral("BX01000000008"));
    EXPECT_EQ(currentRefno(), QStringLiteral("BX01000000008"));
    EXPECT_EQ(manifests()->locate(QStringLiteral("idrefno"), QStringLiteral("M05")), -1);
}

// The search box keeps the rows that hold its text, Enter opens the current
// manifest as a double-click does, and a legend names the status colours.
TEST_F(TfrmCmanMainTest, SearchNarrowsTheListEnterOpensAndTheLegendNamesTheColours)
{
    start();
    QTest::mouseClick(Child<QRadioButton>(window, "rdbShowAll"), Qt::LeftButton);
    // The lower-case text "m03" still matches M03, which becomes the only row and the current one.
    QTest::keyClicks(Child<QLineEdit>(window, "tbSearch"), QStringLiteral("m03"));
    EXPECT_EQ(shown(Child<DataGrid>(window, "dbgM"), QStringLiteral("idrefno")), QStringList { QStringLiteral("M03") });
    EXPECT_EQ(currentRefno(), QStringLiteral("M03"));
    Child<QLineEdit>(window, "tbSearch")->clear();
    // Clearing the search restores all five rows of "Show All".
    EXPECT_EQ(shown(Child<DataGrid>(window, "dbgM"), QStringLiteral("idrefno")).size(), 5);

    clickRow(QStringLiteral("M02"));
    Child<DataGrid>(window, "dbgM")->setFocus();
    {
        ModalScript script;
        script.on<TfrmCMAN>([](TfrmCMAN *editor) {
            EXPECT_EQ(editor->RefNO(), QStringLiteral("M02"));
            editor->reject();
        });
        // Return on the focused grid opens the editor for the current row, M02; the step count is
        // checked while the script still lives.
        QTest::keyClick(Child<DataGrid>(window, "dbgM"), Qt::Key_Return);
        EXPECT_EQ(script.stepsRun(), 1);
    }

    // Each legend label is named "legend" plus the status letter, is painted in GetDBGColor of
    // that letter, and shows the meaning as its tooltip.
    for (const StatusMeaning &status : StatusLegend()) {
        auto *key = window.findChild<QLabel *>(QStringLiteral("legend") + status.letter);
        ASSERT_TRUE(key) << str(status.meaning);
        EXPECT_EQ(key->grab().toImage().pixel(3, key->height() / 2) & 0xFFFFFF, GetDBGColor(status.letter))
            << str(status.meaning);
        EXPECT_EQ(key->toolTip(), status.meaning);
    }
}

TEST_F(TfrmCmanMainTest, MasterDataCommandsOpenTheirDialogs)
{
    start();
    for (const char *caption : { "&Freight Forwarder", "&Car Info", "&Drive Info", "&Shipper", "&Consignee",
             "&Notify Party", "&Transhipment Applicant" }) {
        // A fresh script per command, with one step that rejects whatever dialog comes, so each
        // command must open exactly one modal window.
        ModalScript script;
        script.then([](QWidget *w) {
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
        });
        window.command(QString::fromLatin1(caption))->trigger();
        EXPECT_EQ(script.stepsRun(), 1) << caption;
    }
}

TEST_F(TfrmCmanMainTest, EmptyMailboxListsNothingAndIgnoresADoubleClick)
{
    // Both tables are moved to ZZ01 so the login and the EDI user agree on a mailbox that has no
    // manifests.
    exec("UPDATE userlogin SET idbox = 'ZZ01'");
    exec("UPDATE ediuser SET idbox = 'ZZ01'");
    start();
    EXPECT_EQ(Child<QLabel>(window, "stBox")->text(), QStringLiteral("ZZ01"));
    EXPECT_EQ(Child<DataGrid>(window, "dbgM")->proxyModel()->rowCount(), 0);
    EXPECT_EQ(Child<DataGrid>(window, "dbgM")->currentRow(), -1);
    // A double-click on the empty grid must open nothing and leave the window shown.
    doubleClick(Child<DataGrid>(window, "dbgM")->viewport(), QPoint(20, 20));
    EXPECT_TRUE(window.isVisible());
    // No window for the prints either (the script fails on any).
    ModalScript script;
    // This script has no steps, so any window opened by the four grid actions or the single print
    // fails the test.
    for (QAction *action : Child<DataGrid>(window, "dbgM")->actions())
        action->trigger();
    printCommand(0)->trigger();
}

// The single prints take the selected manifest, also one without items;
// Ctrl+Alt+Shift+F3 makes the next print open the designer, only that one.
TEST_F(TfrmCmanMainTest, PrintsShowThePreviewOrOnceTheDesigner)
{
    copyTemplates();
    start();
    clickRow(QStringLiteral("M01"));
    ASSERT_EQ(currentRefno(), QStringLiteral("M01"));
    // M01 has no items, yet its print shows one report naming it on one page.
    const auto previewOfM01 = [](TfrmPreview *preview) {
        ASSERT_EQ(preview->reports().size(), 1);
        EXPECT_TRUE(preview->reports().first().html.contains(QStringLiteral("M01")));
        EXPECT_EQ(Child<QPrintPreviewWidget>(*preview, "pvPages")->pageCount(), 1);
        preview->reject();
    };
    QAction *freight = Child<DataGrid>(window, "dbgM")->actions().at(2);
    // The grid's third action is the freight print, checked by its caption before it is used.
    ASSERT_EQ(freight->text(), u8("Print ศบ.1 (เจ้าของพาหนะ Freight)"));
    {
        ModalScript script;
        script.on<TfrmPreview>(previewOfM01);
        printCommand(0)->trigger();
    }
    ASSERT_TRUE(makeActive(&window));
    // The chord arms the designer for the next print only.
    pressKey(Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    {
        ModalScript script;
        script.on<TfrmDesigner>([](TfrmDesigner *designer) {
            EXPECT_TRUE(designer->windowTitle().endsWith(QStringLiteral("cmansbo.html")))
                << str(designer->windowTitle());
            EXPECT_TRUE(designer->previewed().html.contains(QStringLiteral("M01")));
            designer->reject();
        });
        // The designer opens on the cmansbo.html template with M01's report, and the window's flag
        // is cleared afterwards.
        freight->trigger();
    }
    EXPECT_FALSE(window.FDesignReport);
    {
        ModalScript script;
        script.on<TfrmPreview>(previewOfM01);
        // The same action now shows the preview again.
        freight->trigger();
    }
}

// "P&rint more" offers the mailbox's manifests, newest number first; the
// chosen ones print in the order chosen, in one preview.
TEST_F(TfrmCmanMainTest, PrintMoreShowsTheChosenManifestsInOnePreview)
{
    copyTemplates();
    start();
    ModalScript script;
    script.on<TfrmPrintG>([](TfrmPrintG *dialog) {
        // The dialog lists only BX01's manifests, by number from M05 down to M01.
        EXPECT_EQ(shown(Child<DataGrid>(*dialog, "DBG"), QStringLiteral("idrefno")),
            QStringList({ QStringLiteral("M05"), QStringLiteral("M04"), QStringLiteral("M03"), QStringLiteral("M02"),
                QStringLiteral("M01") }));
        // Choosing M04 at row 1 removes it from the list, so M03, M02 and M01 move up and M01 is
        // at row 3.
        for (const int row : { 1, 3 }) { // M04, then M01 (M02 moved up a row)
            const QModelIndex index = Child<DataGrid>(*dialog, "DBG")->proxyModel()->index(row, 0);
            doubleClick(Child<DataGrid>(*dialog, "DBG")->viewport(),
                Child<DataGrid>(*dialog, "DBG")->visualRect(index).center());
        }
        EXPECT_EQ(dialog->chosen(), QStringList({ QStringLiteral("M04"), QStringLiteral("M01") }));
        // This nested script alone answers the preview opened by the button, while the outer step
        // is still running.
        ModalScript preview;
        preview.on<TfrmPreview>([](TfrmPreview *pages) {
            ASSERT_EQ(pages->reports().size(), 2);
            EXPECT_TRUE(pages->reports().at(0).html.contains(QStringLiteral("M04")));
            EXPECT_TRUE(pages->reports().at(1).html.contains(QStringLiteral("M01")));
            // Two manifests give at least two pages in the one preview.
            EXPECT_GE(Child<QPrintPreviewWidget>(*pages, "pvPages")->pageCount(), 2);
            pages->reject();
        });
        QTest::mouseClick(Child<QPushButton>(*dialog, "bPrintSBO_F"), Qt::LeftButton);
    });
    printCommand(4)->trigger();
    EXPECT_EQ(script.stepsRun(), 1);
}

// No templates are copied here, so RPT/cman.html is missing and the box must name its native path.
TEST_F(TfrmCmanMainTest, AMissingTemplateIsNamedAndNothingShown)
{
    start();
    ModalScript script;
    script.on<QMessageBox>([this](QMessageBox *box) {
        EXPECT_TRUE(box->text().contains(QDir::toNativeSeparators(home.file(QStringLiteral("RPT/cman.html")))))
            << str(box->text());
        box->accept();
    });
    // The script has no step for a preview, so a preview shown after the box would fail the test.
    printCommand(0)->trigger();
}

// A double-click on the user or mailbox in the status bar changes user: a
// cancelled change keeps the user and the list; a new login shows the other
// mailbox and records the logout and the login.
TEST_F(TfrmCmanMainTest, ChangeOfUserFromTheStatusBar)
{
    // A second, non-admin user in mailbox BX02, with one manifest of its own.
    exec("INSERT INTO userlogin (iduser, idpassword, idbox, stadmin) VALUES ('somchai', '', 'BX02', 'N')");
    addManifest("M21", "BX02", "N");
    start();
    QTest::mouseClick(Child<QRadioButton>(window, "rdbShowAll"), Qt::LeftButton);
    const QStringList before = shown(Child<DataGrid>(window, "dbgM"), QStringLiteral("idrefno"));

    // The cases run in order and their counts build up: a cancelled change adds nothing (1 login,
    // 0 logouts); each completed change adds one login and one logout, giving 2/1 and then 3/2.
    const struct
    {
        QLabel *label;
        bool cancel;
        const char *user;
        const char *box;
        QStringList listed;
        int logins;
        int logouts;
    } cases[] = {
        { Child<QLabel>(window, "stBox"), true, "admin", "BX01", before, 1, 0 },
        { Child<QLabel>(window, "stUserLogin"), false, "somchai", "BX02", { "M21" }, 2, 1 },
        { Child<QLabel>(window, "stBox"), false, "admin", "BX01", before, 3, 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        ModalScript script;
        script.on<TfrmLogin>([&c](TfrmLogin *d) {
            if (c.cancel) {
                // Escape cancels the login dialog, as a user would.
                pressKey(Qt::Key_Escape);
                return;
            }
            retype(Child<TVxRzButtonEdit>(*d, "tbxUser"), QString::fromLatin1(c.user));
            retype(Child<TVxRzButtonEdit>(*d, "tbxPassword"), QString());
            pressKey(Qt::Key_Return);
        });
        doubleClick(c.label, c.label->rect().center());
        // The change applies after the double-click has returned, so both checks wait until they
        // hold.
        QTRY_COMPARE(script.stepsRun(), 1);
        QTRY_COMPARE(Child<QLabel>(window, "stUserLogin")->text(), QString::fromLatin1(c.user));
        EXPECT_EQ(Child<QLabel>(window, "stBox")->text(), QString::fromLatin1(c.box));
        // The "Show All" filter chosen before stays checked across each change of user.
        EXPECT_TRUE(Child<QRadioButton>(window, "rdbShowAll")->isChecked());
        EXPECT_EQ(shown(Child<DataGrid>(window, "dbgM"), QStringLiteral("idrefno")), c.listed);
        EXPECT_EQ(Sql::scalar(db.db(), QStringLiteral("SELECT COUNT(*) FROM loginrec")).toInt(), c.logins);
        EXPECT_EQ(logoutsRecorded(), c.logouts);
    }
}

// The database settings commands open the section's settings: cancel keeps
// everything and the program runs on; OK saves them and ends the program.
TEST_F(TfrmCmanMainTest, DatabaseSettingsCommands)
{
    start();
    const QString ini = home.file(QStringLiteral("cman.ini"));
    {
        ModalScript script;
        script.on<TfrmSetupDB>([](TfrmSetupDB *d) {
            // The dialog opened by the REF command shows the REF section.
            EXPECT_EQ(d->dbName(), QStringLiteral("REF"));
            QTest::mouseClick(Child<QPushButton>(*d, "bCancel"), Qt::LeftButton);
        });
        window.command(QStringLiteral("D&BSetup(REF)"))->trigger();
        EXPECT_EQ(script.stepsRun(), 1);
    }
    // Cancelling leaves the program running and REF's saved database name unchanged.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("REF")).DBName, db.name());

    ModalScript script;
    script.on<TfrmSetupDB>([](TfrmSetupDB *d) {
        EXPECT_EQ(d->dbName(), QStringLiteral("EXP"));
        // The new database name is typed into the EXP section's dialog.
        retype(Child<TVxRzButtonEdit>(*d, "tbxDBName"), QStringLiteral("cman_exp2"));
        QTest::mouseClick(Child<QPushButton>(*d, "bOK"), Qt::LeftButton);
    });
    window.command(QStringLiteral("DBSe&tup(EXP)"))->trigger();
    EXPECT_EQ(script.stepsRun(), 1);
    // OK hides the window, saves only EXP, and leaves CMAN with its original name.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("EXP")).DBName, QStringLiteral("cman_exp2"));
    EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("CMAN")).DBName, db.name());
}

// A list that cannot be read shows one error box: the window's title, the
// server's text, and its error number on demand; the window stays open.
TEST_F(TfrmCmanMainTest, AFailingReloadShowsTheDatabaseErrorOnce)
{
    start();
    // The table is dropped after login, so only the next reload of the list fails.
    exec("DROP TABLE cmanhead");
    ModalScript script;
    script.on<QMessageBox>([this](QMessageBox *box) {
        EXPECT_EQ(str(box->objectName()), "errorDisplay");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(str(box->windowTitle()), "Car Manifest");
        EXPECT_EQ(str(box->text()), str(u8("Database error: Table '%1.cmanhead' doesn't exist").arg(db.name())));
        // The detail text must read exactly "Server error 1146", as the failed reload reports it.
        EXPECT_EQ(str(box->detailedText()), "Server error 1146");
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QRadioButton>(window, "rdbShowAll"), Qt::LeftButton);
    // One step run means one box; a second box would find no step and fail.
    EXPECT_EQ(script.stepsRun(), 1);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(TfrmCmanMainTest, AboutShowsTheProgramAndItsVersion)
{
    const QString version = QStringLiteral(CMAN_VERSION);
    // The version must begin with digits, a dot and digits, for example "1.2".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+")).match(version).hasMatch()) << str(version);
    start();
    ModalScript script;
    script.on<QMessageBox>([&](QMessageBox *box) {
        EXPECT_EQ(str(box->windowTitle()), "About Car Manifest");
        EXPECT_EQ(str(box->text()), str(QStringLiteral("Car Manifest\nVersion ") + version));
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    window.command(QStringLiteral("&About"))->trigger();
    EXPECT_EQ(script.stepsRun(), 1);
}

// Without the users' table the login cannot run: its error is shown and the
// program ends as after a cancelled login.
TEST_F(TfrmCmanMainTest, ALoginThatCannotReadTheUsersEndsTheProgram)
{
    // Dropping the users' table before the window is shown makes the login itself fail.
    exec("DROP TABLE userlogin");
    // The spy exists before show() so that an early startupFinished is counted.
    QSignalSpy finished(&window, &TfrmCmanMain::startupFinished);
    ModalScript script;
    script.on<QMessageBox>([](QMessageBox *box) {
        EXPECT_EQ(str(box->objectName()), "errorDisplay");
        EXPECT_TRUE(box->text().contains(QStringLiteral("userlogin"))) << str(box->text());
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    window.show();
    ASSERT_TRUE(finished.wait(30000) || finished.count() > 0);
    EXPECT_EQ(script.stepsRun(), 1);
    // The program ends as after a cancelled login: startup ended and the window hidden.
    EXPECT_TRUE(window.startupEnded());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(TfrmCmanMainTest, CancelledLoginAtStartEndsTheProgram)
{
    start(true);
    EXPECT_TRUE(window.startupEnded());
    EXPECT_FALSE(window.isVisible());
    // A cancelled login leaves no record in loginrec.
    EXPECT_EQ(Sql::scalar(db.db(), QStringLiteral("SELECT COUNT(*) FROM loginrec")).toInt(), 0);
}

} // namespace

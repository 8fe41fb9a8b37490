/*
 * Tests the window that imports declaration items into a manifest, opened from the manifest header
 * editor. The fixture opens the four demo databases on the data module, builds the find service
 * over them, opens the editor on a demo manifest and empties its shed number and master bill. Each
 * test registers a ModalScript handler for the import window before clicking the button that opens
 * it. Once the window has closed, the test checks the editor's item grid, the stored cmandetail
 * rows and the header fields.
 */
#include "manifest/TfrmImportIMP.h"
#include "datamodule/TDMD.h"
#include "db/Sql.h"
#include "gui/app/ModalScript.h"
#include "lookups/FindService.h"
#include "manifest/ManifestItemPages.h"
#include "manifest/TfrmCMAN.h"
#include "support/DemoTestDatabases.h"
#include "support/TestText.h"
#include "support/WindowChild.h"
#include "widgets/DataGrid.h"
#include "widgets/TVxRzButtonEdit.h"
#include "widgets/TVxRzComboBox.h"

#include <QListWidget>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString manifest = QStringLiteral("DEMO000000001"); // items 0001 to 0003, status N

// The demo databases with the data module on them and the header editor of
// a demo manifest ("23-Import") whose shed number and master bill are cleared.
class TfrmImportIMPTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every data module connection is opened on its demo database; a failed open ends SetUp
        // with a fatal failure, so the test body does not run.
        for (auto [connection, database] : { std::pair { &dmd.UniCNT_CMAN, &demo.cman }, { &dmd.UniCNT_REF, &demo.ref },
                 { &dmd.UniCNT_IMP, &demo.imp }, { &dmd.UniCNT_EXP, &demo.exp } })
            ASSERT_TRUE(connection->open(database->param())) << str(connection->lastError());
        // The find service takes the data module, so it is built only after the connections are
        // open, and before open(), which hands it to the editor.
        finds = std::make_unique<FindService>(dmd);
        open(manifest);
        // Emptying both fields lets the import test see them filled from a chosen declaration, and
        // the closing test see that they stay empty.
        retype(Child<TVxRzButtonEdit>(*editor, "tbShedNumber"), QString());
        retype(Child<TVxRzButtonEdit>(*editor, "tbMBL"), QString());
    }

    // Assigning the unique_ptr destroys any editor already open, so a test can call this again to
    // switch the fixture to another manifest.
    void open(const QString &refNo)
    {
        editor = std::make_unique<TfrmCMAN>(
            TfrmCMAN::Inputs { dmd, *finds, QStringLiteral("somchai"), QStringLiteral("DEMO"), refNo });
        editor->show();
        // The editor must be the active window before clicks and keys are sent to it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    }

    void TearDown() override { editor.reset(); }

    // Walks the grid's proxy rows in view order and maps each one to its source row, so the values
    // follow the grid's current sort and filter.
    QStringList gridItems(const QString &column)
    {
        QStringList values;
        for (int v = 0; v < Child<DataGrid>(*editor, "DBG")->proxyModel()->rowCount(); ++v)
            values << editor->items()->text(Child<DataGrid>(*editor, "DBG")->sourceRowAt(v), column);
        return values;
    }

    // Static so the modal handlers can call it without capturing the fixture. It finds the source
    // row by referenceNo, maps that cell through the proxy and double-clicks its centre; a missing
    // key fails here instead of clicking elsewhere.
    static void choose(TfrmImportIMP *window, const QString &key)
    {
        auto *table = static_cast<ResultTable *>(Child<DataGrid>(*window, "DBG")->sourceModel());
        const int row = table->locate(QStringLiteral("referenceNo"), key);
        ASSERT_GE(row, 0) << str(key);
        doubleClick(Child<DataGrid>(*window, "DBG")->viewport(),
            Child<DataGrid>(*window, "DBG")
                ->visualRect(Child<DataGrid>(*window, "DBG")
                                 ->proxyModel()
                                 ->mapFromSource(table->index(row,
                                     Child<DataGrid>(*window, "DBG")->sourceColumn(QStringLiteral("referenceNo")))))
                .center());
    }

    // Declaration order matters: dmd is built from home.path(), so home must come first, and
    // members are destroyed in reverse, editor first.
    DemoTestDatabases demo;
    TempHome home;
    TDMD dmd { home.path() };
    std::unique_ptr<FindService> finds;
    std::unique_ptr<TfrmCMAN> editor;
};

using Texts = std::vector<std::string>;

TEST_F(TfrmImportIMPTest, ImportFromIMPAddsItemsAndFillsTheHeader)
{
    // Setting the indicator to export first lets the test show that the import switches it back to
    // "23-Import".
    Child<TVxRzComboBox>(*editor, "cbbProcessind")
        ->setCurrentIndex(Child<TVxRzComboBox>(*editor, "cbbProcessind")->findText(QStringLiteral("22-Export")));
    {
        ModalScript script;
        script.on<TfrmImportIMP>([](TfrmImportIMP *window) {
            EXPECT_EQ(str(window->FImportType), "IMP");
            EXPECT_FALSE(Child<QPushButton>(*window, "bPrint")->isVisible());
            EXPECT_TRUE(Child<QPushButton>(*window, "bImport")->isVisible());
            EXPECT_TRUE(Child<DataGrid>(*window, "DBG")->layoutError().isEmpty())
                << str(Child<DataGrid>(*window, "DBG")->layoutError());
            // The demo import database holds three declarations for this window.
            EXPECT_EQ(Child<DataGrid>(*window, "DBG")->proxyModel()->rowCount(), 3);
            choose(window, QStringLiteral("IMPDEMO2503000103"));
            choose(window, QStringLiteral("IMPDEMO2503000101"));
            // Each double-click adds its declaration to the chosen list.
            EXPECT_EQ(Child<QListWidget>(*window, "ListBox")->count(), 2);
            QTest::mouseClick(Child<QPushButton>(*window, "bImport"), Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(*editor, "bImportIMP"), Qt::LeftButton);
    }
    // The two new items are numbered after the manifest's last item, 0003.
    EXPECT_EQ(strs(gridItems(QStringLiteral("iditem"))), (Texts { "0001", "0002", "0003", "0004", "0005" }));
    QStringList stored;
    // Only items after 0003 are read, so the manifest's existing items are left out; CONCAT joins
    // the three columns into one string per row.
    QSqlQuery rows = Sql::exec(demo.cman.db(),
        QStringLiteral("SELECT CONCAT(iditem, ' ', iddecl, ' ', idlastitem) FROM cmandetail WHERE idrefno = :r "
                       "AND iditem > '0003' ORDER BY iditem"),
        { { QStringLiteral("r"), manifest } });
    while (rows.next())
        stored << rows.value(0).toString();
    // Of the two new rows, only the later one, 0005, has Y in idlastitem.
    EXPECT_EQ(strs(stored), (Texts { "0004 A0201250300013 N", "0005 A0101250300011 Y" }));
    // The first chosen declaration fills both boxes, the shed name as leaving the box would.
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbShedNumber")->text()), "3201");
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbShedNumberName")->text()), "ด่านศุลกากรมุกดาหาร");
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbMBL")->text()), "MBL-SVK-250311");
    EXPECT_EQ(str(Child<TVxRzComboBox>(*editor, "cbbProcessind")->currentText()), "23-Import");
}

TEST_F(TfrmImportIMPTest, ClosingWithoutImportAddsNothing)
{
    {
        ModalScript script;
        script.on<TfrmImportIMP>([](TfrmImportIMP *window) {
            // The export button opens the same window with import type "EXP".
            EXPECT_EQ(str(window->FImportType), "EXP");
            EXPECT_TRUE(Child<DataGrid>(*window, "DBG")->layoutError().isEmpty())
                << str(Child<DataGrid>(*window, "DBG")->layoutError());
            ASSERT_GT(Child<DataGrid>(*window, "DBG")->proxyModel()->rowCount(), 0);
            // bADD puts the current grid row on the chosen list without importing it.
            QTest::mouseClick(Child<QPushButton>(*window, "bADD"), Qt::LeftButton);
            EXPECT_EQ(Child<QListWidget>(*window, "ListBox")->count(), 1);
            // Escape closes the window without the import, so nothing may reach the manifest or
            // its header.
            pressKey(Qt::Key_Escape);
        });
        QTest::mouseClick(Child<QPushButton>(*editor, "bImportEXP"), Qt::LeftButton);
    }
    EXPECT_EQ(gridItems(QStringLiteral("iditem")).size(), 3);
    EXPECT_TRUE(Child<TVxRzButtonEdit>(*editor, "tbShedNumber")->text().isEmpty());
    EXPECT_TRUE(Child<TVxRzButtonEdit>(*editor, "tbMBL")->text().isEmpty());
    // The window was opened for export declarations: the indicator says so.
    EXPECT_EQ(str(Child<TVxRzComboBox>(*editor, "cbbProcessind")->currentText()), "22-Export");
}

// A manifest sent for generation ("W") takes no items from declarations.
TEST_F(TfrmImportIMPTest, NoWindowForAManifestThatMayNotChange)
{
    // Replaces the fixture's editor with one on the second demo manifest.
    open(QStringLiteral("DEMO000000002"));
    {
        // No handler is registered: neither click is expected to open a window.
        ModalScript none;
        QTest::mouseClick(Child<QPushButton>(*editor, "bImportIMP"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(*editor, "bImportEXP"), Qt::LeftButton);
    }
    // The second manifest keeps its two items, and its indicator is not switched to import.
    EXPECT_EQ(gridItems(QStringLiteral("iditem")).size(), 2);
    EXPECT_EQ(str(Child<TVxRzComboBox>(*editor, "cbbProcessind")->currentText()), "22-Export");
}

} // namespace

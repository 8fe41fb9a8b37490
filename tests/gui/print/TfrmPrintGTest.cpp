/*
 * Tests the print chooser dialog TfrmPrintG against a test database. The fixture fills cmanhead
 * with four manifests of one mailbox and one of another, then opens the window with a source query
 * filtered by an :idbox parameter and a print callback that records each call in printed. Helpers
 * read the keys in the grid in on-screen proxy order and the keys in the list box, and click grid
 * rows by key by mapping source row to proxy index to screen point. The tests move keys between
 * grid and list by double click, the Add button and the Delete key, reverse the sort from the
 * header, and check that a print button passes its variant's caption and the listed keys and then
 * closes the dialog.
 */
#include "print/TfrmPrintG.h"
#include "db/ResultTable.h"
#include "gui/app/ModalScript.h"
#include "support/ManifestTestDb.h"
#include "support/WindowChild.h"
#include "widgets/DataGrid.h"

#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <optional>

namespace {

using manifesttest::ManifestTestDb;

// Bound to :idbox, so only rows of this mailbox may appear in the grid.
const QString box = QStringLiteral("AB01");
// The last key holds a quote and a percent sign, which would break SQL or LIKE text built by
// pasting it in. In the expected orders it comes last when descending and first when ascending.
const QStringList mailboxKeys { QStringLiteral("AB01000000001"), QStringLiteral("AB01000000002"),
    QStringLiteral("AB01000000003"), QStringLiteral("AB'01%x") };

// One recorded call of the print callback.
struct Printed
{
    QString caption;
    QStringList keys;
};

// Mailbox AB01 with four manifests (one key with a quote and a percent
// sign) and one manifest of another mailbox.
class TfrmPrintGTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        ManifestTestDb::SetUp();
        // Each row gets idcarlicense "70-" plus the key's last character, e.g. "70-1" or "70-x".
        for (const QString &key : mailboxKeys)
            insert(QStringLiteral("cmanhead"),
                { { QStringLiteral("idrefno"), key }, { QStringLiteral("idbox"), box },
                    { QStringLiteral("idcarlicense"), QStringLiteral("70-") + key.right(1) } });
        // This row belongs to mailbox ZZ01 and must be kept out by the where clause.
        insert(QStringLiteral("cmanhead"),
            { { QStringLiteral("idrefno"), QStringLiteral("ZZ01000000001") },
                { QStringLiteral("idbox"), QStringLiteral("ZZ01") } });
        // The window is built only after the rows exist. Sort column 0 descending gives the first
        // order the tests expect. The print lambda captures this and appends to printed.
        window.emplace(TfrmPrintG::Inputs { .UniCNT = db(),
            .source = { .sql = QStringLiteral("select * from cmanhead"),
                .where = QStringLiteral("where (idbox = :idbox)"),
                .params = { { QStringLiteral("idbox"), box } },
                .keyField = QStringLiteral("idrefno"),
                .sortColumn = 0,
                .sortOrder = Qt::DescendingOrder,
                .columns = { Column("idrefno", "หมายเลขอ้างอิง", 100), Column("idcarlicense", "ทะเบียนรถ", 70, 'C'),
                    Column("idreceivedcontrol", "ศบ.1", 100) } },
            .print = [this](const PrintVariant &variant, const QStringList &keys) {
                printed.push_back({ variant.caption, keys });
            } });
        window->show();
        // An ASSERT here stops the test when the window never becomes active, since later clicks
        // and key presses need it focused.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&*window));
    }

    // Casts the grid's source model to ResultTable, so this relies on TfrmPrintG giving DBG a
    // ResultTable.
    ResultTable *table() { return static_cast<ResultTable *>(Child<DataGrid>(*window, "DBG")->sourceModel()); }

    // Walks proxy rows top to bottom and maps each to its source row, so the result follows the
    // screen order and leaves out keys hidden from the grid, such as those moved to the list.
    QStringList shown()
    {
        QStringList keys;
        for (int v = 0; v < Child<DataGrid>(*window, "DBG")->proxyModel()->rowCount(); ++v)
            keys << table()->text(Child<DataGrid>(*window, "DBG")->sourceRowAt(v), QStringLiteral("idrefno"));
        return keys;
    }

    QStringList listed()
    {
        QStringList keys;
        for (int i = 0; i < Child<QListWidget>(*window, "ListBox")->count(); ++i)
            keys << Child<QListWidget>(*window, "ListBox")->item(i)->text();
        return keys;
    }

    QPoint rowCentre(const QString &key)
    {
        // locate gives a source row. A missing key is reported but the test goes on, and the
        // invalid index that follows yields the centre of an empty rect.
        const int row = table()->locate(QStringLiteral("idrefno"), key);
        EXPECT_GE(row, 0) << str(key);
        return Child<DataGrid>(*window, "DBG")
            ->visualRect(Child<DataGrid>(*window, "DBG")
                             ->proxyModel()
                             ->mapFromSource(table()->index(
                                 row, Child<DataGrid>(*window, "DBG")->sourceColumn(QStringLiteral("idrefno")))))
            .center();
    }

    void clickRow(const QString &key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(Child<DataGrid>(*window, "DBG")->viewport(), Qt::LeftButton, modifiers, rowCentre(key));
    }

    void clickListed(int position, Qt::KeyboardModifiers modifiers = {})
    {
        QListWidget *list = Child<QListWidget>(*window, "ListBox");
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(list->item(position)).center());
    }

    // Held in an optional so SetUp can build it after the base SetUp has prepared the database.
    std::optional<TfrmPrintG> window;
    std::vector<Printed> printed;
};

using Keys = std::vector<std::string>;

TEST_F(TfrmPrintGTest, ChosenRecordsLeaveTheGridAndComeBack)
{
    // First shown descending by the key; the other mailbox stays out.
    EXPECT_EQ(strs(shown()), (Keys { "AB01000000003", "AB01000000002", "AB01000000001", "AB'01%x" }));

    // A double click moves just that one key from the grid to the list.
    doubleClick(Child<DataGrid>(*window, "DBG")->viewport(), rowCentre(QStringLiteral("AB01000000002")));
    EXPECT_EQ(strs(listed()), Keys { "AB01000000002" });
    EXPECT_EQ(strs(shown()), (Keys { "AB01000000003", "AB01000000001", "AB'01%x" }));

    // Several selected rows are added in the grid's order.
    clickRow(QStringLiteral("AB'01%x"));
    clickRow(QStringLiteral("AB01000000003"), Qt::ControlModifier);
    // Although AB'01%x was clicked first, Add appends the selected rows in grid order, after the
    // key already listed.
    QTest::mouseClick(Child<QPushButton>(*window, "bADD"), Qt::LeftButton);
    EXPECT_EQ(strs(listed()), (Keys { "AB01000000002", "AB01000000003", "AB'01%x" }));
    EXPECT_EQ(strs(shown()), Keys { "AB01000000001" });

    // The Delete key in the list gives back its selected keys.
    clickListed(0);
    // Selects the first and third listed keys. Delete returns both, and they reappear in the grid
    // in descending order.
    clickListed(2, Qt::ControlModifier);
    pressKey(Qt::Key_Delete);
    EXPECT_EQ(strs(listed()), Keys { "AB01000000003" });
    EXPECT_EQ(strs(shown()), (Keys { "AB01000000002", "AB01000000001", "AB'01%x" }));

    clickListed(0);
    pressKey(Qt::Key_Delete);
    EXPECT_TRUE(listed().isEmpty());
    // With the list empty, all four mailbox rows are back in the grid.
    EXPECT_EQ(shown().size(), mailboxKeys.size());

    // A click on the key's title turns the order round.
    const QHeaderView *titles = Child<DataGrid>(*window, "DBG")->horizontalHeader();
    // Clicks 10 pixels into the header section shown leftmost, which flips the descending order to
    // ascending.
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
        QPoint(titles->sectionViewportPosition(titles->logicalIndex(0)) + 10, titles->height() / 2));
    EXPECT_EQ(strs(shown()), (Keys { "AB'01%x", "AB01000000001", "AB01000000002", "AB01000000003" }));
    // Moving keys and sorting never call print.
    EXPECT_TRUE(printed.empty());
}

TEST_F(TfrmPrintGTest, PrintButtonsHandTheKeysOverAndClose)
{
    // Buttons are listed in the order of PrintVariant::all(), so each caption is checked against
    // the variant at the same index.
    const QList<QPushButton *> buttons { Child<QPushButton>(*window, "bPrint"),
        Child<QPushButton>(*window, "bPrintSBO"), Child<QPushButton>(*window, "bPrintSBO_F"),
        Child<QPushButton>(*window, "bPrintSBO_C") };
    for (int i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(str(buttons.at(i)->objectName()));
        EXPECT_EQ(str(buttons.at(i)->text()), str(PrintVariant::all().at(i).caption));
    }
    doubleClick(Child<DataGrid>(*window, "DBG")->viewport(), rowCentre(QStringLiteral("AB01000000001")));
    doubleClick(Child<DataGrid>(*window, "DBG")->viewport(), rowCentre(QStringLiteral("AB'01%x")));
    // The third button maps to variant index 2.
    QTest::mouseClick(Child<QPushButton>(*window, "bPrintSBO_F"), Qt::LeftButton);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(str(printed.front().caption), str(PrintVariant::all().at(2).caption));
    EXPECT_EQ(strs(printed.front().keys), (Keys { "AB01000000001", "AB'01%x" }));
    EXPECT_FALSE(window->isVisible());
    // A print click closes the dialog with Accepted.
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

TEST_F(TfrmPrintGTest, PrintWithoutKeysStillCloses)
{
    // Prints with an empty list, and the callback still runs once.
    QTest::mouseClick(Child<QPushButton>(*window, "bPrint"), Qt::LeftButton);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(str(printed.front().caption), "Print");
    EXPECT_TRUE(printed.front().keys.isEmpty());
    EXPECT_FALSE(window->isVisible());
}

} // namespace

/*
 * Exercises the car-manifest editor TfrmCMAN through its real widgets, against a manifest test
 * database and a reference test database. The fixture builds both schemas, seeds countries and
 * ports, opens the data module's two connections and gives mailbox ABCD a counter row. It then
 * offers helpers that open an editor and keep it active, type into or click a child found by
 * object name, and read committed rows back as text. Each test drives widgets, answers any modal
 * box through ModalScript steps, and then compares the widgets and the stored rows. SetUp must
 * open both connections before FindService is built on the data module.
 */
#include "manifest/TfrmCMAN.h"
#include "Clock.h"
#include "datamodule/TDMD.h"
#include "db/DbConnection.h"
#include "db/ResultTable.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "gui/app/ModalScript.h"
#include "lookups/FindService.h"
#include "lookups/TfrmFind.h"
#include "manifest/EditorLook.h"
#include "manifest/ManifestHeaderStore.h"
#include "manifest/TfrmCMANDTL.h"
#include "masterdata/TfrmCarDriver.h"
#include "support/ManifestSeed.h"
#include "support/ReferenceSeed.h"
#include "support/TestServer.h"
#include "support/TestText.h"
#include "support/WindowChild.h"
#include "widgets/DataGrid.h"
#include "widgets/TVxRzButtonEdit.h"
#include "widgets/TVxRzComboBox.h"
#include "widgets/TVxRzDateTimeEdit.h"

#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Mailbox id. It also prefixes every reference number: the box plus a nine-digit counter, so the
// first new number here is "ABCD" + "000000124".
const QString box = QStringLiteral("ABCD");
// The ordinary user. In the permission cases this user may not save a W header or an A header with
// a "9-Original" message function.
const QString clerk = QStringLiteral("somchai");
// The second user of the permission cases. It is expected to save W and controlled A headers that
// clerk cannot.
const QString maintenance = QStringLiteral("brenvalix");
// Reference number that addManifest writes. Its counter part, 50, lies below the mailbox counter
// 123, so the numbers the tests create (124) differ from it.
const QString stored = QStringLiteral("ABCD000000050");
// A received control number. A header holding one counts as controlled: it is deleted without a
// question, and its copy drops the number.
const QString control = QStringLiteral("A0012345678901234");
// Prefix that both header-check warning boxes start with. The check uses startsWith, so the text
// after it may name any failing field.
const QString warningText = u8("กรอกข้อมูลไม่ครบ!!!");

// A manifest and a reference database, the data module on them, mailbox ABCD
// with counter 123 and stored manifest ABCD000000050 with items.
class TfrmCMANTest : public ::testing::Test
{
protected:
    // Order matters here: the clock is fixed before anything reads it, the schemas exist before
    // the seeds, and the connections open before FindService takes the data module.
    void SetUp() override
    {
        // Every default or empty date the editor shows, such as the arrival date, comes from this
        // fixed day, so checks for "today" compare with it.
        Clock::setFixed(QDateTime(QDate(2026, 5, 10), QTime(9, 30)));
        InstallSchema(ref.param(), DatabaseKind::Reference);
        InstallSchema(cman.param(), DatabaseKind::Manifest);
        referenceseed::seedCountries(ref.db());
        referenceseed::seedPorts(ref.db());
        // An ASSERT in SetUp stops the test before its body runs. The connection's last error is
        // printed so a failed open explains itself.
        ASSERT_TRUE(dmd.UniCNT_REF.open(ref.param())) << str(dmd.UniCNT_REF.lastError());
        ASSERT_TRUE(dmd.UniCNT_CMAN.open(cman.param())) << str(dmd.UniCNT_CMAN.lastError());
        finds = std::make_unique<FindService>(dmd);
        // Mailbox counter 123. The first save of a new manifest and the copy of one both take 124,
        // which is the number the tests expect.
        insert("ediuser", { { "idbox", box }, { "refnum", "000000123" } });
    }

    void TearDown() override
    {
        // The editor is destroyed first, while the fixed clock and the databases it was built on
        // still exist.
        editor.reset();
        Clock::setFixed(QDateTime());
    }

    QVariant insert(const char *table, const QVariantMap &values)
    {
        // Every seeded row goes into the manifest database only. Reference data comes from the
        // referenceseed calls in SetUp.
        return manifestseed::insertRow(cman.db(), QString::fromLatin1(table), values);
    }

    // A complete header in status status with items numbered items, each with
    // one dangerous-goods and one container line.
    void addManifest(const QString &status, const QString &controlNo, const QString &msgfn, const QStringList &items)
    {
        // A header with every required field filled, so only the change a test makes can fail the
        // header check. idmsgfnindex follows the message function: "2-Pre Arrival" gives 0 and
        // "9-Original" gives 1.
        insert("cmanhead",
            { { "idrefno", stored }, { "idbox", box }, { "idstatus", status }, { "idreceivedcontrol", controlNo },
                { "idmsgfn", msgfn }, { "idmsgfnindex", msgfn.startsWith(u'2') ? 0 : 1 },
                { "idprocessind", "23-Import" }, { "idmodetrans", u8("3-ทางรถยนต์, คนเดินทางบก") }, { "idmbl", "MBL-1" },
                { "idfreighttaxid", "0105555000001" }, { "idfreightbranch", "000000" }, { "idcartype", "1100" },
                { "idcarlicense", "70-1234" }, { "idcarbrandname", "HINO" }, { "idcarcountry", "LA" },
                { "idportloading", "LAVTE" }, { "idportdischarge", "THNKI" }, { "idshednumber", "3102" },
                { "idcararrivaldate", "09/05/2026" }, { "iddeparturedate", "" }, { "idcontainertype", "8-FCL" },
                { "idcontainertypeindex", 2 }, { "idgdate", "2026/05/09" } });
        // Each item number gets a detail row, a dangerous-goods row and a container row. The
        // detail description and the dg/ctn codes carry the original item number, so after
        // renumbering a row still shows where it came from.
        for (const QString &item : items) {
            insert("cmandetail",
                { { "idrefno", stored }, { "iditem", item }, { "iddscgoods", u8("สินค้า ") + item },
                    { "idstatus", status } });
            insert("dgdtail", { { "idrefno", stored }, { "iditem", item }, { "idcode", item } });
            insert("ctndtail", { { "idrefno", stored }, { "iditem", item }, { "idconno", item } });
        }
    }

    // Shows the editor for refno, active.
    void open(const QString &refno, const QString &user = clerk)
    {
        // An empty refno opens the editor for a new manifest. Otherwise the stored header and its
        // items are loaded.
        editor = std::make_unique<TfrmCMAN>(TfrmCMAN::Inputs { dmd, *finds, user, box, refno });
        editor->show();
        // Key and mouse events need an active window. The ASSERT aborts only this helper, and
        // gtest then reports the failure.
        ASSERT_TRUE(makeActive(editor.get()));
    }

    // After a modal box closes, activation may stay elsewhere. Helpers call this before every key
    // or click.
    void activate() { ASSERT_TRUE(makeActive(editor.get())); }

    void click(QPushButton *button)
    {
        activate();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Types into a field of the editor, active again after an earlier box.
    void type(QWidget *field, const QString &keys)
    {
        // Reactivates first, because an earlier message box may have taken activation. retype then
        // puts the keys into the field.
        activate();
        retype(field, keys);
    }

    // Committed rows, one text each, of every manifest table.
    QStringList snapshot()
    {
        // Each table's rows are joined with '|' in id order, and the mailbox counter row is
        // included. Two equal snapshots mean no header, item, dg, ctn or counter change was
        // committed in these columns.
        QStringList all;
        for (const char *sql :
            { "SELECT CONCAT_WS('|', idrefno, idstatus, idmbl, idjobno, idreceivedcontrol, iduserpg) FROM cmanhead "
              "ORDER BY id",
                "SELECT CONCAT_WS('|', idrefno, iditem, idstatus, idlastitem) FROM cmandetail ORDER BY id",
                "SELECT CONCAT_WS('|', idrefno, iditem, idcode) FROM dgdtail ORDER BY id",
                "SELECT CONCAT_WS('|', idrefno, iditem, idconno) FROM ctndtail ORDER BY id",
                "SELECT CONCAT_WS('|', idbox, refnum) FROM ediuser" }) {
            QSqlQuery query = Sql::exec(cman.db(), QString::fromLatin1(sql));
            while (query.next())
                all << query.value(0).toString();
        }
        return all;
    }

    QString value(const QString &refno, const char *column)
    {
        // The column name is spliced into the SQL text, and the reference number is bound as :r.
        return Sql::scalar(cman.db(),
            QStringLiteral("SELECT %1 FROM cmanhead WHERE idrefno = :r").arg(QString::fromLatin1(column)),
            { { QStringLiteral("r"), refno } })
            .toString();
    }

    // Returns std::string values, so gtest prints the vectors readably when a comparison fails.
    std::vector<std::string> column(const char *sql)
    {
        std::vector<std::string> values;
        QSqlQuery query = Sql::exec(cman.db(), QString::fromLatin1(sql));
        while (query.next())
            values.push_back(str(query.value(0).toString()));
        return values;
    }

    // Item numbers in the grid's order.
    QStringList gridItems()
    {
        QStringList items;
        // Walks the proxy rows in view order and maps each to its source row through sourceRowAt.
        // The list therefore shows the grid's current sort, not the load order.
        for (int v = 0; v < Child<DataGrid>(*editor, "DBG")->proxyModel()->rowCount(); ++v)
            items << editor->items()->text(Child<DataGrid>(*editor, "DBG")->sourceRowAt(v), QStringLiteral("iditem"));
        return items;
    }

    // A step that checks a message box's text and presses its button.
    static ModalScript::Step answer(const QString &expected, QMessageBox::StandardButton button)
    {
        // Expected text and button are captured by value, because the step runs later, when the
        // box appears. An ASSERT failure here leaves only this lambda.
        return [expected, button](QWidget *w) {
            auto *message = qobject_cast<QMessageBox *>(w);
            ASSERT_TRUE(message) << w->metaObject()->className();
            EXPECT_EQ(str(message->text()), str(expected));
            QTest::mouseClick(message->button(button), Qt::LeftButton);
        };
    }

    // Fills the required fields a new manifest lacks.
    void fillRequired()
    {
        // A new manifest has none of these fields. Each one goes through type, so the editor is
        // reactivated before every field.
        type(Child<TVxRzButtonEdit>(*editor, "tbFreightTAX"), QStringLiteral("0105555000001"));
        type(Child<TVxRzButtonEdit>(*editor, "tbCarType"), QStringLiteral("1100"));
        type(Child<TVxRzButtonEdit>(*editor, "tbCarLicense"), QStringLiteral("70-1234"));
        type(Child<TVxRzButtonEdit>(*editor, "tbCarBrandName"), QStringLiteral("HINO"));
        type(Child<TVxRzButtonEdit>(*editor, "tbCarCountry"), QStringLiteral("LA"));
        type(Child<TVxRzButtonEdit>(*editor, "tbPortDischarge"), QStringLiteral("THNKI"));
        type(Child<TVxRzButtonEdit>(*editor, "tbPortLoading"), QStringLiteral("LAVTE"));
        type(Child<TVxRzButtonEdit>(*editor, "tbShedNumber"), QStringLiteral("3102"));
        type(Child<TVxRzButtonEdit>(*editor, "tbMBL"), QStringLiteral("MBL-9"));
    }

    // Members are built in declaration order: home comes before dmd, which takes home.path(). The
    // editor is declared last and is destroyed first.
    TestDatabase ref;
    TestDatabase cman;
    TempHome home;
    TDMD dmd { home.path() };
    std::unique_ptr<FindService> finds;
    std::unique_ptr<TfrmCMAN> editor;
};

TEST_F(TfrmCMANTest, NewManifestShowsDefaultsAndGetsItsNumberAtTheFirstSave)
{
    // An empty refno means a new, unnumbered manifest.
    open(QString());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Car Manifest"));
    EXPECT_TRUE(editor->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(str(Child<TVxRzComboBox>(*editor, "cbbProcessind")->currentText()), "23-Import");
    EXPECT_EQ(Child<TVxRzComboBox>(*editor, "cbbModetrans")->currentText(), u8("3-ทางรถยนต์, คนเดินทางบก"));
    EXPECT_EQ(str(Child<TVxRzComboBox>(*editor, "cbbMessageFunction")->currentText()), "9-Original");
    EXPECT_EQ(str(Child<TVxRzComboBox>(*editor, "cbbContainerType")->currentText()), "8-FCL");
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbFreightBranch")->text()), "000000");
    EXPECT_EQ(Child<TVxRzDateTimeEdit>(*editor, "dtecararrival")->date(), QDate(2026, 5, 10));
    EXPECT_EQ(str(Child<QLabel>(*editor, "stStatus")->text()), "");
    EXPECT_EQ(str(Child<QLabel>(*editor, "stUserLogin")->text()), str(clerk));
    EXPECT_EQ(str(Child<QLabel>(*editor, "stBox")->text()), "ABCD");
    EXPECT_EQ(Child<DataGrid>(*editor, "DBG")->proxyModel()->rowCount(), 0);
    // The item grid has seven columns, and its column layout loaded without error.
    EXPECT_EQ(Child<DataGrid>(*editor, "DBG")->columnLayout().size(), 7);
    EXPECT_TRUE(Child<DataGrid>(*editor, "DBG")->layoutError().isEmpty())
        << str(Child<DataGrid>(*editor, "DBG")->layoutError());
    // Defaults set by the editor do not count as edits.
    EXPECT_FALSE(editor->changed());
    {
        // Without a reference number there is no manifest to import into: no window opens.
        ModalScript none;
        // The ModalScript holds no steps, so any window these buttons opened would fail the
        // script.
        click(Child<QPushButton>(*editor, "bImportIMP"));
        click(Child<QPushButton>(*editor, "bImportEXP"));
    }

    fillRequired();
    // Typed fields mark the editor as changed.
    EXPECT_TRUE(editor->changed());
    click(Child<QPushButton>(*editor, "bSave"));
    // The number is taken only at the first save: counter 123 plus one gives ABCD000000124.
    EXPECT_EQ(str(editor->RefNO()), "ABCD000000124");
    EXPECT_EQ(str(Child<QLabel>(*editor, "stStatus")->text()), "N");
    EXPECT_FALSE(editor->changed());
    EXPECT_EQ(str(value(QStringLiteral("ABCD000000124"), "idmbl")), "MBL-9");
    // The arrival date defaults to the fixed day and is stored as day/month/year text. The empty
    // departure date stays empty.
    EXPECT_EQ(str(value(QStringLiteral("ABCD000000124"), "idcararrivaldate")), "10/05/2026");
    EXPECT_EQ(str(value(QStringLiteral("ABCD000000124"), "iddeparturedate")), "");
    EXPECT_EQ(str(value(QStringLiteral("ABCD000000124"), "iduserpg")), str(clerk));

    // The second save updates the same manifest.
    type(Child<TVxRzButtonEdit>(*editor, "tbJobNo"), QStringLiteral("JOB7"));
    // The editor now holds a number, so this save updates the header instead of inserting one.
    click(Child<QPushButton>(*editor, "bSave"));
    EXPECT_EQ(str(editor->RefNO()), "ABCD000000124");
    // A single header row with the new job number shows that the second save inserted no row.
    EXPECT_EQ(column("SELECT CONCAT(idrefno, ':', idjobno) FROM cmanhead"),
        (std::vector<std::string> { "ABCD000000124:JOB7" }));
}

TEST_F(TfrmCMANTest, HeaderCheckFocusesTheFailingFieldsWarnsAndStoresAnyway)
{
    // One header problem per case: the change that causes it, the widget that must hold focus
    // while the box is up, and the object name of the warning box.
    struct Case
    {
        const char *name;
        std::function<void(TfrmCMAN *)> change;
        const char *focused;
        const char *warning; // the box's object name
    };
    const Case cases[] = {
        { "required fields in creation order: the tax number before the licence",
            [](TfrmCMAN *e) {
                // The licence is emptied before the tax number, yet focus goes to the tax field.
                // The check runs in field creation order, not in the order of the edits.
                retype(Child<TVxRzButtonEdit>(*e, "tbCarLicense"), QString());
                retype(Child<TVxRzButtonEdit>(*e, "tbFreightTAX"), QString());
            },
            "tbFreightTAX", "checkEmptyWarning" },
        { "car type 1200 without seal, then a Thai car without province: the last keeps the focus",
            [](TfrmCMAN *e) {
                // Two failures in one check: type 1200 lacks a seal, and country TH lacks a
                // province. Focus ends on the field checked last.
                retype(Child<TVxRzButtonEdit>(*e, "tbCarType"), QStringLiteral("1200"));
                retype(Child<TVxRzButtonEdit>(*e, "tbCarCountry"), QStringLiteral("TH"));
            },
            "tbCarProvince", "headerCheckWarning" },
        { "a trailer licence without brand",
            [](TfrmCMAN *e) { retype(Child<TVxRzButtonEdit>(*e, "tbTLicense1"), QStringLiteral("70-9")); },
            "tbTBrandName1", "headerCheckWarning" },
        { "export without a departure date",
            [](TfrmCMAN *e) {
                // In the process combo, Key_Up from "23-Import" reaches "22-Export". The ASSERT
                // makes sure the case really tests export.
                Child<TVxRzComboBox>(*e, "cbbProcessind")->setFocus();
                pressKey(Qt::Key_Up);
                ASSERT_EQ(str(Child<TVxRzComboBox>(*e, "cbbProcessind")->currentText()), "22-Export");
            },
            "dteDeparture", "headerCheckWarning" },
    };
    // Each case starts from a fresh header with no items and a new editor, so no case depends on
    // the one before it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sql::exec(cman.db(), QStringLiteral("DELETE FROM cmanhead"));
        addManifest(QStringLiteral("N"), QString(), QStringLiteral("9-Original"), {});
        open(stored);
        c.change(editor.get());
        // Gives the save a visible change whose storage is checked after the warning.
        type(Child<TVxRzButtonEdit>(*editor, "tbJobNo"), QStringLiteral("CHECKED"));
        {
            ModalScript script;
            const QString expectedBox = QString::fromLatin1(c.warning);
            // The step reads focusWidget while the box is modal, which is when the failing field
            // must have focus.
            script.then([&](QWidget *w) {
                EXPECT_EQ(str(w->objectName()), str(expectedBox));
                auto *message = qobject_cast<QMessageBox *>(w);
                ASSERT_TRUE(message);
                EXPECT_TRUE(message->text().startsWith(warningText)) << str(message->text());
                EXPECT_EQ(str(editor->focusWidget() ? editor->focusWidget()->objectName() : QString()), c.focused);
                // Accepting the warning lets the save go on. Storing is expected even though the
                // header failed the check.
                message->accept();
            });
            click(Child<QPushButton>(*editor, "bSave"));
        }
        EXPECT_EQ(str(value(stored, "idjobno")), "CHECKED");
        // Closes this case's editor before the next case reopens the manifest.
        editor.reset();
    }
}

TEST_F(TfrmCMANTest, PermissionsDecideWhatTheCommandsDoSilently)
{
    struct Case
    {
        QString status, controlNo, msgfn, user;
        bool saves, opensItem, deletesItem;
    };
    // Examples: a W header by clerk allows nothing; by the second user it saves but allows no item
    // commands. An A header with a control number and "2-Pre Arrival" lets clerk save and open
    // items, but never delete them.
    const Case cases[] = {
        { "N", QString(), "9-Original", clerk, true, true, true },
        { "W", QString(), "9-Original", clerk, false, false, false },
        { "W", QString(), "9-Original", maintenance, true, false, false },
        { "A", control, "9-Original", clerk, false, false, false },
        { "A", control, "9-Original", maintenance, true, true, false },
        { "A", control, "2-Pre Arrival", clerk, true, true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(str(c.status + u' ' + c.controlNo + u' ' + c.msgfn + u' ' + c.user));
        // All four tables are cleared, because every case adds two items again.
        Sql::exec(cman.db(), QStringLiteral("DELETE FROM cmanhead"));
        Sql::exec(cman.db(), QStringLiteral("DELETE FROM cmandetail"));
        Sql::exec(cman.db(), QStringLiteral("DELETE FROM dgdtail"));
        Sql::exec(cman.db(), QStringLiteral("DELETE FROM ctndtail"));
        addManifest(c.status, c.controlNo, c.msgfn, { "0001", "0002" });
        open(stored, c.user);
        // The status label shows the stored status before anything is saved.
        EXPECT_EQ(str(Child<QLabel>(*editor, "stStatus")->text()), str(c.status));

        type(Child<TVxRzButtonEdit>(*editor, "tbJobNo"), QStringLiteral("SAVED"));
        click(Child<QPushButton>(*editor, "bSave"));
        EXPECT_EQ(value(stored, "idjobno") == u"SAVED", c.saves);
        if (c.saves) {
            // A saved header and all its detail rows go back to status N.
            EXPECT_EQ(str(value(stored, "idstatus")), "N");
            EXPECT_EQ(column("SELECT DISTINCT idstatus FROM cmandetail"), (std::vector<std::string> { "N" }));
            // The status shown is N now: reopen to check the other commands as stored.
            Sql::exec(
                cman.db(), QStringLiteral("UPDATE cmanhead SET idstatus = :s"), { { QStringLiteral("s"), c.status } });
            open(stored, c.user);
        }

        {
            ModalScript script;
            if (c.opensItem)
                script.on<TfrmCMANDTL>([](TfrmCMANDTL *d) { d->reject(); });
            click(Child<QPushButton>(*editor, "bItemNew"));
            // stepsRun counts the windows the script handled. 0 means the button opened nothing.
            EXPECT_EQ(script.stepsRun(), c.opensItem ? 1 : 0);
        }
        {
            // Row 1 is the second of the two items. Deleting the last item asks no renumbering
            // question.
            Child<DataGrid>(*editor, "DBG")->setCurrentRow(1);
            ModalScript script;
            if (c.deletesItem) {
                script.then(answer(u8("ต้องการลบใช่หรือไม่"), QMessageBox::Yes));
            }
            click(Child<QPushButton>(*editor, "bItemDel"));
            EXPECT_EQ(script.stepsRun(), c.deletesItem ? 1 : 0);
            // One detail row is left after a delete. Otherwise both remain.
            EXPECT_EQ(
                column("SELECT COUNT(*) FROM cmandetail"), (std::vector<std::string> { c.deletesItem ? "1" : "2" }));
        }
        editor.reset();
    }
}

TEST_F(TfrmCMANTest, DeleteItemOfSelectedRowsThenRenumbering)
{
    addManifest(
        QStringLiteral("N"), QString(), QStringLiteral("9-Original"), { "0001", "0002", "0003", "0004", "0005" });
    open(stored);
    EXPECT_EQ(str(gridItems().join(u',')), "0001,0002,0003,0004,0005");
    // Rows 1 to 3 are items 0002 to 0004.
    for (int row = 1; row <= 3; ++row) {
        const QModelIndex index
            = Child<DataGrid>(*editor, "DBG")
                  ->proxyModel()
                  ->index(row, Child<DataGrid>(*editor, "DBG")->sourceColumn(QStringLiteral("iditem")));
        // The first click selects alone, and the Ctrl clicks add rows. Clicking the centre of the
        // iditem cell picks the row.
        QTest::mouseClick(Child<DataGrid>(*editor, "DBG")->viewport(), Qt::LeftButton,
            row == 1 ? Qt::NoModifier : Qt::ControlModifier,
            Child<DataGrid>(*editor, "DBG")->visualRect(index).center());
    }
    {
        ModalScript script;
        // Steps run in order: first the delete confirmation, then the renumbering question, both
        // answered Yes.
        script.then(answer(u8("ต้องการลบใช่หรือไม่"), QMessageBox::Yes))
            .then(answer(u8("ต้องการเรียงรายการใหม่หรือไม่"), QMessageBox::Yes));
        click(Child<QPushButton>(*editor, "bItemDel"));
    }
    // Items 0001 and 0005 remain, and 0005 is renumbered to 0002.
    EXPECT_EQ(str(gridItems().join(u',')), "0001,0002");
    // The second item's description still names 0005, so renumbering changed item numbers only and
    // kept the rows.
    EXPECT_EQ(column("SELECT CONCAT(iditem, '=', iddscgoods) FROM cmandetail ORDER BY iditem"),
        (std::vector<std::string> { u8("0001=สินค้า 0001").toStdString(), u8("0002=สินค้า 0005").toStdString() }));
    // The dg and ctn rows are renumbered with their item, so every table stays keyed to the same
    // numbers.
    for (const char *sql : { "SELECT CONCAT(iditem, '=', idcode) FROM dgdtail ORDER BY iditem",
             "SELECT CONCAT(iditem, '=', idconno) FROM ctndtail ORDER BY iditem" })
        EXPECT_EQ(column(sql), (std::vector<std::string> { "0001=0001", "0002=0005" })) << sql;

    // The last item only: the numbers stay 1..n-1 and nobody is asked.
    Child<DataGrid>(*editor, "DBG")->setCurrentRow(1);
    {
        ModalScript script;
        script.then(answer(u8("ต้องการลบใช่หรือไม่"), QMessageBox::Yes));
        // Only the confirmation appears. A script that expected the renumbering question would be
        // left with an unused step.
        click(Child<QPushButton>(*editor, "bItemDel"));
    }
    // Deleting the last item leaves the numbers 1 to n-1 intact.
    EXPECT_EQ(str(gridItems().join(u',')), "0001");
}

TEST_F(TfrmCMANTest, CopyOfAControlledManifestShowsTheNewUncontrolledCopy)
{
    addManifest(QStringLiteral("A"), control, QStringLiteral("9-Original"), { "0001", "0002" });
    // A document number is set so the test can check that the copy drops it along with the control
    // number.
    Sql::exec(cman.db(), QStringLiteral("UPDATE cmanhead SET iddocnumber = 'DOC9'"));
    open(stored);
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbReceivedControlNo")->text()), str(control));
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbDOCNumber")->text()), "DOC9");
    // The copy takes the next mailbox number and the editor switches to it.
    click(Child<QPushButton>(*editor, "bCopy"));
    EXPECT_EQ(str(editor->RefNO()), "ABCD000000124");
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbReceivedControlNo")->text()), "");
    EXPECT_EQ(str(Child<QLabel>(*editor, "stStatus")->text()), "N");
    EXPECT_EQ(str(gridItems().join(u',')), "0001,0002");
    const QString copy = QStringLiteral("ABCD000000124");
    EXPECT_EQ(str(value(copy, "idstatus")), "N");
    EXPECT_EQ(str(value(copy, "idreceivedcontrol")), "");
    EXPECT_EQ(str(value(copy, "iddocnumber")), "");
    // Every item, with its dg and ctn rows, is duplicated under the new number: two rows in each
    // table.
    for (const char *table : { "cmandetail", "dgdtail", "ctndtail" })
        EXPECT_EQ(str(Sql::scalar(cman.db(),
                      QStringLiteral("SELECT COUNT(*) FROM %1 WHERE idrefno = 'ABCD000000124'")
                          .arg(QString::fromLatin1(table)))
                          .toString()),
            "2")
            << table;
    // The copy is no longer controlled: it can be deleted.
    {
        ModalScript script;
        script.then(answer(u8("ต้องการลบใช่หรือไม่"), QMessageBox::Yes));
        click(Child<QPushButton>(*editor, "bDelete"));
    }
    // After the confirmed delete this reports true. In the next test, where No is answered, it
    // reports false.
    EXPECT_TRUE(editor->DeleteCMAN());
    EXPECT_FALSE(editor->isVisible());
    // Only the original's items remain, so deleting the copy removed its detail rows and left the
    // source untouched.
    EXPECT_EQ(column("SELECT DISTINCT idrefno FROM cmandetail"), (std::vector<std::string> { str(stored) }));
}

TEST_F(TfrmCMANTest, DeleteAnsweredNoKeepsEverythingAndAControlledManifestIsNotAsked)
{
    addManifest(QStringLiteral("N"), QString(), QStringLiteral("9-Original"), { "0001" });
    open(stored);
    const QStringList before = snapshot();
    {
        ModalScript script;
        script.then(answer(u8("ต้องการลบใช่หรือไม่"), QMessageBox::No));
        click(Child<QPushButton>(*editor, "bDelete"));
    }
    EXPECT_FALSE(editor->DeleteCMAN());
    // Answering No leaves every table, the counter included, exactly as it was.
    EXPECT_EQ(snapshot(), before);

    // Any received control number counts, not only the fixture's.
    Sql::exec(cman.db(), QStringLiteral("UPDATE cmanhead SET idreceivedcontrol = 'X1'"));
    open(stored);
    {
        ModalScript script;
        click(Child<QPushButton>(*editor, "bDelete"));
        // For a controlled header, delete shows nothing and stores nothing.
        EXPECT_EQ(script.stepsRun(), 0);
    }
    EXPECT_EQ(str(value(stored, "idreceivedcontrol")), "X1");
}

TEST_F(TfrmCMANTest, SaveAfterAnotherWorkstationChangedTheHeaderAsksToReloadOrOverwrite)
{
    addManifest(QStringLiteral("N"), QString(), QStringLiteral("9-Original"), {});
    // A second connection under its own unique name, so it does not share the data module's
    // connection.
    DbConnection other(TestServer::uniqueName(QStringLiteral("other")));
    ASSERT_TRUE(other.open(cman.param()));
    const ManifestHeaderStore elsewhere(other.database());
    // Writes the header as another workstation would: it loads the stored row, copies every saved
    // column, changes idmbl, and saves as user "other" with the loaded row passed along.
    const auto saveElsewhere = [&](const QString &mbl) {
        QVariantMap values;
        const StoredRow row = elsewhere.load(stored);
        for (const QString &c : ManifestHeaderStore::savedColumns())
            values.insert(c, row.value(c));
        values.insert(QStringLiteral("idmbl"), mbl);
        elsewhere.save(values, row, QStringLiteral("other"), box, false);
    };

    open(stored);
    // The header changes after the editor loaded it, so the editor's copy is now out of date.
    saveElsewhere(QStringLiteral("THERE"));
    type(Child<TVxRzButtonEdit>(*editor, "tbMBL"), QStringLiteral("HERE"));
    {
        ModalScript script;
        script.then([](QWidget *w) {
            auto *message = qobject_cast<QMessageBox *>(w);
            ASSERT_TRUE(message);
            EXPECT_TRUE(message->text().contains(u"Another workstation has changed manifest")) << str(message->text());
            // The conflict box's choices are found by object name. "reload" drops the local edit.
            QTest::mouseClick(message->findChild<QPushButton *>(QStringLiteral("reload")), Qt::LeftButton);
        });
        click(Child<QPushButton>(*editor, "bSave"));
    }
    // Reloading shows the other workstation's value, and the editor no longer counts as changed.
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbMBL")->text()), "THERE");
    EXPECT_EQ(str(value(stored, "idmbl")), "THERE");
    EXPECT_FALSE(editor->changed());

    saveElsewhere(QStringLiteral("AGAIN"));
    type(Child<TVxRzButtonEdit>(*editor, "tbMBL"), QStringLiteral("MINE"));
    {
        ModalScript script;
        script.then([](QWidget *w) {
            // "overwrite" stores the local value over the newer one.
            QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("overwrite")), Qt::LeftButton);
        });
        click(Child<QPushButton>(*editor, "bSave"));
    }
    EXPECT_EQ(str(value(stored, "idmbl")), "MINE");
    // Saved over: the next save compares with what was stored then.
    type(Child<TVxRzButtonEdit>(*editor, "tbMBL"), QStringLiteral("MINE2"));
    click(Child<QPushButton>(*editor, "bSave"));
    EXPECT_EQ(str(value(stored, "idmbl")), "MINE2");
}

TEST_F(TfrmCMANTest, HostileTextIsStoredAsTypedOrRefusedWithAClearMessage)
{
    addManifest(QStringLiteral("N"), QString(), QStringLiteral("9-Original"), { "0001" });
    // Quotes, a backslash, SQL text and Thai text must all come back character for character from
    // both columns.
    const QString typed[] = { QStringLiteral("it's \"MBL\""), QStringLiteral("C:\\x\\'"),
        QStringLiteral("'; DROP TABLE cmanhead; --"), u8("ใบตราส่ง") };
    for (const QString &text : typed) {
        SCOPED_TRACE(str(text));
        open(stored);
        QApplication::clipboard()->setText(text);
        // retype with no keys leaves the field empty and focused, so Ctrl+V pastes the clipboard
        // into it.
        type(Child<TVxRzButtonEdit>(*editor, "tbMBL"), QString());
        pressKey(Qt::Key_V, Qt::ControlModifier);
        type(Child<TVxRzButtonEdit>(*editor, "tbJobNo"), QString());
        pressKey(Qt::Key_V, Qt::ControlModifier);
        click(Child<QPushButton>(*editor, "bSave"));
        EXPECT_EQ(str(value(stored, "idmbl")), str(text));
        EXPECT_EQ(str(value(stored, "idjobno")), str(text));
    }

    // 10 000 characters pasted: the field keeps what its column takes.
    open(stored);
    QApplication::clipboard()->setText(QString(10000, u'7'));
    type(Child<TVxRzButtonEdit>(*editor, "tbMBL"), QString());
    pressKey(Qt::Key_V, Qt::ControlModifier);
    click(Child<QPushButton>(*editor, "bSave"));
    // The field keeps 35 characters of the 10 000 pasted, which is what idmbl takes.
    EXPECT_EQ(str(value(stored, "idmbl")), std::string(35, '7'));

    // An emoji cannot be stored: the message names the column, nothing changes.
    const QStringList before = snapshot();
    open(stored);
    QApplication::clipboard()->setText(u8("MBL 😀"));
    type(Child<TVxRzButtonEdit>(*editor, "tbMBL"), QString());
    pressKey(Qt::Key_V, Qt::ControlModifier);
    {
        ModalScript script;
        script.then([](QWidget *w) {
            auto *message = qobject_cast<QMessageBox *>(w);
            ASSERT_TRUE(message);
            // The error names the column idmbl. After it, the editor still holds the unsaved
            // change.
            EXPECT_TRUE(message->text().contains(QStringLiteral("idmbl"))) << str(message->text());
            message->accept();
        });
        click(Child<QPushButton>(*editor, "bSave"));
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(editor->changed());
}

TEST_F(TfrmCMANTest, EnterMovesOnF2FindsAndInsertOpensTheMasterDataDialog)
{
    addManifest(QStringLiteral("N"), QString(), QStringLiteral("9-Original"), {});
    open(stored);
    QTest::mouseClick(Child<TVxRzButtonEdit>(*editor, "tbCarLicense"), Qt::LeftButton);
    // Enter moves focus to the next field instead of acting on the form.
    pressKey(Qt::Key_Return);
    EXPECT_EQ(str(editor->focusWidget()->objectName()), "tbCarBrandName");

    // F2 in the car country lists the countries; Enter takes the current one.
    type(Child<TVxRzButtonEdit>(*editor, "tbCarCountry"), QStringLiteral("TH"));
    {
        ModalScript script;
        // Return inside the find window takes its current row, which is TH after the typed filter.
        script.on<TfrmFind>([](TfrmFind *) { pressKey(Qt::Key_Return); });
        pressKey(Qt::Key_F2);
        EXPECT_EQ(script.stepsRun(), 1);
    }
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbCarCountry")->text()), "TH");
    // The country's name comes from the reference seed.
    EXPECT_EQ(Child<TVxRzButtonEdit>(*editor, "tbCarCountryTxt")->text(), u8("ไทย"));

    // Leaving a port code names the port.
    type(Child<TVxRzButtonEdit>(*editor, "tbPortLoading"), QStringLiteral("THBKK"));
    // Leaving the port code fills only its own name box, and the discharge name stays empty.
    pressKey(Qt::Key_Return);
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbPortLoadingName")->text()), "Bangkok");
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbPortDischargeName")->text()), "");

    // Ins on the car licence opens the car-and-driver dialog, modally.
    QTest::mouseClick(Child<TVxRzButtonEdit>(*editor, "tbCarLicense"), Qt::LeftButton);
    {
        ModalScript script;
        script.then([](QWidget *w) {
            // Any dialog is rejected. The check is only that exactly one opened and that the
            // licence kept its value.
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
        });
        pressKey(Qt::Key_Insert);
        EXPECT_EQ(script.stepsRun(), 1);
    }
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbCarLicense")->text()), "70-1234");
}

TEST_F(TfrmCMANTest, TrailerSavedFromTheHeaderFillsItsBoxesOnly)
{
    addManifest(QStringLiteral("N"), QString(), QStringLiteral("9-Original"), {});
    open(stored);
    QTest::mouseClick(Child<TVxRzButtonEdit>(*editor, "tbTLicense2"), Qt::LeftButton);
    {
        ModalScript script;
        script.on<TfrmCarDriver>([](TfrmCarDriver *d) {
            // Opened from a trailer box, the car-and-driver dialog disables the driver name.
            EXPECT_FALSE(Child<TVxRzButtonEdit>(*d, "tbDriverName")->isEnabled());
            retype(Child<TVxRzButtonEdit>(*d, "tbCarLicense"), QStringLiteral("71-555"));
            retype(Child<TVxRzButtonEdit>(*d, "tbCarBrandName"), QStringLiteral("VOLVO"));
            retype(Child<TVxRzButtonEdit>(*d, "tbCarCountry"), QStringLiteral("LA"));
            QTest::mouseClick(Child<QPushButton>(*d, "bSave"), Qt::LeftButton);
        });
        pressKey(Qt::Key_Insert);
        EXPECT_EQ(script.stepsRun(), 1);
    }
    // The saved car fills trailer 2's licence, brand and country boxes. The main car, trailer 1
    // and the driver stay as they were.
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbTLicense2")->text()), "71-555");
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbTBrandName2")->text()), "VOLVO");
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbTCountry2")->text()), "LA");
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbCarLicense")->text()), "70-1234");
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbTLicense1")->text()), "");
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbDriverName")->text()), "");
    EXPECT_TRUE(editor->changed());
    // The dialog stored the car in carinfo itself, while the header still waits for its own save.
    EXPECT_EQ(column("SELECT CONCAT(idcarlicense, '|', idcarbrandname) FROM carinfo"),
        (std::vector<std::string> { "71-555|VOLVO" }));
}

TEST_F(TfrmCMANTest, ItemGridReadsFurtherPagesAsItScrollsAndAllBeforeASort)
{
    addManifest(QStringLiteral("N"), QString(), QStringLiteral("9-Original"), {});
    // Uses MariaDB's seq_1_to_450 sequence to insert 450 items numbered 0001 to 0450, each with a
    // gross equal to its number.
    Sql::exec(cman.db(),
        QStringLiteral("INSERT INTO cmandetail (idrefno, iditem, idgross) SELECT :r, LPAD(seq, 4, '0'), seq "
                       "FROM seq_1_to_450"),
        { { QStringLiteral("r"), stored } });
    open(stored);
    // Only the first page is read at open.
    EXPECT_EQ(editor->items()->rowCount(), ManifestItemPages::defaultPageSize);

    // Clicks near the top left of the viewport to give the grid focus on a row before the Ctrl+End
    // presses.
    QTest::mouseClick(Child<DataGrid>(*editor, "DBG")->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    // Each Ctrl+End can pull in more pages. The loop is capped at ten presses, so a grid that
    // stops reading fails here instead of looping.
    for (int i = 0; i < 10 && editor->items()->rowCount() < 450; ++i)
        pressKey(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(editor->items()->rowCount(), 450);
    EXPECT_EQ(str(gridItems().last()), "0450");

    // A page that cannot be read is shown; the rows read stay.
    open(stored);
    // With the detail table renamed away, the next page read fails.
    Sql::exec(cman.db(), QStringLiteral("RENAME TABLE cmandetail TO cmandetail_away"));
    {
        ModalScript script;
        script.on<QMessageBox>([](QMessageBox *box) {
            EXPECT_EQ(str(box->objectName()), "errorDisplay");
            EXPECT_TRUE(box->text().contains(QStringLiteral("cmandetail"))) << str(box->text());
            box->accept();
        });
        QTest::mouseClick(Child<DataGrid>(*editor, "DBG")->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        pressKey(Qt::Key_End, Qt::ControlModifier);
        // Waits until the box appears, since the page read may happen after the key event returns.
        QTRY_COMPARE(script.stepsRun(), 1);
    }
    // The rows read before the failure stay loaded.
    EXPECT_EQ(editor->items()->rowCount(), ManifestItemPages::defaultPageSize);
    // Restores the table so the rest of the test, and later tests, can read it.
    Sql::exec(cman.db(), QStringLiteral("RENAME TABLE cmandetail_away TO cmandetail"));

    // A title click sorts all rows, numbers by value.
    open(stored);
    const int gross = Child<DataGrid>(*editor, "DBG")->sourceColumn(QStringLiteral("idgross"));
    const QPoint title(Child<DataGrid>(*editor, "DBG")->horizontalHeader()->sectionViewportPosition(gross) + 5, 5);
    // The first title click reads every row and then sorts.
    QTest::mouseClick(Child<DataGrid>(*editor, "DBG")->horizontalHeader()->viewport(), Qt::LeftButton, {}, title);
    // The second click reverses the order. 0450 comes first only if gross is sorted as a number,
    // because as text "99" would come before "450".
    QTest::mouseClick(Child<DataGrid>(*editor, "DBG")->horizontalHeader()->viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(editor->items()->rowCount(), 450);
    EXPECT_EQ(str(gridItems().first()), "0450");
}

// Esc or closing with unsaved changes asks first: Cancel stays, Discard
// closes without storing, Save stores and closes. Thai text, which sets no
// change mark, counts too. Ctrl+S saves.
TEST_F(TfrmCMANTest, ClosingWithUnsavedChangesAsksAndCtrlSSaves)
{
    addManifest(QStringLiteral("N"), QString(), QStringLiteral("9-Original"), { "0001" });
    open(stored);
    // A freshly loaded manifest has nothing unsaved.
    EXPECT_FALSE(editor->unsaved());
    type(Child<TVxRzButtonEdit>(*editor, "tbJobNo"), QStringLiteral("JOB-1"));
    {
        ModalScript script;
        script.on<QMessageBox>(answer(UnsavedQuestion(), QMessageBox::Cancel));
        // Escape with an edit asks UnsavedQuestion(), and Cancel keeps the window open.
        QTest::keyClick(editor.get(), Qt::Key_Escape);
    }
    EXPECT_TRUE(editor->isVisible());
    activate();
    // Ctrl+S saves without any box.
    QTest::keyClick(editor.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(str(value(stored, "idjobno")), "JOB-1");
    EXPECT_FALSE(editor->unsaved());
    {
        ModalScript none; // nothing to ask
        // After the save, Escape closes at once.
        QTest::keyClick(editor.get(), Qt::Key_Escape);
    }
    EXPECT_FALSE(editor->isVisible());

    open(stored);
    type(Child<TVxRzButtonEdit>(*editor, "tbJobNo"), u8("งานที่สอง"));
    // Thai input leaves changed() false, yet closing still asks.
    EXPECT_FALSE(editor->changed());
    {
        ModalScript script;
        script.on<QMessageBox>(answer(UnsavedQuestion(), QMessageBox::Discard));
        // Discard closes, and the stored job number stays at the last saved value.
        editor->close();
    }
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(str(value(stored, "idjobno")), "JOB-1");

    open(stored);
    type(Child<TVxRzButtonEdit>(*editor, "tbJobNo"), QStringLiteral("JOB-3"));
    {
        ModalScript script;
        script.on<QMessageBox>(answer(UnsavedQuestion(), QMessageBox::Save));
        // Save stores JOB-3 and closes.
        QTest::keyClick(editor.get(), Qt::Key_Escape);
    }
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(str(value(stored, "idjobno")), "JOB-3");
}

TEST_F(TfrmCMANTest, OpeningShowsTheStoredHeaderAndResizingCentresThePanel)
{
    // Items are inserted as 0002 and then 0001. The grid is expected to show them in item order.
    addManifest(QStringLiteral("W"), QString(), QStringLiteral("2-Pre Arrival"), { "0002", "0001" });
    Sql::exec(cman.db(), QStringLiteral("UPDATE cmanhead SET idcararrivaldate = '', iddeparturedate = '11/05/2026'"));
    open(stored);
    EXPECT_EQ(str(Child<TVxRzComboBox>(*editor, "cbbMessageFunction")->currentText()), "2-Pre Arrival");
    // An empty stored arrival date is shown as the fixed day.
    EXPECT_EQ(Child<TVxRzDateTimeEdit>(*editor, "dtecararrival")->date(), QDate(2026, 5, 10)); // empty: today
    EXPECT_EQ(Child<TVxRzDateTimeEdit>(*editor, "dteDeparture")->date(), QDate(2026, 5, 11));
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*editor, "tbPortDischarge")->text()), "THNKI");
    EXPECT_EQ(str(Child<QLabel>(*editor, "stStatus")->text()), "W");
    EXPECT_EQ(str(Child<QLabel>(*editor, "stGDate")->text()), "2026/05/09");
    // Status W is shown in its own colour in the label's style sheet.
    EXPECT_TRUE(Child<QLabel>(*editor, "stStatus")->styleSheet().contains(QStringLiteral("#ff9a35")))
        << str(Child<QLabel>(*editor, "stStatus")->styleSheet());
    EXPECT_EQ(str(gridItems().join(u',')), "0001,0002");
    EXPECT_FALSE(editor->changed());

    // Leaves maximized state so that resize takes effect.
    editor->setWindowState(Qt::WindowNoState);
    auto *panel = editor->findChild<QWidget *>(QStringLiteral("panel"));
    ASSERT_TRUE(panel);
    // Gives the window 300 px of spare room each way to centre the panel in.
    const QSize bigger = panel->size() + QSize(300, 300);
    editor->resize(bigger);
    // Lets the layout handle the resize before positions are read.
    QTest::qWait(50);
    const QRect area = panel->parentWidget()->rect();
    // The panel is centred within 1 px of its parent's area on both axes.
    EXPECT_LE(std::abs(panel->geometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(panel->geometry().center().y() - area.center().y()), 1);

    // On a 1366 x 768 office screen the window stays on it and its fields scroll.
    const QSize office(1366, 768 - 40);
    editor->resize(office);
    QTest::qWait(50);
    EXPECT_LE(editor->width(), office.width());
    EXPECT_LE(editor->height(), office.height());
    // The window's minimum height must also fit, or it could not stay on such a screen.
    EXPECT_LE(editor->minimumSizeHint().height(), office.height());
    auto *scroll = editor->findChild<QScrollArea *>(QStringLiteral("fieldsScroll"));
    ASSERT_TRUE(scroll);
    // The panel is taller than the viewport, so the fields must scroll.
    ASSERT_GT(panel->height(), scroll->viewport()->height());
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    // The grid at the bottom can still be scrolled into view.
    scroll->ensureWidgetVisible(Child<DataGrid>(*editor, "DBG"));
    EXPECT_FALSE(Child<DataGrid>(*editor, "DBG")->visibleRegion().isEmpty());
}

} // namespace

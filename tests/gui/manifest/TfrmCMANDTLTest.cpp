/*
 * Tests the manifest item editor TfrmCMANDTL against a manifest database and a reference database,
 * with the data module TDMD opened on both. The fixture writes items and their container and
 * dangerous-goods lines straight into the tables, opens the editor on one item, and reads the
 * results back through a separate observer connection. Dialogs the editor raises are answered by
 * ModalScript steps queued before the click that opens them. The tests cover loading, prior and
 * next across gaps, numbering of new items, save checks, line entry and deletion, permissions,
 * copy, delete, conflicting saves, unsaved changes, pasted text, party lookups and layout.
 */
#include "manifest/TfrmCMANDTL.h"
#include "datamodule/TDMD.h"
#include "db/SchemaInstaller.h"
#include "gui/app/ModalScript.h"
#include "input/InputRules.h"
#include "lookups/FindService.h"
#include "lookups/TfrmFind.h"
#include "manifest/EditorLook.h"
#include "masterdata/TfrmAddress.h"
#include "support/ManifestTestDb.h"
#include "support/ReferenceSeed.h"
#include "support/WindowChild.h"
#include "widgets/DataGrid.h"
#include "widgets/TVxRzButtonEdit.h"
#include "widgets/TVxRzComboBox.h"
#include "widgets/TVxRzMemo.h"

#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QToolTip>
#include <functional>
#include <memory>

using namespace manifesttest;

namespace {

using Texts = std::vector<std::string>;

// Every row the helpers write belongs to this one manifest, and the manifest header itself is
// added in SetUp.
const QString manifest = QStringLiteral("ABCD000000001");

// A manifest in its own database, the reference data for the lookups, and
// the data module on both.
class TfrmCMANDTLTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first because it provides the manifest database behind db() and
        // m_db.
        ManifestTestDb::SetUp();
        // The reference schema and the country rows must exist before UniCNT_REF opens. An ASSERT
        // failing in SetUp means the test body does not run.
        InstallSchema(ref.param(), DatabaseKind::Reference);
        referenceseed::seedCountries(ref.db());
        ASSERT_TRUE(dmd.UniCNT_REF.open(ref.param())) << str(dmd.UniCNT_REF.lastError());
        ASSERT_TRUE(dmd.UniCNT_CMAN.open(m_db.param())) << str(dmd.UniCNT_CMAN.lastError());
        // The find service is built only after both connections are open, because it is given the
        // data module.
        finds = std::make_unique<FindService>(dmd);
        manifestseed::addManifest(db(), manifest, QStringLiteral("ABCD"), QStringLiteral("N"));
    }

    // An item with every required field given, status N, and the columns of extra.
    void addItem(const QString &iditem, const QVariantMap &extra = {})
    {
        // Sets every required field with status N. idlastitem defaults to N, so a test marks its
        // last item Y through extra.
        QVariantMap row { { QStringLiteral("idrefno"), manifest }, { QStringLiteral("iditem"), iditem },
            { QStringLiteral("idgross"), 1500.25 }, { QStringLiteral("idgrossunit"), u8("KGM") },
            { QStringLiteral("idpackage"), 20 }, { QStringLiteral("idpackageunit"), u8("PK") },
            { QStringLiteral("idshippingmark"), u8("MARK ") + iditem }, { QStringLiteral("iddscgoods"), u8("ผ้าไหม") },
            { QStringLiteral("idcargotype"), u8("1-General") }, { QStringLiteral("idcargotypeindex"), 0 },
            { QStringLiteral("idcargomove"), u8("5-Consolidate") }, { QStringLiteral("idcargomoveindex"), 2 },
            { QStringLiteral("idspname"), u8("Shipper ") + iditem }, { QStringLiteral("idspcp"), u8("บริษัท ส่ง จำกัด") },
            { QStringLiteral("idsppostcode"), u8("43000") }, { QStringLiteral("idspcountry"), u8("TH") },
            { QStringLiteral("idcnname"), u8("Consignee") }, { QStringLiteral("idcncp"), u8("Lao Import") },
            { QStringLiteral("idcnpostcode"), u8("01000") }, { QStringLiteral("idcncountry"), u8("LA") },
            { QStringLiteral("idhbl"), u8("HBL-") + iditem }, { QStringLiteral("idstatus"), u8("N") },
            { QStringLiteral("idlastitem"), u8("N") } };
        // QVariantMap::insert replaces an existing key, so an extra value such as idlastitem Y
        // overrides the default instead of being added beside it.
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            row.insert(it.key(), it.value());
        insert(QStringLiteral("cmandetail"), row);
    }
    void addLine(const QString &table, const QString &iditem, const QVariantMap &values)
    {
        // refno, item and idlast are inserted after the given values, so they win over any same
        // keys the caller passes; every line starts with idlast N.
        QVariantMap row = values;
        row.insert(QStringLiteral("idrefno"), manifest);
        row.insert(QStringLiteral("iditem"), iditem);
        row.insert(QStringLiteral("idlast"), u8("N"));
        insert(table, row);
    }

    std::unique_ptr<TfrmCMANDTL> open(
        const QString &item, const QString &headerStatus = QStringLiteral("N"), const QString &controlNo = {})
    {
        // The inputs are the data module, the find service, the user clerk, the code ABCD, the
        // manifest, the item (empty for a new item), the header status and the control number.
        auto window = std::make_unique<TfrmCMANDTL>(TfrmCMANDTL::Inputs {
            dmd, *finds, QStringLiteral("clerk"), QStringLiteral("ABCD"), manifest, item, headerStatus, controlNo });
        window->show();
        EXPECT_TRUE(makeActive(window.get()));
        return window;
    }
    static TVxRzButtonEdit *box(QWidget &window, const char *name) { return Child<TVxRzButtonEdit>(window, name); }
    static void click(QWidget &window, const char *button)
    {
        QTest::mouseClick(Child<QPushButton>(window, button), Qt::LeftButton);
    }
    // Chooses a list item by keys: the list takes the focus, Home, then Down as often as needed.
    static void choose(TVxRzComboBox *list, const QString &text)
    {
        // The click opens the drop-down, and closing it gives the keys back to the combo itself.
        QTest::mouseClick(list, Qt::LeftButton);
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        ASSERT_TRUE(makeActive(list->window()));
        ASSERT_TRUE(list->hasFocus());
        pressKey(Qt::Key_Home);
        // Stops either on the wanted text or on the last entry, so a text that is missing ends on
        // the last entry and fails the check below.
        while (list->currentText() != text && list->currentIndex() < list->count() - 1)
            pressKey(Qt::Key_Down);
        ASSERT_EQ(str(list->currentText()), str(text));
    }

    // A click on a line of the grid, in its first shown column.
    static void clickLine(DataGrid *grid, int row, const char *field)
    {
        // The column is found by field name through sourceColumn. scrollTo must come first so that
        // visualRect gives a point inside the viewport.
        const QModelIndex index = grid->model()->index(row, grid->sourceColumn(QString::fromLatin1(field)));
        grid->scrollTo(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        ASSERT_EQ(grid->currentRow(), row);
    }

    QVariantMap stored(const QString &iditem)
    {
        // value(0) gives an empty map when the item is not stored, so later lookups read as empty
        // strings instead of failing.
        return rows(observer(), QStringLiteral("SELECT * FROM cmandetail WHERE idrefno = :r AND iditem = :i"),
            { { QStringLiteral("r"), manifest }, { QStringLiteral("i"), iditem } })
            .value(0);
    }
    Texts items()
    {
        // Each item appears as iditem:idlastitem, with a dash for null, in item order; for example
        // 0004:Y marks 0004 as the last item.
        return strs(column(observer(),
            QStringLiteral("SELECT CONCAT(iditem, ':', IFNULL(idlastitem, '-')) FROM cmandetail ORDER BY iditem")));
    }
    // Lines as "iditem:values:idlast" in entry order.
    Texts lines(const QString &table)
    {
        // CONCAT_WS joins with slashes. An empty idcode still leaves its slash, as in
        // 0004:/3/1203:Y. ORDER BY id follows the order the lines were inserted.
        const QString values = table == u"ctndtail"
            ? QStringLiteral("CONCAT_WS('/', idconno, idconsize, idcontype, idsealno)")
            : QStringLiteral("CONCAT_WS('/', idcode, idimo, idundg)");
        return strs(column(observer(),
            QStringLiteral("SELECT CONCAT(iditem, ':', %1, ':', idlast) FROM %2 ORDER BY id").arg(values, table)));
    }

    static ModalScript::Step answer(const char *expected, QMessageBox::StandardButton button = QMessageBox::Ok)
    {
        // The ASSERT returns only from this step, so when the window is not a message box nothing
        // is clicked and the failure is recorded.
        return [expected, button](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_TRUE(box) << w->metaObject()->className();
            EXPECT_EQ(str(box->text()), expected);
            QTest::mouseClick(box->button(button), Qt::LeftButton);
        };
    }

    // Declaration order matters: dmd is built from home.path(), so home must be declared, and
    // therefore constructed, before dmd.
    TestDatabase ref;
    TempHome home;
    TDMD dmd { home.path() };
    std::unique_ptr<FindService> finds;
};

TEST_F(TfrmCMANDTLTest, OpensAnItemWithItsFieldsLinesAndNeighbours)
{
    addItem(QStringLiteral("0001"));
    addItem(QStringLiteral("0002"),
        { { QStringLiteral("idnet"), 1234.5 }, { QStringLiteral("idcorn"), u8("N : Notify Party") },
            { QStringLiteral("idcornindex"), 1 }, { QStringLiteral("idtabranch"), u8("000012") } });
    addLine(QStringLiteral("ctndtail"), u8("0002"),
        { { QStringLiteral("idconno"), u8("ABCU1234567") }, { QStringLiteral("idconsize"), u8("22G1") },
            { QStringLiteral("idcontype"), u8("7-LCL") }, { QStringLiteral("idsealno"), u8("S-9") } });
    // Item 0002 is opened with item 0001 before it and no item after it.
    auto window = open(QStringLiteral("0002"));
    EXPECT_EQ(str(window->windowTitle()), "Car Manifest Detail");
    EXPECT_TRUE(window->isMaximized());
    EXPECT_EQ(str(Child<QLabel>(*window, "stItemNo")->text()), "0002");
    EXPECT_EQ(str(Child<QLabel>(*window, "stRefno")->text()), str(manifest));
    EXPECT_EQ(str(box(*window, "tbShipperName")->text()), "Shipper 0002");
    // Weights are shown with thousands separators and three decimals, so 1500.25 is shown as
    // 1,500.250.
    EXPECT_EQ(str(box(*window, "ibGross")->text()), "1,500.250");
    EXPECT_EQ(str(box(*window, "ibNet")->text()), "1,234.500");
    EXPECT_EQ(str(box(*window, "ibPackage")->text()), "20");
    EXPECT_EQ(str(box(*window, "tbTABranch")->text()), "000012");
    EXPECT_EQ(str(Child<TVxRzComboBox>(*window, "cbbCorN")->currentText()), "N : Notify Party");
    EXPECT_EQ(str(Child<TVxRzComboBox>(*window, "cbbCargoMovement")->currentText()), "5-Consolidate");
    EXPECT_EQ(Child<QTabWidget>(*window, "pgcAddress")->currentIndex(), 0);
    // Prior is enabled because item 0001 exists, and Next is disabled because 0002 is the highest
    // item.
    EXPECT_TRUE(Child<QPushButton>(*window, "bPrior")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*window, "bNext")->isEnabled());

    // A click on a container line copies it to the entry boxes.
    auto *grid = Child<DataGrid>(*window, "DBGCTN");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    clickLine(grid, 0, "idconno");
    EXPECT_EQ(str(box(*window, "tbContainerNo")->text()), "ABCU1234567");
    EXPECT_EQ(str(box(*window, "tbContainerCode")->text()), "22G1");
    EXPECT_EQ(str(Child<TVxRzComboBox>(*window, "cbbContainerType")->currentText()), "7-LCL");
    EXPECT_EQ(str(box(*window, "tbEseal")->text()), "S-9");
}

// Next from 0003 when 0004 is missing shows 0004 with the fields of 0003 and
// no lines; saving it stores 0004. Next on the last item is disabled.
TEST_F(TfrmCMANDTLTest, PriorAndNextOverAGap)
{
    for (const char *item : { "0001", "0003", "0005" })
        addItem(u8(item));
    addLine(QStringLiteral("dgdtail"), u8("0003"), { { QStringLiteral("idimo"), u8("3") } });
    auto window = open(QStringLiteral("0003"));
    auto *dg = Child<DataGrid>(*window, "DBG");
    EXPECT_EQ(dg->model()->rowCount(), 1);
    click(*window, "bNext");
    // Item 0004 is not stored: it is shown under its own number, carrying 0003's fields and no
    // lines of its own.
    EXPECT_EQ(str(Child<QLabel>(*window, "stItemNo")->text()), "0004");
    EXPECT_EQ(str(box(*window, "tbShipperName")->text()), "Shipper 0003");
    EXPECT_EQ(dg->model()->rowCount(), 0);
    // The next step from 0004 goes to 0005, the last item, so Next is now disabled.
    click(*window, "bNext");
    EXPECT_EQ(str(box(*window, "tbShipperName")->text()), "Shipper 0005");
    EXPECT_FALSE(Child<QPushButton>(*window, "bNext")->isEnabled());
    // Two steps back: 0005 to 0004, then 0004 to 0003, which shows 0003's single line again.
    click(*window, "bPrior");
    click(*window, "bPrior");
    EXPECT_EQ(str(Child<QLabel>(*window, "stItemNo")->text()), "0003");
    EXPECT_EQ(dg->model()->rowCount(), 1);
    // The gap at 0002 is stepped through the same way, ending on 0001, where Prior is disabled.
    click(*window, "bPrior");
    click(*window, "bPrior");
    EXPECT_EQ(str(Child<QLabel>(*window, "stItemNo")->text()), "0001");
    EXPECT_FALSE(Child<QPushButton>(*window, "bPrior")->isEnabled());
}

// A new item: the required fields typed, then Save warns that the container
// list is missing and stores the item all the same under the next number.
TEST_F(TfrmCMANDTLTest, NewItemIsNumberedAfterTheLastOne)
{
    // The highest item is 0003, so a new item is numbered 0004 and the gap at 0002 is not filled.
    addItem(QStringLiteral("0001"));
    addItem(QStringLiteral("0003"), { { QStringLiteral("idlastitem"), u8("Y") } });
    // An empty item opens a new item with defaults, such as cargo type 1-General and branch
    // 000000.
    auto window = open(QString());
    EXPECT_EQ(str(Child<TVxRzComboBox>(*window, "cbbCargoType")->currentText()), "1-General");
    EXPECT_EQ(str(box(*window, "tbShipperBranch")->text()), "000000");
    auto *save = Child<QPushButton>(*window, "bSave");

    retype(box(*window, "ibGross"), QStringLiteral("1234.5"));
    // The Save button's changed property turns true on the first edit and is cleared again by a
    // save.
    EXPECT_TRUE(save->property("changed").toBool());
    choose(Child<TVxRzComboBox>(*window, "cbbGrossUnit"), QStringLiteral("KGM"));
    retype(box(*window, "ibPackage"), QStringLiteral("12"));
    // Typed in lower case but stored as PK, as the check on the stored row shows below; the
    // country th is likewise stored as TH.
    retype(box(*window, "tbPackageUnit"), QStringLiteral("pk"));
    QTest::mouseClick(Child<TVxRzMemo>(*window, "mmShippingMark")->viewport(), Qt::LeftButton);
    typeKeys(QStringLiteral("MARK"));
    QTest::mouseClick(Child<TVxRzMemo>(*window, "mmDSCGoods")->viewport(), Qt::LeftButton);
    typeKeys(u8("ผ้าไหม"));
    for (const char *prefix : { "tbShipper", "tbConsignee" }) {
        const std::string p(prefix);
        retype(box(*window, (p + "Country").c_str()), QStringLiteral("th"));
        retype(box(*window, (p + "Name").c_str()), QStringLiteral("Name"));
        retype(box(*window, (p + "Postcode").c_str()), QStringLiteral("43000"));
        retype(box(*window, (p + "CPName").c_str()), u8("บริษัท"));
        // After the shipper fields are filled, the second tab is clicked so that the consignee
        // boxes typed next are the ones in view.
        if (p == "tbShipper")
            QTest::mouseClick(Child<QTabWidget>(*window, "pgcAddress")->tabBar(), Qt::LeftButton, {},
                Child<QTabWidget>(*window, "pgcAddress")->tabBar()->tabRect(1).center());
    }
    retype(box(*window, "tbHbl"), QStringLiteral("HBL-NEW"));
    // Transhipment with the applicant's tax number.
    Child<QTabWidget>(*window, "pgcAddress")->setCurrentIndex(3);
    for (const auto &[name, text] : std::initializer_list<std::pair<const char *, const char *>> {
             { "tbTATax", "0105560000021" }, { "tbTAName", "Applicant" }, { "tbTAStreet", "1 Road" },
             { "tbTAPostcode", "43000" }, { "tbTACountry", "TH" } })
        retype(box(*window, name), u8(text));

    ModalScript script;
    // The only warning left is the missing container list, and the item is stored anyway.
    script.then(answer("Container Details ต้องบันทึกค่า"));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(script.stepsRun(), 1);
    // The item shows its new number after the save, and the changed flag is cleared.
    EXPECT_EQ(str(Child<QLabel>(*window, "stItemNo")->text()), "0004");
    EXPECT_FALSE(save->property("changed").toBool());
    const QVariantMap row = stored(QStringLiteral("0004"));
    EXPECT_EQ(row.value(QStringLiteral("idgross")).toDouble(), 1234.5);
    EXPECT_EQ(str(row.value(QStringLiteral("idpackageunit")).toString()), "PK");
    EXPECT_EQ(str(row.value(QStringLiteral("idspcountry")).toString()), "TH");
    // The country text is filled in for the country code that was typed; it was never typed
    // itself.
    EXPECT_EQ(str(row.value(QStringLiteral("idspcountrytxt")).toString()), "ไทย");
    EXPECT_EQ(str(row.value(QStringLiteral("iddscgoods")).toString()), "ผ้าไหม");
    EXPECT_EQ(str(row.value(QStringLiteral("idcargomove")).toString()), "3-Transhipment");
    EXPECT_EQ(str(row.value(QStringLiteral("iduserpg")).toString()), "clerk");
    // Only one item is marked last: 0003 loses its Y when the new item 0004 takes it.
    EXPECT_EQ(items(), (Texts { "0001:N", "0003:N", "0004:Y" }));

    // Numbered now, the item takes lines.
    retype(box(*window, "tbIMOClass"), QStringLiteral("3"));
    retype(box(*window, "tbUNNumber"), QStringLiteral("1203"));
    click(*window, "bDGADD");
    EXPECT_EQ(lines(QStringLiteral("dgdtail")), (Texts { "0004:/3/1203:Y" }));
}

// The checks after the required fields, each with its warning and the field
// that takes the focus; the item is stored in every case.
TEST_F(TfrmCMANDTLTest, ItemCheckWarnsInOrderAndSavesAnyway)
{
    // Each case adds its overrides to a complete item. The cases show the order of the checks: a
    // missing house bill is warned before dangerous cargo, and dangerous cargo without lines is
    // warned before the missing tax number for transit to Laos. The page value is the address tab
    // that has to be current after the warning.
    const struct
    {
        const char *name;
        QVariantMap item;
        const char *warning; // nullptr: no warning
        const char *focus;
        int page;
    } cases[] = {
        { "complete item", {}, nullptr, "", 0 },
        { "missing required field first",
            { { QStringLiteral("idhbl"), u8("") }, { QStringLiteral("idcargotype"), u8("2-Dangerous") } },
            "กรอกข้อมูลไม่ครบ!!!\nHouse Bill of Lading", "tbHbl", 0 },
        { "dangerous cargo without lines",
            { { QStringLiteral("idcargotype"), u8("2-Dangerous") }, { QStringLiteral("idcargotypeindex"), 1 },
                { QStringLiteral("idcargomove"), u8("L-ผ่านแดนไปลาว") }, { QStringLiteral("idcargomoveindex"), 5 } },
            "Dangerous Goods ต้องบันทึกค่า", "tbIMOClass", 0 },
        { "transit to Laos without the applicant's tax number",
            { { QStringLiteral("idcargomove"), u8("L-ผ่านแดนไปลาว") }, { QStringLiteral("idcargomoveindex"), 5 } },
            "กรอกข้อมูลไม่ครบ!!!", "tbTATax", 3 },
        { "transit to Cambodia needs none",
            { { QStringLiteral("idcargomove"), u8("C-ผ่านแดนไปกัมพูชา") }, { QStringLiteral("idcargomoveindex"), 6 } },
            nullptr, "", 0 },
        { "consolidated with a tax number but no country",
            { { QStringLiteral("idtatax"), u8("0105560000021") }, { QStringLiteral("idtabranch"), u8("000000") },
                { QStringLiteral("idtaname"), u8("TA") }, { QStringLiteral("idtastreet"), u8("Road") },
                { QStringLiteral("idtapostcode"), u8("43000") } },
            "กรอกข้อมูลไม่ครบ!!!", "tbTACountry", 3 },
        { "freight value without currency", { { QStringLiteral("idtotalfreval"), 10.0 } }, "กรอกข้อมูลไม่ครบ!!!",
            "tbTFreCuc", 0 },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own item in the same manifest; for example the third case uses item
        // 0003.
        const QString item = QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0'));
        addItem(item, c.item);
        auto window = open(item);
        // A distinct UCR per case, checked at the end, proves that every case stored its item,
        // warnings included.
        retype(box(*window, "tbUcr"), QStringLiteral("UCR%1").arg(n));
        {
            ModalScript script;
            if (c.warning)
                script.then(answer(c.warning));
            click(*window, "bSave");
        }
        if (c.warning) {
            // The focus widget may be null, so an empty name is compared instead.
            EXPECT_EQ(str(window->focusWidget() ? window->focusWidget()->objectName() : QString()), c.focus);
            EXPECT_EQ(Child<QTabWidget>(*window, "pgcAddress")->currentIndex(), c.page);
        }
        EXPECT_EQ(str(stored(item).value(QStringLiteral("iducr")).toString()), str(QStringLiteral("UCR%1").arg(n)));
    }
}

TEST_F(TfrmCMANDTLTest, ContainerAndDangerousGoodsLines)
{
    addItem(QStringLiteral("0001"), { { QStringLiteral("idlastitem"), u8("Y") } });
    auto window = open(QStringLiteral("0001"));
    {
        ModalScript script;
        // A container number without a container code is refused: the focus moves to the code box
        // and no line is stored.
        script.then(answer("Container Code:ยังไม่ได้กรอกข้อมูล"));
        retype(box(*window, "tbContainerNo"), QStringLiteral("ABCU1"));
        click(*window, "bCTNADD");
        EXPECT_EQ(str(window->focusWidget()->objectName()), "tbContainerCode");
    }
    EXPECT_TRUE(lines(QStringLiteral("ctndtail")).empty());
    retype(box(*window, "tbContainerCode"), QStringLiteral("22G1"));
    retype(box(*window, "tbEseal"), QStringLiteral("S1"));
    click(*window, "bCTNADD");
    // The boxes are not cleared after an add, so ABCU2 reuses the code 22G1 and the seal S1. The
    // type is not typed, and each stored line shows 8-FCL.
    retype(box(*window, "tbContainerNo"), QStringLiteral("ABCU2"));
    click(*window, "bCTNADD");
    // ABCU1 is already a line of this item, so adding it again is refused with a message.
    retype(box(*window, "tbContainerNo"), QStringLiteral("ABCU1"));
    retype(box(*window, "tbEseal"), QStringLiteral("S3"));
    {
        // A container is on an item once.
        ModalScript script;
        script.then(answer("Container ABCU1 is already on item 0001."));
        click(*window, "bCTNADD");
        EXPECT_EQ(script.stepsRun(), 1);
    }
    retype(box(*window, "tbContainerNo"), QStringLiteral("ABCU3"));
    click(*window, "bCTNADD");
    // Only the newest line carries idlast Y; the earlier lines are set back to N.
    EXPECT_EQ(lines(QStringLiteral("ctndtail")),
        (Texts { "0001:ABCU1/22G1/8-FCL/S1:N", "0001:ABCU2/22G1/8-FCL/S1:N", "0001:ABCU3/22G1/8-FCL/S3:Y" }));
    auto *grid = Child<DataGrid>(*window, "DBGCTN");
    EXPECT_EQ(grid->model()->rowCount(), 3);

    // The first line chosen: it alone goes, after the question.
    clickLine(grid, 0, "idconno");
    {
        // Answering No keeps all three lines; the second click, answered Yes, deletes only the
        // chosen first line.
        ModalScript script;
        script.then(answer("Delete Container !!!", QMessageBox::No));
        script.then(answer("Delete Container !!!", QMessageBox::Yes));
        click(*window, "bCTNDEL");
        EXPECT_EQ(lines(QStringLiteral("ctndtail")).size(), 3u);
        click(*window, "bCTNDEL");
    }
    EXPECT_EQ(
        lines(QStringLiteral("ctndtail")), (Texts { "0001:ABCU2/22G1/8-FCL/S1:N", "0001:ABCU3/22G1/8-FCL/S3:Y" }));
    EXPECT_EQ(grid->model()->rowCount(), 2);

    {
        ModalScript script;
        // An IMO class without a UN number is refused, and nothing is stored.
        script.then(answer("UNDG Number:ยังไม่ได้กรอกข้อมูล"));
        retype(box(*window, "tbIMOClass"), QStringLiteral("3"));
        click(*window, "bDGADD");
    }
    retype(box(*window, "tbUNNumber"), QStringLiteral("1203"));
    click(*window, "bDGADD");
    // Two identical lines can be added; the later one carries Y.
    click(*window, "bDGADD");
    EXPECT_EQ(lines(QStringLiteral("dgdtail")), (Texts { "0001:/3/1203:N", "0001:/3/1203:Y" }));
    // Equal lines: the one chosen goes, the other stays.
    clickLine(Child<DataGrid>(*window, "DBG"), 1, "idundg");
    // The first delete removes the chosen second line and leaves one line. The next delete removes
    // the remaining line, leaving none.
    for (std::size_t left : { 1u, 0u }) {
        ModalScript script;
        script.then(answer("Delete Dangerous Goods !!!", QMessageBox::Yes));
        click(*window, "bDGDEL");
        EXPECT_EQ(lines(QStringLiteral("dgdtail")).size(), left);
    }
    EXPECT_TRUE(lines(QStringLiteral("dgdtail")).empty());
    // Without lines there is nothing to delete and no question.
    click(*window, "bDGDEL");
}

TEST_F(TfrmCMANDTLTest, LinesOfANewItemWaitForItsSave)
{
    auto window = open(QString());
    retype(box(*window, "tbContainerNo"), QStringLiteral("ABCU1"));
    retype(box(*window, "tbContainerCode"), QStringLiteral("22G1"));
    retype(box(*window, "tbIMOClass"), QStringLiteral("3"));
    retype(box(*window, "tbUNNumber"), QStringLiteral("1203"));
    // On an unsaved new item, each add button gives the same message and stores nothing.
    for (const char *add : { "bCTNADD", "bDGADD" }) {
        SCOPED_TRACE(add);
        ModalScript script;
        script.then(answer("Save the item first: containers and dangerous goods are added to a saved item."));
        click(*window, add);
        EXPECT_EQ(script.stepsRun(), 1);
    }
    EXPECT_TRUE(lines(QStringLiteral("ctndtail")).empty());
    EXPECT_TRUE(lines(QStringLiteral("dgdtail")).empty());
}

// Header waiting for customs, with a control number, accepted; an accepted
// item. Refused commands do nothing and show nothing; lines still go.
TEST_F(TfrmCMANDTLTest, PermissionsOfTheCommands)
{
    // Each case gives the header status, the control number, the item status and the expected
    // effects. Header W or a control number blocks saving, adding lines and copy. Header A
    // disables Save and Delete but still allows lines and copy. Item A blocks saving and adding
    // lines but still allows copy.
    const struct
    {
        const char *header, *control, *item;
        bool saves, addsLines, copies, saveEnabled;
    } cases[] = {
        { "N", "", "N", true, true, true, true },
        { "W", "", "N", false, false, false, true },
        { "N", "A0001", "N", false, false, false, true },
        { "A", "", "N", false, true, true, false }, // Save shown disabled
        { "N", "", "A", false, false, true, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.header) + "/" + c.control + "/" + c.item);
        // Both tables are cleared, so every case starts from one item with the single line OLD1.
        Sql::exec(db(), QStringLiteral("DELETE FROM cmandetail"));
        Sql::exec(db(), QStringLiteral("DELETE FROM ctndtail"));
        addItem(QStringLiteral("0001"), { { QStringLiteral("idstatus"), u8(c.item) } });
        addLine(QStringLiteral("ctndtail"), u8("0001"),
            { { QStringLiteral("idconno"), u8("OLD1") }, { QStringLiteral("idconsize"), u8("22G1") },
                { QStringLiteral("idcontype"), u8("8-FCL") } });
        auto window = open(QStringLiteral("0001"), u8(c.header), u8(c.control));
        EXPECT_EQ(Child<QPushButton>(*window, "bSave")->isEnabled(), c.saveEnabled);
        EXPECT_EQ(Child<QPushButton>(*window, "bDelete")->isEnabled(), c.saveEnabled);
        retype(box(*window, "tbUcr"), QStringLiteral("CHANGED"));
        click(*window, "bSave");
        // Only the stored UCR shows whether Save took effect, because a refused save shows no
        // message.
        EXPECT_EQ(stored(QStringLiteral("0001")).value(QStringLiteral("iducr")).toString() == u"CHANGED", c.saves);
        retype(box(*window, "tbContainerNo"), QStringLiteral("NEW1"));
        retype(box(*window, "tbContainerCode"), QStringLiteral("45G1"));
        click(*window, "bCTNADD");
        EXPECT_EQ(lines(QStringLiteral("ctndtail")).size(), c.addsLines ? 2u : 1u);
        {
            ModalScript script;
            script.then(answer("Delete Container !!!", QMessageBox::Yes));
            click(*window, "bCTNDEL");
        }
        // A line is deleted in every case, so the count falls by one from whatever the add left.
        EXPECT_EQ(lines(QStringLiteral("ctndtail")).size(), c.addsLines ? 1u : 0u);
        {
            ModalScript script;
            // When copying is allowed, an input dialog opens and is cancelled; when it is not, no
            // dialog opens at all.
            if (c.copies)
                script.on<QInputDialog>([](QInputDialog *d) { d->reject(); });
            click(*window, "bCopy");
            EXPECT_EQ(script.stepsRun(), c.copies ? 1 : 0);
        }
    }
}

// Copy asks until the answer is a whole number, appends the copies with the
// lines of the item and closes.
TEST_F(TfrmCMANDTLTest, CopyWithTheAnswerThree)
{
    // Five items, with 0005 marked last. The item being copied, 0002, has one container line and
    // one dangerous-goods line.
    for (const char *item : { "0001", "0002", "0003", "0004", "0005" })
        addItem(u8(item), { { QStringLiteral("idlastitem"), u8(item) == u"0005" ? u8("Y") : u8("N") } });
    addLine(QStringLiteral("ctndtail"), u8("0002"),
        { { QStringLiteral("idconno"), u8("ABCU1") }, { QStringLiteral("idconsize"), u8("22G1") },
            { QStringLiteral("idcontype"), u8("8-FCL") }, { QStringLiteral("idsealno"), u8("S") } });
    addLine(QStringLiteral("dgdtail"), u8("0002"),
        { { QStringLiteral("idcode"), u8("F") }, { QStringLiteral("idimo"), u8("3") },
            { QStringLiteral("idundg"), u8("1203") } });
    auto window = open(QStringLiteral("0002"));
    ModalScript script;
    const auto reply = [](const char *keys) {
        return [keys](QInputDialog *d) {
            EXPECT_EQ(str(d->windowTitle()), "Copy Item");
            EXPECT_EQ(str(d->labelText()), "จำนวนรายการที่เพิ่ม");
            // The dialog starts at 0 each time it is shown; the first answer, three, is not a
            // whole number, so the question is asked again.
            EXPECT_EQ(str(d->textValue()), "0");
            clearFocusedText();
            typeKeys(QString::fromLatin1(keys));
            pressKey(Qt::Key_Return);
        };
    };
    // Steps run in the order they are queued: the first dialog receives three and the second
    // receives 3.
    script.on<QInputDialog>(reply("three")).on<QInputDialog>(reply("3"));
    click(*window, "bCopy");
    EXPECT_EQ(script.stepsRun(), 2);
    EXPECT_FALSE(window->isVisible());
    // The window was closed by the copy, not by a delete, so DeleteDTL reports false.
    EXPECT_FALSE(window->DeleteDTL());
    // The copies are numbered 0006 to 0008, after the last item 0005, and the last-item mark moves
    // to 0008.
    EXPECT_EQ(items(), (Texts { "0001:N", "0002:N", "0003:N", "0004:N", "0005:N", "0006:N", "0007:N", "0008:Y" }));
    // Each copy takes the item's lines, which gives one original and three copies in both line
    // tables.
    EXPECT_EQ(lines(QStringLiteral("dgdtail")),
        (Texts { "0002:F/3/1203:N", "0006:F/3/1203:N", "0007:F/3/1203:N", "0008:F/3/1203:N" }));
    EXPECT_EQ(lines(QStringLiteral("ctndtail")).size(), 4u);
}

TEST_F(TfrmCMANDTLTest, DeleteAsksAndCloses)
{
    addItem(QStringLiteral("0001"));
    addItem(QStringLiteral("0002"), { { QStringLiteral("idlastitem"), u8("Y") } });
    addLine(QStringLiteral("dgdtail"), u8("0002"), { { QStringLiteral("idimo"), u8("3") } });
    auto window = open(QStringLiteral("0002"));
    {
        // Answering No keeps the window open and both items stored.
        ModalScript script;
        script.then(answer("ต้องการลบใช่หรือไม่", QMessageBox::No));
        click(*window, "bDelete");
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(items().size(), 2u);
    {
        ModalScript script;
        script.then(answer("ต้องการลบใช่หรือไม่", QMessageBox::Yes));
        click(*window, "bDelete");
    }
    // After a Yes, the window closes and DeleteDTL reports true. The remaining item 0001 becomes
    // the last item, and the deleted item's line is removed.
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->DeleteDTL());
    EXPECT_EQ(items(), (Texts { "0001:Y" }));
    EXPECT_TRUE(lines(QStringLiteral("dgdtail")).empty());
}

// Two workstations have the item open; the second save is told and the user
// reloads or overwrites.
TEST_F(TfrmCMANDTLTest, SecondSaveOfTheSameItem)
{
    // Both loop passes use the same stored item 0001, and each pass opens two fresh windows on it.
    addItem(QStringLiteral("0001"), { { QStringLiteral("idlastitem"), u8("Y") } });
    for (const char *choice : { "Reload", "Overwrite" }) {
        SCOPED_TRACE(choice);
        // The second window loads the item before the first window saves, so its later save meets
        // a stored row that has changed.
        auto first = open(QStringLiteral("0001"));
        auto second = open(QStringLiteral("0001"));
        retype(box(*first, "tbHbl"), QStringLiteral("FIRST"));
        click(*first, "bSave");
        retype(box(*second, "tbHbl"), QStringLiteral("SECOND"));
        ModalScript script;
        // Clicks the button whose text matches the choice, Reload or Overwrite.
        script.on<QMessageBox>([choice](QMessageBox *box) {
            EXPECT_TRUE(box->text().contains(u8("changed on another workstation"))) << str(box->text());
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == QString::fromLatin1(choice))
                    QTest::mouseClick(b, Qt::LeftButton);
            }
        });
        click(*second, "bSave");
        EXPECT_EQ(script.stepsRun(), 1);
        const bool overwrite = std::string(choice) == "Overwrite";
        // Reload keeps the first window's value and shows it in the second window; Overwrite
        // stores the second window's value.
        EXPECT_EQ(str(stored(QStringLiteral("0001")).value(QStringLiteral("idhbl")).toString()),
            overwrite ? "SECOND" : "FIRST");
        EXPECT_EQ(str(box(*second, "tbHbl")->text()), overwrite ? "SECOND" : "FIRST");
        // Reloaded, the next save goes through.
        retype(box(*second, "tbHbl"), QStringLiteral("THIRD"));
        // After reloading or overwriting, the second window's next save goes through without the
        // conflict box.
        click(*second, "bSave");
        EXPECT_EQ(str(stored(QStringLiteral("0001")).value(QStringLiteral("idhbl")).toString()), "THIRD");
    }
}

// Esc with unsaved changes asks to save, discard or go back; Ctrl+S saves.
TEST_F(TfrmCMANDTLTest, EscWithUnsavedChangesAsksAndCtrlSSaves)
{
    addItem(QStringLiteral("0001"), { { QStringLiteral("idlastitem"), u8("Y") } });
    auto window = open(QStringLiteral("0001"));
    retype(box(*window, "tbHbl"), QStringLiteral("HBL-X"));
    const auto unsaved = [](QMessageBox::StandardButton button) {
        return [button](QMessageBox *box) {
            EXPECT_EQ(box->text(), UnsavedQuestion());
            QTest::mouseClick(box->button(button), Qt::LeftButton);
        };
    };
    {
        // Cancel keeps the window open with its edit unsaved.
        ModalScript script;
        script.on<QMessageBox>(unsaved(QMessageBox::Cancel));
        pressKey(Qt::Key_Escape);
    }
    EXPECT_TRUE(window->isVisible());
    // The window has to be active again after the box closes, so that Ctrl+S reaches it.
    ASSERT_TRUE(makeActive(window.get()));
    pressKey(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(str(stored(QStringLiteral("0001")).value(QStringLiteral("idhbl")).toString()), "HBL-X");
    retype(box(*window, "tbHbl"), QStringLiteral("HBL-Y"));
    {
        ModalScript script;
        // Discard closes the window without saving, so HBL-X stays stored, not HBL-Y.
        script.on<QMessageBox>(unsaved(QMessageBox::Discard));
        pressKey(Qt::Key_Escape);
    }
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(str(stored(QStringLiteral("0001")).value(QStringLiteral("idhbl")).toString()), "HBL-X");
}

// Text typed or pasted into the fields is stored as shown, or refused with a
// message that names the field, and nothing changes.
TEST_F(TfrmCMANDTLTest, HostileTextIsStoredAsShownOrRefused)
{
    // Quotes, backslashes and text shaped like SQL are stored exactly as shown. Texts longer than
    // the box are cut at its length, with a tooltip naming the length kept. Text with the emoji is
    // refused with a message naming the column, and the row is left unchanged.
    addItem(QStringLiteral("0001"), { { QStringLiteral("idlastitem"), u8("Y") } });
    const struct
    {
        const char *field;
        const char *column;
        QString text;
        bool memo;
        const char *refusal; // part of the message; nullptr: stored
    } cases[] = {
        { "tbHbl", "idhbl", u8("O'Brien \"B\" \\n"), false, nullptr },
        { "tbShipperCPName", "idspcp", u8("'; DROP TABLE cmandetail; --"), false, nullptr },
        { "mmShippingMark", "idshippingmark", u8("ผ้าไหม ๑๒๓ \\' \\\\"), true, nullptr },
        { "mmDSCGoods", "iddscgoods", QString(10000, u'x'), true, nullptr }, // cut at the box's 512
        { "tbShipperName", "idspname", QString(10000, u'y'), false, nullptr }, // cut at the box's 70
        { "tbUcr", "iducr", u8("UCR 😀"), false, "iducr has characters the database cannot store" },
        { "mmInvNo", "idinv", u8("INV-1 😀"), true, "idinv has characters the database cannot store" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        // A fresh window per case, with the row read before the save for comparison.
        auto window = open(QStringLiteral("0001"));
        const QVariantMap before = stored(QStringLiteral("0001"));
        QWidget *field = c.memo ? static_cast<QWidget *>(Child<TVxRzMemo>(*window, c.field)->viewport())
                                : static_cast<QWidget *>(box(*window, c.field));
        // Ctrl+A followed by a paste replaces the whole content, so the box holds only the pasted
        // text.
        QTest::mouseClick(field, Qt::LeftButton);
        pressKey(Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(c.text);
        pressKey(Qt::Key_V, Qt::ControlModifier);
        const QString shown
            = c.memo ? Child<TVxRzMemo>(*window, c.field)->toPlainText() : box(*window, c.field)->text();
        // A box that keeps fewer characters than were pasted must show the cut note for the length
        // it kept; for example the 512 kept from 10000.
        if (shown.size() < c.text.size()) { // cut, and said so
            EXPECT_EQ(str(QToolTip::text()), str(CutToWidthNote(int(shown.size()))));
        }
        ModalScript script;
        if (c.refusal)
            script.on<QMessageBox>([&c](QMessageBox *box) {
                EXPECT_TRUE(box->text().contains(QString::fromLatin1(c.refusal))) << str(box->text());
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            });
        click(*window, "bSave");
        EXPECT_EQ(script.stepsRun(), c.refusal ? 1 : 0);
        if (c.refusal) {
            expectSameRow(stored(QStringLiteral("0001")), before);
        } else {
            EXPECT_EQ(str(stored(QStringLiteral("0001")).value(QString::fromLatin1(c.column)).toString()), str(shown));
            // What is stored equals what the box shows, and what it shows is the start of what was
            // pasted.
            EXPECT_EQ(str(shown), str(c.text.left(shown.size())));
        }
    }
    // None of the saves created a new item.
    EXPECT_EQ(items(), (Texts { "0001:Y" }));
}

// F2 in a page's code box lists that page's party table; the row chosen fills
// the page's twelve fields.
TEST_F(TfrmCMANDTLTest, PartyFindFillsThePage)
{
    // The page index selects both the party table and the prefix of the page's boxes.
    addItem(QStringLiteral("0001"));
    const char *tables[] = { "shipper", "consignee", "notifyparty", "transhipmentap" };
    const char *prefixes[] = { "tbShipper", "tbConsignee", "tbNotify", "tbTA" };
    for (int page = 0; page < 4; ++page) {
        // The tag is the first four letters of the table name in upper case, so shipper gives SHIP
        // and the code SHIP1. The tax and branch numbers end in the page number, so each page's
        // values differ.
        const QString tag = QString::fromLatin1(tables[page]).left(4).toUpper();
        insert(QString::fromLatin1(tables[page]),
            { { QStringLiteral("idcode"), tag + u'1' }, { QStringLiteral("idname"), tag + QStringLiteral(" name") },
                { QStringLiteral("idcpname"), tag + u8(" บริษัท") }, { QStringLiteral("idstreet"), tag + u8(" street") },
                { QStringLiteral("iddistrict"), u8("ในเมือง") }, { QStringLiteral("idsubprovince"), u8("เมือง") },
                { QStringLiteral("idprovince"), u8("หนองคาย") }, { QStringLiteral("idpostcode"), u8("43000") },
                { QStringLiteral("idcountry"), u8("TH") }, { QStringLiteral("idcountrytxt"), u8("ไทย") },
                { QStringLiteral("idtax"), u8("010556000002") + QString::number(page) },
                { QStringLiteral("idbranch"), u8("00000") + QString::number(page) } });
    }
    auto window = open(QStringLiteral("0001"));
    auto *pages = Child<QTabWidget>(*window, "pgcAddress");
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(tables[page]);
        const QString tag = QString::fromLatin1(tables[page]).left(4).toUpper();
        QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(page).center());
        const std::string prefix(prefixes[page]);
        const auto field = [&](const char *suffix) { return box(*window, (prefix + suffix).c_str()); };
        // F2 is pressed in the page's code box, and Return chooses the current row, which is the
        // only row in that table.
        QTest::mouseClick(field("Code"), Qt::LeftButton);
        ModalScript script;
        script.on<TfrmFind>([](TfrmFind *) { pressKey(Qt::Key_Return); });
        pressKey(Qt::Key_F2);
        EXPECT_EQ(script.stepsRun(), 1);
        EXPECT_EQ(str(field("Code")->text()), str(tag + u'1'));
        EXPECT_EQ(str(field("Name")->text()), str(tag + QStringLiteral(" name")));
        EXPECT_EQ(str(field("CPName")->text()), str(tag + u8(" บริษัท")));
        EXPECT_EQ(str(field("Street")->text()), str(tag + u8(" street")));
        EXPECT_EQ(str(field("District")->text()), "ในเมือง");
        EXPECT_EQ(str(field("SubProvince")->text()), "เมือง");
        EXPECT_EQ(str(field("Province")->text()), "หนองคาย");
        EXPECT_EQ(str(field("Postcode")->text()), "43000");
        EXPECT_EQ(str(field("Country")->text()), "TH");
        // On the shipper page the country text box is named tbShipperCountryTXT instead of
        // following the prefix.
        EXPECT_EQ(str((page == 0 ? box(*window, "tbShipperCountryTXT") : field("CountryTxt"))->text()), "ไทย");
        EXPECT_EQ(str(field("Tax")->text()), str(u8("010556000002") + QString::number(page)));
        EXPECT_EQ(str(field("Branch")->text()), str(u8("00000") + QString::number(page)));
        // The editor has to be active again before the next page's click and F2.
        ASSERT_TRUE(makeActive(window.get()));
    }
    // Filling a page from the lookup marks the window as changed.
    EXPECT_TRUE(Child<QPushButton>(*window, "bSave")->property("changed").toBool());
}

// The field panel stays in the middle of the window as it is resized.
TEST_F(TfrmCMANDTLTest, PanelCentredOnResize)
{
    addItem(QStringLiteral("0001"));
    auto window = open(QStringLiteral("0001"));
    // The window leaves the maximised state so that the resizes below take effect.
    window->showNormal();
    auto *panel = Child<QWidget>(*window, "panel");
    for (const QSize size : { QSize(1400, 1000), QSize(1800, 1000) }) {
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
        QApplication::processEvents();
        const QRect area = panel->geometry();
        // The panel's centre may be off the window's centre by at most 2 pixels, and the panel
        // stays narrower than the window.
        EXPECT_LE(std::abs(area.center().x() - window->width() / 2), 2) << size.width();
        EXPECT_LT(area.width(), window->width()) << size.width();
    }
    // On a 1366 x 768 office screen the window stays on it and its fields scroll.
    const QSize office(1366, 768 - 40);
    window->resize(office);
    QTRY_COMPARE(window->size(), office);
    auto *scroll = Child<QScrollArea>(*window, "fieldsScroll");
    ASSERT_TRUE(scroll);
    // The lowest button, bDGDEL, can be scrolled into view inside the fields scroll area.
    scroll->ensureWidgetVisible(Child<QPushButton>(*window, "bDGDEL"));
    EXPECT_FALSE(Child<QPushButton>(*window, "bDGDEL")->visibleRegion().isEmpty());
}

// A manifest that has item 9999 takes no further item: Save says why and
// stores nothing.
TEST_F(TfrmCMANDTLTest, NoNewItemAfter9999)
{
    addItem(QStringLiteral("9999"), { { QStringLiteral("idlastitem"), u8("Y") } });
    auto window = open(QStringLiteral("9999"));
    // Item 9999 stays shown because there is no next item to move to.
    click(*window, "bNext"); // disabled on the last item
    EXPECT_EQ(str(Child<QLabel>(*window, "stItemNo")->text()), "9999");
    // The first window is destroyed before a new item window is opened.
    window.reset();
    window = open(QString());
    for (const auto &[name, text] : std::initializer_list<std::pair<const char *, const char *>> { { "ibGross", "1" },
             { "tbPackageUnit", "PK" }, { "tbShipperCountry", "TH" }, { "tbShipperName", "S" },
             { "tbShipperPostcode", "1" }, { "tbShipperCPName", "S" } })
        retype(box(*window, name), u8(text));
    // Gross weight unit is left out, so Save first warns about it; the second box must name 9999.
    ModalScript script;
    script.then(answer("กรอกข้อมูลไม่ครบ!!!\nGross Weight Unit"));
    script.on<QMessageBox>([](QMessageBox *box) {
        EXPECT_TRUE(box->text().contains(u8("9999"))) << str(box->text());
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    click(*window, "bSave");
    EXPECT_EQ(script.stepsRun(), 2);
    // The new item got no number, and nothing was stored beyond 9999.
    EXPECT_EQ(str(Child<QLabel>(*window, "stItemNo")->text()), "");
    EXPECT_EQ(items(), (Texts { "9999:Y" }));
}

// Ins in a page's code box opens the party dialog on the page's fields; what
// it saves comes back into the page.
TEST_F(TfrmCMANDTLTest, PartyDialogStartsFromThePageAndFillsIt)
{
    // The item's consignee code is C1. The name Consignee and the postcode 01000 come from the
    // defaults of addItem.
    addItem(QStringLiteral("0001"), { { QStringLiteral("idcncode"), u8("C1") } });
    auto window = open(QStringLiteral("0001"));
    auto *pages = Child<QTabWidget>(*window, "pgcAddress");
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
    QTest::mouseClick(box(*window, "tbConsigneeCode"), Qt::LeftButton);
    ModalScript script;
    // The dialog opens filled from the consignee page's boxes; the street is changed and the
    // dialog saved.
    script.on<TfrmAddress>([](TfrmAddress *d) {
        EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbCode")->text()), "C1");
        EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbName")->text()), "Consignee");
        EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbPostcode")->text()), "01000");
        retype(Child<TVxRzButtonEdit>(*d, "tbStreet"), u8("ถนนใหม่"));
        QTest::mouseClick(Child<QPushButton>(*d, "bSave"), Qt::LeftButton);
    });
    // Insert is pressed while the focus is in the consignee code box.
    pressKey(Qt::Key_Insert);
    EXPECT_EQ(script.stepsRun(), 1);
    // The street saved in the dialog comes back into the page, and the country LA is shown there
    // as well.
    EXPECT_EQ(str(box(*window, "tbConsigneeStreet")->text()), "ถนนใหม่");
    EXPECT_EQ(str(box(*window, "tbConsigneeCountry")->text()), "LA");
    EXPECT_EQ(column(observer(), QStringLiteral("SELECT idstreet FROM consignee WHERE idcode = 'C1'")),
        QStringList { u8("ถนนใหม่") });
    EXPECT_TRUE(Child<QPushButton>(*window, "bSave")->property("changed").toBool());
}

} // namespace

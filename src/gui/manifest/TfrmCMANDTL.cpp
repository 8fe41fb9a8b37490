#include "manifest/TfrmCMANDTL.h"

#include "db/ResultTable.h"
#include "db/TDMD.h"
#include "input/InputRules.h"
#include "lookups/FindService.h"
#include "manifest/EditorLook.h"
#include "manifest/ItemCheck.h"
#include "widgets/CheckEmptyVAL.h"
#include "widgets/DataGrid.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/GridHelpers.h"
#include "widgets/PlainText.h"
#include "widgets/TVxRzButtonEdit.h"
#include "widgets/TVxRzComboBox.h"
#include "widgets/TVxRzMemo.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>

namespace {

constexpr int memoLength = 512;
// Number boxes are not cut: a long number shown with separators must stay whole.
constexpr int numberLength = 32767;

// Asks the question with Yes and No; true on Yes.
bool confirm(QWidget *parent, const QString &text)
{
    return PlainMessageBox::question(parent, parent->windowTitle(), text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

QStringList lineColumns(const QStringList &fieldsAndTitles)
{
    QStringList layout { QString::number(fieldsAndTitles.size() / 2) };
    for (qsizetype i = 0; i + 1 < fieldsAndTitles.size(); i += 2)
        layout << fieldsAndTitles.at(i) << fieldsAndTitles.at(i + 1) << QStringLiteral("83") << QStringLiteral("L");
    return layout;
}

} // namespace

TfrmCMANDTL::TfrmCMANDTL(const Inputs &inputs, QWidget *parent)
    : QDialog(parent)
    , m_inputs(inputs)
    , m_store(inputs.dmd.UniCNT_CMAN.database(), inputs.RefNO)
{
    setWindowTitle(QStringLiteral("Car Manifest Detail"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    uniQCT = new ResultTable(this);
    uniQDG = new ResultTable(this);
    createControls();
    layoutControls();
    connectLookups();
    setDefaults();

    stUserLogin->setText(inputs.userLogin);
    stBox->setText(inputs.BOX);
    stRefno->setText(inputs.RefNO);
    showItemNo(inputs.ItemNo);

    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

TfrmCMANDTL::~TfrmCMANDTL() = default;

TVxRzButtonEdit *TfrmCMANDTL::edit(const QString &name, int maxLength, const QString &hint)
{
    auto *box = new TVxRzButtonEdit;
    box->setObjectName(name);
    box->setMaxLength(maxLength);
    box->setToolTip(hint);
    return box;
}

TVxRzComboBox *TfrmCMANDTL::list(const QString &name, const QStringList &items, const QStringList &values)
{
    auto *box = new TVxRzComboBox;
    box->setObjectName(name);
    box->addItems(items);
    box->setValues(values);
    box->setCurrentIndex(-1);
    return box;
}

TVxRzMemo *TfrmCMANDTL::memo(const QString &name, const QString &hint)
{
    auto *box = new TVxRzMemo;
    box->setObjectName(name);
    box->setToolTip(hint);
    // Typed and pasted text alike stops at the column's width.
    connect(box, &QPlainTextEdit::textChanged, box, [box] {
        const QString text = box->toPlainText();
        if (text.size() <= memoLength)
            return;
        const QSignalBlocker blocker(box);
        box->setPlainText(text.left(memoLength));
        box->moveCursor(QTextCursor::End);
        QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), CutToWidthNote(memoLength), box);
    });
    return box;
}

void TfrmCMANDTL::bind(QWidget *control, const QString &column, Kind kind, const QString &indexColumn)
{
    m_bindings.append({ control, column, kind, indexColumn });
}

// The required controls first, in the order the required-field check walks them.
void TfrmCMANDTL::createControls()
{
    const QColor required(Qt::red);
    ibGross = edit(QStringLiteral("ibGross"), numberLength, QStringLiteral("Gross Weight"));
    ibGross->setRealOnly(true);
    ibGross->setDigitFormat(QStringLiteral("#,##0.000"));
    cbbGrossUnit = list(QStringLiteral("cbbGrossUnit"),
        { QStringLiteral("KGM"), QStringLiteral("TNE"), QStringLiteral("GRM"), QStringLiteral("CTM") });
    cbbGrossUnit->setToolTip(QStringLiteral("Gross Weight Unit"));
    ibPackage = edit(QStringLiteral("ibPackage"), numberLength, QStringLiteral("Package"));
    ibPackage->setIntegersOnly(true);
    ibPackage->setDigitFormat(QStringLiteral("#,##0"));
    tbPackageUnit = edit(QStringLiteral("tbPackageUnit"), 2, QStringLiteral("Package Unit"));
    mmShippingMark = memo(QStringLiteral("mmShippingMark"), QStringLiteral("Shipping Mark"));
    mmDSCGoods = memo(QStringLiteral("mmDSCGoods"), QStringLiteral("รายละเอียดของสินค้า"));
    cbbCargoType = list(QStringLiteral("cbbCargoType"),
        { QStringLiteral("1-General"), QStringLiteral("2-Dangerous"), QStringLiteral("7-ของสดของเสียง่าย") },
        { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("7") });
    cbbCargoType->setToolTip(QStringLiteral("Cargo Type"));
    cbbCargoMovement = list(QStringLiteral("cbbCargoMovement"),
        { QStringLiteral("3-Transhipment"), QStringLiteral("4-Over side"), QStringLiteral("5-Consolidate"),
            QStringLiteral("6-Through Cargo"), QStringLiteral("7-Transit"), QStringLiteral("L-ผ่านแดนไปลาว"),
            QStringLiteral("C-ผ่านแดนไปกัมพูชา"), QStringLiteral("M-ผ่านแดนไปมาเลเซีย"), QStringLiteral("B-ผ่านแดนไปพม่า"),
            QStringLiteral("O-Other") },
        { QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
            QStringLiteral("L"), QStringLiteral("C"), QStringLiteral("M"), QStringLiteral("B"), QStringLiteral("O") });
    cbbCargoMovement->setToolTip(QStringLiteral("Cargo Movement"));
    for (TVxRzButtonEdit *box : { ibGross, ibPackage, tbPackageUnit })
        box->setFrameHotColor(required);
    for (TVxRzComboBox *box : { cbbGrossUnit, cbbCargoType, cbbCargoMovement })
        box->setFrameHotColor(required);
    mmShippingMark->setFrameHotColor(required);
    mmDSCGoods->setFrameHotColor(required);

    m_shipper.table = QStringLiteral("shipper");
    m_consignee.table = QStringLiteral("consignee");
    m_notify.table = QStringLiteral("notifyparty");
    m_applicant.table = QStringLiteral("transhipmentapplicant");
    createPartyControls(m_shipper, QStringLiteral("tbShipper"), QStringLiteral("idsp"), true, false);
    createPartyControls(m_consignee, QStringLiteral("tbConsignee"), QStringLiteral("idcn"), true, false);
    createPartyControls(m_notify, QStringLiteral("tbNotify"), QStringLiteral("idnp"), false, false);
    createPartyControls(m_applicant, QStringLiteral("tbTA"), QStringLiteral("idta"), false, true);
    m_shipper.countryTxt->setObjectName(QStringLiteral("tbShipperCountryTXT"));

    tbHbl = edit(QStringLiteral("tbHbl"), 35, QStringLiteral("House Bill of Lading"));
    tbHbl->setFrameHotColor(required);
    tbUcr = edit(QStringLiteral("tbUcr"), 35, QStringLiteral("หมายเลขเฉพาะที่กำหนดให้กับสินค้า ทั้งการนำเข้า/ส่งออก/ผ่านแดน"));
    tbPortRP = edit(QStringLiteral("tbPortRP"), 5);
    tbPortRP->setUpperCase(true);
    tbPortRPTxt = edit(QStringLiteral("tbPortRPTxt"), 255);
    tbPortRPTxt->setReadOnly(true);
    ibNet = edit(QStringLiteral("ibNet"), numberLength);
    ibNet->setRealOnly(true);
    ibNet->setDigitFormat(QStringLiteral("#,##0.000"));
    cbbNetUnit = list(QStringLiteral("cbbNetUnit"),
        { QStringLiteral("KGM"), QStringLiteral("TNE"), QStringLiteral("GRM"), QStringLiteral("CTM") });
    ibQty = edit(QStringLiteral("ibQty"), numberLength);
    ibQty->setRealOnly(true);
    ibQty->setDigitFormat(QStringLiteral("#,##0.000"));
    tbQtyUnit = edit(QStringLiteral("tbQtyUnit"), 3);
    ibTFreVal = edit(QStringLiteral("ibTFreVal"), numberLength, QStringLiteral("มูลค่าระวางสินค้ารวม"));
    tbTFreCuc = edit(QStringLiteral("tbTFreCuc"), 3);
    ibBFreVal = edit(
        QStringLiteral("ibBFreVal"), numberLength, QStringLiteral("มูลค่าระวางพื้นฐานค่าระวางสินค้าที่ไม่รวมค่าธรรมเนียมพิเศษอื่นๆ"));
    tbBFreCuc = edit(QStringLiteral("tbBFreCuc"), 3);
    for (TVxRzButtonEdit *box : { ibTFreVal, ibBFreVal }) {
        box->setRealOnly(true);
        box->setDigitFormat(QStringLiteral("#,##0.00"));
    }
    for (TVxRzButtonEdit *box : { tbQtyUnit, tbPackageUnit, tbTFreCuc, tbBFreCuc }) {
        box->setUpperCase(true);
        box->setFindButtonVisible(true);
    }
    tbPortRP->setFindButtonVisible(true);
    tbPortRP->setAltButtonVisible(true);
    mmInvNo = memo(QStringLiteral("mmInvNo"));
    mmInvNo->setLineWrapMode(QPlainTextEdit::NoWrap);
    cbbCorN = list(QStringLiteral("cbbCorN"), { QStringLiteral("C : Consignee"), QStringLiteral("N : Notify Party") },
        { QStringLiteral("C"), QStringLiteral("N") });
    tbDeclNo = edit(QStringLiteral("tbDeclNo"), 35);
    tbDeclNo->setVisible(false);

    tbContainerNo = edit(QStringLiteral("tbContainerNo"), 17);
    tbContainerCode = edit(QStringLiteral("tbContainerCode"), 4);
    tbContainerCode->setFindButtonVisible(true);
    cbbContainerType = list(QStringLiteral("cbbContainerType"),
        { QStringLiteral("4-MTY"), QStringLiteral("7-LCL"), QStringLiteral("8-FCL"), QStringLiteral("9-LCL/CFS") },
        { QStringLiteral("4"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9") });
    tbEseal = edit(QStringLiteral("tbEseal"), 35);
    tbDGCode = edit(QStringLiteral("tbDGCode"), 4);
    tbIMOClass = edit(QStringLiteral("tbIMOClass"), 4);
    tbUNNumber = edit(QStringLiteral("tbUNNumber"), 4);

    DBGCTN = new DataGrid;
    DBGCTN->setObjectName(QStringLiteral("DBGCTN"));
    DBGCTN->setSourceModel(uniQCT);
    DBG = new DataGrid;
    DBG->setObjectName(QStringLiteral("DBG"));
    DBG->setSourceModel(uniQDG);

    const auto button = [this](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    bSave = button(QStringLiteral("bSave"), QStringLiteral("Save"));
    bCopy = button(QStringLiteral("bCopy"), QStringLiteral("Copy"));
    bDelete = button(QStringLiteral("bDelete"), QStringLiteral("Delete"));
    bPrior = button(QStringLiteral("bPrior"), QStringLiteral("< Prior"));
    bNext = button(QStringLiteral("bNext"), QStringLiteral("Next >"));
    bCTNADD = button(QStringLiteral("bCTNADD"), QStringLiteral("Add"));
    bCTNDEL = button(QStringLiteral("bCTNDEL"), QStringLiteral("Delete"));
    bDGADD = button(QStringLiteral("bDGADD"), QStringLiteral("Add"));
    bDGDEL = button(QStringLiteral("bDGDEL"), QStringLiteral("Delete"));
    connect(bSave, &QPushButton::clicked, this, &TfrmCMANDTL::bSaveClick);
    SaveWithKey(this, bSave);
    connect(bDelete, &QPushButton::clicked, this, &TfrmCMANDTL::bDeleteClick);
    connect(bCopy, &QPushButton::clicked, this, &TfrmCMANDTL::bCopyClick);
    connect(bPrior, &QPushButton::clicked, this, [this] { moveTo(-1); });
    connect(bNext, &QPushButton::clicked, this, [this] { moveTo(1); });
    connect(bCTNADD, &QPushButton::clicked, this, &TfrmCMANDTL::bCTNADDClick);
    connect(bCTNDEL, &QPushButton::clicked, this, &TfrmCMANDTL::bCTNDELClick);
    connect(bDGADD, &QPushButton::clicked, this, &TfrmCMANDTL::bDGADDClick);
    connect(bDGDEL, &QPushButton::clicked, this, &TfrmCMANDTL::bDGDELClick);
    connect(DBGCTN, &QAbstractItemView::clicked, this,
        [this](const QModelIndex &index) { containerLineClicked(DBGCTN->sourceRowAt(index.row())); });
    connect(DBG, &QAbstractItemView::clicked, this,
        [this](const QModelIndex &index) { dangerousGoodsLineClicked(DBG->sourceRowAt(index.row())); });

    stUserLogin = NewPlainLabel();
    stBox = NewPlainLabel();
    stRefno = NewPlainLabel();
    stItemNo = NewPlainLabel();
    stStatus = NewPlainLabel();
    stUserLogin->setObjectName(QStringLiteral("stUserLogin"));
    stBox->setObjectName(QStringLiteral("stBox"));
    stRefno->setObjectName(QStringLiteral("stRefno"));
    stItemNo->setObjectName(QStringLiteral("stItemNo"));
    stStatus->setObjectName(QStringLiteral("stStatus"));
    stStatus->setVisible(false);

    bind(ibGross, QStringLiteral("idgross"), Kind::Real);
    bind(cbbGrossUnit, QStringLiteral("idgrossunit"), Kind::List);
    bind(ibPackage, QStringLiteral("idpackage"), Kind::Integer);
    bind(tbPackageUnit, QStringLiteral("idpackageunit"), Kind::Text);
    bind(mmShippingMark, QStringLiteral("idshippingmark"), Kind::Memo);
    bind(mmDSCGoods, QStringLiteral("iddscgoods"), Kind::Memo);
    bind(cbbCargoType, QStringLiteral("idcargotype"), Kind::List, QStringLiteral("idcargotypeindex"));
    bind(cbbCargoMovement, QStringLiteral("idcargomove"), Kind::List, QStringLiteral("idcargomoveindex"));
    bind(tbHbl, QStringLiteral("idhbl"), Kind::Text);
    bind(tbUcr, QStringLiteral("iducr"), Kind::Text);
    bind(tbPortRP, QStringLiteral("idportplace"), Kind::Text);
    bind(tbPortRPTxt, QStringLiteral("idportplacetxt"), Kind::Text);
    bind(ibNet, QStringLiteral("idnet"), Kind::Real);
    bind(cbbNetUnit, QStringLiteral("idnetunit"), Kind::List);
    bind(ibQty, QStringLiteral("idqty"), Kind::Real);
    bind(tbQtyUnit, QStringLiteral("idqtyunit"), Kind::Text);
    bind(ibTFreVal, QStringLiteral("idtotalfreval"), Kind::Real);
    bind(tbTFreCuc, QStringLiteral("idtotalfrevalunit"), Kind::Text);
    bind(ibBFreVal, QStringLiteral("idbasefreval"), Kind::Real);
    bind(tbBFreCuc, QStringLiteral("idbasefrevalunit"), Kind::Text);
    bind(mmInvNo, QStringLiteral("idinv"), Kind::Memo);
    bind(cbbCorN, QStringLiteral("idcorn"), Kind::List, QStringLiteral("idcornindex"));
    bind(tbDeclNo, QStringLiteral("iddecl"), Kind::Text);
}

// Created in the order the required-field check walks: country, name,
// postcode and company name first.
void TfrmCMANDTL::createPartyControls(
    PartyPage &party, const QString &prefix, const QString &column, bool required, bool applicant)
{
    party.country = edit(prefix + QStringLiteral("Country"), 2, QStringLiteral("ประเทศ"));
    party.name = edit(prefix + QStringLiteral("Name"), 70, applicant ? QStringLiteral("Name") : QStringLiteral("ชื่อ"));
    party.postcode = edit(prefix + QStringLiteral("Postcode"), 9, QStringLiteral("รหัสไปรษณีย์"));
    party.cpName = edit(prefix + QStringLiteral("CPName"), applicant ? 120 : 512,
        applicant ? QStringLiteral("ชื่อ") : QStringLiteral("ชื่อบริษัท"));
    party.code = edit(prefix + QStringLiteral("Code"), 255);
    party.tax = edit(prefix + QStringLiteral("Tax"), 17);
    party.branch = edit(prefix + QStringLiteral("Branch"), 6);
    party.street = edit(prefix + QStringLiteral("Street"), 35);
    party.district = edit(prefix + QStringLiteral("District"), 35);
    party.subProvince = edit(prefix + QStringLiteral("SubProvince"), 35);
    party.province = edit(prefix + QStringLiteral("Province"), 35);
    party.countryTxt = edit(prefix + QStringLiteral("CountryTxt"), 35);
    party.countryTxt->setReadOnly(true);
    party.country->setUpperCase(true);
    party.country->setFindButtonVisible(true);
    party.code->setFindButtonVisible(true);
    party.code->setAltButtonVisible(true);
    party.tax->setCharNumOnly(true);
    party.branch->setIntegersOnly(true);
    party.branch->setDigitFormat(QStringLiteral("000000"));
    if (required) {
        for (TVxRzButtonEdit *box : { party.country, party.name, party.postcode, party.cpName })
            box->setFrameHotColor(Qt::red);
    }
    const std::pair<TVxRzButtonEdit *, const char *> columns[] = {
        { party.code, "code" },
        { party.tax, "tax" },
        { party.branch, "branch" },
        { party.name, "name" },
        { party.cpName, "cp" },
        { party.street, "street" },
        { party.district, "district" },
        { party.subProvince, "subprovince" },
        { party.province, "province" },
        { party.postcode, "postcode" },
        { party.country, "country" },
        { party.countryTxt, "countrytxt" },
    };
    for (const auto &[box, suffix] : columns)
        bind(box, column + QString::fromLatin1(suffix), Kind::Text);
}

QWidget *TfrmCMANDTL::partyPageWidget(const PartyPage &party, bool applicant)
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    const std::pair<const char *, TVxRzButtonEdit *> rows[] = {
        { "รหัสอ้างอิง", party.code },
        { "เลขผู้เสียภาษี", party.tax },
        { "สาขา", party.branch },
        { applicant ? "Name" : "ชื่อ", party.name },
        { applicant ? "ชื่อ" : "ชื่อบริษัท", party.cpName },
        { "ที่อยู่", party.street },
        { "ตำบล", party.district },
        { "อำเภอ", party.subProvince },
        { "จังหวัด", party.province },
        { "รหัสไปรษณีย์", party.postcode },
        { "ประเทศ", party.country },
    };
    int row = 0;
    for (const auto &[label, box] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label)), row, 0);
        grid->addWidget(box, row, 1, 1, box == party.country ? 1 : 2);
        ++row;
    }
    grid->addWidget(party.countryTxt, row - 1, 2);
    grid->setRowStretch(row, 1);
    return page;
}

void TfrmCMANDTL::layoutControls()
{
    pgcAddress = new QTabWidget;
    pgcAddress->setObjectName(QStringLiteral("pgcAddress"));
    m_shipper.page = partyPageWidget(m_shipper, false);
    m_consignee.page = partyPageWidget(m_consignee, false);
    m_notify.page = partyPageWidget(m_notify, false);
    m_applicant.page = partyPageWidget(m_applicant, true);
    pgcAddress->addTab(m_shipper.page, QStringLiteral(" Shipper ผู้ส่งสินค้า"));
    pgcAddress->addTab(m_consignee.page, QStringLiteral(" Consignee ผู้รับสินค้า"));
    pgcAddress->addTab(m_notify.page, QStringLiteral(" Notify Party ผู้ที่ต้องแจ้งให้ทราบ"));
    pgcAddress->addTab(
        m_applicant.page, QStringLiteral(" Transhipment  Applicants ผู้ได้รับอำนาจทำการถ่ายของถ่ายลำ/ผ่านแดน  "));

    auto *cargo = new QGridLayout;
    const auto labelled = [cargo](int row, int col, const QString &label, QWidget *first, QWidget *second = nullptr) {
        cargo->addWidget(new QLabel(label), row, col);
        cargo->addWidget(first, row, col + 1, 1, second ? 1 : 2);
        if (second)
            cargo->addWidget(second, row, col + 2);
    };
    labelled(0, 0, QStringLiteral("ท่าต้นทางที่รับบรรทุก"), tbPortRP, tbPortRPTxt);
    labelled(1, 0, QStringLiteral("House Bill of Lading"), tbHbl);
    labelled(2, 0, QStringLiteral("UCR"), tbUcr);
    labelled(3, 0, QStringLiteral("Cargo Type"), cbbCargoType);
    labelled(4, 0, QStringLiteral("Cargo Movement"), cbbCargoMovement);
    labelled(5, 0, QStringLiteral("Shipping Mark"), mmShippingMark);
    labelled(6, 0, QStringLiteral("รายละเอียดของสินค้า"), mmDSCGoods);
    labelled(0, 3, QStringLiteral("Net Weight"), ibNet, cbbNetUnit);
    labelled(1, 3, QStringLiteral("Quantity"), ibQty, tbQtyUnit);
    labelled(2, 3, QStringLiteral("Gross Weight"), ibGross, cbbGrossUnit);
    labelled(3, 3, QStringLiteral("Package"), ibPackage, tbPackageUnit);
    labelled(4, 3, QStringLiteral("Total Freight Value"), ibTFreVal, tbTFreCuc);
    labelled(5, 3, QStringLiteral("Basic Freight Value"), ibBFreVal, tbBFreCuc);
    labelled(6, 3, QStringLiteral("Invoice No"), mmInvNo);
    labelled(7, 3, QStringLiteral("ผู้ซื้อสินค้า"), cbbCorN);
    cargo->addWidget(tbDeclNo, 7, 0);

    auto *containers = new QGroupBox(QStringLiteral("Container"));
    auto *ctn = new QGridLayout(containers);
    ctn->addWidget(new QLabel(QStringLiteral("Container No")), 0, 0);
    ctn->addWidget(tbContainerNo, 0, 1);
    ctn->addWidget(new QLabel(QStringLiteral("Code(Size)")), 0, 2);
    ctn->addWidget(tbContainerCode, 0, 3);
    ctn->addWidget(new QLabel(QStringLiteral("Type")), 1, 0);
    ctn->addWidget(cbbContainerType, 1, 1);
    ctn->addWidget(new QLabel(QStringLiteral("Seal Number")), 1, 2);
    ctn->addWidget(tbEseal, 1, 3);
    ctn->addWidget(bCTNADD, 0, 4);
    ctn->addWidget(bCTNDEL, 1, 4);
    ctn->addWidget(DBGCTN, 2, 0, 1, 5);

    auto *goods = new QGroupBox(QStringLiteral("Dangerous Goods"));
    auto *dg = new QGridLayout(goods);
    dg->addWidget(new QLabel(QStringLiteral("Dangerous Code")), 0, 0);
    dg->addWidget(tbDGCode, 0, 1);
    dg->addWidget(new QLabel(QStringLiteral("IMO Class")), 0, 2);
    dg->addWidget(tbIMOClass, 0, 3);
    dg->addWidget(new QLabel(QStringLiteral("UNDG Number")), 1, 0);
    dg->addWidget(tbUNNumber, 1, 1);
    dg->addWidget(bDGADD, 0, 4);
    dg->addWidget(bDGDEL, 1, 4);
    dg->addWidget(DBG, 2, 0, 1, 5);

    auto *lines = new QHBoxLayout;
    lines->addWidget(containers);
    lines->addWidget(goods);

    auto *commands = new QHBoxLayout;
    for (QPushButton *b : { bPrior, bNext })
        commands->addWidget(b);
    commands->addStretch();
    for (QPushButton *b : { bSave, bCopy, bDelete })
        commands->addWidget(b);

    // The field panel keeps its size and stays centred in the window.
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("panel"));
    panel->setMaximumWidth(1100);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->addLayout(commands);
    panelLayout->addWidget(pgcAddress);
    panelLayout->addLayout(cargo);
    panelLayout->addLayout(lines);

    auto *centre = new QHBoxLayout;
    centre->addStretch();
    centre->addWidget(panel, 100);
    centre->addStretch();

    auto *status = new QStatusBar;
    status->setSizeGripEnabled(false);
    status->addWidget(stUserLogin);
    status->addWidget(stBox);
    status->addWidget(stRefno);
    status->addWidget(new QLabel(QStringLiteral("Item No :")));
    status->addWidget(stItemNo);
    status->addWidget(stStatus);

    // A screen smaller than the fields scrolls them.
    auto *fields = new QWidget;
    fields->setLayout(centre);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("fieldsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(fields);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll, 1);
    outer->addWidget(status);

    SetGridColumns(DBGCTN,
        lineColumns({ QStringLiteral("idconno"), QStringLiteral("Container No"), QStringLiteral("idconsize"),
            QStringLiteral("Size"), QStringLiteral("idcontype"), QStringLiteral("Type"), QStringLiteral("idsealno"),
            QStringLiteral("Seal No") }));
    SetGridColumns(DBG,
        lineColumns({ QStringLiteral("idcode"), QStringLiteral("Dangerous Code"), QStringLiteral("idimo"),
            QStringLiteral("IMO Class"), QStringLiteral("idundg"), QStringLiteral("UNDG Number") }));
}

void TfrmCMANDTL::connectLookups()
{
    FindService &finds = m_inputs.finds;
    const std::pair<PartyPage *, bool (FindService::*)(TVxRzButtonEdit *, const QString &, const QString &)> parties[]
        = {
              { &m_shipper, &FindService::FindShipper },
              { &m_consignee, &FindService::FindConsignee },
              { &m_notify, &FindService::FindNotify },
              { &m_applicant, &FindService::FindTA },
          };
    for (const auto &[party, find] : parties) {
        connect(party->code, &TVxRzButtonEdit::findClicked, this, [this, party = party, find = find] {
            if (!std::invoke(find, m_inputs.finds, party->code, QStringLiteral("idcode"), party->code->text()))
                return;
            const QSqlRecord row = m_inputs.finds.chosen();
            TADDParam param;
            param.code = row.value(QStringLiteral("idcode")).toString();
            param.name = row.value(QStringLiteral("idname")).toString();
            param.street = row.value(QStringLiteral("idstreet")).toString();
            param.district = row.value(QStringLiteral("iddistrict")).toString();
            param.subprovince = row.value(QStringLiteral("idsubprovince")).toString();
            param.province = row.value(QStringLiteral("idprovince")).toString();
            param.postcode = row.value(QStringLiteral("idpostcode")).toString();
            param.country = row.value(QStringLiteral("idcountry")).toString();
            param.cpname = row.value(QStringLiteral("idcpname")).toString();
            param.countrytxt = row.value(QStringLiteral("idcountrytxt")).toString();
            param.taxno = row.value(QStringLiteral("idtax")).toString();
            param.branch = row.value(QStringLiteral("idbranch")).toString();
            fillParty(*party, param);
        });
        connect(party->code, &TVxRzButtonEdit::altClicked, this, [this, party = party] {
            TADDParam param = partyParam(*party);
            if (m_inputs.finds.CallAddress(party->table, param))
                fillParty(*party, param);
        });
        TVxRzButtonEdit *country = party->country;
        TVxRzButtonEdit *countryTxt = party->countryTxt;
        connect(country, &TVxRzButtonEdit::findClicked, this, [this, country, countryTxt] {
            if (!m_inputs.finds.FindRFICC(country, QStringLiteral("CTYCDE"), country->text()))
                return;
            country->setText(m_inputs.finds.chosen().value(QStringLiteral("CTYCDE")).toString());
            countryTxt->setText(m_inputs.finds.chosen().value(QStringLiteral("ctynme")).toString());
        });
        connect(country, &TVxRzButtonEdit::exited, this, [this, country, countryTxt] {
            RunShowingErrors(this, [&] { countryTxt->setText(m_inputs.finds.lookups().GetCTYName(country->text())); });
        });
        finds.attachCompletion(country, CompletionKind::RFICC);
    }

    connect(tbPortRP, &TVxRzButtonEdit::findClicked, this, [this] {
        if (!m_inputs.finds.FindREFIPC(tbPortRP, QStringLiteral("IPCCDE"), tbPortRP->text()))
            return;
        tbPortRP->setText(m_inputs.finds.chosen().value(QStringLiteral("IPCCDE")).toString());
        tbPortRPTxt->setText(m_inputs.finds.chosen().value(QStringLiteral("POTNME")).toString());
    });
    connect(tbPortRP, &TVxRzButtonEdit::exited, this, [this] {
        RunShowingErrors(this, [&] { tbPortRPTxt->setText(m_inputs.finds.lookups().GetREFIPCName(tbPortRP->text())); });
    });
    connect(tbPortRP, &TVxRzButtonEdit::altClicked, this, [this] { m_inputs.finds.CallREFIPC(tbPortRP, tbPortRPTxt); });

    const struct
    {
        TVxRzButtonEdit *box;
        bool (FindService::*find)(TVxRzButtonEdit *, const QString &, const QString &);
        const char *column;
    } codes[] = {
        { tbQtyUnit, &FindService::FindRFUNT, "UNTCDE" },
        { tbPackageUnit, &FindService::FindREFPKG, "CDE" },
        { tbTFreCuc, &FindService::FindRFCUC, "CUC" },
        { tbBFreCuc, &FindService::FindRFCUC, "CUC" },
        { tbContainerCode, &FindService::FindREFCTC, "CTRCDE" },
    };
    for (const auto &code : codes) {
        connect(code.box, &TVxRzButtonEdit::findClicked, this, [this, code] {
            const QString column = QString::fromLatin1(code.column);
            if ((m_inputs.finds.*code.find)(code.box, column, code.box->text()))
                code.box->setText(m_inputs.finds.chosen().value(column).toString());
        });
    }
    finds.attachCompletion(tbQtyUnit, CompletionKind::RFUNT);
    finds.attachCompletion(tbPackageUnit, CompletionKind::REFPKG);
    finds.attachCompletion(tbTFreCuc, CompletionKind::RFCUC);
    finds.attachCompletion(tbBFreCuc, CompletionKind::RFCUC);
}

TADDParam TfrmCMANDTL::partyParam(const PartyPage &party)
{
    TADDParam param;
    param.code = party.code->text();
    param.name = party.name->text();
    param.street = party.street->text();
    param.district = party.district->text();
    param.subprovince = party.subProvince->text();
    param.province = party.province->text();
    param.postcode = party.postcode->text();
    param.country = party.country->text();
    param.cpname = party.cpName->text();
    param.countrytxt = party.countryTxt->text();
    param.taxno = party.tax->text();
    param.branch = party.branch->text();
    return param;
}

void TfrmCMANDTL::fillParty(PartyPage &party, const TADDParam &param)
{
    party.code->setText(param.code);
    party.name->setText(param.name);
    party.street->setText(param.street);
    party.district->setText(param.district);
    party.subProvince->setText(param.subprovince);
    party.province->setText(param.province);
    party.postcode->setText(param.postcode);
    party.country->setText(param.country);
    party.cpName->setText(param.cpname);
    party.countryTxt->setText(param.countrytxt);
    party.tax->setText(param.taxno);
    party.branch->setText(param.branch);
    showChanged(true);
}

void TfrmCMANDTL::setDefaults()
{
    for (PartyPage *party : { &m_shipper, &m_consignee, &m_notify, &m_applicant })
        party->branch->setText(QStringLiteral("000000"));
    ibNet->setRealValue(0);
    ibPackage->setIntValue(0);
    ibTFreVal->setRealValue(0);
    ibBFreVal->setRealValue(0);
    cbbCargoType->setCurrentIndex(0);
    cbbCargoMovement->setCurrentIndex(0);
    cbbCorN->setCurrentIndex(0);
    cbbContainerType->setCurrentIndex(cbbContainerType->findText(QStringLiteral("8-FCL")));
}

ItemPermissions TfrmCMANDTL::permissions() const
{
    return ItemPermissions(m_inputs.StatusAll, m_inputs.ReceivedControlNo, m_itemStatus, shownItem());
}

bool TfrmCMANDTL::lineMayBeAdded()
{
    const ItemPermissions allowed = permissions();
    if (allowed.canAddLine())
        return true;
    if (allowed.lineWaitsForSave())
        PlainMessageBox::information(this, windowTitle(),
            QStringLiteral("Save the item first: containers and dangerous goods are added to a saved item."));
    return false;
}

QString TfrmCMANDTL::shownItem() const
{
    return m_itemNo;
}

void TfrmCMANDTL::showItemNo(const QString &iditem)
{
    m_itemNo = iditem;
    stItemNo->setText(iditem);
}

void TfrmCMANDTL::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    // The screen's size also where no window manager maximises.
    setGeometry(screen()->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    pgcAddress->setCurrentIndex(0);
    bPrior->setEnabled(false);
    bNext->setEnabled(false);
    RunShowingErrors(this, [this] { loadItem(); });
    m_atRest = fieldValues();
}

void TfrmCMANDTL::loadItem()
{
    const QString item = shownItem();
    if (item.isEmpty())
        return;
    const QStringList numbers = m_store.itemNumbers();
    bPrior->setEnabled(!numbers.isEmpty() && numbers.first() != item);
    bNext->setEnabled(!numbers.isEmpty() && numbers.last() != item);
    m_loaded = m_store.load(item);
    if (m_loaded.exists()) {
        showRow(m_loaded);
        showStatus(m_loaded.value(QStringLiteral("idstatus")).toString());
        const bool enabled = permissions().saveAndDeleteEnabled();
        bSave->setEnabled(enabled);
        bDelete->setEnabled(enabled);
    }
    reopenLines();
    showChanged(false);
}

void TfrmCMANDTL::showRow(const StoredRow &row)
{
    for (const Binding &b : m_bindings) {
        const QVariant value = row.value(b.column);
        switch (b.kind) {
        case Kind::Text:
            static_cast<TVxRzButtonEdit *>(b.control)->setText(value.toString());
            break;
        case Kind::Real: {
            auto *box = static_cast<TVxRzButtonEdit *>(b.control);
            if (value.isNull())
                box->clear();
            else
                box->setRealValue(value.toDouble());
            break;
        }
        case Kind::Integer: {
            auto *box = static_cast<TVxRzButtonEdit *>(b.control);
            if (value.isNull())
                box->clear();
            else
                box->setIntValue(value.toLongLong());
            break;
        }
        case Kind::Memo:
            static_cast<TVxRzMemo *>(b.control)->setPlainText(value.toString());
            break;
        case Kind::List: {
            auto *box = static_cast<TVxRzComboBox *>(b.control);
            box->setCurrentIndex(box->findText(value.toString()));
            if (!b.indexColumn.isEmpty() && !row.value(b.indexColumn).isNull()) {
                const int index = row.value(b.indexColumn).toInt();
                if (index >= 0 && index < box->count())
                    box->setCurrentIndex(index);
            }
            break;
        }
        }
    }
}

QVariantMap TfrmCMANDTL::fieldValues() const
{
    QVariantMap values;
    for (const Binding &b : m_bindings) {
        switch (b.kind) {
        case Kind::Text:
            values.insert(b.column, static_cast<TVxRzButtonEdit *>(b.control)->text());
            break;
        case Kind::Real:
            values.insert(b.column, static_cast<TVxRzButtonEdit *>(b.control)->realValue());
            break;
        case Kind::Integer:
            values.insert(b.column, static_cast<TVxRzButtonEdit *>(b.control)->intValue());
            break;
        case Kind::Memo:
            values.insert(b.column, static_cast<TVxRzMemo *>(b.control)->toPlainText());
            break;
        case Kind::List: {
            auto *box = static_cast<TVxRzComboBox *>(b.control);
            values.insert(b.column, box->currentText());
            if (!b.indexColumn.isEmpty())
                values.insert(b.indexColumn, box->currentIndex());
            break;
        }
        }
    }
    return values;
}

void TfrmCMANDTL::reopenLines()
{
    const QVariantMap params { { QStringLiteral("idrefno"), m_store.idrefno() },
        { QStringLiteral("iditem"), shownItem() } };
    uniQCT->load(m_inputs.dmd.UniCNT_CMAN.database(), ItemStore::containerSelect(), params);
    uniQDG->load(m_inputs.dmd.UniCNT_CMAN.database(), ItemStore::dangerousGoodsSelect(), params);
    m_linesOpen = true;
}

void TfrmCMANDTL::showChanged(bool changed)
{
    ShowSaveChanged(bSave, changed);
    if (!changed)
        m_atRest = fieldValues();
}

bool TfrmCMANDTL::unsaved() const
{
    return fieldValues() != m_atRest;
}

void TfrmCMANDTL::reject()
{
    if (unsaved() && !MayCloseUnsaved(this, [this] {
            bSaveClick();
            return !unsaved();
        }))
        return;
    QDialog::reject();
}

void TfrmCMANDTL::showStatus(const QString &status)
{
    m_itemStatus = status;
    ShowStatusPane(stStatus, status);
}

bool TfrmCMANDTL::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && MarksChange(*static_cast<QKeyEvent *>(event)))
        showChanged(true);
    return QDialog::eventFilter(watched, event);
}

void TfrmCMANDTL::focusField(const QString &field, bool applicantPage)
{
    if (applicantPage)
        pgcAddress->setCurrentWidget(m_applicant.page);
    if (auto *control = findChild<QWidget *>(field))
        control->setFocus();
}

void TfrmCMANDTL::runItemCheck()
{
    if (CheckEmptyVAL(this))
        return;
    ItemCheckInput input;
    input.containerListOpen = m_linesOpen;
    input.dangerousGoodsLines = uniQDG->rowCount();
    input.cargoType = cbbCargoType->currentText();
    input.cargoMovement = cbbCargoMovement->currentText();
    input.applicantTax = m_applicant.tax->text();
    input.applicantBranch = m_applicant.branch->text();
    input.applicantName = m_applicant.name->text();
    input.applicantStreet = m_applicant.street->text();
    input.applicantPostcode = m_applicant.postcode->text();
    input.applicantCountry = m_applicant.country->text();
    input.totalFreight = ibTFreVal->realValue();
    input.totalFreightCurrency = tbTFreCuc->text();
    input.basicFreight = ibBFreVal->realValue();
    input.basicFreightCurrency = tbBFreCuc->text();
    const std::optional<CheckFailure> failure = CheckItem(input);
    if (!failure)
        return;
    focusField(failure->field, failure->applicantPage);
    PlainMessageBox::warning(this, windowTitle(), failure->warning);
    focusField(failure->field, failure->applicantPage);
}

void TfrmCMANDTL::bSaveClick()
{
    if (!permissions().canSave())
        return;
    runItemCheck();
    bSave->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = saveItem(false);
    QApplication::restoreOverrideCursor();
    bSave->setEnabled(true);
    if (saved)
        showChanged(false);
}

bool TfrmCMANDTL::saveItem(bool overwrite)
{
    try {
        const StoredRow stored
            = m_store.save(shownItem(), fieldValues(), m_loaded, m_inputs.userLogin, m_inputs.BOX, overwrite);
        m_loaded = stored;
        showItemNo(stored.value(QStringLiteral("iditem")).toString());
        showStatus(QStringLiteral("N"));
        return true;
    } catch (const ChangedElsewhereError &error) {
        QApplication::restoreOverrideCursor();
        PlainMessageBox box(QMessageBox::Warning, windowTitle(),
            error.message()
                + QStringLiteral("\nReload the item as it is stored now (your changes are lost), or "
                                 "overwrite it with what you entered?"),
            QMessageBox::Cancel, this);
        QPushButton *reload = box.addButton(QStringLiteral("Reload"), QMessageBox::AcceptRole);
        QPushButton *overwriteButton = box.addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
        box.exec();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (box.clickedButton() == reload) {
            RunShowingErrors(this, [this] { loadItem(); });
            return false;
        }
        if (box.clickedButton() == overwriteButton)
            return saveItem(true);
        return false;
    } catch (const CoreError &error) {
        QApplication::restoreOverrideCursor();
        ShowError(this, error);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return false;
    }
}

void TfrmCMANDTL::bDeleteClick()
{
    if (!permissions().canDelete())
        return;
    bDelete->setEnabled(false);
    if (confirm(this, QStringLiteral("ต้องการลบใช่หรือไม่"))
        && RunShowingErrors(this, [this] { m_store.remove(shownItem()); })) {
        m_deleted = true;
        bDelete->setEnabled(true);
        accept();
        return;
    }
    bDelete->setEnabled(true);
}

void TfrmCMANDTL::bCopyClick()
{
    if (!permissions().canCopy())
        return;
    int count = 0;
    for (;;) {
        bool ok = false;
        const QString answer = QInputDialog::getText(this, QStringLiteral("Copy Item"),
            QStringLiteral("จำนวนรายการที่เพิ่ม"), QLineEdit::Normal, QStringLiteral("0"), &ok);
        if (!ok)
            break;
        bool whole = false;
        count = answer.trimmed().toInt(&whole);
        if (whole)
            break;
    }
    if (RunShowingErrors(this, [&] { m_store.copy(shownItem(), count, m_inputs.userLogin); }))
        accept();
}

void TfrmCMANDTL::moveTo(int step)
{
    const QString item = ItemStore::neighbour(shownItem(), step);
    if (item.isEmpty())
        return;
    showItemNo(item);
    // Without a stored item of that number the fields keep what they show.
    m_loaded = StoredRow();
    RunShowingErrors(this, [this] { loadItem(); });
}

void TfrmCMANDTL::bCTNADDClick()
{
    if (!lineMayBeAdded())
        return;
    const ContainerLine line { tbContainerNo->text().trimmed(), tbContainerCode->text().trimmed(),
        cbbContainerType->currentText().trimmed(), tbEseal->text().trimmed() };
    if (const auto failure = CheckContainerLine(line.number, line.sizeCode, line.type)) {
        PlainMessageBox::information(this, windowTitle(), failure->warning);
        focusField(failure->field, false);
        return;
    }
    RunShowingErrors(this, [&] {
        m_store.addContainer(shownItem(), line);
        reopenLines();
    });
}

void TfrmCMANDTL::bCTNDELClick()
{
    if (!m_linesOpen || !ItemPermissions::canDeleteLine(uniQCT->rowCount()))
        return;
    if (!confirm(this, QStringLiteral("Delete Container !!!")))
        return;
    const int row = std::max(DBGCTN->currentRow(), 0);
    const qint64 id = uniQCT->text(row, QStringLiteral("id")).toLongLong();
    RunShowingErrors(this, [&] {
        m_store.deleteContainer(shownItem(), id);
        reopenLines();
    });
}

void TfrmCMANDTL::bDGADDClick()
{
    if (!lineMayBeAdded())
        return;
    const DangerousGoodsLine line { tbDGCode->text().trimmed(), tbIMOClass->text().trimmed(),
        tbUNNumber->text().trimmed() };
    if (const auto failure = CheckDangerousGoodsLine(line.imoClass, line.undgNumber)) {
        PlainMessageBox::information(this, windowTitle(), failure->warning);
        focusField(failure->field, false);
        return;
    }
    RunShowingErrors(this, [&] {
        m_store.addDangerousGoods(shownItem(), line);
        reopenLines();
    });
}

void TfrmCMANDTL::bDGDELClick()
{
    if (!m_linesOpen || !ItemPermissions::canDeleteLine(uniQDG->rowCount()))
        return;
    if (!confirm(this, QStringLiteral("Delete Dangerous Goods !!!")))
        return;
    const int row = std::max(DBG->currentRow(), 0);
    const qint64 id = uniQDG->text(row, QStringLiteral("id")).toLongLong();
    RunShowingErrors(this, [&] {
        m_store.deleteDangerousGoods(shownItem(), id);
        reopenLines();
    });
}

void TfrmCMANDTL::containerLineClicked(int row)
{
    if (row < 0)
        return;
    tbContainerNo->setText(uniQCT->text(row, QStringLiteral("idconno")));
    tbContainerCode->setText(uniQCT->text(row, QStringLiteral("idconsize")));
    cbbContainerType->setCurrentIndex(cbbContainerType->findText(uniQCT->text(row, QStringLiteral("idcontype"))));
    tbEseal->setText(uniQCT->text(row, QStringLiteral("idsealno")));
}

void TfrmCMANDTL::dangerousGoodsLineClicked(int row)
{
    if (row < 0)
        return;
    tbDGCode->setText(uniQDG->text(row, QStringLiteral("idcode")));
    tbIMOClass->setText(uniQDG->text(row, QStringLiteral("idimo")));
    tbUNNumber->setText(uniQDG->text(row, QStringLiteral("idundg")));
}

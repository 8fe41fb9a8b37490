#include "manifest/TfrmCMAN.h"

#include "Clock.h"
#include "CoreError.h"
#include "db/TDMD.h"
#include "lookups/FindService.h"
#include "manifest/EditorLook.h"
#include "manifest/HeaderCheck.h"
#include "manifest/HeaderFields.h"
#include "manifest/HeaderPermissions.h"
#include "manifest/ItemRenumbering.h"
#include "manifest/LastEntryMarks.h"
#include "manifest/ManifestHeaderStore.h"
#include "manifest/TfrmCMANDTL.h"
#include "manifest/TfrmImportIMP.h"
#include "widgets/CheckEmptyVAL.h"
#include "widgets/DataGrid.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/GridHelpers.h"
#include "widgets/InputControl.h"
#include "widgets/PlainText.h"
#include "widgets/TVxRzButtonEdit.h"
#include "widgets/TVxRzComboBox.h"
#include "widgets/TVxRzDateTimeEdit.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <optional>

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

const QString dateFormat = QStringLiteral("dd/MM/yyyy");
// Shown as an empty date box.
const QDate noDate(1900, 1, 1);

const QStringList &itemColumns()
{
    static const QStringList columns = text("7|iditem|ลำดับที่|40|C|"
                                            "iddscgoods|รายละเอียดสินค้า|200|L|"
                                            "idgross|G.W.|70|R|"
                                            "idgrossunit|หน่วย|30|C|"
                                            "idpackage|หีบห่อ|70|R|"
                                            "idpackageunit|หน่วย|30|C|"
                                            "idcnname|ผู้รับสินค้า|150|L")
                                           .split(u'|');
    return columns;
}

// Restores the cursor and enables the button again when a command ends.
class BusyCommand
{
public:
    explicit BusyCommand(QPushButton *button)
        : m_button(button)
    {
        m_button->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCommand()
    {
        QApplication::restoreOverrideCursor();
        m_button->setEnabled(true);
    }
    BusyCommand(const BusyCommand &) = delete;
    BusyCommand &operator=(const BusyCommand &) = delete;

private:
    QPushButton *m_button;
};

QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &question)
{
    PlainMessageBox box(icon, parent->windowTitle(), question, QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("question"));
    return QMessageBox::StandardButton(box.exec());
}

QString dateText(const TVxRzDateTimeEdit *box)
{
    return box->date() == noDate ? QString() : box->date().toString(dateFormat);
}

} // namespace

TfrmCMAN::TfrmCMAN(const Inputs &inputs, QWidget *parent)
    : QDialog(parent)
    // The required fields first, in the order the required-field check visits them.
    , tbFreightBranch(edit(QStringLiteral("tbFreightBranch"), QStringLiteral("idfreightbranch"), text("สาขา")))
    , tbFreightTAX(edit(QStringLiteral("tbFreightTAX"), QStringLiteral("idfreighttaxid"), text("เลขประจำตัวผู้เสียภาษี")))
    , cbbMessageFunction(list(QStringLiteral("cbbMessageFunction"), QStringLiteral("idmsgfn"),
          QStringLiteral("Message Function"), { QStringLiteral("2-Pre Arrival"), QStringLiteral("9-Original") },
          { QStringLiteral("2"), QStringLiteral("9") }, 1))
    , tbCarType(edit(QStringLiteral("tbCarType"), QStringLiteral("idcartype"), text("ประเภทรถ")))
    , tbCarLicense(edit(QStringLiteral("tbCarLicense"), QStringLiteral("idcarlicense"), text("เลขทะเบียนรถ")))
    , tbCarBrandName(edit(QStringLiteral("tbCarBrandName"), QStringLiteral("idcarbrandname"), text("ยี่ห้อรถ")))
    , tbCarCountry(edit(QStringLiteral("tbCarCountry"), QStringLiteral("idcarcountry"), text("ประเทศ")))
    , tbPortDischarge(edit(QStringLiteral("tbPortDischarge"), QStringLiteral("idportdischarge"), text("ท่าที่ทำการขนถ่าย")))
    , tbPortLoading(edit(QStringLiteral("tbPortLoading"), QStringLiteral("idportloading"), text("ท่าต้นทางที่รับบรรทุก")))
    , tbShedNumber(edit(QStringLiteral("tbShedNumber"), QStringLiteral("idshednumber"), text("สถานที่เก็บของ")))
    , cbbProcessind(list(QStringLiteral("cbbProcessind"), QStringLiteral("idprocessind"),
          QStringLiteral("Processing Indicator"), { QStringLiteral("22-Export"), QStringLiteral("23-Import") },
          { QStringLiteral("22"), QStringLiteral("23") }, 1))
    , cbbModetrans(
          list(QStringLiteral("cbbModetrans"), QStringLiteral("idmodetrans"), QStringLiteral("Mode of Transport"),
              { text("3-ทางรถยนต์, คนเดินทางบก"), text("7-ทางท่อขนส่งทางบก, ทางสายส่งไฟฟ้า"),
                  text("8-ทางเรือที่เข้าออกด่านศุลกากรทางบก, เรือเล็กทางทะเล") },
              { QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("8") }, 0))
    , tbMBL(edit(QStringLiteral("tbMBL"), QStringLiteral("idmbl"), QStringLiteral("Master Bill of Lading")))
    , tbReferenceNo(edit(QStringLiteral("tbReferenceNo"), QStringLiteral("idrefno"), QStringLiteral("Reference No")))
    , tbReceivedControlNo(
          edit(QStringLiteral("tbReceivedControlNo"), QStringLiteral("idreceivedcontrol"), text("เลขที่ใบศบ.1")))
    , tbDOCNumber(edit(QStringLiteral("tbDOCNumber"), QStringLiteral("iddocnumber"), text("เลขที่เอกสาร")))
    , tbJobNo(edit(QStringLiteral("tbJobNo"), QStringLiteral("idjobno"), QStringLiteral("Job No")))
    , tbFreightName(edit(QStringLiteral("tbFreightName"), QStringLiteral("idfreightname"), text("ชื่อ")))
    , dtecararrival(new TVxRzDateTimeEdit)
    , dteDeparture(new TVxRzDateTimeEdit)
    , tbCarTypeTxt(edit(QStringLiteral("tbCarTypeTxt"), QStringLiteral("idcartypename"), text("ประเภทรถ")))
    , tbCarProvince(edit(QStringLiteral("tbCarProvince"), QStringLiteral("idcarprovince"), text("ทะเบียนรถจังหวัด")))
    , tbCarProvinceName(
          edit(QStringLiteral("tbCarProvinceName"), QStringLiteral("idcarprovincename"), text("ทะเบียนรถจังหวัด")))
    , tbCarCountryTxt(edit(QStringLiteral("tbCarCountryTxt"), QStringLiteral("idcarcountryname"), text("ประเทศ")))
    , tbGpsId(edit(QStringLiteral("tbGpsId"), QStringLiteral("idgpsid"), QStringLiteral("GPS ID")))
    , tbDriverName(edit(QStringLiteral("tbDriverName"), QStringLiteral("iddrivername"), text("ชื่อคนขับรถ")))
    , tbDriverID(edit(QStringLiteral("tbDriverID"), QStringLiteral("iddriverid"), text("เลขบัตรประชาชน")))
    , tbTBrandName1(edit(QStringLiteral("tbTBrandName1"), QStringLiteral("idtrailerbrandname"), text("ยี่ห้อรถ")))
    , tbTLicense1(edit(QStringLiteral("tbTLicense1"), QStringLiteral("idtrailerlicense"), text("เลขทะเบียนรถ")))
    , tbTProvince1(edit(QStringLiteral("tbTProvince1"), QStringLiteral("idtrailerprovince"), text("ทะเบียนรถจังหวัด")))
    , tbTProvinceName1(
          edit(QStringLiteral("tbTProvinceName1"), QStringLiteral("idtrailerprovincename"), text("ทะเบียนรถจังหวัด")))
    , tbTCountry1(edit(QStringLiteral("tbTCountry1"), QStringLiteral("idtrailercountry"), text("ประเทศ")))
    , tbTCountryTxt1(edit(QStringLiteral("tbTCountryTxt1"), QStringLiteral("idtrailercountryname"), text("ประเทศ")))
    , tbTBrandName2(edit(QStringLiteral("tbTBrandName2"), QStringLiteral("idtrailerbrandname2"), text("ยี่ห้อรถ")))
    , tbTLicense2(edit(QStringLiteral("tbTLicense2"), QStringLiteral("idtrailerlicense2"), text("เลขทะเบียนรถ")))
    , tbTProvince2(edit(QStringLiteral("tbTProvince2"), QStringLiteral("idtrailerprovince2"), text("ทะเบียนรถจังหวัด")))
    , tbTProvinceName2(
          edit(QStringLiteral("tbTProvinceName2"), QStringLiteral("idtrailerprovincename2"), text("ทะเบียนรถจังหวัด")))
    , tbTCountry2(edit(QStringLiteral("tbTCountry2"), QStringLiteral("idtrailercountry2"), text("ประเทศ")))
    , tbTCountryTxt2(edit(QStringLiteral("tbTCountryTxt2"), QStringLiteral("idtrailercountryname2"), text("ประเทศ")))
    , tbPortLoadingName(
          edit(QStringLiteral("tbPortLoadingName"), QStringLiteral("idportloadingname"), text("ท่าต้นทางที่รับบรรทุก")))
    , tbPortDischargeName(
          edit(QStringLiteral("tbPortDischargeName"), QStringLiteral("idportdischargename"), text("ท่าที่ทำการขนถ่าย")))
    , tbPlaceDelivery(edit(QStringLiteral("tbPlaceDelivery"), QStringLiteral("idportdelivery"), text("สถานที่ส่งสินค้า")))
    , tbPlaceDeliveryName(
          edit(QStringLiteral("tbPlaceDeliveryName"), QStringLiteral("idportdeliveryname"), text("สถานที่ส่งสินค้า")))
    , tbShedNumberName(
          edit(QStringLiteral("tbShedNumberName"), QStringLiteral("idshednumbername"), text("สถานที่เก็บของ")))
    , tbTaxInc(edit(QStringLiteral("tbTaxInc"), QStringLiteral("idtaxinc"), QStringLiteral("Tax Incentives ID")))
    , tbPortBonded(edit(QStringLiteral("tbPortBonded"), QStringLiteral("idportbonded"), text("คลังสินค้าฑัณท์บน")))
    , tbPortBondedTxt(edit(QStringLiteral("tbPortBondedTxt"), QStringLiteral("idportbondedname"), text("คลังสินค้าฑัณท์บน")))
    , tbEseal(edit(QStringLiteral("tbEseal"), QStringLiteral("ideseal"), QStringLiteral("Seal Number (Car)")))
    , tbContainerNo(
          edit(QStringLiteral("tbContainerNo"), QStringLiteral("idcontainerno"), QStringLiteral("Container No")))
    , tbContainerCode(
          edit(QStringLiteral("tbContainerCode"), QStringLiteral("idcontainercode"), QStringLiteral("Container Code")))
    , cbbContainerType(list(QStringLiteral("cbbContainerType"), QStringLiteral("idcontainertype"),
          QStringLiteral("Container Type"),
          { QStringLiteral("4-MTY"), QStringLiteral("7-LCL"), QStringLiteral("8-FCL"), QStringLiteral("9-LCL/CFS") },
          { QStringLiteral("4"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9") }, 2))
    , bSave(new QPushButton(QStringLiteral("Save")))
    , bDelete(new QPushButton(QStringLiteral("Delete")))
    , bCopy(new QPushButton(QStringLiteral("Copy")))
    , bItemNew(new QPushButton(QStringLiteral("New Item")))
    , bItemDel(new QPushButton(QStringLiteral("Delete Item")))
    , bImportIMP(new QPushButton(QStringLiteral("Import from IMP")))
    , bImportEXP(new QPushButton(QStringLiteral("Import from EXP")))
    , DBG(new DataGrid)
    , stUserLogin(NewPlainLabel())
    , stBox(NewPlainLabel())
    , stStatus(NewPlainLabel())
    , stGDate(NewPlainLabel())
    , stGTime(NewPlainLabel())
    , stRDate(NewPlainLabel())
    , stRTime(NewPlainLabel())
    , m_dmd(inputs.dmd)
    , m_finds(inputs.finds)
    , m_user(inputs.userLogin)
    , m_box(inputs.BOX)
    , m_items(inputs.dmd.UniCNT_CMAN.database())
    , m_area(new QWidget)
{
    setWindowTitle(QStringLiteral("Car Manifest"));
    setObjectName(QStringLiteral("frmCMAN"));

    const QColor required(Qt::red);
    for (TVxRzButtonEdit *e : { tbFreightBranch, tbFreightTAX, tbCarType, tbCarLicense, tbCarBrandName, tbCarCountry,
             tbPortDischarge, tbPortLoading, tbShedNumber, tbMBL })
        e->setFrameHotColor(required);
    for (TVxRzComboBox *c : { cbbMessageFunction, cbbProcessind, cbbModetrans })
        c->setFrameHotColor(required);

    for (TVxRzButtonEdit *e : { tbReferenceNo, tbReceivedControlNo, tbDOCNumber, tbCarTypeTxt, tbCarProvinceName,
             tbCarCountryTxt, tbTProvinceName1, tbTCountryTxt1, tbTProvinceName2, tbTCountryTxt2, tbPortLoadingName,
             tbPortDischargeName, tbPlaceDeliveryName, tbShedNumberName, tbPortBondedTxt, tbFreightName })
        e->setReadOnly(true);
    tbDOCNumber->setMaxLength(35);
    for (TVxRzButtonEdit *e : { tbFreightTAX, tbDriverID, tbTaxInc })
        e->setCharNumOnly(true);
    tbFreightBranch->setIntegersOnly(true);
    tbFreightBranch->setDigitFormat(QStringLiteral("000000"));
    tbFreightBranch->setText(QStringLiteral("000000"));
    for (TVxRzButtonEdit *e : { tbCarCountry, tbTCountry1, tbTCountry2, tbPortLoading, tbPortDischarge, tbPlaceDelivery,
             tbCarType, tbCarProvince, tbTProvince1, tbTProvince2, tbShedNumber, tbPortBonded, tbContainerCode })
        e->setUpperCase(true);
    for (TVxRzDateTimeEdit *d : { dtecararrival, dteDeparture }) {
        d->setMinimumDate(noDate);
        d->setSpecialValueText(QStringLiteral(" "));
    }
    dtecararrival->setObjectName(QStringLiteral("dtecararrival"));
    dteDeparture->setObjectName(QStringLiteral("dteDeparture"));
    dtecararrival->setToolTip(text("วันที่รถมาถึง"));
    dteDeparture->setToolTip(text("วันที่รถออก"));
    m_byColumn.insert(QStringLiteral("idcararrivaldate"), dtecararrival);
    m_byColumn.insert(QStringLiteral("iddeparturedate"), dteDeparture);
    for (QWidget *hidden : std::initializer_list<QWidget *> { tbContainerNo, tbContainerCode, cbbContainerType }) {
        hidden->setEnabled(false);
        hidden->hide();
    }
    clearFields();

    bSave->setObjectName(QStringLiteral("bSave"));
    bDelete->setObjectName(QStringLiteral("bDelete"));
    bCopy->setObjectName(QStringLiteral("bCopy"));
    bItemNew->setObjectName(QStringLiteral("bItemNew"));
    bItemDel->setObjectName(QStringLiteral("bItemDel"));
    bImportIMP->setObjectName(QStringLiteral("bImportIMP"));
    bImportEXP->setObjectName(QStringLiteral("bImportEXP"));
    for (QPushButton *b : { bSave, bDelete, bCopy, bItemNew, bItemDel, bImportIMP, bImportEXP })
        b->setAutoDefault(false);
    connect(bSave, &QPushButton::clicked, this, &TfrmCMAN::bSaveClick);
    SaveWithKey(this, bSave);
    connect(bDelete, &QPushButton::clicked, this, &TfrmCMAN::bDeleteClick);
    connect(bCopy, &QPushButton::clicked, this, &TfrmCMAN::bCopyClick);
    connect(bItemNew, &QPushButton::clicked, this, &TfrmCMAN::bItemNewClick);
    connect(bItemDel, &QPushButton::clicked, this, &TfrmCMAN::bItemDelClick);
    connect(bImportIMP, &QPushButton::clicked, this, &TfrmCMAN::bImportIMPClick);
    connect(bImportEXP, &QPushButton::clicked, this, &TfrmCMAN::bImportEXPClick);

    DBG->setObjectName(QStringLiteral("DBG"));
    DBG->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBG->proxyModel()->setSortRole(ManifestItemPages::SortRole);
    DBG->setSourceModel(&m_items);
    SetGridColumns(DBG, itemColumns());
    // A sort by a title orders all rows, so they are all read first.
    connect(DBG->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
        [this] { RunShowingErrors(this, [this] { m_items.fetchAll(); }); });
    // Shown once the view has finished asking for the page.
    connect(&m_items, &ManifestItemPages::pageFailed, this, [this](const DatabaseError &error) {
        QMetaObject::invokeMethod(
            this, [this, error] { ShowError(this, error); }, Qt::QueuedConnection);
    });
    connect(DBG, &DataGrid::rowDoubleClicked, this,
        [this](int row) { openItem(m_items.text(row, QStringLiteral("iditem"))); });

    wireLookups();
    m_panel = buildPanel();
    m_panel->setParent(m_area);
    m_area->installEventFilter(this);

    auto *status = new QStatusBar;
    status->setSizeGripEnabled(false);
    const QList<QPair<QLabel *, const char *>> panes { { stUserLogin, "stUserLogin" }, { stBox, "stBox" },
        { stStatus, "stStatus" }, { stGDate, "stGDate" }, { stGTime, "stGTime" }, { stRDate, "stRDate" },
        { stRTime, "stRTime" } };
    for (const auto &[pane, name] : panes) {
        pane->setObjectName(QString::fromLatin1(name));
        pane->setMinimumWidth(90);
        status->addWidget(pane);
    }
    stGDate->setToolTip(QStringLiteral("Gen Date"));
    stGTime->setToolTip(QStringLiteral("Gen Time"));
    stRDate->setToolTip(QStringLiteral("Receive Date"));
    stRTime->setToolTip(QStringLiteral("Receive time"));
    stUserLogin->setText(m_user);
    stBox->setText(m_box);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A screen smaller than the fields scrolls them.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("fieldsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_area->setMinimumSize(m_panel->size());
    scroll->setWidget(m_area);
    layout->addWidget(scroll, 1);
    layout->addWidget(status);

    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    for (TVxRzComboBox *c : { cbbMessageFunction, cbbProcessind, cbbModetrans, cbbContainerType })
        connect(c, &QComboBox::currentIndexChanged, this, [this] { setChanged(true); });
    for (TVxRzDateTimeEdit *d : { dtecararrival, dteDeparture })
        connect(d, &QDateEdit::dateChanged, this, [this] { setChanged(true); });

    setRefNO(inputs.RefNO);
    setChanged(false);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // The screen's size also where no window manager maximises.
    setGeometry(screen()->availableGeometry());
    setWindowState(Qt::WindowMaximized);
}

TfrmCMAN::~TfrmCMAN() = default;

TVxRzButtonEdit *TfrmCMAN::edit(const QString &name, const QString &column, const QString &hint)
{
    auto *e = new TVxRzButtonEdit;
    e->setObjectName(name);
    e->setToolTip(hint);
    const HeaderField field = HeaderFieldOf(column);
    if (field.width > 0)
        e->setMaxLength(field.width);
    e->setFindButtonVisible(false);
    e->setAltButtonVisible(false);
    m_byColumn.insert(column, e);
    return e;
}

TVxRzComboBox *TfrmCMAN::list(const QString &name, const QString &column, const QString &hint, const QStringList &items,
    const QStringList &values, int defaultIndex)
{
    auto *c = new TVxRzComboBox;
    c->setObjectName(name);
    c->setToolTip(hint);
    c->addItems(items);
    c->setValues(values);
    c->setProperty("defaultIndex", defaultIndex);
    m_byColumn.insert(column, c);
    return c;
}

QWidget *TfrmCMAN::buildPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("panel"));
    auto *rows = new QVBoxLayout(panel);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : { bSave, bDelete, bCopy, bItemNew, bItemDel, bImportIMP, bImportEXP })
        buttons->addWidget(b);
    buttons->addStretch();
    rows->addLayout(buttons);

    const int charWidth = fontMetrics().averageCharWidth();
    // Fields sized for their text keep that room beside their buttons.
    const auto sized = [charWidth](QWidget *w, int chars) {
        auto *edit = qobject_cast<TVxRzButtonEdit *>(w);
        w->setFixedWidth(charWidth * chars + 16 + (edit ? edit->buttonsWidth() : 0));
        return w;
    };
    // A group of labelled rows; each row holds one or more fields.
    const auto group = [&](const QString &title, const QList<QPair<QString, QList<QPair<QWidget *, int>>>> &lines) {
        auto *box = new QGroupBox(title);
        auto *grid = new QGridLayout(box);
        int r = 0;
        for (const auto &[label, fields] : lines) {
            auto *caption = new QLabel(label);
            grid->addWidget(caption, r, 0);
            auto *line = new QHBoxLayout;
            for (const auto &[w, chars] : fields)
                line->addWidget(sized(w, chars));
            line->addStretch();
            grid->addLayout(line, r, 1);
            if (!fields.isEmpty())
                caption->setBuddy(fields.first().first);
            ++r;
        }
        return box;
    };

    auto *top = new QHBoxLayout;
    top->addWidget(group(QStringLiteral("Manifest"),
        { { QStringLiteral("Reference No"), { { tbReferenceNo, 17 } } },
            { text("เลขที่ใบศบ.1"), { { tbReceivedControlNo, 19 } } }, { text("เลขที่เอกสาร"), { { tbDOCNumber, 30 } } },
            { QStringLiteral("Job No"), { { tbJobNo, 30 } } },
            { QStringLiteral("Processing Indicator"), { { cbbProcessind, 16 } } },
            { QStringLiteral("Mode of Transport"), { { cbbModetrans, 40 } } },
            { QStringLiteral("Message Function"), { { cbbMessageFunction, 16 } } },
            { QStringLiteral("Master Bill of Lading"), { { tbMBL, 30 } } } }));
    auto *freightAndDates = new QVBoxLayout;
    freightAndDates->addWidget(group(QStringLiteral("Freight Forwarder"),
        { { text("ชื่อ"), { { tbFreightName, 40 } } }, { text("เลขประจำตัวผู้เสียภาษี"), { { tbFreightTAX, 19 } } },
            { text("สาขา"), { { tbFreightBranch, 8 } } } }));
    freightAndDates->addWidget(group(QString(),
        { { text("วันที่รถมาถึง"), { { dtecararrival, 14 } } }, { text("วันที่รถออก"), { { dteDeparture, 14 } } } }));
    top->addLayout(freightAndDates);
    rows->addLayout(top);

    auto *vehicles = new QHBoxLayout;
    vehicles->addWidget(group(QStringLiteral("Car"),
        { { text("เลขทะเบียนรถ"), { { tbCarLicense, 14 } } }, { text("ยี่ห้อรถ"), { { tbCarBrandName, 24 } } },
            { text("ประเภทรถ"), { { tbCarType, 8 }, { tbCarTypeTxt, 24 } } },
            { text("ทะเบียนรถจังหวัด"), { { tbCarProvince, 6 }, { tbCarProvinceName, 24 } } },
            { text("ประเทศ"), { { tbCarCountry, 6 }, { tbCarCountryTxt, 24 } } },
            { QStringLiteral("GPS ID"), { { tbGpsId, 24 } } }, { text("ชื่อคนขับรถ"), { { tbDriverName, 32 } } },
            { text("เลขบัตรประชาชน"), { { tbDriverID, 19 } } } }));
    const auto trailer
        = [&](const QString &title, TVxRzButtonEdit *brand, TVxRzButtonEdit *license, TVxRzButtonEdit *province,
              TVxRzButtonEdit *provinceName, TVxRzButtonEdit *country, TVxRzButtonEdit *countryName) {
              return group(title,
                  { { text("ยี่ห้อรถ"), { { brand, 24 } } }, { text("เลขทะเบียนรถ"), { { license, 14 } } },
                      { text("ทะเบียนรถจังหวัด"), { { province, 6 }, { provinceName, 20 } } },
                      { text("ประเทศ"), { { country, 6 }, { countryName, 20 } } } });
          };
    auto *trailers = new QVBoxLayout;
    trailers->addWidget(trailer(text("Trailer(ส่วนพ่วง คันที่1)"), tbTBrandName1, tbTLicense1, tbTProvince1,
        tbTProvinceName1, tbTCountry1, tbTCountryTxt1));
    trailers->addWidget(trailer(text("Trailer(ส่วนพ่วง คันที่2)"), tbTBrandName2, tbTLicense2, tbTProvince2,
        tbTProvinceName2, tbTCountry2, tbTCountryTxt2));
    vehicles->addLayout(trailers);
    rows->addLayout(vehicles);

    rows->addWidget(group(QStringLiteral("Ports"),
        { { text("ท่าต้นทางที่รับบรรทุก"), { { tbPortLoading, 8 }, { tbPortLoadingName, 40 } } },
            { text("ท่าที่ทำการขนถ่าย"), { { tbPortDischarge, 8 }, { tbPortDischargeName, 40 } } },
            { text("สถานที่ส่งสินค้า"), { { tbPlaceDelivery, 8 }, { tbPlaceDeliveryName, 40 } } },
            { text("สถานที่เก็บของ"), { { tbShedNumber, 8 }, { tbShedNumberName, 40 } } },
            { QStringLiteral("Tax Incentives ID"), { { tbTaxInc, 19 } } },
            { text("คลังสินค้าฑัณท์บน"), { { tbPortBonded, 8 }, { tbPortBondedTxt, 40 } } },
            { QStringLiteral("Seal Number (Car)"), { { tbEseal, 30 } } } }));
    auto *hidden = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *> { tbContainerNo, tbContainerCode, cbbContainerType })
        hidden->addWidget(w);
    rows->addLayout(hidden);

    DBG->setMinimumHeight(220);
    rows->addWidget(DBG, 1);
    panel->adjustSize();
    panel->resize(panel->sizeHint());
    return panel;
}

void TfrmCMAN::codeLookup(TVxRzButtonEdit *code, TVxRzButtonEdit *name, const QString &codeColumn,
    const QString &nameColumn, bool (FindService::*find)(TVxRzButtonEdit *, const QString &, const QString &),
    QString (*nameOf)(FindService &, const QString &))
{
    code->setFindButtonVisible(true);
    connect(code, &TVxRzButtonEdit::findClicked, this, [=, this] {
        if (!std::invoke(find, m_finds, code, codeColumn, code->text()))
            return;
        const QSqlRecord chosen = m_finds.chosen();
        code->setText(chosen.value(codeColumn).toString());
        if (name)
            name->setText(chosen.value(nameColumn).toString());
        setChanged(true);
    });
    if (name && nameOf)
        connect(code, &TVxRzButtonEdit::exited, this,
            [=, this] { RunShowingErrors(this, [&] { name->setText(nameOf(m_finds, code->text())); }); });
}

void TfrmCMAN::fillVehicle(VehicleTarget target, const QVariantMap &record)
{
    const QVariantMap fill = VehicleFill(target, record, shownValues());
    for (auto it = fill.constBegin(); it != fill.constEnd(); ++it)
        if (auto *e = qobject_cast<TVxRzButtonEdit *>(m_byColumn.value(it.key())))
            e->setText(it.value().toString());
    setChanged(true);
}

void TfrmCMAN::vehicleLookup(TVxRzButtonEdit *field, VehicleTarget target)
{
    field->setFindButtonVisible(true);
    field->setAltButtonVisible(true);
    connect(field, &TVxRzButtonEdit::findClicked, this, [=, this] {
        const bool driver = target == VehicleTarget::Driver;
        const QString key = driver ? QStringLiteral("iddrivername") : QStringLiteral("idcarlicense");
        const bool chosen
            = driver ? m_finds.FindDriver(field, key, field->text()) : m_finds.FindCAR(field, key, field->text());
        if (!chosen)
            return;
        QVariantMap record;
        const QSqlRecord row = m_finds.chosen();
        for (int i = 0; i < row.count(); ++i)
            record.insert(row.fieldName(i).toLower(), row.value(i));
        fillVehicle(target, record);
    });
    connect(field, &TVxRzButtonEdit::altClicked, this, [=, this] {
        TCarDriveParam param;
        bool saved = false;
        if (target == VehicleTarget::Car || target == VehicleTarget::Driver)
            saved = m_finds.CallCarDriver(param, target == VehicleTarget::Car);
        else
            saved = m_finds.CallTrailer(param, true);
        if (saved)
            fillVehicle(target, VehicleRecord(param));
    });
}

void TfrmCMAN::wireLookups()
{
    using Names = QString (*)(FindService &, const QString &);
    const Names country = [](FindService &f, const QString &c) { return f.lookups().GetCTYName(c); };
    const Names province = [](FindService &f, const QString &c) { return f.lookups().GetPRVName(c); };
    const Names port = [](FindService &f, const QString &c) { return f.lookups().GetREFIPCName(c); };
    const Names area = [](FindService &f, const QString &c) { return f.lookups().GetRFARSName(c); };
    const Names carType = [](FindService &f, const QString &c) { return f.lookups().GetCarDSC(c); };
    const QString cty = QStringLiteral("CTYCDE"), ctyName = QStringLiteral("ctynme");
    const QString prv = QStringLiteral("Province"), prvName = QStringLiteral("ProvinceDescription");

    for (const auto &[code, name] : { std::pair { tbCarCountry, tbCarCountryTxt }, { tbTCountry1, tbTCountryTxt1 },
             { tbTCountry2, tbTCountryTxt2 } }) {
        codeLookup(code, name, cty, ctyName, &FindService::FindRFICC, country);
        m_finds.attachCompletion(code, CompletionKind::RFICC);
    }
    for (const auto &[code, name] : { std::pair { tbCarProvince, tbCarProvinceName },
             { tbTProvince1, tbTProvinceName1 }, { tbTProvince2, tbTProvinceName2 } }) {
        codeLookup(code, name, prv, prvName, &FindService::FindREFPRV, province);
        m_finds.attachCompletion(code, CompletionKind::REFPRV);
    }
    codeLookup(
        tbCarType, tbCarTypeTxt, QStringLiteral("CARCDE"), QStringLiteral("TYPDSC"), &FindService::FindREFCAR, carType);
    for (const auto &[code, name] : { std::pair { tbPortLoading, tbPortLoadingName },
             { tbPortDischarge, tbPortDischargeName }, { tbPlaceDelivery, tbPlaceDeliveryName } }) {
        codeLookup(code, name, QStringLiteral("IPCCDE"), QStringLiteral("POTNME"), &FindService::FindREFIPC, port);
        code->setAltButtonVisible(true);
        connect(code, &TVxRzButtonEdit::altClicked, this, [this, code, name] {
            if (m_finds.CallREFIPC(code, name))
                setChanged(true);
        });
    }
    for (const auto &[code, name] :
        { std::pair { tbShedNumber, tbShedNumberName }, { tbPortBonded, tbPortBondedTxt } }) {
        codeLookup(code, name, QStringLiteral("ARSCDE"), QStringLiteral("ARSNME"), &FindService::FindRFARS, area);
        code->setAltButtonVisible(true);
        connect(code, &TVxRzButtonEdit::altClicked, this, [this, code, name] {
            if (m_finds.CallRFARS(code, name))
                setChanged(true);
        });
    }
    codeLookup(tbContainerCode, nullptr, QStringLiteral("CTRCDE"), QString(), &FindService::FindREFCTC, nullptr);

    tbFreightName->setFindButtonVisible(true);
    tbFreightName->setAltButtonVisible(true);
    const auto fillFreight = [this](const QString &name, const QString &tax, const QString &branch) {
        tbFreightName->setText(name);
        tbFreightTAX->setText(tax);
        tbFreightBranch->setText(branch);
        setChanged(true);
    };
    connect(tbFreightName, &TVxRzButtonEdit::findClicked, this, [this, fillFreight] {
        if (!m_finds.FindFreight(tbFreightName, QStringLiteral("idfreightname"), tbFreightName->text()))
            return;
        const QSqlRecord row = m_finds.chosen();
        fillFreight(row.value(QStringLiteral("idfreightname")).toString(),
            row.value(QStringLiteral("idfreighttaxid")).toString(),
            row.value(QStringLiteral("idfreightbranch")).toString());
    });
    connect(tbFreightName, &TVxRzButtonEdit::altClicked, this, [this, fillFreight] {
        TFreightParam param { tbFreightName->text(), tbFreightTAX->text(), tbFreightBranch->text() };
        if (m_finds.CallFreight(param))
            fillFreight(param.FreightName, param.TaxID, param.Branch);
    });

    vehicleLookup(tbCarLicense, VehicleTarget::Car);
    vehicleLookup(tbDriverName, VehicleTarget::Driver);
    vehicleLookup(tbTLicense1, VehicleTarget::Trailer1);
    vehicleLookup(tbTLicense2, VehicleTarget::Trailer2);
}

QString TfrmCMAN::RefNO() const
{
    return tbReferenceNo->text();
}

void TfrmCMAN::setRefNO(const QString &refNo)
{
    tbReferenceNo->setText(refNo);
}

HeaderPermissions TfrmCMAN::permissions() const
{
    return HeaderPermissions::decide(
        { m_user, stStatus->text(), tbReceivedControlNo->text(), cbbMessageFunction->currentText(), RefNO() });
}

void TfrmCMAN::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmCMAN::clearFields()
{
    for (auto it = m_byColumn.constBegin(); it != m_byColumn.constEnd(); ++it) {
        if (auto *e = qobject_cast<TVxRzButtonEdit *>(it.value()); e && e != tbReferenceNo)
            e->clear();
        else if (auto *c = qobject_cast<TVxRzComboBox *>(it.value()))
            c->setCurrentIndex(c->property("defaultIndex").toInt());
    }
    tbFreightBranch->setText(QStringLiteral("000000"));
    dtecararrival->setDate(Clock::now().date());
    dteDeparture->setDate(noDate);
}

void TfrmCMAN::FormShow()
{
    const QString refNo = RefNO().trimmed();
    m_opened = StoredRow();
    if (refNo.isEmpty()) {
        clearFields();
        showStatus(QString());
        m_items.open(QString());
        setChanged(false);
        return;
    }
    RunShowingErrors(this, [&] {
        m_opened = ManifestHeaderStore(m_dmd.UniCNT_CMAN.database()).load(refNo);
        fill(m_opened);
        reopenItems();
    });
    setChanged(false);
}

void TfrmCMAN::fill(const StoredRow &row)
{
    const auto value = [&](const QString &column) { return row.value(column).toString(); };
    for (auto it = m_byColumn.constBegin(); it != m_byColumn.constEnd(); ++it)
        if (auto *e = qobject_cast<TVxRzButtonEdit *>(it.value()))
            e->setText(value(it.key()));
    const auto byIndex = [&](TVxRzComboBox *c, const QString &column) {
        const QVariant index = row.value(column);
        c->setCurrentIndex(index.isNull() ? -1 : index.toInt());
    };
    byIndex(cbbMessageFunction, QStringLiteral("idmsgfnindex"));
    byIndex(cbbContainerType, QStringLiteral("idcontainertypeindex"));
    cbbModetrans->setCurrentIndex(cbbModetrans->findText(value(QStringLiteral("idmodetrans"))));
    cbbProcessind->setCurrentIndex(cbbProcessind->findText(value(QStringLiteral("idprocessind"))));
    const auto arrival = ParseEnteredDate(value(QStringLiteral("idcararrivaldate")));
    dtecararrival->setDate(arrival ? *arrival : Clock::now().date());
    // A departure text that is no date shows as none.
    const auto departure = ParseEnteredDate(value(QStringLiteral("iddeparturedate")));
    dteDeparture->setDate(departure ? *departure : noDate);
    showStatus(value(QStringLiteral("idstatus")));
    stGDate->setText(value(QStringLiteral("idgdate")));
    stGTime->setText(value(QStringLiteral("idgtime")));
    stRDate->setText(value(QStringLiteral("idrdate")));
    stRTime->setText(value(QStringLiteral("idrtime")));
}

void TfrmCMAN::showStatus(const QString &status)
{
    ShowStatusPane(stStatus, status);
}

void TfrmCMAN::setChanged(bool changed)
{
    ShowSaveChanged(bSave, changed);
    if (!changed)
        m_atRest = shownValues();
}

bool TfrmCMAN::unsaved() const
{
    return shownValues() != m_atRest;
}

void TfrmCMAN::reject()
{
    if (unsaved() && !MayCloseUnsaved(this, [this] {
            bSaveClick();
            return !unsaved();
        }))
        return;
    QDialog::reject();
}

bool TfrmCMAN::changed() const
{
    return bSave->property("changed").toBool();
}

QVariantMap TfrmCMAN::shownValues() const
{
    QVariantMap values;
    for (auto it = m_byColumn.constBegin(); it != m_byColumn.constEnd(); ++it) {
        if (auto *e = qobject_cast<TVxRzButtonEdit *>(it.value()))
            values.insert(it.key(), e->text());
        else if (auto *c = qobject_cast<TVxRzComboBox *>(it.value()))
            values.insert(it.key(), c->currentText());
    }
    values.remove(QStringLiteral("iddocnumber"));
    values.insert(QStringLiteral("idcararrivaldate"), dateText(dtecararrival));
    values.insert(QStringLiteral("iddeparturedate"), dateText(dteDeparture));
    values.insert(QStringLiteral("idmsgfnindex"), cbbMessageFunction->currentIndex());
    values.insert(QStringLiteral("idcontainertypeindex"), cbbContainerType->currentIndex());
    return values;
}

void TfrmCMAN::reopenItems()
{
    RunShowingErrors(this, [this] { m_items.open(RefNO().trimmed()); });
}

void TfrmCMAN::checkHeader()
{
    if (CheckEmptyVAL(this))
        return;
    const QStringList failed = HeaderCheckFailures(shownValues());
    for (const QString &column : failed)
        if (QWidget *field = m_byColumn.value(column); field && field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    if (failed.isEmpty())
        return;
    PlainMessageBox box(QMessageBox::Warning, windowTitle(), text("กรอกข้อมูลไม่ครบ!!!"), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("headerCheckWarning"));
    box.exec();
}

void TfrmCMAN::bSaveClick()
{
    if (!permissions().save)
        return;
    checkHeader();

    const ManifestHeaderStore store(m_dmd.UniCNT_CMAN.database());
    bool overwrite = false;
    for (;;) {
        std::optional<ManifestHeaderStore::Saved> saved;
        std::optional<ChangedElsewhereError> conflict;
        std::exception_ptr failure;
        {
            BusyCommand busy(bSave);
            try {
                saved = store.save(shownValues(), m_opened, m_user, m_box, overwrite);
            } catch (const ChangedElsewhereError &error) {
                conflict = error;
            } catch (const CoreError &) {
                failure = std::current_exception();
            }
        }
        if (failure) {
            RunShowingErrors(this, [&] { std::rethrow_exception(failure); });
            return;
        }
        if (saved) {
            setRefNO(saved->refNo);
            m_opened = saved->row;
            showStatus(QStringLiteral("N"));
            setChanged(false);
            if (m_items.rowCount() == 0)
                reopenItems();
            return;
        }
        PlainMessageBox box(QMessageBox::Question, windowTitle(),
            conflict->message()
                + QStringLiteral("\n\nReload shows what is stored now (the changes made here are lost); "
                                 "Overwrite stores what is shown here."),
            QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("changedElsewhere"));
        QPushButton *reload = box.addButton(QStringLiteral("Reload"), QMessageBox::AcceptRole);
        reload->setObjectName(QStringLiteral("reload"));
        QPushButton *overwriteButton = box.addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
        overwriteButton->setObjectName(QStringLiteral("overwrite"));
        box.addButton(QMessageBox::Cancel);
        box.exec();
        if (box.clickedButton() == reload)
            FormShow();
        if (box.clickedButton() != overwriteButton)
            return;
        overwrite = true;
    }
}

void TfrmCMAN::bDeleteClick()
{
    if (!permissions().deleteManifest)
        return;
    if (ask(this, QMessageBox::Question, text("ต้องการลบใช่หรือไม่")) != QMessageBox::Yes)
        return;
    bool deleted = false;
    {
        BusyCommand busy(bDelete);
        deleted = RunShowingErrors(
            this, [this] { ManifestHeaderStore(m_dmd.UniCNT_CMAN.database()).remove(RefNO().trimmed()); });
    }
    if (!deleted)
        return;
    m_deleted = true;
    accept();
}

void TfrmCMAN::bCopyClick()
{
    if (!permissions().copy)
        return;
    std::optional<ManifestHeaderStore::Saved> copied;
    {
        BusyCommand busy(bCopy);
        RunShowingErrors(this,
            [&] { copied = ManifestHeaderStore(m_dmd.UniCNT_CMAN.database()).copy(RefNO().trimmed(), m_user, m_box); });
    }
    if (!copied)
        return;
    tbReceivedControlNo->clear();
    setRefNO(copied->refNo);
    m_opened = copied->row;
    showStatus(QStringLiteral("N"));
    reopenItems();
}

void TfrmCMAN::openItem(const QString &itemNo)
{
    if (RefNO().trimmed().isEmpty())
        return;
    bool deleted = false;
    RunShowingErrors(this, [&] {
        TfrmCMANDTL editor(
            { m_dmd, m_finds, m_user, m_box, RefNO().trimmed(), itemNo, stStatus->text(), tbReceivedControlNo->text() },
            this);
        editor.exec();
        deleted = editor.DeleteDTL();
    });
    reopenItems();
    if (deleted)
        askRenumbering();
}

void TfrmCMAN::bItemNewClick()
{
    if (!permissions().newItem)
        return;
    openItem(QString());
}

void TfrmCMAN::bItemDelClick()
{
    if (!permissions().deleteItem)
        return;
    QStringList chosen;
    for (const QModelIndex &index : DBG->selectionModel()->selectedRows())
        chosen << m_items.text(DBG->proxyModel()->mapToSource(index).row(), QStringLiteral("iditem"));
    if (chosen.isEmpty() && DBG->currentRow() >= 0)
        chosen << m_items.text(DBG->currentRow(), QStringLiteral("iditem"));
    {
        BusyCommand busy(bItemDel);
        if (ask(this, QMessageBox::Question, text("ต้องการลบใช่หรือไม่")) != QMessageBox::Yes || chosen.isEmpty())
            return;
        if (!RunShowingErrors(
                this, [&] { DeleteManifestItems(m_dmd.UniCNT_CMAN.database(), RefNO().trimmed(), chosen); }))
            return;
    }
    reopenItems();
    askRenumbering();
}

void TfrmCMAN::bImportIMPClick()
{
    importDeclarations(QStringLiteral("IMP"));
}

void TfrmCMAN::bImportEXPClick()
{
    importDeclarations(QStringLiteral("EXP"));
}

void TfrmCMAN::importDeclarations(const QString &type)
{
    const QString refNo = RefNO().trimmed();
    if (refNo.isEmpty() || !permissions().save)
        return;
    const bool imports = type == QStringLiteral("IMP");
    TfrmImportIMP::Inputs inputs;
    inputs.selection.UniCNT = (imports ? m_dmd.UniCNT_IMP : m_dmd.UniCNT_EXP).database();
    inputs.selection.SQL = QStringLiteral("select * from decl");
    inputs.selection.Where = QStringLiteral("where (STATUS = 'N')");
    inputs.selection.FieldList = QStringLiteral("referenceNo");
    inputs.selection.ColoumSort = 0;
    inputs.selection.SortOrder = Qt::DescendingOrder;
    inputs.selection.DBGField = imports
        ? text("13|3|referenceNo|หมายเลขอ้างอิง|100|L|CPNMEEN|Importer Name|100|L|CPNMETH|ชื่อผู้นำเข้า|100|L|")
        : text("13|3|referenceNo|หมายเลขอ้างอิง|100|L|EXPNMEEN|Importer Name|100|L|EXPNMETH|ชื่อผู้นำเข้า|100|L|");
    inputs.FImportType = type;
    inputs.cman = m_dmd.UniCNT_CMAN.database();
    inputs.ref = m_dmd.UniCNT_REF.database();
    inputs.header = { refNo, m_user, m_box, tbShedNumber->text(), tbMBL->text() };
    RunShowingErrors(this, [&] {
        TfrmImportIMP window(std::move(inputs), this);
        window.exec();
        if (window.shedNumberFilled()) {
            tbShedNumber->setText(window.header().shedNumber);
            emit tbShedNumber->exited(); // fills the name as leaving the box does
            setChanged(true);
        }
        if (window.mblFilled()) {
            tbMBL->setText(window.header().mbl);
            setChanged(true);
        }
    });
    cbbProcessind->setCurrentIndex(cbbProcessind->findText(imports ? text("23-Import") : text("22-Export")));
    RunShowingErrors(this, [&] { AddLastCManDetail(m_dmd.UniCNT_CMAN.database(), refNo); });
    reopenItems();
}

void TfrmCMAN::askRenumbering()
{
    const QSqlDatabase db = m_dmd.UniCNT_CMAN.database();
    const QString refNo = RefNO().trimmed();
    bool needed = false;
    if (!RunShowingErrors(this, [&] { needed = ItemsNeedRenumbering(db, refNo); }) || !needed)
        return;
    if (ask(this, QMessageBox::Warning, text("ต้องการเรียงรายการใหม่หรือไม่")) != QMessageBox::Yes)
        return;
    RunShowingErrors(this, [&] { RenumberItems(db, refNo); });
    reopenItems();
}

bool TfrmCMAN::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        centrePanel();
    if (event->type() == QEvent::KeyPress && MarksChange(*static_cast<QKeyEvent *>(event)))
        setChanged(true);
    return QDialog::eventFilter(watched, event);
}

void TfrmCMAN::centrePanel()
{
    const QSize area = m_area->size();
    const QSize panel = m_panel->size();
    m_panel->move(std::max(0, (area.width() - panel.width()) / 2), std::max(0, (area.height() - panel.height()) / 2));
}

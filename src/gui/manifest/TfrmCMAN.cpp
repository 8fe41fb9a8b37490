/*
 * An editor for a car manifest header: fields built from HeaderFields through FieldBinding, code
 * and vehicle lookups, a grid of the manifest's items read by ManifestItemPages, and a status bar.
 * The first show runs FormShow, which loads the header named by RefNO or shows defaults. Two signs
 * of change are kept: m_changed drives the Save button's look, and unsaved() compares the shown
 * values with the m_atRest snapshot that each setChanged(false) takes. Every action first checks
 * HeaderPermissions and runs its database work through RunShowingErrors or RunBusyShowingErrors;
 * actions that alter items reopen the grid afterwards.
 */
#include "manifest/TfrmCMAN.h"

#include "Clock.h"
#include "CoreError.h"
#include "datamodule/TDMD.h"
#include "lookups/FindService.h"
#include "manifest/DeclarationImport.h"
#include "manifest/EditorLook.h"
#include "manifest/HeaderCheck.h"
#include "manifest/HeaderFields.h"
#include "manifest/HeaderPermissions.h"
#include "manifest/ItemRenumbering.h"
#include "manifest/LastEntryMarks.h"
#include "manifest/ManifestHeaderStore.h"
#include "manifest/ManifestStatus.h"
#include "manifest/TfrmCMANDTL.h"
#include "manifest/TfrmImportIMP.h"
#include "widgets/CheckEmptyVAL.h"
#include "widgets/DataGrid.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/GridHelpers.h"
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
#include <functional>
#include <optional>

namespace {

// Builds a QString from a UTF-8 literal, for texts that are not ASCII.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A Yes/No box under the parent's title; the button pressed is returned.
QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &question)
{
    PlainMessageBox box(icon, parent->windowTitle(), question, QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("question"));
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

// Buttons and labels start without parents; the panel's layouts and the status bar adopt them. The
// item pages use the CMAN connection's database.
TfrmCMAN::TfrmCMAN(const Inputs &inputs, QWidget *parent)
    : QDialog(parent)
    , m_fields(HeaderFields())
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

    bSave->setObjectName(QStringLiteral("bSave"));
    bDelete->setObjectName(QStringLiteral("bDelete"));
    bCopy->setObjectName(QStringLiteral("bCopy"));
    bItemNew->setObjectName(QStringLiteral("bItemNew"));
    bItemDel->setObjectName(QStringLiteral("bItemDel"));
    bImportIMP->setObjectName(QStringLiteral("bImportIMP"));
    bImportEXP->setObjectName(QStringLiteral("bImportEXP"));
    // With auto-default off, Enter in a field never presses a button.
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
    // The proxy sorts by the model's sort role rather than by the shown text.
    DBG->proxyModel()->setSortRole(ManifestItemPages::SortRole);
    DBG->setSourceModel(&m_items);
    SetGridColumns(DBG, ManifestItemPages::gridColumns());
    // A sort by a title orders all rows, so they are all read first.
    connect(DBG->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
        [this] { RunShowingErrors(this, [this] { m_items.fetchAll(); }); });
    // Shown once the view has finished asking for the page.
    connect(&m_items, &ManifestItemPages::pageFailed, this, [this](const DatabaseError &error) {
        // The queued call shows the error after the view has finished asking for the page.
        QMetaObject::invokeMethod(
            this, [this, error] { ShowError(this, error); }, Qt::QueuedConnection);
    });
    connect(DBG, &DataGrid::rowDoubleClicked, this,
        [this](int row) { openItem(m_items.text(row, QStringLiteral("iditem"))); });

    // The lookups are wired before the panel is built; both use the controls FieldBinding already
    // made.
    wireLookups();
    m_panel = buildPanel();
    // The panel sits in m_area without a layout; centrePanel moves it on each resize that the
    // filter catches.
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
    // Holding m_area at the panel's size lets the scroll area scroll whenever the window is
    // smaller.
    m_area->setMinimumSize(m_panel->size());
    scroll->setWidget(m_area);
    layout->addWidget(scroll, 1);
    layout->addWidget(status);

    // The filter goes on every child widget present now, so a key press in any of them can mark a
    // change.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    for (const EditorField &field : m_fields.fields()) {
        // List and date changes come without a typed key, so their signals mark the change;
        // setChanged ignores these while fill runs.
        if (field.kind == FieldKind::List)
            connect(m_fields.list(field.column), &QComboBox::currentIndexChanged, this, [this] { setChanged(true); });
        else if (field.kind == FieldKind::Date)
            connect(static_cast<QDateEdit *>(m_fields.control(field.column)), &QDateEdit::dateChanged, this,
                [this] { setChanged(true); });
    }

    // The reference number is set before setChanged(false), so the rest snapshot includes it.
    setRefNO(inputs.RefNO);
    setChanged(false);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // The screen's size also where no window manager maximises.
    setGeometry(screen()->availableGeometry());
    setWindowState(Qt::WindowMaximized);
}

TfrmCMAN::~TfrmCMAN() = default;

QString TfrmCMAN::shown(const QString &column) const
{
    // A list gives its shown text; any other column is read from its button edit.
    if (auto *list = m_fields.list(column))
        return list->currentText();
    return m_fields.edit(column)->text();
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

    // Fields sized in characters use the font's average character width.
    const int charWidth = fontMetrics().averageCharWidth();
    // The group name must match EditorField::group; the title is only the box's caption, and the
    // Dates box has none.
    const auto group = [&](const char *name, const QString &title) {
        auto *box = new QGroupBox(title);
        box->setLayout(m_fields.lines(QString::fromUtf8(name), charWidth));
        return box;
    };
    const auto stacked = [&](QWidget *upper, QWidget *lower) {
        auto *column = new QVBoxLayout;
        column->addWidget(upper);
        column->addWidget(lower);
        return column;
    };

    auto *top = new QHBoxLayout;
    top->addWidget(group("Manifest", QStringLiteral("Manifest")));
    top->addLayout(stacked(group("Freight Forwarder", QStringLiteral("Freight Forwarder")), group("Dates", QString())));
    rows->addLayout(top);

    auto *vehicles = new QHBoxLayout;
    vehicles->addWidget(group("Car", QStringLiteral("Car")));
    vehicles->addLayout(stacked(group("Trailer(ส่วนพ่วง คันที่1)", text("Trailer(ส่วนพ่วง คันที่1)")),
        group("Trailer(ส่วนพ่วง คันที่2)", text("Trailer(ส่วนพ่วง คันที่2)"))));
    rows->addLayout(vehicles);

    rows->addWidget(group("Ports", QStringLiteral("Ports")));
    auto *hidden = new QHBoxLayout;
    // Hidden widgets take no space in a layout, so this row stays empty on screen.
    for (QWidget *w : m_fields.hiddenFields())
        hidden->addWidget(w);
    rows->addLayout(hidden);

    DBG->setMinimumHeight(220);
    rows->addWidget(DBG, 1);
    // The panel's final size is used both for m_area's minimum size and for centring.
    panel->adjustSize();
    panel->resize(panel->sizeHint());
    return panel;
}

void TfrmCMAN::codeLookup(TVxRzButtonEdit *code, TVxRzButtonEdit *name, const QString &codeColumn,
    const QString &nameColumn, bool (FindService::*find)(TVxRzButtonEdit *, const QString &, const QString &),
    QString (*nameOf)(FindService &, const QString &))
{
    code->setFindButtonVisible(true);
    // The find button runs the given FindService search on the code box with the typed text. On a
    // choice it copies the code column, and the name column when there is a name box, then marks a
    // change.
    connect(code, &TVxRzButtonEdit::findClicked, this, [=, this] {
        if (!std::invoke(find, m_finds, code, codeColumn, code->text()))
            return;
        const QSqlRecord chosen = m_finds.chosen();
        code->setText(chosen.value(codeColumn).toString());
        if (name)
            name->setText(chosen.value(nameColumn).toString());
        setChanged(true);
    });
    // With both a name box and a name function, leaving the code box looks up the name; errors
    // from the lookup are shown to the user.
    if (name && nameOf)
        connect(code, &TVxRzButtonEdit::exited, this,
            [=, this] { RunShowingErrors(this, [&] { name->setText(nameOf(m_finds, code->text())); }); });
}

void TfrmCMAN::fillVehicle(VehicleTarget target, const QVariantMap &record)
{
    // VehicleFill decides the columns from the target, the chosen record and the shown values;
    // only keys that have a button edit are written.
    const QVariantMap fill = VehicleFill(target, record, shownValues());
    for (auto it = fill.constBegin(); it != fill.constEnd(); ++it)
        if (TVxRzButtonEdit *e = m_fields.edit(it.key()))
            e->setText(it.value().toString());
    setChanged(true);
}

void TfrmCMAN::vehicleLookup(TVxRzButtonEdit *field, VehicleTarget target)
{
    field->setFindButtonVisible(true);
    field->setAltButtonVisible(true);
    connect(field, &TVxRzButtonEdit::findClicked, this, [=, this] {
        const bool driver = target == VehicleTarget::Driver;
        // Only the driver is searched by driver name; the car and both trailers are searched among
        // cars by licence.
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
        // The alt button opens the car or driver editor, with true choosing the car, or else the
        // trailer editor. A saved entry fills the fields through VehicleRecord.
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
    // Lambdas without captures convert to the plain function pointers codeLookup takes.
    const Names country = [](FindService &f, const QString &c) { return f.lookups().GetCTYName(c); };
    const Names province = [](FindService &f, const QString &c) { return f.lookups().GetPRVName(c); };
    const Names port = [](FindService &f, const QString &c) { return f.lookups().GetREFIPCName(c); };
    const Names area = [](FindService &f, const QString &c) { return f.lookups().GetRFARSName(c); };
    const Names carType = [](FindService &f, const QString &c) { return f.lookups().GetCarDSC(c); };

    for (const EditorField &field : m_fields.fields()) {
        TVxRzButtonEdit *code = m_fields.edit(field.column);
        // name is null when the field has no name column, and codeLookup then fills only the code.
        TVxRzButtonEdit *name = m_fields.edit(field.nameColumn);
        switch (field.lookup) {
        case FieldLookup::Country:
            codeLookup(
                code, name, QStringLiteral("CTYCDE"), QStringLiteral("ctynme"), &FindService::FindRFICC, country);
            // Only country and province codes get completion as the user types.
            m_finds.attachCompletion(code, CompletionKind::RFICC);
            break;
        case FieldLookup::Province:
            codeLookup(code, name, QStringLiteral("Province"), QStringLiteral("ProvinceDescription"),
                &FindService::FindREFPRV, province);
            m_finds.attachCompletion(code, CompletionKind::REFPRV);
            break;
        case FieldLookup::CarType:
            codeLookup(
                code, name, QStringLiteral("CARCDE"), QStringLiteral("TYPDSC"), &FindService::FindREFCAR, carType);
            break;
        case FieldLookup::Port:
            codeLookup(code, name, QStringLiteral("IPCCDE"), QStringLiteral("POTNME"), &FindService::FindREFIPC, port);
            code->setAltButtonVisible(true);
            connect(code, &TVxRzButtonEdit::altClicked, this, [this, code, name] {
                // CallREFIPC fills the code and name boxes itself; a change is marked only when it
                // reports success. The area lookup below works the same way.
                if (m_finds.CallREFIPC(code, name))
                    setChanged(true);
            });
            break;
        case FieldLookup::Area:
            codeLookup(code, name, QStringLiteral("ARSCDE"), QStringLiteral("ARSNME"), &FindService::FindRFARS, area);
            code->setAltButtonVisible(true);
            connect(code, &TVxRzButtonEdit::altClicked, this, [this, code, name] {
                if (m_finds.CallRFARS(code, name))
                    setChanged(true);
            });
            break;
        case FieldLookup::ContainerCode:
            // Container codes have no name box and no name lookup on leaving.
            codeLookup(code, nullptr, QStringLiteral("CTRCDE"), QString(), &FindService::FindREFCTC, nullptr);
            break;
        case FieldLookup::Car:
            vehicleLookup(code, VehicleTarget::Car);
            break;
        case FieldLookup::Driver:
            vehicleLookup(code, VehicleTarget::Driver);
            break;
        case FieldLookup::Trailer1:
            vehicleLookup(code, VehicleTarget::Trailer1);
            break;
        case FieldLookup::Trailer2:
            vehicleLookup(code, VehicleTarget::Trailer2);
            break;
        default:
            break;
        }
    }

    TVxRzButtonEdit *freightName = m_fields.edit(QStringLiteral("idfreightname"));
    freightName->setFindButtonVisible(true);
    freightName->setAltButtonVisible(true);
    // Both the find and the editor route fill the freight name, tax id and branch together, then
    // mark a change.
    const auto fillFreight = [this](const QString &name, const QString &tax, const QString &branch) {
        m_fields.edit(QStringLiteral("idfreightname"))->setText(name);
        m_fields.edit(QStringLiteral("idfreighttaxid"))->setText(tax);
        m_fields.edit(QStringLiteral("idfreightbranch"))->setText(branch);
        setChanged(true);
    };
    connect(freightName, &TVxRzButtonEdit::findClicked, this, [this, freightName, fillFreight] {
        if (!m_finds.FindFreight(freightName, QStringLiteral("idfreightname"), freightName->text()))
            return;
        const QSqlRecord row = m_finds.chosen();
        fillFreight(row.value(QStringLiteral("idfreightname")).toString(),
            row.value(QStringLiteral("idfreighttaxid")).toString(),
            row.value(QStringLiteral("idfreightbranch")).toString());
    });
    connect(freightName, &TVxRzButtonEdit::altClicked, this, [this, fillFreight] {
        // The freight editor opens with the values shown now.
        TFreightParam param { shown(QStringLiteral("idfreightname")), shown(QStringLiteral("idfreighttaxid")),
            shown(QStringLiteral("idfreightbranch")) };
        if (m_finds.CallFreight(param))
            fillFreight(param.FreightName, param.TaxID, param.Branch);
    });
}

QString TfrmCMAN::RefNO() const
{
    // The shown text, untrimmed; the callers trim it where a key is needed.
    return shown(QStringLiteral("idrefno"));
}

void TfrmCMAN::setRefNO(const QString &refNo)
{
    m_fields.edit(QStringLiteral("idrefno"))->setText(refNo);
}

HeaderPermissions TfrmCMAN::permissions() const
{
    // The rights come from the user, the status, the received-control and message-function fields,
    // and the reference number.
    return HeaderPermissions::decide(
        { m_user, m_status, shown(QStringLiteral("idreceivedcontrol")), shown(QStringLiteral("idmsgfn")), RefNO() });
}

void TfrmCMAN::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow runs on the first show only.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmCMAN::FormShow()
{
    const QString refNo = RefNO().trimmed();
    // m_opened is cleared first, so a failed load leaves no old row behind for save.
    m_opened = StoredRow();
    // An empty reference number means a new manifest: defaults, no status, and an item grid opened
    // with an empty reference.
    if (refNo.isEmpty()) {
        m_fields.showDefaults();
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
    // Reached after a load whether it failed or not, so the snapshot matches what is shown.
    setChanged(false);
}

void TfrmCMAN::fill(const StoredRow &row)
{
    // What is read is no change: the lists and dates do not mark one while they are set.
    m_filling = true;
    m_fields.show(row);
    m_filling = false;
    const auto value = [&](const QString &column) { return row.value(column).toString(); };
    showStatus(value(QStringLiteral("idstatus")));
    stGDate->setText(value(QStringLiteral("idgdate")));
    stGTime->setText(value(QStringLiteral("idgtime")));
    stRDate->setText(value(QStringLiteral("idrdate")));
    stRTime->setText(value(QStringLiteral("idrtime")));
}

void TfrmCMAN::showStatus(const QString &status)
{
    m_status = status;
    ShowStatusPane(stStatus, status);
}

void TfrmCMAN::setChanged(bool changed)
{
    // While filling, only marking a change is ignored; clearing it still takes effect.
    if (changed && m_filling)
        return;
    m_changed = changed;
    ShowSaveChanged(bSave, changed);
    // Each clearing takes a new snapshot, which unsaved() compares against.
    if (!changed)
        m_atRest = shownValues();
}

bool TfrmCMAN::unsaved() const
{
    // The values are compared, not the flag, so an edit typed back to the stored text counts as
    // saved.
    return shownValues() != m_atRest;
}

void TfrmCMAN::reject()
{
    // bSaveClick returns nothing, so the save step reports success by checking unsaved again
    // afterwards.
    if (unsaved() && !MayCloseUnsaved(this, [this] {
            bSaveClick();
            return !unsaved();
        }))
        return;
    QDialog::reject();
}

QVariantMap TfrmCMAN::shownValues() const
{
    return m_fields.values();
}

void TfrmCMAN::reopenItems()
{
    RunShowingErrors(this, [this] { m_items.open(RefNO().trimmed()); });
}

void TfrmCMAN::checkHeader()
{
    // When CheckEmptyVAL returns true, the header checks below are skipped.
    if (CheckEmptyVAL(this))
        return;
    const QStringList failed = HeaderCheckFailures(shownValues());
    // Each failed visible field takes the focus in turn, so the last one in the list ends up
    // holding it.
    for (const QString &column : failed)
        if (QWidget *field = m_fields.control(column); field && field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    if (failed.isEmpty())
        return;
    PlainMessageBox box(QMessageBox::Warning, windowTitle(), text("กรอกข้อมูลไม่ครบ!!!"), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("headerCheckWarning"));
    box.exec();
}

void TfrmCMAN::bSaveClick()
{
    // Without save rights the click does nothing.
    if (!permissions().save)
        return;
    checkHeader();

    const ManifestHeaderStore store(m_dmd.UniCNT_CMAN.database());
    // The first try stores only when nothing changed elsewhere; choosing Overwrite loops once more
    // with overwrite set.
    bool overwrite = false;
    for (;;) {
        std::optional<ManifestHeaderStore::Saved> saved;
        std::optional<ChangedElsewhereError> conflict;
        // Other errors are shown and make ran false. ChangedElsewhereError is caught inside the
        // lambda, so it leaves ran true with conflict set.
        const bool ran = RunBusyShowingErrors(this, bSave, [&] {
            try {
                saved = store.save(shownValues(), m_opened, m_user, m_box, overwrite);
            } catch (const ChangedElsewhereError &error) {
                conflict = error;
            }
        });
        if (!ran)
            return;
        if (saved) {
            // A new manifest gets its reference number from the store. The items are reopened only
            // when the grid is empty, as it is for a new manifest.
            setRefNO(saved->refNo);
            m_opened = saved->row;
            showStatus(ManifestStatus::Entered);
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
        // Reload runs FormShow, replacing the shown values with the stored ones; Cancel keeps
        // them; Overwrite tries again.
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
    // Deleting needs the rights and a Yes.
    if (ask(this, QMessageBox::Question, text("ต้องการลบใช่หรือไม่")) != QMessageBox::Yes)
        return;
    const bool deleted = RunBusyShowingErrors(
        this, bDelete, [this] { ManifestHeaderStore(m_dmd.UniCNT_CMAN.database()).remove(RefNO().trimmed()); });
    if (!deleted)
        return;
    m_deleted = true;
    // The window closes with accept, so reject's unsaved-changes prompt does not run.
    accept();
}

void TfrmCMAN::bCopyClick()
{
    // A copy gets a new reference number and row from the store; the received-control field is
    // then cleared, and the status shows as entered.
    if (!permissions().copy)
        return;
    std::optional<ManifestHeaderStore::Saved> copied;
    RunBusyShowingErrors(this, bCopy,
        [&] { copied = ManifestHeaderStore(m_dmd.UniCNT_CMAN.database()).copy(RefNO().trimmed(), m_user, m_box); });
    if (!copied)
        return;
    m_fields.edit(QStringLiteral("idreceivedcontrol"))->clear();
    setRefNO(copied->refNo);
    m_opened = copied->row;
    showStatus(ManifestStatus::Entered);
    reopenItems();
}

void TfrmCMAN::openItem(const QString &itemNo)
{
    // A manifest with no reference number yet has no items to open.
    if (RefNO().trimmed().isEmpty())
        return;
    bool deleted = false;
    RunShowingErrors(this, [&] {
        // The item editor gets the current status and received-control value; an empty item number
        // opens a new item.
        TfrmCMANDTL editor({ m_dmd, m_finds, m_user, m_box, RefNO().trimmed(), itemNo, m_status,
                               shown(QStringLiteral("idreceivedcontrol")) },
            this);
        editor.exec();
        deleted = editor.DeleteDTL();
    });
    // The grid is reread however the editor closed; renumbering is offered only after a deletion.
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
    // The selected rows are mapped through the proxy to source rows; with no selection, the
    // current row is used.
    for (const QModelIndex &index : DBG->selectionModel()->selectedRows())
        chosen << m_items.text(DBG->proxyModel()->mapToSource(index).row(), QStringLiteral("iditem"));
    if (chosen.isEmpty() && DBG->currentRow() >= 0)
        chosen << m_items.text(DBG->currentRow(), QStringLiteral("iditem"));
    // The question is asked even when nothing is chosen, and then nothing is deleted.
    if (ask(this, QMessageBox::Question, text("ต้องการลบใช่หรือไม่")) != QMessageBox::Yes || chosen.isEmpty())
        return;
    if (!RunBusyShowingErrors(
            this, bItemDel, [&] { DeleteManifestItems(m_dmd.UniCNT_CMAN.database(), RefNO().trimmed(), chosen); }))
        return;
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
    // Importing needs a stored reference number and the save rights.
    if (refNo.isEmpty() || !permissions().save)
        return;
    const bool imports = type == QStringLiteral("IMP");
    TfrmImportIMP::Inputs inputs;
    // Import declarations are read over the IMP connection and export ones over the EXP
    // connection.
    inputs.selection.UniCNT = (imports ? m_dmd.UniCNT_IMP : m_dmd.UniCNT_EXP).database();
    inputs.selection.source = DeclarationImport::selection(DeclarationImport::typeOf(type));
    inputs.FImportType = type;
    inputs.cman = m_dmd.UniCNT_CMAN.database();
    inputs.ref = m_dmd.UniCNT_REF.database();
    TVxRzButtonEdit *shed = m_fields.edit(QStringLiteral("idshednumber"));
    TVxRzButtonEdit *mbl = m_fields.edit(QStringLiteral("idmbl"));
    inputs.header = { refNo, m_user, m_box, shed->text(), mbl->text() };
    RunShowingErrors(this, [&] {
        TfrmImportIMP window(std::move(inputs), this);
        window.exec();
        // Only values the import window filled come back, and each one marks a change.
        if (window.shedNumberFilled()) {
            shed->setText(window.header().shedNumber);
            emit shed->exited(); // fills the name as leaving the box does
            setChanged(true);
        }
        if (window.mblFilled()) {
            mbl->setText(window.header().mbl);
            setChanged(true);
        }
    });
    TVxRzComboBox *processind = m_fields.list(QStringLiteral("idprocessind"));
    // The process indicator is set to the item whose text matches the import type; the combo's
    // signal marks this as a change.
    processind->setCurrentIndex(processind->findText(imports ? text("23-Import") : text("22-Export")));
    RunShowingErrors(this, [&] { AddLastCManDetail(m_dmd.UniCNT_CMAN.database(), refNo); });
    reopenItems();
}

void TfrmCMAN::askRenumbering()
{
    const QSqlDatabase db = m_dmd.UniCNT_CMAN.database();
    const QString refNo = RefNO().trimmed();
    bool needed = false;
    // An error while checking, or no need, ends here without asking.
    if (!RunShowingErrors(this, [&] { needed = ItemsNeedRenumbering(db, refNo); }) || !needed)
        return;
    if (ask(this, QMessageBox::Warning, text("ต้องการเรียงรายการใหม่หรือไม่")) != QMessageBox::Yes)
        return;
    RunShowingErrors(this, [&] { RenumberItems(db, refNo); });
    reopenItems();
}

bool TfrmCMAN::eventFilter(QObject *watched, QEvent *event)
{
    // Each resize of the scroll area's widget centres the panel again.
    if (watched == m_area && event->type() == QEvent::Resize)
        centrePanel();
    // Any watched widget counts, buttons included; the event still reaches its widget as usual.
    if (event->type() == QEvent::KeyPress && MarksChange(*static_cast<QKeyEvent *>(event)))
        setChanged(true);
    return QDialog::eventFilter(watched, event);
}

void TfrmCMAN::centrePanel()
{
    const QSize area = m_area->size();
    const QSize panel = m_panel->size();
    // Offsets below zero become 0, so a panel larger than the area starts at the top left and
    // scrolls. An area 1000 wide with a panel 800 wide gives x = 100.
    m_panel->move(std::max(0, (area.width() - panel.width()) / 2), std::max(0, (area.height() - panel.height()) / 2));
}

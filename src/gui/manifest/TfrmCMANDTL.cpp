/*
 * The item editor for one manifest item. It shows the item's fields (made by m_fields from
 * ItemFields), a tab of address lines per party, the cargo lines, and two grids of container and
 * dangerous-goods lines, and it runs Save, Delete, Copy, Prior/Next and the line commands through
 * m_store. On the first show, loadItem reads the stored row and the item numbers that enable Prior
 * and Next, then reopens both line queries; m_atRest then holds the field values, which unsaved()
 * and reject() compare against. Key presses caught by the event filter, and party fills, turn the
 * Save caption to its changed look. ItemPermissions is rebuilt on each call from the inputs, the
 * shown status and the item number, and a ChangedElsewhereError on save offers Reload or
 * Overwrite.
 */
#include "manifest/TfrmCMANDTL.h"

#include "datamodule/TDMD.h"
#include "db/ResultTable.h"
#include "input/InputRules.h"
#include "lookups/FindService.h"
#include "manifest/EditorLook.h"
#include "manifest/ItemCheck.h"
#include "manifest/ItemFields.h"
#include "manifest/ManifestStatus.h"
#include "masterdata/MasterDataStore.h"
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
#include <optional>

namespace {

// Asks the question with Yes and No; true on Yes.
bool confirm(QWidget *parent, const QString &text)
{
    // The question box takes the parent's window title as its caption; closing it without choosing
    // counts as No.
    return PlainMessageBox::question(parent, parent->windowTitle(), text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

} // namespace

TfrmCMANDTL::TfrmCMANDTL(const Inputs &inputs, QWidget *parent)
    : QDialog(parent)
    , m_inputs(inputs)
    , m_store(inputs.dmd.UniCNT_CMAN.database(), inputs.RefNO)
    , m_fields(ItemFields())
{
    setWindowTitle(QStringLiteral("Car Manifest Detail"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Both result tables must exist before createControls, because the two grids take them as
    // their source models there.
    uniQCT = new ResultTable(this);
    uniQDG = new ResultTable(this);
    // The order matters: connectLookups needs the boxes made by createControls, and layoutControls
    // places them.
    createControls();
    connectLookups();
    layoutControls();

    stUserLogin->setText(inputs.userLogin);
    stBox->setText(inputs.BOX);
    stRefno->setText(inputs.RefNO);
    // stItemNo is made in createControls, so this call must come after it.
    showItemNo(inputs.ItemNo);

    // Installed last, so every widget made by the three calls above gets the filter; a widget made
    // later would not mark changes.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

TfrmCMANDTL::~TfrmCMANDTL() = default;

// The line boxes, the grids, the buttons and the status bar; the fields come from m_fields.
void TfrmCMANDTL::createControls()
{
    m_fields.memo(QStringLiteral("idinv"))->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Each box caps its input length, so typed or pasted text longer than the cap is cut off.
    const auto edit = [](const char *name, int maxLength) {
        auto *box = new TVxRzButtonEdit;
        box->setObjectName(QString::fromLatin1(name));
        box->setMaxLength(maxLength);
        return box;
    };
    tbContainerNo = edit("tbContainerNo", 17);
    tbContainerCode = edit("tbContainerCode", 4);
    tbContainerCode->setFindButtonVisible(true);
    cbbContainerType = new TVxRzComboBox;
    cbbContainerType->setObjectName(QStringLiteral("cbbContainerType"));
    // The shown texts pair with the values by position, so the two lists must stay the same length
    // and order.
    cbbContainerType->addItems(
        { QStringLiteral("4-MTY"), QStringLiteral("7-LCL"), QStringLiteral("8-FCL"), QStringLiteral("9-LCL/CFS") });
    cbbContainerType->setValues({ QStringLiteral("4"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9") });
    // findText returns -1 for a text not in the list, which would leave no type selected; "8-FCL"
    // is listed, so index 2 is chosen.
    cbbContainerType->setCurrentIndex(cbbContainerType->findText(QStringLiteral("8-FCL")));
    tbEseal = edit("tbEseal", 35);
    tbDGCode = edit("tbDGCode", 4);
    tbIMOClass = edit("tbIMOClass", 4);
    tbUNNumber = edit("tbUNNumber", 4);

    DBGCTN = new DataGrid;
    DBGCTN->setObjectName(QStringLiteral("DBGCTN"));
    DBGCTN->setSourceModel(uniQCT);
    DBG = new DataGrid;
    DBG->setObjectName(QStringLiteral("DBG"));
    DBG->setSourceModel(uniQDG);

    const auto button = [this](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption);
        b->setObjectName(name);
        // In a QDialog an auto-default button is pressed by Enter, so turning this off keeps Enter
        // in a field from firing a command.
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
    // Prior steps one item back and Next one item forward; moveTo ignores a step with no
    // neighbour.
    connect(bPrior, &QPushButton::clicked, this, [this] { moveTo(-1); });
    connect(bNext, &QPushButton::clicked, this, [this] { moveTo(1); });
    connect(bCTNADD, &QPushButton::clicked, this, &TfrmCMANDTL::bCTNADDClick);
    connect(bCTNDEL, &QPushButton::clicked, this, &TfrmCMANDTL::bCTNDELClick);
    connect(bDGADD, &QPushButton::clicked, this, &TfrmCMANDTL::bDGADDClick);
    connect(bDGDEL, &QPushButton::clicked, this, &TfrmCMANDTL::bDGDELClick);
    // The view row is mapped through sourceRowAt, so the row read from uniQCT is the model's row
    // and not the position on screen.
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
    // The status label starts hidden.
    stStatus->setVisible(false);
}

QWidget *TfrmCMANDTL::partyPageWidget(const QString &group)
{
    auto *page = new QWidget;
    QGridLayout *grid = m_fields.lines(group, 0);
    page->setLayout(grid);
    // An empty stretching row below the last line keeps the lines at the top of the tab.
    grid->setRowStretch(grid->rowCount(), 1);
    return page;
}

void TfrmCMANDTL::layoutControls()
{
    pgcAddress = new QTabWidget;
    pgcAddress->setObjectName(QStringLiteral("pgcAddress"));
    // Pages are appended in the same order as the tabs; focusField treats the last page as the
    // applicant's page.
    for (const ItemParty &party : ItemParties()) {
        m_partyPages.append(partyPageWidget(party.group));
        pgcAddress->addTab(m_partyPages.last(), party.group);
    }

    QGridLayout *cargo = m_fields.lines(ItemCargoGroup(), 0);
    for (QWidget *hidden : m_fields.hiddenFields())
        cargo->addWidget(hidden, cargo->rowCount(), 0);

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
    // The grid takes the third row and spans all five columns below the inputs and buttons.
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
    // The side stretches have factor 0, so the panel takes the width up to its maximum and the two
    // stretches share what is left.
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
    // A resizable scroll widget follows the viewport's width, so only height beyond the screen
    // scrolls.
    scroll->setWidgetResizable(true);
    scroll->setWidget(fields);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll, 1);
    outer->addWidget(status);

    // Columns are set after the layout is built, on grids that already hold their source models.
    SetGridColumns(DBGCTN, ItemStore::containerColumns());
    SetGridColumns(DBG, ItemStore::dangerousGoodsColumns());
}

void TfrmCMANDTL::connectLookups()
{
    FindService &finds = m_inputs.finds;
    using Find = bool (FindService::*)(TVxRzButtonEdit *, const QString &, const QString &);
    // Finders match the parties by index, so ItemParties must list at most four parties, in this
    // order.
    const Find partyFinds[]
        = { &FindService::FindShipper, &FindService::FindConsignee, &FindService::FindNotify, &FindService::FindTA };
    for (qsizetype i = 0; i < ItemParties().size(); ++i) {
        const ItemParty &party = ItemParties().at(i);
        TVxRzButtonEdit *code = edit(party.column + QStringLiteral("code"));
        const Find find = partyFinds[i];
        code->setFindButtonVisible(true);
        code->setAltButtonVisible(true);
        connect(code, &TVxRzButtonEdit::findClicked, this, [this, &party, code, find] {
            // A false return means nothing was chosen, and the fields keep what they show.
            if (!std::invoke(find, m_inputs.finds, code, QStringLiteral("idcode"), code->text()))
                return;
            const QSqlRecord chosen = m_inputs.finds.chosen();
            QVariantMap row;
            // Field names are lowercased, so partyOf gets keys such as "idcode" whatever case the
            // query gave.
            for (int c = 0; c < chosen.count(); ++c)
                row.insert(chosen.fieldName(c).toLower(), chosen.value(c));
            fillParty(party, MasterDataStore::partyOf(row));
        });
        connect(code, &TVxRzButtonEdit::altClicked, this, [this, &party] {
            // The party's current fields seed the address editor; only a true return copies its
            // result back.
            TADDParam param = PartyOfItem(fieldValues(), party.column);
            if (m_inputs.finds.CallAddress(party.table, param))
                fillParty(party, param);
        });
    }

    for (const EditorField &field : m_fields.fields()) {
        TVxRzButtonEdit *box = edit(field.column);
        TVxRzButtonEdit *name = edit(field.nameColumn);
        switch (field.lookup) {
        case FieldLookup::Country:
            box->setFindButtonVisible(true);
            connect(box, &TVxRzButtonEdit::findClicked, this, [this, box, name] {
                if (!m_inputs.finds.FindRFICC(box, QStringLiteral("CTYCDE"), box->text()))
                    return;
                // The chooser's record supplies both the code and its name, so the name box needs
                // no separate lookup.
                box->setText(m_inputs.finds.chosen().value(QStringLiteral("CTYCDE")).toString());
                name->setText(m_inputs.finds.chosen().value(QStringLiteral("ctynme")).toString());
            });
            connect(box, &TVxRzButtonEdit::exited, this, [this, box, name] {
                // Leaving the box refreshes the name from the typed code, and a failing lookup is
                // shown instead of thrown.
                RunShowingErrors(this, [&] { name->setText(m_inputs.finds.lookups().GetCTYName(box->text())); });
            });
            finds.attachCompletion(box, CompletionKind::RFICC);
            break;
        case FieldLookup::Port:
            box->setFindButtonVisible(true);
            box->setAltButtonVisible(true);
            connect(box, &TVxRzButtonEdit::findClicked, this, [this, box, name] {
                if (!m_inputs.finds.FindREFIPC(box, QStringLiteral("IPCCDE"), box->text()))
                    return;
                box->setText(m_inputs.finds.chosen().value(QStringLiteral("IPCCDE")).toString());
                name->setText(m_inputs.finds.chosen().value(QStringLiteral("POTNME")).toString());
            });
            connect(box, &TVxRzButtonEdit::exited, this, [this, box, name] {
                RunShowingErrors(this, [&] { name->setText(m_inputs.finds.lookups().GetREFIPCName(box->text())); });
            });
            connect(
                box, &TVxRzButtonEdit::altClicked, this, [this, box, name] { m_inputs.finds.CallREFIPC(box, name); });
            break;
        default:
            break;
        }
    }

    // Code-only lookups: after a choice, the chosen record's column of that name is copied into
    // the box. The two currency boxes share one finder, and the container code has no completion.
    const struct
    {
        TVxRzButtonEdit *box;
        bool (FindService::*find)(TVxRzButtonEdit *, const QString &, const QString &);
        const char *column;
        std::optional<CompletionKind> completion;
    } codes[] = {
        { edit(QStringLiteral("idqtyunit")), &FindService::FindRFUNT, "UNTCDE", CompletionKind::RFUNT },
        { edit(QStringLiteral("idpackageunit")), &FindService::FindREFPKG, "CDE", CompletionKind::REFPKG },
        { edit(QStringLiteral("idtotalfrevalunit")), &FindService::FindRFCUC, "CUC", CompletionKind::RFCUC },
        { edit(QStringLiteral("idbasefrevalunit")), &FindService::FindRFCUC, "CUC", CompletionKind::RFCUC },
        { tbContainerCode, &FindService::FindREFCTC, "CTRCDE", std::nullopt },
    };
    for (const auto &code : codes) {
        code.box->setFindButtonVisible(true);
        // The entry is captured by value because the array ends with this function while the
        // connection lives on.
        connect(code.box, &TVxRzButtonEdit::findClicked, this, [this, code] {
            const QString column = QString::fromLatin1(code.column);
            if ((m_inputs.finds.*code.find)(code.box, column, code.box->text()))
                code.box->setText(m_inputs.finds.chosen().value(column).toString());
        });
        if (code.completion)
            finds.attachCompletion(code.box, *code.completion);
    }
}

void TfrmCMANDTL::fillParty(const ItemParty &party, const TADDParam &param)
{
    // Keys are item column names, each of which must have a button edit; edit() is given every
    // key.
    const QVariantMap values = ItemValuesOfParty(param, party.column);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        edit(it.key())->setText(it.value().toString());
    // Text set by code presses no key, so the event filter would not see it; the change is marked
    // here.
    showChanged(true);
}

ItemPermissions TfrmCMANDTL::permissions() const
{
    // Built anew on each call, so a status changed by a save or load counts at once.
    return ItemPermissions(m_inputs.StatusAll, m_inputs.ReceivedControlNo, m_itemStatus, shownItem());
}

bool TfrmCMANDTL::lineMayBeAdded()
{
    const ItemPermissions allowed = permissions();
    if (allowed.canAddLine())
        return true;
    // Only the wait-for-save case explains itself; any other refusal stays silent.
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
    // The number and its label change together; everything else reads the number through
    // shownItem.
    m_itemNo = iditem;
    stItemNo->setText(iditem);
}

void TfrmCMANDTL::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window; only
    // the first show by the program loads the item.
    if (event->spontaneous() || m_shown)
        return;
    m_shown = true;
    // The screen's size also where no window manager maximises.
    setGeometry(screen()->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    pgcAddress->setCurrentIndex(0);
    // Disabled before the load, so a new item with no number leaves both off; loadItem enables
    // them only for a numbered item.
    bPrior->setEnabled(false);
    bNext->setEnabled(false);
    RunShowingErrors(this, [this] { loadItem(); });
    // Taken after the load, even a failed one, so the baseline is whatever the fields then show.
    m_atRest = fieldValues();
}

void TfrmCMANDTL::loadItem()
{
    const QString item = shownItem();
    // An empty number is a new item: nothing is read, the lines stay closed and m_linesOpen stays
    // false.
    if (item.isEmpty())
        return;
    const QStringList numbers = m_store.itemNumbers();
    // Items compare as strings: with numbers "1", "2", "3" and item "1", Prior is off and Next is
    // on; an item not in the list enables both.
    bPrior->setEnabled(!numbers.isEmpty() && numbers.first() != item);
    bNext->setEnabled(!numbers.isEmpty() && numbers.last() != item);
    m_loaded = m_store.load(item);
    // Without a stored row, the fields and the Save and Delete states stay as they were.
    if (m_loaded.exists()) {
        m_fields.show(m_loaded);
        showStatus(m_loaded.value(QStringLiteral("idstatus")).toString());
        const bool enabled = permissions().saveAndDeleteEnabled();
        bSave->setEnabled(enabled);
        bDelete->setEnabled(enabled);
    }
    // Reopened and reset in either case, so the grids and the baseline match the item number now
    // shown.
    reopenLines();
    showChanged(false);
}

QVariantMap TfrmCMANDTL::fieldValues() const
{
    return m_fields.values();
}

void TfrmCMANDTL::reopenLines()
{
    const QVariantMap params { { QStringLiteral("idrefno"), m_store.idrefno() },
        { QStringLiteral("iditem"), shownItem() } };
    // Both queries select by reference and item number; m_linesOpen stays true from here on.
    uniQCT->load(m_inputs.dmd.UniCNT_CMAN.database(), ItemStore::containerSelect(), params);
    uniQDG->load(m_inputs.dmd.UniCNT_CMAN.database(), ItemStore::dangerousGoodsSelect(), params);
    m_linesOpen = true;
}

void TfrmCMANDTL::showChanged(bool changed)
{
    ShowSaveChanged(bSave, changed);
    // Clearing the mark also moves the baseline, so unsaved() becomes false until a field differs
    // again.
    if (!changed)
        m_atRest = fieldValues();
}

bool TfrmCMANDTL::unsaved() const
{
    return fieldValues() != m_atRest;
}

void TfrmCMANDTL::reject()
{
    // The callback saves and reports success only when no field still differs from the baseline; a
    // refused or failed save returns false.
    if (unsaved() && !MayCloseUnsaved(this, [this] {
            bSaveClick();
            return !unsaved();
        }))
        return;
    QDialog::reject();
}

void TfrmCMANDTL::showStatus(const QString &status)
{
    // Kept for permissions(), which reads the shown status rather than the loaded row.
    m_itemStatus = status;
    ShowStatusPane(stStatus, status);
}

bool TfrmCMANDTL::eventFilter(QObject *watched, QEvent *event)
{
    // The event is never consumed; keys that MarksChange accepts only set the Save caption.
    if (event->type() == QEvent::KeyPress && MarksChange(*static_cast<QKeyEvent *>(event)))
        showChanged(true);
    return QDialog::eventFilter(watched, event);
}

void TfrmCMANDTL::focusField(const QString &field, bool applicantPage)
{
    // The applicant's page is switched to first, so its field is visible before it takes the
    // focus.
    if (applicantPage)
        pgcAddress->setCurrentWidget(m_partyPages.last());
    // Found by object name; a name with no widget leaves the focus where it is.
    if (auto *control = findChild<QWidget *>(field))
        control->setFocus();
}

void TfrmCMANDTL::runItemCheck()
{
    // A true result from CheckEmptyVAL ends the check here without the item rules below.
    if (CheckEmptyVAL(this))
        return;
    ItemCheckInput input;
    // Container and dangerous-goods counts come from the open line queries, so a new item reports
    // closed lines and no dangerous goods.
    input.containerListOpen = m_linesOpen;
    input.dangerousGoodsLines = uniQDG->rowCount();
    const QVariantMap shown = fieldValues();
    const auto text = [&](const char *column) { return shown.value(QString::fromLatin1(column)).toString(); };
    input.cargoType = text("idcargotype");
    input.cargoMovement = text("idcargomove");
    input.applicantTax = text("idtatax");
    input.applicantBranch = text("idtabranch");
    input.applicantName = text("idtaname");
    input.applicantStreet = text("idtastreet");
    input.applicantPostcode = text("idtapostcode");
    input.applicantCountry = text("idtacountry");
    input.totalFreight = shown.value(QStringLiteral("idtotalfreval")).toDouble();
    input.totalFreightCurrency = text("idtotalfrevalunit");
    input.basicFreight = shown.value(QStringLiteral("idbasefreval")).toDouble();
    input.basicFreightCurrency = text("idbasefrevalunit");
    // The check only warns and focuses; the save that follows in bSaveClick runs whatever the
    // result.
    const std::optional<CheckFailure> failure = CheckItem(input);
    if (!failure)
        return;
    // Focused before the box so the field shows behind it, and again after, because the box takes
    // the focus while it is open.
    focusField(failure->field, failure->applicantPage);
    PlainMessageBox::warning(this, windowTitle(), failure->warning);
    focusField(failure->field, failure->applicantPage);
}

void TfrmCMANDTL::bSaveClick()
{
    if (!permissions().canSave())
        return;
    runItemCheck();
    // The baseline resets only after a successful save; a failure keeps the changed caption.
    if (saveItem(false))
        showChanged(false);
}

bool TfrmCMANDTL::saveItem(bool overwrite)
{
    std::optional<StoredRow> stored;
    std::optional<ChangedElsewhereError> conflict;
    // A ChangedElsewhereError is caught inside, so ran is false only for other errors, which
    // RunBusyShowingErrors shows.
    const bool ran = RunBusyShowingErrors(this, bSave, [&] {
        try {
            stored = m_store.save(shownItem(), fieldValues(), m_loaded, m_inputs.userLogin, m_inputs.BOX, overwrite);
        } catch (const ChangedElsewhereError &error) {
            conflict = error;
        }
    });
    if (!ran)
        return false;
    if (stored) {
        m_loaded = *stored;
        // A new item gets its number from the stored row, and the stored status is shown as
        // Entered.
        showItemNo(stored->value(QStringLiteral("iditem")).toString());
        showStatus(ManifestStatus::Entered);
        return true;
    }
    // Reaching here, the save raised the conflict, so conflict is set.
    PlainMessageBox box(QMessageBox::Warning, windowTitle(),
        conflict->message()
            + QStringLiteral("\nReload the item as it is stored now (your changes are lost), or "
                             "overwrite it with what you entered?"),
        QMessageBox::Cancel, this);
    QPushButton *reload = box.addButton(QStringLiteral("Reload"), QMessageBox::AcceptRole);
    QPushButton *overwriteButton = box.addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
    box.exec();
    if (box.clickedButton() == reload) {
        // Reloading drops the typed changes and reports the save as not done.
        RunShowingErrors(this, [this] { loadItem(); });
        return false;
    }
    // Cancel or closing the box gives false; Overwrite saves again with overwrite set.
    return box.clickedButton() == overwriteButton && saveItem(true);
}

void TfrmCMANDTL::bDeleteClick()
{
    if (!permissions().canDelete())
        return;
    // Disabled while the question is open and re-enabled on either path, so a second click cannot
    // start another delete.
    bDelete->setEnabled(false);
    if (confirm(this, QStringLiteral("ต้องการลบใช่หรือไม่"))
        && RunShowingErrors(this, [this] { m_store.remove(shownItem()); })) {
        // Set before accept so the caller can read it once the window is closed.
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
    // Asks again until the answer parses as a whole number or the dialog is cancelled; " 3 " gives
    // 3, "abc" asks again.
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
    // A successful copy closes the window with accept.
    if (RunShowingErrors(this, [&] { m_store.copy(shownItem(), count, m_inputs.userLogin); }))
        accept();
}

void TfrmCMANDTL::moveTo(int step)
{
    // neighbour derives the number one step away; an empty result means there is none, and nothing
    // changes.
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
    // The type is the combo's shown text, such as "8-FCL", not its value; containerLineClicked
    // finds it back by that text.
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
    // Needs open lines and the row count that canDeleteLine allows.
    if (!m_linesOpen || !ItemPermissions::canDeleteLine(uniQCT->rowCount()))
        return;
    if (!confirm(this, QStringLiteral("Delete Container !!!")))
        return;
    // With no current row, currentRow is -1, so the first line's id is used.
    const int row = std::max(DBGCTN->currentRow(), 0);
    const qint64 id = uniQCT->text(row, QStringLiteral("id")).toLongLong();
    // Reopening after the delete shows the stored lines again.
    RunShowingErrors(this, [&] {
        m_store.deleteContainer(shownItem(), id);
        reopenLines();
    });
}

void TfrmCMANDTL::bDGADDClick()
{
    if (!lineMayBeAdded())
        return;
    // The dangerous code is stored but is not part of the line check.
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
    // As with containers, no current row means the first line.
    const int row = std::max(DBG->currentRow(), 0);
    const qint64 id = uniQDG->text(row, QStringLiteral("id")).toLongLong();
    RunShowingErrors(this, [&] {
        m_store.deleteDangerousGoods(shownItem(), id);
        reopenLines();
    });
}

void TfrmCMANDTL::containerLineClicked(int row)
{
    // A negative row from the grid's mapping leaves the inputs as they are.
    if (row < 0)
        return;
    tbContainerNo->setText(uniQCT->text(row, QStringLiteral("idconno")));
    tbContainerCode->setText(uniQCT->text(row, QStringLiteral("idconsize")));
    // A stored type not in the list gives -1, which leaves no type selected.
    cbbContainerType->setCurrentIndex(cbbContainerType->findText(uniQCT->text(row, QStringLiteral("idcontype"))));
    tbEseal->setText(uniQCT->text(row, QStringLiteral("idsealno")));
}

void TfrmCMANDTL::dangerousGoodsLineClicked(int row)
{
    if (row < 0)
        return;
    // The clicked line fills the inputs, so Add can reuse or adjust it.
    tbDGCode->setText(uniQDG->text(row, QStringLiteral("idcode")));
    tbIMOClass->setText(uniQDG->text(row, QStringLiteral("idimo")));
    tbUNNumber->setText(uniQDG->text(row, QStringLiteral("idundg")));
}

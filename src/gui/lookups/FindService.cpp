/*
 * Opens the find, master-data and completion helpers on the fields of the windows. A find runs the
 * kind's statement through the data module's connection for that kind, inside a dialog placed on
 * the asking field. It keeps the chosen row in m_chosen only when the dialog saved. Searches,
 * query runs and completion go to Lookups; searches and query runs also get the data module's
 * uniQFind. The master-data calls show their dialog over the active window and write what it saved
 * back into the caller's record or fields.
 */
#include "lookups/FindService.h"

#include "CoreError.h"
#include "datamodule/TDMD.h"
#include "lookups/TfrmFind.h"
#include "masterdata/TfrmAddress.h"
#include "masterdata/TfrmCarDriver.h"
#include "masterdata/TfrmFreight.h"
#include "masterdata/TfrmREFIPC.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QApplication>
#include <memory>

// Lookups is built on the databases of the data module's UniCNT_CMAN and UniCNT_REF connections.
FindService::FindService(TDMD &dmd)
    : m_dmd(dmd)
    , m_lookups(dmd.UniCNT_CMAN.database(), dmd.UniCNT_REF.database())
{
}

// The right and bottom edges are taken as just past the field, so the size is their difference.
// For example, left 100, top 40, right 250 and bottom 62 give QRect(100, 40, 150, 22).
QRect FindService::GetRect(const TVxRzButtonEdit *VxTextBox)
{
    const QPoint topLeft(VxTextBox->leftOnScreen(), VxTextBox->topOnScreen());
    const QPoint pastBottomRight(VxTextBox->rightOnScreen(), VxTextBox->bottomOnScreen());
    return QRect(topLeft, QSize(pastBottomRight.x() - topLeft.x(), pastBottomRight.y() - topLeft.y()));
}

// Without a field the dialog gets an empty rectangle and the active window as its parent. The
// connection is chosen by the spec's section, so kinds can read different databases.
bool FindService::find(FindKind kind, TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    const FindSpec &spec = findSpec(kind);
    DbConnection *connection = m_dmd.connection(spec.section);
    TfrmFind dialog({ spec.title, VxTextBox ? GetRect(VxTextBox) : QRect(), spec.columns, KeyFields, KeyValues },
        VxTextBox ? VxTextBox->window() : QApplication::activeWindow());
    // The query is set inside RunShowingErrors, so a failing statement is shown under the dialog's
    // parent with the kind's title. In that case the dialog is never opened and find answers
    // false.
    const bool listed = RunShowingErrors(
        dialog.parentWidget(),
        [&] {
            dialog.setQuery(connection->database(), connection->param(), { spec.statement, findParameters(kind) });
        },
        spec.title);
    if (!listed)
        return false;
    dialog.exec();
    // m_chosen changes only on a save, so a cancelled find leaves the previous choice readable
    // through chosen().
    if (dialog.saved())
        m_chosen = dialog.chosenRecord();
    return dialog.saved();
}

// Each Find wrapper only fixes the kind passed to find.
bool FindService::FindRFICC(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::RFICC, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindREFPRV(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::REFPRV, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindRFUNT(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::RFUNT, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindREFPKG(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::REFPKG, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindRFCUC(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::RFCUC, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindRFARS(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::RFARS, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindREFIPC(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::REFIPC, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindREFCTC(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::REFCTC, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindREFCAR(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::REFCAR, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindShipper(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::Shipper, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindConsignee(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::Consignee, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindNotify(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::Notify, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindTA(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::TA, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindFreight(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::Freight, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindCAR(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::CAR, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindDriver(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::Driver, VxTextBox, KeyFields, KeyValues);
}

bool FindService::FindXMLRec(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues)
{
    return find(FindKind::XMLRec, VxTextBox, KeyFields, KeyValues);
}

// The statement's rows end up in m_dmd.uniQFind, where callers read them; nothing is kept in this
// object.
void FindService::ActUniQFind(FindKind kind)
{
    m_lookups.ActUniQFind(kind, m_dmd.uniQFind);
}

bool FindService::search(FindKind kind, const QString &KeyFields, const QString &KeyValues)
{
    return m_lookups.search(kind, KeyFields, KeyValues, m_dmd.uniQFind);
}

// Each Search wrapper only fixes the kind passed to search.
bool FindService::SearchRFICC(const QString &KeyFields, const QString &KeyValues)
{
    return search(FindKind::RFICC, KeyFields, KeyValues);
}

bool FindService::SearchREFPRV(const QString &KeyFields, const QString &KeyValues)
{
    return search(FindKind::REFPRV, KeyFields, KeyValues);
}

bool FindService::SearchRFUNT(const QString &KeyFields, const QString &KeyValues)
{
    return search(FindKind::RFUNT, KeyFields, KeyValues);
}

bool FindService::SearchREFPKG(const QString &KeyFields, const QString &KeyValues)
{
    return search(FindKind::REFPKG, KeyFields, KeyValues);
}

bool FindService::SearchRFARS(const QString &KeyFields, const QString &KeyValues)
{
    return search(FindKind::RFARS, KeyFields, KeyValues);
}

bool FindService::SearchREFIPC(const QString &KeyFields, const QString &KeyValues)
{
    return search(FindKind::REFIPC, KeyFields, KeyValues);
}

// A selection is the range the key replaces; without one the key goes in at the caret with length
// 0. For example, caret at 2 in "AB" gives start 2, length 0, while "CD" selected at 2 gives start
// 2, length 2.
void FindService::autoText(CompletionKind kind, TVxRzButtonEdit *VxTextBox, QChar &Key)
{
    const bool selected = VxTextBox->hasSelectedText();
    const int start = selected ? VxTextBox->selectionStart() : VxTextBox->cursorPosition();
    const int length = selected ? int(VxTextBox->selectedText().size()) : 0;
    AutoTextEdit edit;
    // Only CoreError is caught here; any other exception leaves this handler and reaches the code
    // that emitted the key.
    try {
        edit = m_lookups.autoText(kind, VxTextBox->text(), start, length, Key);
    } catch (const CoreError &) {
        return; // without the code list the key goes in as typed
    }
    if (!edit.handled)
        return;
    // Clearing Key tells the field the key was consumed, so the typed character is not inserted on
    // top of the completed text.
    Key = QChar();
    VxTextBox->setText(edit.text);
    // The caret and selection length come from Lookups, which selects the completed tail so
    // further typing overwrites it.
    VxTextBox->setSelection(edit.caret, edit.selectionLength);
}

// Each autoText wrapper only fixes the completion kind.
void FindService::autoTextRFICC(TVxRzButtonEdit *VxTextBox, QChar &Key)
{
    autoText(CompletionKind::RFICC, VxTextBox, Key);
}

void FindService::autoTextREFPRV(TVxRzButtonEdit *VxTextBox, QChar &Key)
{
    autoText(CompletionKind::REFPRV, VxTextBox, Key);
}

void FindService::autoTextRFUNT(TVxRzButtonEdit *VxTextBox, QChar &Key)
{
    autoText(CompletionKind::RFUNT, VxTextBox, Key);
}

void FindService::autoTextREFPKG(TVxRzButtonEdit *VxTextBox, QChar &Key)
{
    autoText(CompletionKind::REFPKG, VxTextBox, Key);
}

void FindService::autoTextRFCUC(TVxRzButtonEdit *VxTextBox, QChar &Key)
{
    autoText(CompletionKind::RFCUC, VxTextBox, Key);
}

// The direct connection runs the handler inside the emission, so the change to key is seen by the
// field before it inserts the character. The connection's context is the field, so it ends with
// the field and not with this service.
void FindService::attachCompletion(TVxRzButtonEdit *field, CompletionKind kind)
{
    QObject::connect(
        field, &TVxRzButtonEdit::keyPressed, field, [this, field, kind](QChar &key) { autoText(kind, field, key); },
        Qt::DirectConnection);
}

namespace {

// Shows the dialog; after a save the record takes what it saved.
template <typename Dialog, typename Record>
bool showAndTake(Dialog &dialog, Record &record, const Record &(Dialog::*saved)() const)
{
    // The record is assigned only after a save; a cancel leaves the caller's record as it was.
    dialog.exec();
    if (!dialog.saved())
        return false;
    record = (dialog.*saved)();
    return true;
}

} // namespace

bool FindService::CallAddress(const QString &aTableDB, TADDParam &ADDParam)
{
    QWidget *parent = QApplication::activeWindow();
    std::unique_ptr<TfrmAddress> dialog; // an unknown kind is refused before
    // The dialog is built inside RunShowingErrors, so a constructor that throws is shown to the
    // user and the call answers false. When it returns true, dialog is set before showAndTake uses
    // it.
    if (!RunShowingErrors(parent, [&] {
            dialog = std::make_unique<TfrmAddress>(TfrmAddress::Inputs { m_dmd, *this, aTableDB, ADDParam }, parent);
        }))
        return false;
    return showAndTake(*dialog, ADDParam, &TfrmAddress::ADDParam);
}

bool FindService::CallCarDriver(TCarDriveParam &CarDriveParam, bool CarMode)
{
    // Car or driver dialog: CarMode chooses between them, and trailer mode is off.
    TfrmCarDriver dialog({ m_dmd, *this, CarDriveParam, CarMode, false }, QApplication::activeWindow());
    return showAndTake(dialog, CarDriveParam, &TfrmCarDriver::CarDriveParam);
}

bool FindService::CallTrailer(TCarDriveParam &CarDriveParam, bool TrailerMode)
{
    // The trailer dialog always runs in car mode, and TrailerMode is passed on.
    TfrmCarDriver dialog({ m_dmd, *this, CarDriveParam, true, TrailerMode }, QApplication::activeWindow());
    return showAndTake(dialog, CarDriveParam, &TfrmCarDriver::CarDriveParam);
}

bool FindService::CallFreight(TFreightParam &FreightParam)
{
    TfrmFreight dialog({ m_dmd, *this, FreightParam }, QApplication::activeWindow());
    return showAndTake(dialog, FreightParam, &TfrmFreight::FreightParam);
}

bool FindService::CallREFIPC(TVxRzButtonEdit *tbPort, TVxRzButtonEdit *tbPortName, TVxRzButtonEdit *tbPortCty)
{
    // Port mode with up to three caller fields, any of which may be null.
    return callPort(false, tbPort, tbPortName, tbPortCty);
}

bool FindService::CallRFARS(TVxRzButtonEdit *tbPort, TVxRzButtonEdit *tbPortName)
{
    // Area mode has no country field, so no country is passed in or written back.
    return callPort(true, tbPort, tbPortName, nullptr);
}

bool FindService::callPort(
    bool areaMode, TVxRzButtonEdit *tbPort, TVxRzButtonEdit *tbPortName, TVxRzButtonEdit *tbPortCty)
{
    if (m_dmd.F_RefCloud)
        return false; // hosted reference data are not edited
    // A null field contributes empty text to the dialog's starting values.
    const auto textOf = [](const TVxRzButtonEdit *field) { return field ? field->text() : QString(); };
    TfrmREFIPC dialog({ m_dmd, *this, areaMode, textOf(tbPort), textOf(tbPortName), textOf(tbPortCty) },
        tbPort ? tbPort->window() : QApplication::activeWindow());
    dialog.exec();
    if (!dialog.saved())
        return false;
    // Saved values are written only into the fields the caller gave; in area mode the country is
    // dropped because tbPortCty is null.
    const std::pair<TVxRzButtonEdit *, QString> copies[]
        = { { tbPort, dialog.port() }, { tbPortName, dialog.portName() }, { tbPortCty, dialog.portCountry() } };
    for (const auto &[callerField, text] : copies)
        if (callerField)
            callerField->setText(text);
    return true;
}

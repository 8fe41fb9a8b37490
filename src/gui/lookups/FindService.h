#pragma once

#include "lookups/FindDefinition.h"
#include "lookups/Lookups.h"
#include "masterdata/TADDParam.h"
#include "masterdata/TCarDriveParam.h"
#include "masterdata/TFreightParam.h"

#include <QChar>
#include <QRect>
#include <QSqlRecord>
#include <QString>

class ResultTable;
class TDMD;
class TVxRzButtonEdit;
class QWidget;

// The data module's finds, searches, completion and master-data calls for
// the windows: the find dialog opens under the field that asked, and the row
// chosen is kept for the caller to read (chosen(), the current row of the
// last find). Holds the data module; lives as long as the fields it serves.
class FindService
{
public:
    explicit FindService(TDMD &dmd);

    Lookups &lookups() { return m_lookups; }

    // Lists the kind's table under VxTextBox, starting on the row whose
    // KeyFields column equals KeyValues (without regard to case). True when
    // a row was chosen. A statement that fails is shown to the user and
    // answers false.
    bool find(FindKind kind, TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindRFICC(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindREFPRV(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindRFUNT(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindREFPKG(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindRFCUC(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindRFARS(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindREFIPC(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindREFCTC(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindREFCAR(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindShipper(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindConsignee(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindNotify(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindTA(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindFreight(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindCAR(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindDriver(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);
    bool FindXMLRec(TVxRzButtonEdit *VxTextBox, const QString &KeyFields, const QString &KeyValues);

    // The row chosen in the last find that chose one; read its columns by name.
    QSqlRecord chosen() const { return m_chosen; }

    // The field's rectangle on the screen.
    static QRect GetRect(const TVxRzButtonEdit *VxTextBox);

    // Run the kind's find statement into a fresh uniQFind of the data module,
    // without a dialog. Throw DatabaseError when the statement fails.
    void ActUniQFind(FindKind kind);
    void ActUniQFindRFICC() { ActUniQFind(FindKind::RFICC); }
    void ActUniQFindREFPRV() { ActUniQFind(FindKind::REFPRV); }
    void ActUniQFindRFUNT() { ActUniQFind(FindKind::RFUNT); }
    void ActUniQFindREFPKG() { ActUniQFind(FindKind::REFPKG); }
    void ActUniQFindRFCUC() { ActUniQFind(FindKind::RFCUC); }
    void ActUniQFindRFARS() { ActUniQFind(FindKind::RFARS); }
    void ActUniQFindREFIPC() { ActUniQFind(FindKind::REFIPC); }
    void ActUniQFindREFCTC() { ActUniQFind(FindKind::REFCTC); }
    void ActUniQFindREFCAR() { ActUniQFind(FindKind::REFCAR); }
    void ActUniQFindShipper() { ActUniQFind(FindKind::Shipper); }
    void ActUniQFindConsignee() { ActUniQFind(FindKind::Consignee); }
    void ActUniQFindNotify() { ActUniQFind(FindKind::Notify); }
    void ActUniQFindTA() { ActUniQFind(FindKind::TA); }
    void ActUniQFindFreight() { ActUniQFind(FindKind::Freight); }
    void ActUniQFindCAR() { ActUniQFind(FindKind::CAR); }
    void ActUniQFindDriver() { ActUniQFind(FindKind::Driver); }
    void ActUniQFindXMLRec() { ActUniQFind(FindKind::XMLRec); }

    // Run the find statement into the data module's uniQFind and make the row
    // whose KeyFields equals KeyValues current; false when there is none.
    // Throw DatabaseError when the statement fails.
    bool SearchRFICC(const QString &KeyFields, const QString &KeyValues);
    bool SearchREFPRV(const QString &KeyFields, const QString &KeyValues);
    bool SearchRFUNT(const QString &KeyFields, const QString &KeyValues);
    bool SearchREFPKG(const QString &KeyFields, const QString &KeyValues);
    bool SearchRFARS(const QString &KeyFields, const QString &KeyValues);
    bool SearchREFIPC(const QString &KeyFields, const QString &KeyValues);

    // Completion of one typed key (the keyPressed handler of a code field):
    // the code completed from the list, the completed tail selected; the key
    // is consumed. Backspace and other control keys are left to the field.
    void autoText(CompletionKind kind, TVxRzButtonEdit *VxTextBox, QChar &Key);
    void autoTextRFICC(TVxRzButtonEdit *VxTextBox, QChar &Key);
    void autoTextREFPRV(TVxRzButtonEdit *VxTextBox, QChar &Key);
    void autoTextRFUNT(TVxRzButtonEdit *VxTextBox, QChar &Key);
    void autoTextREFPKG(TVxRzButtonEdit *VxTextBox, QChar &Key);
    void autoTextRFCUC(TVxRzButtonEdit *VxTextBox, QChar &Key);
    // Completes the field's typing from then on.
    void attachCompletion(TVxRzButtonEdit *field, CompletionKind kind);

    // Master-data dialogs; true when the dialog saved (the record or the
    // fields then hold what it saved).
    bool CallAddress(const QString &aTableDB, TADDParam &ADDParam);
    bool CallCarDriver(TCarDriveParam &CarDriveParam, bool CarMode);
    bool CallTrailer(TCarDriveParam &CarDriveParam, bool TrailerMode);
    bool CallFreight(TFreightParam &FreightParam);
    // False at once while a hosted reference database is in use (F_RefCloud).
    bool CallREFIPC(
        TVxRzButtonEdit *tbPort, TVxRzButtonEdit *tbPortName = nullptr, TVxRzButtonEdit *tbPortCty = nullptr);
    bool CallRFARS(TVxRzButtonEdit *tbPort, TVxRzButtonEdit *tbPortName = nullptr);

private:
    bool search(FindKind kind, const QString &KeyFields, const QString &KeyValues);
    // The port dialog, or in area mode the area dialog, on the caller's fields.
    bool callPort(bool areaMode, TVxRzButtonEdit *tbPort, TVxRzButtonEdit *tbPortName, TVxRzButtonEdit *tbPortCty);

    TDMD &m_dmd;
    Lookups m_lookups;
    QSqlRecord m_chosen;
};

#pragma once

#include "db/StoredRow.h"
#include "manifest/FieldBinding.h"
#include "manifest/ItemFields.h"
#include "manifest/ItemPermissions.h"
#include "manifest/ItemStore.h"

#include <QDialog>
#include <QList>
#include <QString>

class DataGrid;
class FindService;
class QLabel;
class QPushButton;
class QTabWidget;
class ResultTable;
class TDMD;
class TVxRzButtonEdit;
class TVxRzComboBox;

// The item editor: one item of a manifest with its parties, cargo, container
// lines and dangerous-goods lines.
class TfrmCMANDTL : public QDialog
{
    Q_OBJECT

public:
    struct Inputs
    {
        TDMD &dmd;
        FindService &finds;
        QString userLogin; // stUserLogin
        QString BOX; // stBox
        QString RefNO; // stRefno
        QString ItemNo; // stItemNo; empty for a new item
        QString StatusAll; // the header's status as the header editor shows it
        QString ReceivedControlNo; // the header's received control number
    };

    explicit TfrmCMANDTL(const Inputs &inputs, QWidget *parent = nullptr);
    ~TfrmCMANDTL() override;

    // Set when the item was deleted; read after the window closed.
    bool DeleteDTL() const { return m_deleted; }

    // Whether a field shows other than what was loaded or last saved.
    bool unsaved() const;

public slots:
    // Esc and closing: asks first when there are unsaved changes.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void layoutControls();
    QWidget *partyPageWidget(const QString &group);
    void connectLookups();
    // A field's box by column.
    TVxRzButtonEdit *edit(const QString &column) const { return m_fields.edit(column); }
    // Shows the party record on its page.
    void fillParty(const ItemParty &party, const TADDParam &param);

    ItemPermissions permissions() const;
    // Whether a line may be added to the shown item; says why not when only
    // the item's save is missing.
    bool lineMayBeAdded();
    // The item's number; empty for an item not stored yet.
    QString shownItem() const;
    void showItemNo(const QString &iditem);
    void loadItem();
    void reopenLines();
    QVariantMap fieldValues() const;
    void showChanged(bool changed);
    void showStatus(const QString &status);
    // The required fields, then the item's own rules; warns and focuses.
    void runItemCheck();
    void focusField(const QString &field, bool applicantPage);

    void bSaveClick();
    // True when stored; a conflict with another workstation asks to reload or overwrite.
    bool saveItem(bool overwrite);
    void bDeleteClick();
    void bCopyClick();
    void moveTo(int step);
    void bCTNADDClick();
    void bCTNDELClick();
    void bDGADDClick();
    void bDGDELClick();
    void containerLineClicked(int row);
    void dangerousGoodsLineClicked(int row);

    Inputs m_inputs;
    ItemStore m_store;
    QString m_itemNo;
    StoredRow m_loaded; // the row as loaded, for telling another workstation's change
    QVariantMap m_atRest; // the fields as loaded or last saved
    QString m_itemStatus;
    bool m_deleted = false;
    bool m_shown = false; // the item is loaded when the window is first shown
    bool m_linesOpen = false;
    // Before the other controls: the fields are made first.
    FieldBinding m_fields;
    QList<QWidget *> m_partyPages; // in the order of ItemParties()
    QTabWidget *pgcAddress = nullptr;
    TVxRzButtonEdit *tbContainerNo, *tbContainerCode, *tbEseal, *tbDGCode, *tbIMOClass, *tbUNNumber;
    TVxRzComboBox *cbbContainerType;
    DataGrid *DBGCTN, *DBG;
    ResultTable *uniQCT, *uniQDG;
    QPushButton *bSave, *bCopy, *bDelete, *bPrior, *bNext, *bCTNADD, *bCTNDEL, *bDGADD, *bDGDEL;
    QLabel *stUserLogin, *stBox, *stRefno, *stItemNo, *stStatus;
};

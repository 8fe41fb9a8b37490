#pragma once

#include "db/StoredRow.h"
#include "manifest/FieldBinding.h"
#include "manifest/HeaderPermissions.h"
#include "manifest/ManifestItemPages.h"
#include "manifest/VehicleFill.h"

#include <QDialog>
#include <QString>
#include <QVariantMap>

class DataGrid;
class FindService;
class QLabel;
class QPushButton;
class TDMD;
class TVxRzButtonEdit;

// The header editor: one manifest's header with the grid of its items, from
// which the item editor opens. Save, Delete, Copy and the item commands
// follow the permission rules (HeaderPermissions); the store
// (ManifestHeaderStore) runs each of them as one transaction.
class TfrmCMAN : public QDialog
{
    Q_OBJECT

public:
    struct Inputs
    {
        TDMD &dmd;
        FindService &finds;
        QString userLogin; // the logged-in user's name
        QString BOX; // the mailbox
        QString RefNO; // empty for a new manifest
    };

    explicit TfrmCMAN(const Inputs &inputs, QWidget *parent = nullptr);
    ~TfrmCMAN() override;

    // The reference number shown; after the first save of a new manifest its new number.
    QString RefNO() const;
    void setRefNO(const QString &refNo);
    // Set when the manifest was deleted; read after the window closed.
    bool DeleteCMAN() const { return m_deleted; }

    // Reads the manifest shown (or keeps the defaults of a new one) and its
    // first item rows; done when the window is first shown.
    void FormShow();

    void bSaveClick();
    void bDeleteClick();
    void bCopyClick();
    void bItemNewClick();
    void bItemDelClick();
    void bImportIMPClick();
    void bImportEXPClick();

    // What the rules allow for the manifest as shown.
    HeaderPermissions permissions() const;
    // The widget of a cmanhead column; null for a column the window lacks.
    QWidget *fieldOf(const QString &column) const { return m_fields.control(column); }
    // Whether the Save caption shows unsaved changes (bold and red).
    bool changed() const { return m_changed; }
    // Whether a field shows other than what was loaded or last saved.
    bool unsaved() const;
    ManifestItemPages *items() { return &m_items; }

public slots:
    // Esc and closing: asks first when there are unsaved changes.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPanel();
    void wireLookups();
    void codeLookup(TVxRzButtonEdit *code, TVxRzButtonEdit *name, const QString &codeColumn, const QString &nameColumn,
        bool (FindService::*find)(TVxRzButtonEdit *, const QString &, const QString &),
        QString (*nameOf)(FindService &, const QString &));
    void vehicleLookup(TVxRzButtonEdit *field, VehicleTarget target);
    void fillVehicle(VehicleTarget target, const QVariantMap &record);
    // The text a column's field shows.
    QString shown(const QString &column) const;

    // Texts of every field by column, the two list indexes as numbers.
    QVariantMap shownValues() const;
    void fill(const StoredRow &row);
    void showStatus(const QString &status);
    void setChanged(bool changed);
    void reopenItems();
    // Warns about missing header data; the save goes on either way.
    void checkHeader();
    void askRenumbering();
    void openItem(const QString &itemNo);
    // Adds items from declarations of type "IMP" or "EXP".
    void importDeclarations(const QString &type);
    void centrePanel();

    // First: the fields' controls are made before any other.
    FieldBinding m_fields;
    QPushButton *bSave;
    QPushButton *bDelete;
    QPushButton *bCopy;
    QPushButton *bItemNew;
    QPushButton *bItemDel;
    QPushButton *bImportIMP;
    QPushButton *bImportEXP;
    DataGrid *DBG;
    QLabel *stUserLogin;
    QLabel *stBox;
    QLabel *stStatus;
    QLabel *stGDate;
    QLabel *stGTime;
    QLabel *stRDate;
    QLabel *stRTime;

    TDMD &m_dmd;
    FindService &m_finds;
    const QString m_user;
    const QString m_box;
    ManifestItemPages m_items;
    StoredRow m_opened;
    QVariantMap m_atRest; // the fields as loaded or last saved
    QString m_status; // the manifest's status as loaded or saved
    QWidget *m_area;
    QWidget *m_panel;
    bool m_changed = false;
    bool m_filling = false;
    bool m_deleted = false;
    bool m_shown = false;
};

#pragma once

#include "masterdata/MasterDataTable.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariantMap>
#include <functional>

class FindService;
class QHBoxLayout;
class QPushButton;
class TDMD;
class TVxRzButtonEdit;

// What the master-data dialogs share: the buttons Save, Delete and Cancel,
// the save (the row with the key field's text replaced by the fields) and the
// delete (after a question) on the dialog's table, and the wiring of fields.
// A database error is shown and leaves the dialog open.
class MasterDataDialog : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(bool Saved READ saved)

public:
    // The user saved; the dialog's record holds what was saved.
    bool saved() const { return m_saved; }
    const MasterDataTable &table() const { return m_table; }

protected:
    QPushButton *bSave;
    QPushButton *bDelete;
    QPushButton *bClose;

public:
    static const QString askDeleteText;

protected:
    MasterDataDialog(TDMD &dmd, FindService &finds, const MasterDataTable &table, QWidget *parent);

    void setTable(const MasterDataTable &table) { m_table = table; }
    // The three buttons, right-aligned.
    QHBoxLayout *buttonRow();

    // The fields as the table's columns.
    virtual QVariantMap row() const = 0;
    // Copies the fields into the dialog's record after a save.
    virtual void keepSaved() = 0;

    // An edit field named name that takes at most maxLength characters.
    TVxRzButtonEdit *newField(const QString &name, int maxLength);
    // A field showing a name that belongs to a code: no typing, skipped by Enter and Tab.
    TVxRzButtonEdit *newNameField(const QString &name, int maxLength);
    // The text of a column of the row the last find chose.
    QString chosen(const char *column) const;
    // A code field of countries: upper case, the country list behind the find
    // button, completion while typing, and the country's name written into
    // nameField (when given) on leaving and after a find.
    void makeCountryField(TVxRzButtonEdit *code, TVxRzButtonEdit *nameField);
    // Runs lookup when the field is left; a failure is shown.
    void onLeaving(TVxRzButtonEdit *field, std::function<void()> lookup);

    TDMD &m_dmd;
    FindService &m_finds;

private:
    QSqlDatabase database() const;
    void save();
    void remove();

    MasterDataTable m_table;
    bool m_saved = false;
};

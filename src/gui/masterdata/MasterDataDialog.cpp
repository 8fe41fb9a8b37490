/*
 * Holds the shared body of the master-data dialogs. A subclass supplies the fields through row()
 * and keepSaved(), builds its fields with the helpers here and places buttonRow(). Save and Delete
 * work on the subclass's table in the database it names, through MasterDataStore.
 */
#include "masterdata/MasterDataDialog.h"

#include "datamodule/TDMD.h"
#include "lookups/FindService.h"
#include "masterdata/MasterDataStore.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/PlainText.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

const QString MasterDataDialog::askDeleteText = QStringLiteral("ต้องการลบใช่หรือไม่");

// The buttons are made without a parent and get one once the row from buttonRow() is placed in the
// dialog's layout.
MasterDataDialog::MasterDataDialog(TDMD &dmd, FindService &finds, const MasterDataTable &table, QWidget *parent)
    : QDialog(parent)
    , bSave(new QPushButton(QStringLiteral("Save")))
    , bDelete(new QPushButton(QStringLiteral("Delete")))
    , bClose(new QPushButton(QStringLiteral("Cancel")))
    , m_dmd(dmd)
    , m_finds(finds)
    , m_table(table)
{
    bSave->setObjectName(QStringLiteral("bSave"));
    bDelete->setObjectName(QStringLiteral("bDelete"));
    bClose->setObjectName(QStringLiteral("bClose"));
    connect(bSave, &QPushButton::clicked, this, &MasterDataDialog::save);
    connect(bDelete, &QPushButton::clicked, this, &MasterDataDialog::remove);
    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
    // Removes the title bar's help button.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

QHBoxLayout *MasterDataDialog::buttonRow()
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bSave);
    buttons->addWidget(bDelete);
    buttons->addWidget(bClose);
    return buttons;
}

TVxRzButtonEdit *MasterDataDialog::newField(const QString &name, int maxLength)
{
    auto *field = new TVxRzButtonEdit;
    field->setObjectName(name);
    field->setMaxLength(maxLength);
    return field;
}

TVxRzButtonEdit *MasterDataDialog::newNameField(const QString &name, int maxLength)
{
    TVxRzButtonEdit *field = newField(name, maxLength);
    // Being read-only keeps the text to what the lookups write, and click-only focus leaves the
    // field out of the tab order.
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::ClickFocus);
    return field;
}

// A column missing from the chosen row gives an empty string.
QString MasterDataDialog::chosen(const char *column) const
{
    return m_finds.chosen().value(QString::fromLatin1(column)).toString();
}

void MasterDataDialog::makeCountryField(TVxRzButtonEdit *code, TVxRzButtonEdit *nameField)
{
    code->setUpperCase(true);
    code->setFindButtonVisible(true);
    m_finds.attachCompletion(code, CompletionKind::RFICC);
    connect(code, &TVxRzButtonEdit::findClicked, this, [this, code, nameField] {
        // When FindRFICC returns false, both fields keep their text.
        if (!m_finds.FindRFICC(code, QStringLiteral("CTYCDE"), code->text()))
            return;
        code->setText(chosen("CTYCDE"));
        if (nameField)
            nameField->setText(chosen("CTYNME"));
    });
    if (nameField)
        onLeaving(code, [this, code, nameField] { nameField->setText(m_finds.lookups().GetCTYName(code->text())); });
}

void MasterDataDialog::onLeaving(TVxRzButtonEdit *field, std::function<void()> lookup)
{
    connect(
        field, &TVxRzButtonEdit::exited, this, [this, lookup = std::move(lookup)] { RunShowingErrors(this, lookup); });
}

QSqlDatabase MasterDataDialog::database() const
{
    // Tables marked Reference live in the reference database, and every other table lives in the
    // manifest database.
    return m_table.database == MasterDataTable::Reference ? m_dmd.UniCNT_REF.database() : m_dmd.UniCNT_CMAN.database();
}

void MasterDataDialog::save()
{
    // On a failed store the error is shown, saved() stays false and the dialog stays open;
    // keepSaved() runs only after the row was stored.
    if (!RunBusyShowingErrors(this, bSave, [&] { MasterDataStore(database(), m_table).save(row()); }))
        return;
    keepSaved();
    m_saved = true;
    accept();
}

void MasterDataDialog::remove()
{
    // No is the default, so Enter or closing the question leaves the row alone.
    if (PlainMessageBox::question(
            this, windowTitle(), askDeleteText, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const bool removed = RunShowingErrors(
        this, [this] { MasterDataStore(database(), m_table).remove(row().value(m_table.key).toString()); });
    // A successful delete closes through reject, so saved() stays false.
    if (removed)
        reject();
}

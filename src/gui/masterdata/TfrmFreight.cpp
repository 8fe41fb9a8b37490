/*
 * Edits one freight forwarder record (name, tax number and branch), starting from the
 * TFreightParam given. A find on the name fills all three fields from the chosen row. row() turns
 * the fields into the store's freight row, and keepSaved() stores them so FreightParam() reports
 * what was saved.
 */
#include "masterdata/TfrmFreight.h"

#include "lookups/FindService.h"
#include "masterdata/MasterDataStore.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QFormLayout>
#include <QVBoxLayout>

TfrmFreight::TfrmFreight(const Inputs &inputs, QWidget *parent)
    : MasterDataDialog(inputs.dmd, inputs.finds, MasterDataTable::freight(), parent)
    , tbFreightName(newField(QStringLiteral("tbFreightName"), 256))
    , tbFreightTAX(newField(QStringLiteral("tbFreightTAX"), 17))
    , tbFreightBranch(newField(QStringLiteral("tbFreightBranch"), 4))
    , m_record(inputs.FreightParam)
{
    setWindowTitle(QStringLiteral("Freight Forwarder"));
    tbFreightName->setFindButtonVisible(true);
    tbFreightTAX->setCharNumOnly(true);
    tbFreightBranch->setCharNumOnly(true);
    tbFreightBranch->setIntegersOnly(true);
    tbFreightBranch->setDigitFormat(QStringLiteral("0000"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("ชื่อ"), tbFreightName);
    form->addRow(QStringLiteral("เลขประจำตัวผู้เสียภาษี"), tbFreightTAX);
    form->addRow(QStringLiteral("สาขา"), tbFreightBranch);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonRow());
    resize(440, sizeHint().height());

    tbFreightName->setText(m_record.FreightName);
    tbFreightTAX->setText(m_record.TaxID);
    tbFreightBranch->setText(m_record.Branch);

    // The find searches idfreightname for the typed name; a pick overwrites all three fields, a
    // typed tax number included, and no pick leaves them as typed.
    connect(tbFreightName, &TVxRzButtonEdit::findClicked, this, [this] {
        if (!m_finds.FindFreight(tbFreightName, QStringLiteral("idfreightname"), tbFreightName->text()))
            return;
        tbFreightName->setText(chosen("idfreightname"));
        tbFreightTAX->setText(chosen("idfreighttaxid"));
        tbFreightBranch->setText(chosen("idfreightbranch"));
    });
}

// Positional in TFreightParam's order: name, tax number, branch.
TFreightParam TfrmFreight::fields() const
{
    return { tbFreightName->text(), tbFreightTAX->text(), tbFreightBranch->text() };
}

QVariantMap TfrmFreight::row() const
{
    return MasterDataStore::freightRow(fields());
}

void TfrmFreight::keepSaved()
{
    m_record = fields();
}

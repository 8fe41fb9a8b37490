/*
 * Edits one party record of the kind named by aTableDB, starting from the TADDParam passed in. The
 * constructor sets up twelve fields, applies captions and required-field colours that depend on
 * the kind, and loads the starting record into the fields. The find button on the code field calls
 * findParty, which overwrites every field from the row that the kind's lookup picked. row() turns
 * the field values into a party row for the store. keepSaved() copies the same values into
 * m_record, so ADDParam() returns what was last saved.
 */
#include "masterdata/TfrmAddress.h"

#include "lookups/FindService.h"
#include "masterdata/MasterDataStore.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The one kind whose captions, CPName length and required set differ; it is compared as exact,
// case-sensitive text.
const QString transhipmentApplicant = QStringLiteral("transhipmentapplicant");

} // namespace

TfrmAddress::TfrmAddress(const Inputs &inputs, QWidget *parent)
    : MasterDataDialog(inputs.dmd, inputs.finds, MasterDataTable::party(inputs.aTableDB), parent)
    , tbCode(newField(QStringLiteral("tbCode"), 256))
    , tbTaxNo(newField(QStringLiteral("tbTaxNo"), 17))
    , tbBranch(newField(QStringLiteral("tbBranch"), 6))
    , tbName(newField(QStringLiteral("tbName"), 70))
    , tbCPName(newField(QStringLiteral("tbCPName"), 512))
    , tbStreet(newField(QStringLiteral("tbStreet"), 70))
    , tbDistrict(newField(QStringLiteral("tbDistrict"), 35))
    , tbSubProvince(newField(QStringLiteral("tbSubProvince"), 35))
    , tbProvince(newField(QStringLiteral("tbProvince"), 35))
    , tbPostcode(newField(QStringLiteral("tbPostcode"), 9))
    , tbCountry(newField(QStringLiteral("tbCountry"), 2))
    , tbCountryTXT(newNameField(QStringLiteral("tbCountryTXT"), 35))
    , lbName(new QLabel)
    , lbCPName(new QLabel)
    , m_kind(inputs.aTableDB)
    , m_record(inputs.ADDParam)
{
    setWindowTitle(m_kind);
    const bool applicant = m_kind == transhipmentApplicant;

    tbCode->setFindButtonVisible(true);
    tbTaxNo->setCharNumOnly(true);
    tbBranch->setCharNumOnly(true);
    tbBranch->setIntegersOnly(true);
    tbBranch->setDigitFormat(QStringLiteral("000000"));
    lbName->setObjectName(QStringLiteral("lbName"));
    lbCPName->setObjectName(QStringLiteral("lbCPName"));
    // The applicant gets a different pair of captions for the name and CPName rows; every other
    // kind shares one pair.
    lbName->setText(applicant ? QStringLiteral("Name") : QStringLiteral("ชื่อ"));
    lbCPName->setText(applicant ? QStringLiteral("ชื่อ") : QStringLiteral("ชื่อบริษัท"));
    // Applicants allow 120 characters in CPName instead of the 512 given at creation.
    if (applicant)
        tbCPName->setMaxLength(120);
    makeCountryField(tbCountry, tbCountryTXT);

    // Drawn only: Save checks nothing.
    QList<TVxRzButtonEdit *> required { tbCode, tbName, tbPostcode, tbCountry };
    // Worked sets: "shipper" colours seven fields (code, name, postcode, country, CPName, tax
    // number, branch); "consignee" colours five, without tax number and branch;
    // "transhipmentapplicant" colours six, without CPName.
    if (!applicant)
        required << tbCPName;
    if (m_kind != QLatin1String("consignee") && m_kind != QLatin1String("notifyparty"))
        required << tbTaxNo << tbBranch;
    for (TVxRzButtonEdit *field : required)
        field->setFrameHotColor(Qt::red);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("รหัสอ้างอิง"), tbCode);
    form->addRow(QStringLiteral("เลขผู้เสียภาษี"), tbTaxNo);
    form->addRow(QStringLiteral("สาขา"), tbBranch);
    form->addRow(lbName, tbName);
    form->addRow(lbCPName, tbCPName);
    form->addRow(QStringLiteral("ที่อยู่"), tbStreet);
    form->addRow(QStringLiteral("ตำบล"), tbDistrict);
    form->addRow(QStringLiteral("อำเภอ"), tbSubProvince);
    form->addRow(QStringLiteral("จังหวัด"), tbProvince);
    form->addRow(QStringLiteral("รหัสไปรษณีย์"), tbPostcode);
    // The country code and its name share one row; the code box is fixed at 60 pixels and the name
    // takes the rest.
    auto *country = new QHBoxLayout;
    country->addWidget(tbCountry);
    country->addWidget(tbCountryTXT, 1);
    tbCountry->setFixedWidth(60);
    form->addRow(QStringLiteral("ประเทศ"), country);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonRow());
    // 480 pixels wide, and as tall as the laid-out form needs.
    resize(480, sizeHint().height());

    // The starting record fills every field; until a save, m_record still holds these input
    // values.
    const TADDParam &p = m_record;
    tbCode->setText(p.code);
    tbTaxNo->setText(p.taxno);
    tbBranch->setText(p.branch);
    tbName->setText(p.name);
    tbCPName->setText(p.cpname);
    tbStreet->setText(p.street);
    tbDistrict->setText(p.district);
    tbSubProvince->setText(p.subprovince);
    tbProvince->setText(p.province);
    tbPostcode->setText(p.postcode);
    tbCountry->setText(p.country);
    tbCountryTXT->setText(p.countrytxt);

    connect(tbCode, &TVxRzButtonEdit::findClicked, this, &TfrmAddress::findParty);
}

// Picks the lookup by kind: shipper, consignee and notifyparty have their own, and any other kind,
// the applicant included, goes to FindTA; each searches the idcode column for the code as typed.
void TfrmAddress::findParty()
{
    const QString code = tbCode->text();
    const QString column = QStringLiteral("idcode");
    const bool found = m_kind == QLatin1String("shipper") ? m_finds.FindShipper(tbCode, column, code)
        : m_kind == QLatin1String("consignee")            ? m_finds.FindConsignee(tbCode, column, code)
        : m_kind == QLatin1String("notifyparty")          ? m_finds.FindNotify(tbCode, column, code)
                                                          : m_finds.FindTA(tbCode, column, code);
    // When the lookup reports no pick, the fields keep what the user typed.
    if (!found)
        return;
    // All twelve fields are overwritten from the chosen row, tax number and branch included, so
    // edits made before the find are lost.
    tbCode->setText(chosen("idcode"));
    tbName->setText(chosen("idname"));
    tbCPName->setText(chosen("idcpname"));
    tbStreet->setText(chosen("idstreet"));
    tbDistrict->setText(chosen("iddistrict"));
    tbSubProvince->setText(chosen("idsubprovince"));
    tbProvince->setText(chosen("idprovince"));
    tbPostcode->setText(chosen("idpostcode"));
    tbCountry->setText(chosen("idcountry"));
    tbCountryTXT->setText(chosen("idcountrytxt"));
    tbTaxNo->setText(chosen("idtax"));
    tbBranch->setText(chosen("idbranch"));
}

// Builds the record positionally in TADDParam's order (code, tax number, branch, name, CPName,
// street ... country name); since all are strings, a value put in the wrong slot lands in the
// wrong column with no compile error.
TADDParam TfrmAddress::fields() const
{
    return { tbCode->text(), tbTaxNo->text(), tbBranch->text(), tbName->text(), tbCPName->text(), tbStreet->text(),
        tbDistrict->text(), tbSubProvince->text(), tbProvince->text(), tbPostcode->text(), tbCountry->text(),
        tbCountryTXT->text() };
}

// The store's partyRow maps the record to a row keyed by column.
QVariantMap TfrmAddress::row() const
{
    return MasterDataStore::partyRow(fields());
}

// After a save, the widgets' values become the record that ADDParam() reports.
void TfrmAddress::keepSaved()
{
    m_record = fields();
}

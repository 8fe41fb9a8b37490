#pragma once

#include "masterdata/MasterDataDialog.h"
#include "masterdata/TADDParam.h"

class QLabel;

// The party dialog: one shipper, consignee, notify party or transhipment
// applicant, titled with its kind.
class TfrmAddress : public MasterDataDialog
{
    Q_OBJECT

public:
    struct Inputs
    {
        TDMD &dmd;
        FindService &finds;
        QString aTableDB; // "shipper", "consignee", "notifyparty" or "transhipmentapplicant"
        TADDParam ADDParam; // the fields to start from
    };

    // Throws InputError for an unknown kind.
    explicit TfrmAddress(const Inputs &inputs, QWidget *parent = nullptr);

    // The fields as saved (after a save).
    const TADDParam &ADDParam() const { return m_record; }

private:
    TVxRzButtonEdit *tbCode;
    TVxRzButtonEdit *tbTaxNo;
    TVxRzButtonEdit *tbBranch;
    TVxRzButtonEdit *tbName;
    TVxRzButtonEdit *tbCPName;
    TVxRzButtonEdit *tbStreet;
    TVxRzButtonEdit *tbDistrict;
    TVxRzButtonEdit *tbSubProvince;
    TVxRzButtonEdit *tbProvince;
    TVxRzButtonEdit *tbPostcode;
    TVxRzButtonEdit *tbCountry;
    TVxRzButtonEdit *tbCountryTXT;
    QLabel *lbName;
    QLabel *lbCPName;

protected:
    QVariantMap row() const override;
    void keepSaved() override;

private:
    TADDParam fields() const;
    void findParty();

    const QString m_kind;
    TADDParam m_record;
};

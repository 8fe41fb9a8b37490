#pragma once

#include "masterdata/MasterDataDialog.h"
#include "masterdata/TFreightParam.h"

// The freight forwarder dialog.
class TfrmFreight : public MasterDataDialog
{
    Q_OBJECT

public:
    struct Inputs
    {
        TDMD &dmd;
        FindService &finds;
        TFreightParam FreightParam; // the fields to start from
    };

    explicit TfrmFreight(const Inputs &inputs, QWidget *parent = nullptr);

    // The fields as saved (after a save).
    const TFreightParam &FreightParam() const { return m_record; }

private:
    TVxRzButtonEdit *tbFreightName;
    TVxRzButtonEdit *tbFreightTAX;
    TVxRzButtonEdit *tbFreightBranch; // four digits here, six for the parties
protected:
    QVariantMap row() const override;
    void keepSaved() override;

private:
    TFreightParam fields() const;

    TFreightParam m_record;
};

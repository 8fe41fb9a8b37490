#pragma once

#include "masterdata/MasterDataDialog.h"

class QFormLayout;
class QLabel;

// The port dialog (refipc) and, with RFARS set, the customs area dialog
// (refars), which has no country.
class TfrmREFIPC : public MasterDataDialog
{
    Q_OBJECT
    Q_PROPERTY(bool RFARS READ rfars WRITE setRFARS)

public:
    struct Inputs
    {
        TDMD &dmd;
        FindService &finds;
        bool RFARS = false; // area mode
        QString Port; // the fields to start from
        QString PortName;
        QString PortCty;
    };

    explicit TfrmREFIPC(const Inputs &inputs, QWidget *parent = nullptr);

    bool rfars() const { return m_rfars; }
    void setRFARS(bool on);
    // The code, name and country shown (after a save: as saved).
    QString port() const;
    QString portName() const;
    QString portCountry() const;

private:
    TVxRzButtonEdit *tbPort;
    TVxRzButtonEdit *tbPortName;
    TVxRzButtonEdit *tbPortCty;
    QLabel *lbPortCty;

protected:
    QVariantMap row() const override;
    void keepSaved() override { }

private:
    void findPort();

    QFormLayout *m_form;
    bool m_rfars = false;
};

#pragma once

#include <QDialog>
#include <QString>

class FindService;
class TDMD;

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

private:
    bool m_deleted = false;
};

#pragma once

#include <optional>
#include <utility>

#include "exchange/EDIUserSettings.h"
#include "exchange/TPOP3Param.h"
#include "exchange/TSMTPParam.h"

#include <QDialog>
#include <QString>

class DbConnection;
class QPushButton;
class QTabWidget;
class TVxRzButtonEdit;

// The settings of one mailbox on four tabs (mailbox, POP3, SMTP, web API):
// shown, created, changed or deleted in ediuser.
class TfrmEDIUser : public QDialog
{
    Q_OBJECT

public:
    struct Inputs
    {
        DbConnection &UniCNT; // manifest database
        QString EDIBOX; // the mailbox shown on opening
    };

    // Throws DatabaseError when the mailbox cannot be read.
    explicit TfrmEDIUser(Inputs inputs, QWidget *parent = nullptr);

    const QString &EDIBOX() const { return m_inputs.EDIBOX; }
    // True once the mailbox shown has been deleted: the program then ends.
    bool BoxDelete() const { return m_boxDelete; }
    // The fields as they stand.
    EDIUserSettings fields() const;

    // Mail records of the mailbox for an opener that wants them; the dialog
    // does not fill them.
    TPOP3Param POP3;
    TSMTPParam SMTP;

    static const QString existsText;
    static const QString askDeleteText;

private:
    QTabWidget *pcEDIUser;
    TVxRzButtonEdit *tbIdBox;
    TVxRzButtonEdit *tbRefNum;
    TVxRzButtonEdit *tbTaxno;
    TVxRzButtonEdit *tbPopServer;
    TVxRzButtonEdit *ibPopPort;
    TVxRzButtonEdit *tbPopUser;
    TVxRzButtonEdit *tbPopPassword;
    TVxRzButtonEdit *tbYourMail;
    TVxRzButtonEdit *tbSmtpServer;
    TVxRzButtonEdit *ibSmtpPort;
    TVxRzButtonEdit *tbSmtpUser;
    TVxRzButtonEdit *tbSmtpPassword;
    TVxRzButtonEdit *tbToMail;
    TVxRzButtonEdit *tbWebAPIServer;
    TVxRzButtonEdit *tbWebAPIUsername;
    TVxRzButtonEdit *tbWebAPIPassword;
    QPushButton *bSave;
    QPushButton *bClose;
    QPushButton *bDelete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSettings(const EDIUserSettings &settings);
    void bSaveClick();
    void bDeleteClick();
    // Masked, with the second button (Ins) showing the text until the field is left.
    void makePasswordField(TVxRzButtonEdit *field);

    Inputs m_inputs;
    bool m_boxDelete = false;
    // The mailbox and its reference-number counter as loaded.
    std::optional<std::pair<QString, QString>> m_opened;
};

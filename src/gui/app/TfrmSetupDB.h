#pragma once

#include "settings/TDBConnectParam.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TVxRzButtonEdit;

// Settings of one database connection. Enter moves to the next field.
class TfrmSetupDB : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString DBName READ dbName WRITE setDBName)

public:
    explicit TfrmSetupDB(QWidget *parent = nullptr);

    // The section shown in the title and on the display.
    QString dbName() const { return m_dbName; }
    void setDBName(const QString &name);

    // Fills the fields; an empty DBName shows the section's name.
    void setParam(const TDBConnectParam &param);
    // The fields as settings, the port as the edit's integer value.
    TDBConnectParam param() const;

    TVxRzButtonEdit *tbxServerName;
    TVxRzButtonEdit *ibxPort;
    TVxRzButtonEdit *tbxUserName;
    TVxRzButtonEdit *tbxPassword;
    TVxRzButtonEdit *tbxDBName;
    QPushButton *bOK;
    QPushButton *bCancel;

public slots:
    // Refuses settings the settings file cannot hold.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_dbName;
    QLabel *m_display;
};

// Shows the settings of a section for editing; true with the edited values
// in param when the user confirmed with OK.
bool SetupDBConnection(const QString &section, TDBConnectParam &param, QWidget *parent = nullptr);

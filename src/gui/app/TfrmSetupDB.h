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
    Q_PROPERTY(QString DBName READ dbName)

public:
    struct Inputs
    {
        QString DBName; // the section shown in the title and on the display
        TDBConnectParam Param; // the fields; an empty DBName in it shows the section's name
    };

    explicit TfrmSetupDB(const Inputs &inputs, QWidget *parent = nullptr);

    QString dbName() const { return m_dbName; }
    // The fields as settings, the port as the edit's integer value.
    TDBConnectParam param() const;

    // The title of the dialog for a section.
    static QString titleFor(const QString &section);

private:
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

/*
 * Edits the settings of one database connection in a fixed-size dialog whose title and display
 * show the section name. The constructor fills the five fields from Inputs.Param, and param()
 * reads them back. accept() lets the dialog close only when ConnectionSetup finds nothing in the
 * values that it could not store. SetupDBConnection runs the dialog modally and copies the result
 * into the caller's settings only after OK.
 */
#include "app/TfrmSetupDB.h"

#include "app/WindowPlacement.h"
#include "datamodule/ConnectionSetup.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/PlainText.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Five digits hold every port number up to 65535.
constexpr int maxPortDigits = 5;

} // namespace

TfrmSetupDB::TfrmSetupDB(const Inputs &inputs, QWidget *parent)
    : QDialog(parent)
    , tbxServerName(new TVxRzButtonEdit)
    , ibxPort(new TVxRzButtonEdit)
    , tbxUserName(new TVxRzButtonEdit)
    , tbxPassword(new TVxRzButtonEdit)
    , tbxDBName(new TVxRzButtonEdit)
    , bOK(new QPushButton(QStringLiteral("OK")))
    , bCancel(new QPushButton(QStringLiteral("Cancel")))
    , m_dbName(inputs.DBName)
    , m_display(NewPlainLabel())
{
    tbxServerName->setObjectName(QStringLiteral("tbxServerName"));
    ibxPort->setObjectName(QStringLiteral("ibxPort"));
    tbxUserName->setObjectName(QStringLiteral("tbxUserName"));
    tbxPassword->setObjectName(QStringLiteral("tbxPassword"));
    tbxPassword->setPasswordChar(u'*');
    tbxDBName->setObjectName(QStringLiteral("tbxDBName"));
    bOK->setObjectName(QStringLiteral("bOK"));
    bCancel->setObjectName(QStringLiteral("bCancel"));

    ibxPort->setIntegersOnly(true);
    ibxPort->setMaxLength(maxPortDigits);
    for (TVxRzButtonEdit *edit : { tbxServerName, tbxUserName, tbxPassword, tbxDBName })
        edit->setMinimumWidth(220);

    m_display->setObjectName(QStringLiteral("lblDBName"));
    m_display->setAlignment(Qt::AlignCenter);
    m_display->setMinimumHeight(36);
    m_display->setStyleSheet(QStringLiteral("QLabel { background-color: black; color: #33FF33; "
                                            "font-family: monospace; font-size: 20px; font-weight: bold; }"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Server Name"), tbxServerName);
    form->addRow(QStringLiteral("Port"), ibxPort);
    form->addRow(QStringLiteral("User Name"), tbxUserName);
    form->addRow(QStringLiteral("Password"), tbxPassword);
    form->addRow(QStringLiteral("DB Name"), tbxDBName);

    auto *buttons = new QDialogButtonBox;
    buttons->addButton(bOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(bCancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmSetupDB::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmSetupDB::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_display);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    // Tab moves through the form from top to bottom and then on to OK and Cancel.
    setTabOrder(tbxServerName, ibxPort);
    setTabOrder(ibxPort, tbxUserName);
    setTabOrder(tbxUserName, tbxPassword);
    setTabOrder(tbxPassword, tbxDBName);
    setTabOrder(tbxDBName, bOK);
    setTabOrder(bOK, bCancel);

    setWindowTitle(titleFor(m_dbName));
    m_display->setText(m_dbName);
    const TDBConnectParam &param = inputs.Param;
    tbxServerName->setText(param.ServerName);
    ibxPort->setIntValue(param.Port);
    tbxUserName->setText(param.UserName);
    tbxPassword->setText(param.Password);
    // An empty database name falls back to the section: for example, section MAIN with an empty
    // DBName puts MAIN in the field.
    tbxDBName->setText(param.DBName.isEmpty() ? m_dbName : param.DBName);
}

QString TfrmSetupDB::titleFor(const QString &section)
{
    return QStringLiteral("Setup DBConnection : ") + section;
}

TDBConnectParam TfrmSetupDB::param() const
{
    return { tbxServerName->text(), static_cast<int>(ibxPort->intValue()), tbxUserName->text(), tbxPassword->text(),
        tbxDBName->text() };
}

void TfrmSetupDB::accept()
{
    // A non-empty reason is shown as an input error, and the dialog stays open with the values as
    // typed.
    const QString reason = ConnectionSetup::unstorableReason(param());
    if (!reason.isEmpty()) {
        ShowError(this, InputError(reason));
        return;
    }
    QDialog::accept();
}

void TfrmSetupDB::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CentreOnScreen(this);
    // On every show the window is centred first, and the focus then goes to the server name.
    tbxServerName->setFocus();
}

bool SetupDBConnection(const QString &section, TDBConnectParam &param, QWidget *parent)
{
    // The dialog works on a copy of param. The caller's param is written only when OK got past
    // accept(), so Cancel or closing the window leaves it unchanged.
    TfrmSetupDB dialog({ section, param }, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    param = dialog.param();
    return true;
}

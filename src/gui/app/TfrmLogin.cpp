/*
 * Login dialog with the known user names on the left and the user, password and box fields on the
 * right. Clicking a name copies it into the user field. Enter in any child widget clicks OK. The
 * caller runs exec and reads user(), password() and box() after an accepted dialog. The box list
 * is editable, so box() returns either the chosen entry or the typed text.
 */
#include "app/TfrmLogin.h"

#include "app/WindowPlacement.h"
#include "widgets/InputControl.h"
#include "widgets/TVxRzButtonEdit.h"
#include "widgets/TVxRzComboBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

TfrmLogin::TfrmLogin(const Inputs &inputs, QWidget *parent)
    : QDialog(parent)
    , lbxIDUser(new QListWidget)
    , tbxUser(new TVxRzButtonEdit)
    , tbxPassword(new TVxRzButtonEdit)
    , cbxBox(new TVxRzComboBox)
    , bOK(new QPushButton(QStringLiteral("OK")))
    , bCancel(new QPushButton(QStringLiteral("Cancel")))
    , m_freeUserList(inputs.FreeUserList)
    , m_boxList(inputs.BoxList)
    , m_showBox(inputs.ShowBox)
    , m_boxLabel(new QLabel(QStringLiteral("Box")))
{
    setWindowTitle(QStringLiteral("Login"));
    lbxIDUser->setObjectName(QStringLiteral("lbxIDUser"));
    tbxUser->setObjectName(QStringLiteral("tbxUser"));
    tbxPassword->setObjectName(QStringLiteral("tbxPassword"));
    cbxBox->setObjectName(QStringLiteral("cbxBox"));
    bOK->setObjectName(QStringLiteral("bOK"));
    bCancel->setObjectName(QStringLiteral("bCancel"));

    tbxPassword->setPasswordChar(u'*');
    cbxBox->setEditable(true);
    // NoInsert keeps a typed box out of the list; currentText still returns the typed text.
    cbxBox->setInsertPolicy(QComboBox::NoInsert);
    lbxIDUser->setFixedWidth(150);
    tbxUser->setMinimumWidth(180);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("User"), tbxUser);
    form->addRow(QStringLiteral("Password"), tbxPassword);
    form->addRow(m_boxLabel, cbxBox);

    auto *buttons = new QDialogButtonBox;
    buttons->addButton(bOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(bCancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addStretch();
    right->addWidget(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(lbxIDUser);
    layout->addLayout(right);
    // The fixed size constraint, together with the Windows hint, keeps the dialog from being
    // resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    setTabOrder(tbxUser, tbxPassword);
    setTabOrder(tbxPassword, cbxBox);
    setTabOrder(cbxBox, bOK);
    setTabOrder(bOK, bCancel);
    setTabOrder(bCancel, lbxIDUser);

    connect(lbxIDUser, &QListWidget::itemClicked, this, &TfrmLogin::userClicked);
    connect(lbxIDUser, &QListWidget::itemDoubleClicked, this, &TfrmLogin::userDoubleClicked);
    // The filter is installed on every child that exists at this point, so Enter in any field, in
    // the list or on a button goes to OK.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    lbxIDUser->addItems(inputs.UserNames);
    cbxBox->addItems(m_boxList);
    // The first box is preselected when the list has any. A remembered box then replaces it: it is
    // selected if it matches an entry exactly, including case, and otherwise it is typed into the
    // field. For example, "ab" against a listed "AB" is shown as typed "ab".
    cbxBox->setCurrentIndex(m_boxList.isEmpty() ? -1 : 0);
    if (!inputs.Box.isEmpty()) {
        const int index = cbxBox->findText(inputs.Box, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (index >= 0)
            cbxBox->setCurrentIndex(index);
        else
            cbxBox->setEditText(inputs.Box);
    }
    cbxBox->setVisible(m_showBox);
    m_boxLabel->setVisible(m_showBox);
}

bool TfrmLogin::freeUser() const
{
    // A user counts as free when the typed name is in FreeUserList, compared without regard to
    // case.
    return m_freeUserList.contains(tbxUser->text(), Qt::CaseInsensitive);
}

QString TfrmLogin::box() const
{
    return cbxBox->currentText();
}

QString TfrmLogin::user() const
{
    return tbxUser->text();
}

QString TfrmLogin::password() const
{
    return tbxPassword->text();
}

bool TfrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    // Pressing Enter clicks OK instead of acting on the focused widget, and the key is consumed.
    if (event->type() == QEvent::KeyPress && InputControl::isEnterKey(*static_cast<QKeyEvent *>(event))) {
        bOK->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog is centred and focus is set on the user field each time it is shown.
    CentreOnScreen(this);
    tbxUser->setFocus();
}

void TfrmLogin::userClicked(QListWidgetItem *item)
{
    tbxUser->setText(item->text());
}

void TfrmLogin::userDoubleClicked(QListWidgetItem *item)
{
    tbxUser->setText(item->text());
    // A double-clicked free user logs in at once. Any other user moves the focus to the password
    // field.
    if (freeUser())
        bOK->click();
    else
        tbxPassword->setFocus();
}

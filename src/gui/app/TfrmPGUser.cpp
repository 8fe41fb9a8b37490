/*
 * Edits the program users in a dialog with a table on the left and a form on the right, working
 * through UserAdministration. reload fills the read-only table from m_admin.users(). A
 * double-click copies a row into the form, and Save or Delete hand the form to m_admin, asking
 * through confirm or telling through inform when the outcome calls for it. Each action runs under
 * RunShowingErrors, and an action that went through lists the users again. m_nowUserEdited
 * gathers, across every save, whether the logged-in user's own row changed.
 */
#include "app/TfrmPGUser.h"

#include "app/WindowPlacement.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/PlainText.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column indexes of DBG, in the order used by the header labels and widths in the constructor and
// by the setItem calls in reload.
enum Column { UserColumn, BoxColumn, AdminColumn };

// Makes a table item that can be selected but not edited; vertical centring is added to whatever
// horizontal alignment is given.
QTableWidgetItem *cell(const QString &text, Qt::Alignment alignment)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

TfrmPGUser::TfrmPGUser(const Inputs &inputs, QWidget *parent)
    : QDialog(parent)
    , DBG(new QTableWidget(0, 3))
    , tbUserPG(new TVxRzButtonEdit)
    , tbPwdPG(new TVxRzButtonEdit)
    , chbNoPassword(new QCheckBox(QStringLiteral("No password")))
    , tbBOX(new TVxRzButtonEdit)
    , chbAdmin(new QCheckBox(QStringLiteral("Admin")))
    , bSave(new QPushButton(QStringLiteral("Save")))
    , bDelete(new QPushButton(QStringLiteral("Delete")))
    , m_loggedIn(inputs.UserLoginST)
    , m_admin(inputs.db, inputs.UserLoginST)
{
    setWindowTitle(QStringLiteral("Programs User"));
    DBG->setObjectName(QStringLiteral("DBG"));
    tbUserPG->setObjectName(QStringLiteral("tbUserPG"));
    tbPwdPG->setObjectName(QStringLiteral("tbPwdPG"));
    tbPwdPG->setPasswordChar(u'*');
    chbNoPassword->setObjectName(QStringLiteral("chbNoPassword"));
    tbBOX->setObjectName(QStringLiteral("tbBOX"));
    chbAdmin->setObjectName(QStringLiteral("chbAdmin"));
    bSave->setObjectName(QStringLiteral("bSave"));
    bDelete->setObjectName(QStringLiteral("bDelete"));

    DBG->setHorizontalHeaderLabels({ QStringLiteral("User"), QStringLiteral("Mail BOX"), QStringLiteral("Admin") });
    DBG->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBG->setColumnWidth(UserColumn, 95);
    DBG->setColumnWidth(BoxColumn, 70);
    DBG->setColumnWidth(AdminColumn, 62);
    DBG->verticalHeader()->hide();
    DBG->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG->setSelectionMode(QAbstractItemView::SingleSelection);
    DBG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Table order (by iduser) until a title is clicked.
    DBG->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    DBG->setSortingEnabled(true);
    DBG->setMinimumSize(250, 220);

    // The mailbox is typed in capitals and is cut at the length UserAdministration accepts.
    tbBOX->setUpperCase(true);
    tbBOX->setMaxLength(UserAdministration::maxBoxLength);
    tbPwdPG->setPlaceholderText(QStringLiteral("unchanged"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("User"), tbUserPG);
    form->addRow(QStringLiteral("Password"), tbPwdPG);
    form->addRow(QString(), chbNoPassword);
    form->addRow(QStringLiteral("Mail Box"), tbBOX);
    form->addRow(QString(), chbAdmin);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bSave);
    buttons->addWidget(bDelete);
    auto *right = new QVBoxLayout;
    right->addLayout(form);
    right->addStretch();
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(DBG);
    layout->addLayout(right);
    // The dialog takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    // A password and "no password" exclude each other.
    connect(chbNoPassword, &QCheckBox::toggled, this, [this](bool on) {
        // Checking clears any typed password first, so a value in the disabled field cannot be
        // saved along with the no-password choice.
        if (on)
            tbPwdPG->clear();
        tbPwdPG->setEnabled(!on);
    });
    connect(DBG, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { rowDoubleClicked(row); });
    connect(bSave, &QPushButton::clicked, this, &TfrmPGUser::save);
    connect(bDelete, &QPushButton::clicked, this, &TfrmPGUser::remove);

    // The table is filled once here, before the dialog is shown.
    reload();
}

void TfrmPGUser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CentreOnScreen(this);
}

void TfrmPGUser::reload()
{
    QList<ProgramUser> users;
    // If the lambda throws before it assigns, users stays empty and the table below ends with no
    // rows.
    RunShowingErrors(this, [&] { users = m_admin.users(); });
    const bool sorting = DBG->isSortingEnabled();
    // Sorting is off while filling, because with it on QTableWidget moves a row as soon as a
    // sorted item is set, and the next setItem calls on that row index would land in another row.
    // Restoring the earlier state sorts the table again by the clicked column.
    DBG->setSortingEnabled(false);
    DBG->setRowCount(static_cast<int>(users.size()));
    for (int row = 0; row < users.size(); ++row) {
        const ProgramUser &user = users.at(row);
        DBG->setItem(row, UserColumn, cell(user.iduser, Qt::AlignLeft));
        DBG->setItem(row, BoxColumn, cell(user.idbox, Qt::AlignHCenter));
        DBG->setItem(row, AdminColumn, cell(user.stadmin, Qt::AlignHCenter));
    }
    DBG->setSortingEnabled(sorting);
}

void TfrmPGUser::rowDoubleClicked(int row)
{
    // A missing item means the row is outside the filled table; otherwise the other two cells
    // exist as well, since reload fills all three in each row.
    if (row < 0 || !DBG->item(row, UserColumn))
        return;
    tbUserPG->setText(DBG->item(row, UserColumn)->text());
    tbBOX->setText(DBG->item(row, BoxColumn)->text());
    // The admin column counts as checked only for Y, in either letter case.
    chbAdmin->setChecked(DBG->item(row, AdminColumn)->text().toUpper() == QLatin1String("Y"));
    // Loading a row resets the password controls, so a save right after it keeps the stored
    // password.
    chbNoPassword->setChecked(false);
    tbPwdPG->clear();
}

void TfrmPGUser::save()
{
    const QString user = tbUserPG->text();
    const QString password = tbPwdPG->text();
    const bool noPassword = chbNoPassword->isChecked();
    const QString box = tbBOX->text();
    const bool admin = chbAdmin->isChecked();
    bool done = true; // a failure lists the users again as well
    RunShowingErrors(this, [&] { done = saveOrAsk(user, password, noPassword, box, admin); });
    if (done)
        reload();
}

bool TfrmPGUser::saveOrAsk(
    const QString &user, const QString &password, bool noPassword, const QString &box, bool admin)
{
    // The first save passes false as the last argument; on AskConfirmUpdate the same values are
    // saved again with true once the user agrees. Declining returns false, so save skips reload.
    UserAdministration::SaveOutcome outcome = m_admin.save(user, password, noPassword, box, admin, false);
    if (outcome.result == UserAdministration::SaveResult::AskConfirmUpdate) {
        if (!confirm(UserAdministration::askUpdateText))
            return false;
        outcome = m_admin.save(user, password, noPassword, box, admin, true);
    }
    // Stays set once the own row changed: the main window must log in again.
    m_nowUserEdited = m_nowUserEdited || outcome.NowUserEdited;
    // The typed password is cleared after each save that went through, so a second Save does not
    // send it again.
    tbPwdPG->clear();
    return true;
}

void TfrmPGUser::remove()
{
    const QString user = tbUserPG->text();
    // An empty user name does nothing and shows no message.
    if (user.isEmpty())
        return;
    bool done = true;
    RunShowingErrors(this, [&] { done = removeOrAsk(user); });
    if (done)
        reload();
}

bool TfrmPGUser::removeOrAsk(const QString &user)
{
    // Refusals are reported and return false, so the list stays as it is. NeedsConfirmation
    // removes only after a Yes, by calling remove again with true. Nothing and Deleted both return
    // true, so the list reloads.
    switch (m_admin.remove(user)) {
    case UserAdministration::DeleteOutcome::RefusedSelf:
        inform(UserAdministration::refusedSelfText);
        return false;
    case UserAdministration::DeleteOutcome::RefusedLast:
        inform(UserAdministration::refusedLastText);
        return false;
    case UserAdministration::DeleteOutcome::NeedsConfirmation:
        if (!confirm(UserAdministration::askDeleteText))
            return false;
        m_admin.remove(user, true);
        break;
    case UserAdministration::DeleteOutcome::Nothing:
    case UserAdministration::DeleteOutcome::Deleted:
        break;
    }
    return true;
}

bool TfrmPGUser::confirm(const QString &question)
{
    // No is the default button, so pressing Enter alone declines.
    return PlainMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

void TfrmPGUser::inform(const QString &text)
{
    PlainMessageBox::information(this, windowTitle(), text);
}

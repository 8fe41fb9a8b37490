#pragma once

#include "users/TUserLoginST.h"
#include "users/UserAdministration.h"

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QPushButton;
class QTableWidget;
class TVxRzButtonEdit;

// Administration of the program users, for an administrator.
class TfrmPGUser : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(bool NowUserEdited READ nowUserEdited)

public:
    struct Inputs
    {
        QSqlDatabase db; // the manifest database
        TUserLoginST UserLoginST; // the logged-in user, from the login session
    };

    explicit TfrmPGUser(const Inputs &inputs, QWidget *parent = nullptr);

    // The logged-in user's own row was saved while the dialog was open.
    bool nowUserEdited() const { return m_nowUserEdited; }
    const TUserLoginST &UserLoginST() const { return m_loggedIn; }

    // Lists the users again, ordered by name.
    void reload();

private:
    QTableWidget *DBG;
    TVxRzButtonEdit *tbUserPG;
    TVxRzButtonEdit *tbPwdPG; // a typed password replaces the stored one; empty keeps it
    QCheckBox *chbNoPassword; // saves the user without password
    TVxRzButtonEdit *tbBOX;
    QCheckBox *chbAdmin;
    QPushButton *bSave;
    QPushButton *bDelete;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rowDoubleClicked(int row);
    void save();
    void remove();
    bool confirm(const QString &question);
    void inform(const QString &text);
    // False when the user declined or was refused: the list stays as it is.
    bool saveOrAsk(const QString &user, const QString &password, bool noPassword, const QString &box, bool admin);
    bool removeOrAsk(const QString &user);

    TUserLoginST m_loggedIn;
    UserAdministration m_admin;
    bool m_nowUserEdited = false;
};

#pragma once

#include "users/TUserLoginST.h"

#include <QSqlDatabase>
#include <QString>

// The main window's login state: the logged-in user's record, the captions of
// the status bar items stUserLogin and stBox, and the open loginrec row.
class LoginSession
{
public:
    // What the main window does after a login dialog.
    enum class Outcome {
        LoggedIn, // a user is logged in; reload the list unless at program start
        KeptPrevious, // change of user cancelled: the previous user stays, with his rights
        EndProgram, // cancelled at program start: the program must end
    };

    // hostName: the workstation's name for loginrec.
    LoginSession(const QSqlDatabase &db, const QString &hostName);

    // Applies the dialog's result. A successful login under another name than
    // the one shown records the previous name's logout and the new login; the
    // same name again changes no audit row.
    Outcome apply(const TUserLoginST &result, bool programStart);

    // Records the logout of the shown user (window closing).
    void logOut();

    const TUserLoginST &UserLoginST() const { return m_user; }
    int F_LoginID() const { return m_loginId; }
    QString stUserLogin() const { return m_shownUser; }
    QString stBox() const { return m_shownBox; }

    // Shown after the administration changed the logged-in user's own row;
    // then the login runs again with the program-start flag set.
    inline static const QString reloginText = QStringLiteral("มีการแก้ไข user ปัจจุบัน\r\nต้องทำการ login ใหม่");

private:
    QSqlDatabase m_db;
    QString m_hostName;
    TUserLoginST m_user;
    int m_loginId = -1;
    QString m_shownUser;
    QString m_shownBox;
};

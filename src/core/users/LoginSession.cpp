/*
 * Tracks the main window's login state across login dialogs. apply runs after each dialog, and
 * logOut runs when the window closes. A change of shown name closes the previous loginrec row and
 * opens a new one, keeping the row ID between calls.
 */
#include "users/LoginSession.h"

#include "users/LoginAudit.h"

LoginSession::LoginSession(const QSqlDatabase &db, const QString &hostName)
    : m_db(db)
    , m_hostName(hostName)
{
}

LoginSession::Outcome LoginSession::apply(const TUserLoginST &result, bool programStart)
{
    // A cancelled dialog leaves m_user and the audit row untouched.
    if (result.NotLogin)
        return programStart ? Outcome::EndProgram : Outcome::KeptPrevious;

    m_user = result;
    const QString previous = m_shownUser;
    // For example, logging in again as the same user changes the record and mailbox but writes no
    // audit row.
    const bool nameChanged = previous != result.idUser;
    m_shownUser = result.idUser;
    m_shownBox = result.idBOX;
    if (nameChanged) {
        // At the first login no row is open yet, so no logout is recorded.
        if (m_loginId != -1)
            Rec_LogOut(m_db, m_loginId, previous, m_hostName);
        m_loginId = Rec_Login(m_db, result.idUser, m_hostName);
    }
    return Outcome::LoggedIn;
}

void LoginSession::logOut()
{
    Rec_LogOut(m_db, m_loginId, m_shownUser, m_hostName);
    // Reset so that a second logOut does nothing; Rec_LogOut ignores -1.
    m_loginId = -1;
}

#pragma once

#include "settings/SiteSettings.h"
#include "users/LoginSession.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

class QWidget;
class TfrmLogin;

// The main window's login: asks for a user until the login succeeds or is
// cancelled and hands the result to the session.
class LoginRoutine
{
public:
    // db: the manifest database; site: the built-in accounts' hashes.
    LoginRoutine(const QSqlDatabase &db, const SiteSettings &site, LoginSession &session);

    // Removes the built-in accounts' rows, shows the login dialog until the
    // name and password are right or it is cancelled, and applies the result
    // to the session. A wrong login shows the dialog again with the typed
    // texts and no message.
    LoginSession::Outcome run(bool programStart, QWidget *parent = nullptr);

    // The mailbox chosen at the last successful login; chosen again next time.
    QString lastBox() const { return m_lastBox; }

    // "Programs User Setting": opens the user administration for an
    // administrator; when his own row was saved, says so and logs in again
    // as at program start. Returns nothing for a user who is not an
    // administrator or when no new login was needed.
    std::optional<LoginSession::Outcome> PGUserSet(QWidget *parent = nullptr);

private:
    QSqlDatabase m_db;
    SiteSettings m_site;
    LoginSession &m_session;
    QString m_lastBox;
};

/*
 * Runs the login dialog against LoginService and passes each result, accepted or cancelled, to the
 * shared LoginSession. run builds a new service and dialog on every call, so the built-in rows are
 * removed again each time. PGUserSet checks the session's current user before opening the
 * administration, and calls run again when that user's own row was saved.
 */
#include "app/LoginRoutine.h"

#include "app/TfrmLogin.h"
#include "app/TfrmPGUser.h"
#include "users/LoginService.h"
#include "users/UserAdministration.h"
#include "widgets/PlainText.h"
#include "widgets/TVxRzButtonEdit.h"
#include "widgets/WaitCursor.h"

#include <QApplication>
#include <QMessageBox>

LoginRoutine::LoginRoutine(const QSqlDatabase &db, const SiteSettings &site, LoginSession &session)
    : m_db(db)
    , m_site(site)
    , m_session(session)
{
}

LoginSession::Outcome LoginRoutine::run(bool programStart, QWidget *parent)
{
    LoginService service(m_db, m_site);
    service.removeBuiltInRows();

    TfrmLogin dialog({ service.userNames(), service.freeUserNames(), service.mailboxIds(), true, m_lastBox }, parent);

    TUserLoginST result;
    // The result starts as "not logged in", so cancelling before any accepted login passes that
    // state to apply.
    result.NotLogin = true;
    while (dialog.exec() == QDialog::Accepted) {
        std::optional<TUserLoginST> login;
        {
            const WaitCursor wait; // password hashes take a moment to check
            // The box is trimmed both for the check and when it is remembered, so surrounding
            // spaces never reach either.
            login = service.authenticate(dialog.user(), dialog.password(), dialog.box().trimmed());
        }
        if (login) {
            result = *login;
            m_lastBox = dialog.box().trimmed();
            break;
        }
    }
    return m_session.apply(result, programStart);
}

std::optional<LoginSession::Outcome> LoginRoutine::PGUserSet(QWidget *parent)
{
    if (!UserAdministration::mayAdminister(m_session.UserLoginST())) {
        PlainMessageBox::information(
            parent, QStringLiteral("Programs User"), UserAdministration::onlyAdministratorsText);
        return std::nullopt;
    }
    bool ownRowSaved = false;
    {
        // The dialog lives in its own scope so it is closed before the message and the new login
        // dialog appear; its flag is read first.
        TfrmPGUser dialog({ m_db, m_session.UserLoginST() }, parent);
        dialog.exec();
        ownRowSaved = dialog.nowUserEdited();
    }
    if (!ownRowSaved)
        return std::nullopt;
    PlainMessageBox::information(parent, QStringLiteral("Programs User"), LoginSession::reloginText);
    return run(true, parent);
}

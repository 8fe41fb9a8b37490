/*
 * Lists, saves and deletes userlogin rows for the administration screen. Save and remove each open
 * a transaction and lock the affected row with SELECT ... FOR UPDATE before deciding anything. A
 * result that asks for confirmation returns without writing or committing; the caller repeats the
 * call with the confirmation flag set. New passwords are hashed through
 * LoginService::hashPassword. The insert, update and delete statements are built once and keyed on
 * iduser.
 */
#include "users/UserAdministration.h"

#include "CoreError.h"
#include "db/Sql.h"
#include "db/StatementBuilder.h"
#include "db/TransactionGuard.h"
#include "users/LoginService.h"

#include <QSqlQuery>

namespace {

const SqlParamsStatements &statements()
{
    // Built on the first call and reused by every later call.
    static const SqlParamsStatements built = BuildSQLParams(QStringLiteral("userlogin"),
        QStringLiteral("iduser;idpassword;idbox;stadmin"), QStringLiteral("iduser|=|"), QString(), false);
    return built;
}

struct StoredUser
{
    QString iduser;
    QString idpassword;
};

// The row the name finds (the table compares names without regard to case),
// locked until the transaction ends.
std::optional<StoredUser> findUser(const QSqlDatabase &db, const QString &user)
{
    // FOR UPDATE holds the row until the caller's transaction ends.
    QSqlQuery query
        = Sql::exec(db, QStringLiteral("Select iduser, idpassword from userlogin\r\nwhere iduser = :iduser for update"),
            { { QStringLiteral("iduser"), user } });
    if (!query.next())
        return std::nullopt;
    return StoredUser { query.value(0).toString(), query.value(1).toString() };
}

} // namespace

UserAdministration::UserAdministration(const QSqlDatabase &db, const TUserLoginST &loggedIn)
    : m_db(db)
    , m_loggedIn(loggedIn)
{
}

QList<ProgramUser> UserAdministration::users() const
{
    QSqlQuery query
        = Sql::exec(m_db, QStringLiteral("Select iduser, idbox, stadmin from userlogin\r\norder by iduser"));
    QList<ProgramUser> list;
    while (query.next()) {
        // Only "Y" in either case counts as admin, so "Yes" is false here; the raw text is kept as
        // well.
        const QString stadmin = query.value(2).toString();
        list.append(
            { query.value(0).toString(), query.value(1).toString(), stadmin, stadmin.toUpper() == QLatin1String("Y") });
    }
    return list;
}

UserAdministration::SaveOutcome UserAdministration::save(
    const QString &user, const QString &password, bool noPassword, const QString &box, bool admin, bool confirmedUpdate)
{
    if (user.isEmpty())
        throw InputError(QStringLiteral("Type a user name"));
    // For example " ab1 " becomes "AB1"; the length is checked after trimming.
    const QString mailbox = box.trimmed().toUpper();
    if (mailbox.size() > maxBoxLength)
        throw InputError(QStringLiteral("The mailbox id has at most %1 characters").arg(maxBoxLength));
    if (noPassword && !password.isEmpty())
        throw InputError(QStringLiteral("Either type a password or choose no password"));

    TransactionGuard transaction(m_db);
    const std::optional<StoredUser> stored = findUser(m_db, user);
    // Returns before any write; the caller calls again with confirmedUpdate set.
    if (stored && !confirmedUpdate)
        return { SaveResult::AskConfirmUpdate, false };
    // A new row needs either a password or the no-password choice.
    if (!stored && password.isEmpty() && !noPassword)
        throw InputError(QStringLiteral("Type a password for the new user or choose no password"));

    QString storedPassword;
    if (noPassword)
        storedPassword = QStringLiteral(""); // not null: no password needed
    else if (!password.isEmpty())
        storedPassword = LoginService::hashPassword(password);
    else
        storedPassword = stored->idpassword;

    // An existing row keeps its name as stored, whatever the letter case typed.
    const QString name = stored ? stored->iduser : user;
    Sql::exec(m_db, stored ? statements().updateSql : statements().insertSql,
        { { QStringLiteral("iduser"), name }, { QStringLiteral("idpassword"), storedPassword },
            { QStringLiteral("idbox"), mailbox },
            { QStringLiteral("stadmin"), admin ? QStringLiteral("Y") : QStringLiteral("N") } });
    transaction.commit();
    // The second value is true when the saved row is the logged-in user's own, since that user
    // must then log in again.
    return { stored ? SaveResult::Updated : SaveResult::Inserted, name == m_loggedIn.idUser };
}

UserAdministration::DeleteOutcome UserAdministration::remove(const QString &user, bool confirmed)
{
    if (user.isEmpty())
        return DeleteOutcome::Nothing;
    TransactionGuard transaction(m_db);
    const std::optional<StoredUser> stored = findUser(m_db, user);
    if (!stored)
        return DeleteOutcome::Nothing;
    // Compared with the stored name, so a different letter case still counts as the logged-in
    // user.
    if (stored->iduser == m_loggedIn.idUser)
        return DeleteOutcome::RefusedSelf;
    // Counted inside the same transaction, so the table always keeps at least one user.
    const int count = Sql::scalar(m_db, QStringLiteral("select count(*) from userlogin for update")).toInt();
    if (count <= 1)
        return DeleteOutcome::RefusedLast;
    // Confirmation is asked only after both refusals have been checked.
    if (!confirmed)
        return DeleteOutcome::NeedsConfirmation;
    // Deletes by the name as stored.
    Sql::exec(m_db, statements().deleteSql, { { QStringLiteral("iduser"), stored->iduser } });
    transaction.commit();
    return DeleteOutcome::Deleted;
}

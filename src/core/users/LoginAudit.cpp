/*
 * Records logins in loginrec. Rec_Login inserts a row stamped with the current time and returns
 * its ID; the caller keeps that ID and passes it back to Rec_LogOut. Both functions first check
 * that the table exists. The -1 that Rec_Login returns without the table makes the later logout do
 * nothing.
 */
#include "users/LoginAudit.h"

#include "Clock.h"
#include "CoreError.h"
#include "db/Sql.h"

#include <QSqlQuery>

namespace {

bool hasLoginTable(const QSqlDatabase &db)
{
    return Sql::hasTable(db, QStringLiteral("loginrec"));
}

} // namespace

int Rec_Login(const QSqlDatabase &db, const QString &vUserName, const QString &hostName)
{
    if (!hasLoginTable(db))
        return -1;
    const QSqlQuery insert = Sql::exec(db,
        QStringLiteral("INSERT INTO loginrec (user_name, host_name, login_datetime) \r"
                       "VALUES (:user_name, :host_name, :login_datetime)"),
        { { QStringLiteral("user_name"), vUserName }, { QStringLiteral("host_name"), hostName },
            { QStringLiteral("login_datetime"), Clock::now() } });
    bool ok = false;
    // A driver ID that does not convert to int throws even though the row was already inserted.
    const int id = insert.lastInsertId().toInt(&ok);
    if (!ok)
        throw DatabaseError(QStringLiteral("Database error: the login record has no ID"));
    return id;
}

void Rec_LogOut(const QSqlDatabase &db, int vID, const QString &vUserName, const QString &hostName)
{
    // Testing -1 first saves the table lookup.
    if (vID == -1 || !hasLoginTable(db))
        return;
    const QVariantMap owner = { { QStringLiteral("user_name"), vUserName }, { QStringLiteral("host_name"), hostName } };
    QVariantMap byId = owner;
    byId.insert(QStringLiteral("ID"), vID);
    // The ID must also belong to this user and workstation, so a row of someone else is never
    // stamped.
    QVariant id = Sql::scalar(db,
        QStringLiteral("SELECT ID FROM loginrec\rWHERE (ID = :ID) AND (user_name = :user_name) AND (host_name = "
                       ":host_name)"),
        byId);
    // Fallback: ORDER BY ID DESC puts the user's newest row on this workstation first.
    if (id.isNull())
        id = Sql::scalar(db,
            QStringLiteral("SELECT ID FROM loginrec\rWHERE (user_name = :user_name) AND (host_name = :host_name)\r"
                           "ORDER BY ID DESC"),
            owner);
    // The user has no row on this workstation, so there is nothing to stamp.
    if (id.isNull())
        return;
    // An existing logout time is overwritten.
    Sql::exec(db, QStringLiteral("UPDATE loginrec\rSET logout_datetime = :logout_datetime\rWHERE (ID = :ID)"),
        { { QStringLiteral("ID"), id }, { QStringLiteral("logout_datetime"), Clock::now() } });
}

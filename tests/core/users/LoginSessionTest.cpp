/*
 * Tests LoginSession, which applies each login result to the current user and keeps the loginrec
 * audit table in step, together with the Rec_Login and Rec_LogOut helpers it relies on.
 * Clock::setFixed pins the time each row records, and TearDown clears it so later tests see the
 * real clock. An audit row opens with a login time when a new name takes over, and it gets a
 * logout time when that name is replaced or logged out. When the table is missing, nothing is
 * written and the id stays -1.
 */
#include "users/LoginSession.h"
#include "Clock.h"
#include "UsersTestDb.h"
#include "users/LoginAudit.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

const QString host = QStringLiteral("ws-01");

// Minutes past eight on one fixed day, so expected timestamps can be written directly.
QDateTime at(int minute)
{
    return QDateTime(QDate(2024, 3, 1), QTime(8, minute, 0));
}

TUserLoginST user(const char *name, const char *box, bool admin)
{
    TUserLoginST u;
    u.idUser = QString::fromUtf8(name);
    u.idBOX = QString::fromUtf8(box);
    u.stAdmin = admin;
    return u;
}

// A result with NotLogin set is what these tests apply as a cancelled login.
TUserLoginST cancelled()
{
    TUserLoginST u;
    u.NotLogin = true;
    return u;
}

class LoginSessionTest : public ::testing::Test
{
protected:
    void TearDown() override { Clock::setFixed(QDateTime()); }

    struct AuditRow
    {
        int id;
        QString user;
        QString host;
        QDateTime login;
        QDateTime logout;
        bool operator==(const AuditRow &) const = default;
    };

    // Reads every loginrec row in ID order; a NULL logout becomes an invalid QDateTime, which the
    // expectations use for a row still open.
    QList<AuditRow> audit()
    {
        QList<AuditRow> all;
        QSqlQuery q = Sql::exec(data.db(),
            QStringLiteral(
                "SELECT ID, user_name, host_name, login_datetime, logout_datetime FROM loginrec ORDER BY ID"));
        while (q.next())
            all.append({ q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toDateTime(),
                q.value(4).toDateTime() });
        return all;
    }

    UsersTestDb data;
};

TEST_F(LoginSessionTest, ChangeOfUserRecordsOnlyWhenTheNameChanges)
{
    LoginSession session(data.db(), host);
    // -1 means no audit row is open.
    EXPECT_EQ(session.F_LoginID(), -1);

    Clock::setFixed(at(0));
    // With true, a cancel would end the program, as the next test shows; a real user logs in
    // either way.
    ASSERT_EQ(session.apply(user("admin", "AB01", true), true), LoginSession::Outcome::LoggedIn);
    const int first = session.F_LoginID();
    EXPECT_NE(first, -1);
    EXPECT_EQ(audit(), (QList<AuditRow> { { first, QStringLiteral("admin"), host, at(0), QDateTime() } }));

    // Same name, other mailbox: shown, but no audit row changes.
    Clock::setFixed(at(5));
    // The same name with another mailbox only changes what is shown, with no new row and no logout
    // time.
    session.apply(user("admin", "ZZ01", true), false);
    EXPECT_EQ(session.F_LoginID(), first);
    EXPECT_EQ(session.stBox(), QStringLiteral("ZZ01"));
    EXPECT_EQ(audit().size(), 1);
    EXPECT_FALSE(audit().at(0).logout.isValid());

    Clock::setFixed(at(10));
    // A new name closes the previous row at the same minute the new row opens.
    session.apply(user("somchai", "MM02", false), false);
    const int second = session.F_LoginID();
    EXPECT_NE(second, first);
    EXPECT_EQ(session.stUserLogin(), QStringLiteral("somchai"));
    EXPECT_EQ(audit(),
        (QList<AuditRow> { { first, QStringLiteral("admin"), host, at(0), at(10) },
            { second, QStringLiteral("somchai"), host, at(10), QDateTime() } }));

    Clock::setFixed(at(20));
    // logOut stamps the open row and resets the id to -1.
    session.logOut();
    EXPECT_EQ(audit().at(1).logout, at(20));
    EXPECT_EQ(session.F_LoginID(), -1);
}

TEST_F(LoginSessionTest, CancelledChangeKeepsThePreviousUserAndCancelAtStartEnds)
{
    LoginSession session(data.db(), host);
    // A cancel with no previous user and the flag set ends the program.
    EXPECT_EQ(session.apply(cancelled(), true), LoginSession::Outcome::EndProgram);

    const TUserLoginST admin = user("admin", "AB01", true);
    session.apply(admin, true);
    const int id = session.F_LoginID();
    // With the flag clear, a cancel keeps the whole previous user, including the admin flag, and
    // writes no row.
    EXPECT_EQ(session.apply(cancelled(), false), LoginSession::Outcome::KeptPrevious);
    EXPECT_EQ(session.UserLoginST(), admin);
    EXPECT_TRUE(session.UserLoginST().stAdmin);
    EXPECT_EQ(session.stUserLogin(), QStringLiteral("admin"));
    EXPECT_EQ(session.F_LoginID(), id);
    EXPECT_EQ(audit().size(), 1);

    // After the administration changed the own row, a cancel ends the program.
    EXPECT_EQ(session.apply(cancelled(), true), LoginSession::Outcome::EndProgram);
}

TEST_F(LoginSessionTest, WithoutLoginrecNothingIsRecorded)
{
    Sql::exec(data.db(), QStringLiteral("DROP TABLE loginrec"));
    // Without the table Rec_Login returns -1 and Rec_LogOut does nothing instead of throwing.
    EXPECT_EQ(Rec_Login(data.db(), QStringLiteral("admin"), host), -1);
    EXPECT_NO_THROW(Rec_LogOut(data.db(), 1, QStringLiteral("admin"), host));

    LoginSession session(data.db(), host);
    session.apply(user("admin", "AB01", true), true);
    session.apply(user("somchai", "AB01", false), false);
    // The user still switches, and only the audit id stays -1.
    EXPECT_EQ(session.F_LoginID(), -1);
    EXPECT_EQ(session.stUserLogin(), QStringLiteral("somchai"));
    session.logOut();
    // Logging out must not recreate the table.
    EXPECT_FALSE(data.db().tables().contains(QStringLiteral("loginrec"), Qt::CaseInsensitive));
}

TEST_F(LoginSessionTest, LogoutFallsBackToTheUsersNewestRowOnThisHost)
{
    Clock::setFixed(at(0));
    // Makes two rows for the same user and host, one on another host, and one for another user on
    // this host.
    const int older = Rec_Login(data.db(), QStringLiteral("admin"), host);
    const int newest = Rec_Login(data.db(), QStringLiteral("admin"), host);
    Rec_Login(data.db(), QStringLiteral("admin"), QStringLiteral("ws-02"));
    const int otherUser = Rec_Login(data.db(), QStringLiteral("somchai"), host);

    // An id naming a row of this user stamps that row, and any other id stamps the user's newest
    // row on this host. An id of -1, or a user with no rows, stamps nothing.
    const struct
    {
        int id;
        const char *user;
        int stamped; // row that gets the logout time, 0 for none
    } cases[] = {
        { older, "admin", older },
        { otherUser, "admin", newest }, // not the user's row
        { 9999, "admin", newest },
        { -1, "admin", 0 },
        { older, "nobody", 0 },
    };
    int minute = 1;
    for (const auto &c : cases) {
        // Reopens every row first, so each case is judged alone at its own minute.
        Sql::exec(data.db(), QStringLiteral("UPDATE loginrec SET logout_datetime = NULL"));
        Clock::setFixed(at(minute));
        Rec_LogOut(data.db(), c.id, QString::fromUtf8(c.user), host);
        for (const AuditRow &row : audit())
            EXPECT_EQ(row.logout, row.id == c.stamped ? at(minute) : QDateTime())
                << "case id " << c.id << " " << c.user << ", row " << row.id;
        ++minute;
    }
}

} // namespace

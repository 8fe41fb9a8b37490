/*
 * Drives the login dialog through LoginRoutine::run and checks the LoginSession and the loginrec
 * audit table afterwards. A ModalScript supplies one step for each time the dialog is shown. Each
 * step casts the shown widget to TfrmLogin, then types or clicks as a user would, and a failed
 * attempt brings the dialog back for the next step. The fixture seeds a users test database with
 * four listed users and three mailboxes inserted out of order, using password hashes computed once
 * per suite. Some tests fix the Clock, and TearDown sets it back after each test.
 */
#include "app/TfrmLogin.h"
#include "Clock.h"
#include "ModalScript.h"
#include "app/LoginRoutine.h"
#include "core/users/UsersTestDb.h"
#include "support/TestText.h"
#include "support/WindowChild.h"
#include "users/LoginService.h"
#include "widgets/TVxRzButtonEdit.h"
#include "widgets/TVxRzComboBox.h"

#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Looks up the list row whose text equals name exactly. A missing or duplicated name fails the
// expectation but still returns the first match or null, so callers test the pointer before
// clicking.
QListWidgetItem *listed(TfrmLogin *d, const QString &name)
{
    const QList<QListWidgetItem *> found = Child<QListWidget>(*d, "lbxIDUser")->findItems(name, Qt::MatchExactly);
    EXPECT_EQ(found.size(), 1) << str(name);
    return found.value(0);
}

// Clicks the centre of the row's visual rectangle on the list's viewport, which is the widget that
// receives mouse events for the items of a QListWidget.
void clickUser(TfrmLogin *d, const QString &name)
{
    if (QListWidgetItem *item = listed(d, name))
        QTest::mouseClick(Child<QListWidget>(*d, "lbxIDUser")->viewport(), Qt::LeftButton, {},
            Child<QListWidget>(*d, "lbxIDUser")->visualItemRect(item).center());
}

void doubleClickUser(TfrmLogin *d, const QString &name)
{
    if (QListWidgetItem *item = listed(d, name))
        doubleClick(Child<QListWidget>(*d, "lbxIDUser")->viewport(),
            Child<QListWidget>(*d, "lbxIDUser")->visualItemRect(item).center());
}

// Users: "Admin" (password "Secret", administrator), "free" (no password, no
// mailbox), "boxed" (password "pw", mailbox BX01) and a Thai name; mailboxes
// AA01, BB02, CC03; the built-in account brenvalix with its own password.
class TfrmLoginTest : public ::testing::Test
{
protected:
    // Static hashes are computed once per suite and shared by every SetUp. The Thai password
    // deliberately contains a quote and a backslash.
    static void SetUpTestSuite()
    {
        secretHash = LoginService::hashPassword(QStringLiteral("Secret"));
        pwHash = LoginService::hashPassword(QStringLiteral("pw"));
        thaiHash = LoginService::hashPassword(u8("รหัส'\\"));
        builtInHash = LoginService::hashPassword(QStringLiteral("built-in-pw-1"));
    }

    void SetUp() override
    {
        // The trailing "Y" marks Admin as administrator. "free" gets an empty stored password, so
        // a double-click on it logs in at once in ListClicksMailboxChoiceAndFixedMailboxes.
        data.addUser(QStringLiteral("Admin"), secretHash, QString(), QStringLiteral("Y"));
        data.addUser(QStringLiteral("free"), QStringLiteral(""), QString());
        data.addUser(QStringLiteral("boxed"), pwHash, QStringLiteral("BX01"));
        data.addUser(u8("เจ้าหน้าที่"), thaiHash, QStringLiteral("TH01"));
        // Mailboxes are inserted as CC03, AA01, BB02 so the first test can see the dialog sort
        // them: BoxList reads AA01, BB02, CC03 and AA01 is preselected.
        for (const char *box : { "CC03", "AA01", "BB02" })
            Sql::exec(data.db(), QStringLiteral("INSERT INTO ediuser (idbox) VALUES (:b)"),
                { { QStringLiteral("b"), QString::fromLatin1(box) } });
    }

    // Runs after every test, so a time fixed by one test is replaced before the next one starts.
    void TearDown() override { Clock::setFixed(QDateTime()); }

    LoginSession::Outcome login(bool programStart, ModalScript::Step step)
    {
        return login(programStart, QList<ModalScript::Step> { step });
    }
    // The script lives only for this call, so the steps queued here answer the dialogs that
    // routine.run shows, in order.
    LoginSession::Outcome login(bool programStart, const QList<ModalScript::Step> &steps)
    {
        ModalScript script;
        for (const ModalScript::Step &step : steps)
            script.then(step);
        return routine.run(programStart);
    }

    // Types name and password and presses Enter in the password box.
    static void typeLogin(TfrmLogin *d, const QString &user, const QString &password)
    {
        retype(Child<TVxRzButtonEdit>(*d, "tbxUser"), user);
        retype(Child<TVxRzButtonEdit>(*d, "tbxPassword"), password);
        // Return is what submits the attempt; no OK button is clicked.
        pressKey(Qt::Key_Return);
    }

    // One loginrec row. The defaulted == lets whole lists be compared, and a null logout marks a
    // session that is still open.
    struct AuditRow
    {
        QString user;
        QDateTime login;
        QDateTime logout;
        bool operator==(const AuditRow &) const = default;
    };
    QList<AuditRow> audit()
    {
        QList<AuditRow> rows;
        // ORDER BY ID returns rows in insertion order, so expected lists are written oldest first.
        QSqlQuery q = Sql::exec(
            data.db(), QStringLiteral("SELECT user_name, login_datetime, logout_datetime FROM loginrec ORDER BY ID"));
        while (q.next())
            rows.append({ q.value(0).toString(), q.value(1).toDateTime(), q.value(2).toDateTime() });
        return rows;
    }

    static inline QString secretHash, pwHash, thaiHash, builtInHash;
    UsersTestDb data;
    // The built-in account's hash lives in the site settings, not in the users table. The lambda
    // runs when the fixture is constructed, after SetUpTestSuite, so builtInHash is already set.
    SiteSettings site = [] {
        SiteSettings s;
        s.maintenanceHash1 = builtInHash;
        return s;
    }();
    // Declaration order matters: routine takes the database, site and session, so all three must
    // be initialised before it.
    LoginSession session { data.db(), QStringLiteral("ws-01") };
    LoginRoutine routine { data.db(), site, session };
};

TEST_F(TfrmLoginTest, NameInOtherCaseLogsInAndAPasswordInOtherCaseComesBack)
{
    const auto outcome = login(true,
        { [](QWidget *w) {
             auto *d = qobject_cast<TfrmLogin *>(w);
             ASSERT_TRUE(d);
             EXPECT_EQ(str(d->windowTitle()), "Login");
             // Only Admin, free, boxed and the Thai name are listed; the built-in account is not.
             EXPECT_EQ(Child<QListWidget>(*d, "lbxIDUser")->count(), 4);
             EXPECT_EQ(Child<TVxRzComboBox>(*d, "cbxBox")->currentText(), QStringLiteral("AA01"));
             EXPECT_EQ(d->property("BoxList").toStringList(),
                 (QStringList { QStringLiteral("AA01"), QStringLiteral("BB02"), QStringLiteral("CC03") }));
             EXPECT_EQ(Child<TVxRzButtonEdit>(*d, "tbxPassword")->echoMode(), QLineEdit::Password);
             EXPECT_EQ(Child<TVxRzButtonEdit>(*d, "tbxPassword")->passwordChar(), QChar(u'*'));
             // The name matches despite its case, but the password "secret" differs from "Secret",
             // so the dialog comes back for the second step.
             typeLogin(d, QStringLiteral("ADMIN"), QStringLiteral("secret"));
         },
            // Back without a message, with the texts as typed.
            [](QWidget *w) {
                auto *d = qobject_cast<TfrmLogin *>(w);
                ASSERT_TRUE(d);
                EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbxUser")->text()), "ADMIN");
                EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbxPassword")->text()), "secret");
                retype(Child<TVxRzButtonEdit>(*d, "tbxPassword"), QStringLiteral("Secret"));
                // Enter in the mailbox presses OK as well.
                QTest::mouseClick(Child<TVxRzComboBox>(*d, "cbxBox"), Qt::LeftButton);
                // Return is pressed with focus on the mailbox combo after the click.
                pressKey(Qt::Key_Return);
            } });

    EXPECT_EQ(outcome, LoginSession::Outcome::LoggedIn);
    // The session reports the stored spelling "Admin", not the typed "ADMIN".
    EXPECT_EQ(str(session.stUserLogin()), "Admin");
    EXPECT_EQ(str(session.stBox()), "AA01");
    EXPECT_TRUE(session.UserLoginST().stAdmin);

    // Cancel at program start ends the program.
    EXPECT_EQ(
        login(true, [](QWidget *w) { QTest::mouseClick(w->findChild<QPushButton *>("bCancel"), Qt::LeftButton); }),
        LoginSession::Outcome::EndProgram);
}

TEST_F(TfrmLoginTest, ListClicksMailboxChoiceAndFixedMailboxes)
{
    // Chosen mailbox, then a double-click on a user without password logs in at once.
    auto outcome = login(true, [](QWidget *w) {
        auto *d = qobject_cast<TfrmLogin *>(w);
        ASSERT_TRUE(d);
        // Opening the combo and pressing Down moves the selection from AA01 to BB02.
        QTest::mouseClick(Child<TVxRzComboBox>(*d, "cbxBox"), Qt::LeftButton);
        pressKey(Qt::Key_Down);
        EXPECT_EQ(str(Child<TVxRzComboBox>(*d, "cbxBox")->currentText()), "BB02");
        // A single click only fills the name box; the dialog stays open.
        clickUser(d, QStringLiteral("Admin"));
        EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbxUser")->text()), "Admin");
        EXPECT_TRUE(d->isVisible());
        // A double-click on a user without a password logs in while the step is still running, so
        // the dialog is already hidden here.
        doubleClickUser(d, QStringLiteral("free"));
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbxPassword")->text()), "");
    });
    EXPECT_EQ(outcome, LoginSession::Outcome::LoggedIn);
    EXPECT_EQ(str(session.stUserLogin()), "free");
    EXPECT_EQ(str(session.stBox()), "BB02");

    // The choice is kept; a typed mailbox; a user with a password moves to the password box.
    outcome = login(false, [](QWidget *w) {
        auto *d = qobject_cast<TfrmLogin *>(w);
        ASSERT_TRUE(d);
        // With programStart false, the combo still shows BB02 from the previous run of the same
        // routine.
        EXPECT_EQ(str(Child<TVxRzComboBox>(*d, "cbxBox")->currentText()), "BB02");
        // ZZ77 is not among the seeded mailboxes; typed text is accepted as it stands.
        retype(Child<TVxRzComboBox>(*d, "cbxBox"), QStringLiteral("ZZ77"));
        // boxed has a password, so the double-click only fills the name and moves focus to the
        // password box.
        doubleClickUser(d, QStringLiteral("boxed"));
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(Child<TVxRzButtonEdit>(*d, "tbxPassword")->hasFocus());
        EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbxUser")->text()), "boxed");
        typeKeys(QStringLiteral("pw"));
        // The keypad Enter key submits just as Return does.
        pressKey(Qt::Key_Enter);
    });
    EXPECT_EQ(outcome, LoginSession::Outcome::LoggedIn);
    EXPECT_EQ(str(session.stUserLogin()), "boxed");
    EXPECT_EQ(str(session.stBox()), "BX01"); // the row's mailbox wins

    outcome = login(false, [](QWidget *w) {
        auto *d = qobject_cast<TfrmLogin *>(w);
        ASSERT_TRUE(d);
        // The combo still shows ZZ77: boxed's own mailbox BX01 went to the session, not to the
        // combo.
        EXPECT_EQ(str(Child<TVxRzComboBox>(*d, "cbxBox")->currentText()), "ZZ77");
        doubleClickUser(d, QStringLiteral("free"));
    });
    EXPECT_EQ(str(session.stUserLogin()), "free");
    // free has no mailbox of its own, so the combo's ZZ77 is used.
    EXPECT_EQ(str(session.stBox()), "ZZ77");
}

TEST_F(TfrmLoginTest, AuditRowsFollowAChangeOfUser)
{
    // Builds timestamps at minute 0, 5 and 10 past eight on one fixed day. The Clock is fixed to
    // them so audit rows can be compared exactly.
    const auto at = [](int minute) { return QDateTime(QDate(2024, 3, 1), QTime(8, minute)); };
    // Returns a step that captures user and password by value, because the step runs later, when
    // the dialog appears.
    const auto loginAs = [](const QString &user, const QString &password) {
        return [user, password](QWidget *w) {
            auto *d = qobject_cast<TfrmLogin *>(w);
            ASSERT_TRUE(d);
            typeLogin(d, user, password);
        };
    };

    Clock::setFixed(at(0));
    ASSERT_EQ(login(true, loginAs(QStringLiteral("free"), QString())), LoginSession::Outcome::LoggedIn);
    Clock::setFixed(at(5));
    // Logging in again as the same user in other case adds no row and leaves the first one open,
    // so the audit still holds only free's row from minute 0.
    ASSERT_EQ(login(false, loginAs(QStringLiteral("FREE"), QString())), LoginSession::Outcome::LoggedIn);
    EXPECT_EQ(audit(), (QList<AuditRow> { { QStringLiteral("free"), at(0), QDateTime() } }));

    Clock::setFixed(at(10));
    ASSERT_EQ(
        login(false, loginAs(QStringLiteral("admin"), QStringLiteral("Secret"))), LoginSession::Outcome::LoggedIn);
    EXPECT_EQ(audit(),
        (QList<AuditRow> {
            { QStringLiteral("free"), at(0), at(10) }, { QStringLiteral("Admin"), at(10), QDateTime() } }));
    // The session's login id is the newest loginrec row, the one just opened for Admin.
    EXPECT_EQ(session.F_LoginID(), Sql::scalar(data.db(), QStringLiteral("SELECT MAX(ID) FROM loginrec")).toInt());
}

TEST_F(TfrmLoginTest, BuiltInRowsGoFirstAndHostileTextChangesNothing)
{
    // The built-in name and a name starting with it are added as table rows. The test expects both
    // to be gone: expectedRows is data.rows() without them, and the list shows none of them.
    data.addUser(QStringLiteral("brenvalix"), QStringLiteral(""));
    data.addUser(QStringLiteral("brenvalixtest"), QStringLiteral(""));
    const auto expectedRows = [this] {
        auto rows = data.rows();
        rows.remove(QStringLiteral("brenvalix"));
        rows.remove(QStringLiteral("brenvalixtest"));
        return rows;
    }();

    const auto outcome = login(true,
        { [](QWidget *w) {
             auto *d = qobject_cast<TfrmLogin *>(w);
             ASSERT_TRUE(d);
             EXPECT_EQ(Child<QListWidget>(*d, "lbxIDUser")->count(), 4);
             EXPECT_TRUE(Child<QListWidget>(*d, "lbxIDUser")
                             ->findItems(QStringLiteral("brenvalix"), Qt::MatchStartsWith)
                             .isEmpty());
             // Quote-laden text as both name and password fails, and the dialog returns with the
             // name box unchanged.
             typeLogin(d, QStringLiteral("' OR '1'='1"), QStringLiteral("' OR '1'='1"));
         },
            [](QWidget *w) {
                auto *d = qobject_cast<TfrmLogin *>(w);
                ASSERT_TRUE(d);
                EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbxUser")->text()), "' OR '1'='1");
                // The password ends in "'/" while the stored one ends in a quote and a backslash,
                // so this attempt fails too.
                typeLogin(d, u8("เจ้าหน้าที่"), u8("รหัส'/"));
            },
            [](QWidget *w) {
                auto *d = qobject_cast<TfrmLogin *>(w);
                ASSERT_TRUE(d);
                // The row that was removed gives no way in without the built-in password.
                typeLogin(d, QStringLiteral("brenvalix"), QString());
            },
            [](QWidget *w) {
                auto *d = qobject_cast<TfrmLogin *>(w);
                ASSERT_TRUE(d);
                // The built-in password from the site settings logs in as administrator.
                typeLogin(d, QStringLiteral("brenvalix"), QStringLiteral("built-in-pw-1"));
            } });

    EXPECT_EQ(outcome, LoginSession::Outcome::LoggedIn);
    EXPECT_EQ(str(session.stUserLogin()), "brenvalix");
    // AA01, the first sorted mailbox, is used because the built-in account has no mailbox of its
    // own.
    EXPECT_EQ(str(session.stBox()), "AA01");
    EXPECT_TRUE(session.UserLoginST().stAdmin);
    // Only the two built-in rows are gone; the failed quote-laden attempts left the rest of the
    // table unchanged.
    EXPECT_EQ(data.rows(), expectedRows);

    // The Thai name and a password with a quote and a backslash, typed.
    EXPECT_EQ(login(false,
                  [](QWidget *w) {
                      auto *d = qobject_cast<TfrmLogin *>(w);
                      ASSERT_TRUE(d);
                      // The correct password, with its quote and backslash, logs in. The session
                      // then takes TH01 from the Thai user's row.
                      typeLogin(d, u8("เจ้าหน้าที่"), u8("รหัส'\\"));
                  }),
        LoginSession::Outcome::LoggedIn);
    EXPECT_EQ(session.stUserLogin(), u8("เจ้าหน้าที่"));
    EXPECT_EQ(str(session.stBox()), "TH01");
    EXPECT_EQ(data.rows(), expectedRows);
}

} // namespace

/*
 * Tests the user-administration dialog TfrmPGUser, both on its own and through
 * LoginRoutine::PGUserSet. Each test opens the dialog for a logged-in administrator built by
 * loggedIn, edits its fields, and reads back both the grid "DBG" and the users table via
 * UsersTestDb::rows. The message boxes raised by Save and Delete are answered by ModalScript steps
 * that check the expected text before clicking a button. A script with no steps is used where a
 * save is expected to ask nothing. The last test follows a save of the logged-in user's own row
 * through to a forced new login.
 */
#include "app/TfrmPGUser.h"
#include "ModalScript.h"
#include "app/LoginRoutine.h"
#include "app/TfrmLogin.h"
#include "core/users/UsersTestDb.h"
#include "support/TestText.h"
#include "support/WindowChild.h"
#include "users/LoginService.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// Sets only the id and the administrator flag. The id need not exist in the table, as with the
// built-in account in the delete test.
TUserLoginST loggedIn(const char *name)
{
    TUserLoginST user;
    user.idUser = QString::fromUtf8(name);
    user.stAdmin = true;
    return user;
}

// Answers the next message box after checking its text.
ModalScript::Step answer(const QString &expectedText, QMessageBox::StandardButton button)
{
    // The step captures its arguments by value because it runs when the box appears, after answer
    // has returned. The class name is printed on failure to show what opened instead.
    return [expectedText, button](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_TRUE(box) << w->metaObject()->className();
        EXPECT_EQ(str(box->text()), str(expectedText));
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    };
}

// Users "admin" (password "Secret", administrator) and "clerk" (password
// "pw", mailbox AB01); the dialog shown and active for the logged-in "admin".
class TfrmPGUserTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        secretHash = LoginService::hashPassword(QStringLiteral("Secret"));
        pwHash = LoginService::hashPassword(QStringLiteral("pw"));
    }

    void SetUp() override
    {
        data.addUser(QStringLiteral("admin"), secretHash, QString(), QStringLiteral("Y"));
        data.addUser(QStringLiteral("clerk"), pwHash, QStringLiteral("AB01"), QStringLiteral("N"));
    }

    std::unique_ptr<TfrmPGUser> open(const char *user = "admin")
    {
        // The dialog is shown and made active so that keys sent by retype reach it; the activation
        // result is checked.
        auto dialog = std::make_unique<TfrmPGUser>(TfrmPGUser::Inputs { data.db(), loggedIn(user) });
        dialog->show();
        EXPECT_TRUE(makeActive(dialog.get()));
        return dialog;
    }

    // Scans column 0 row by row and returns -1 when the user is absent.
    static int rowOf(TfrmPGUser *d, const QString &user)
    {
        for (int row = 0; row < Child<QTableWidget>(*d, "DBG")->rowCount(); ++row)
            if (Child<QTableWidget>(*d, "DBG")->item(row, 0)->text() == user)
                return row;
        return -1;
    }

    static void doubleClickRow(TfrmPGUser *d, const QString &user)
    {
        const int row = rowOf(d, user);
        // An ASSERT in a void helper returns only from the helper, so the test goes on after a
        // missing row.
        ASSERT_GE(row, 0) << str(user);
        doubleClick(Child<QTableWidget>(*d, "DBG")->viewport(),
            Child<QTableWidget>(*d, "DBG")->visualItemRect(Child<QTableWidget>(*d, "DBG")->item(row, 0)).center());
    }

    static void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // On the box itself: a check box laid out wider than its text ignores clicks beside it.
    static void click(QCheckBox *box)
    {
        QStyleOptionButton option;
        option.initFrom(box);
        QTest::mouseClick(
            box, Qt::LeftButton, {}, box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box).center());
    }

    // Renders each row as "user|box|admin", so an empty mailbox leaves two bars together, as in
    // "admin||Y".
    QStringList listed(TfrmPGUser *d)
    {
        QStringList rows;
        for (int row = 0; row < Child<QTableWidget>(*d, "DBG")->rowCount(); ++row)
            rows << Child<QTableWidget>(*d, "DBG")->item(row, 0)->text() + u'|'
                    + Child<QTableWidget>(*d, "DBG")->item(row, 1)->text() + u'|'
                    + Child<QTableWidget>(*d, "DBG")->item(row, 2)->text();
        return rows;
    }

    static inline QString secretHash, pwHash;
    UsersTestDb data;
};

TEST_F(TfrmPGUserTest, ListsUsersAndADoubleClickFillsTheFieldsWithoutThePassword)
{
    auto d = open();
    EXPECT_EQ(str(d->windowTitle()), "Programs User");
    EXPECT_EQ(listed(d.get()), (QStringList { QStringLiteral("admin||Y"), QStringLiteral("clerk|AB01|N") }));
    // Expected title, width and horizontal alignment for each column. Row 1 (clerk) has a value in
    // every column, and the alignment is masked so vertical flags do not count.
    const struct
    {
        const char *title;
        int width;
        Qt::Alignment alignment;
    } columns[]
        = { { "User", 95, Qt::AlignLeft }, { "Mail BOX", 70, Qt::AlignHCenter }, { "Admin", 62, Qt::AlignHCenter } };
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(str(Child<QTableWidget>(*d, "DBG")->horizontalHeaderItem(column)->text()), columns[column].title);
        EXPECT_EQ(Child<QTableWidget>(*d, "DBG")->columnWidth(column), columns[column].width);
        EXPECT_EQ(
            Qt::Alignment(Child<QTableWidget>(*d, "DBG")->item(1, column)->textAlignment()) & Qt::AlignHorizontal_Mask,
            columns[column].alignment);
    }

    retype(Child<TVxRzButtonEdit>(*d, "tbPwdPG"), QStringLiteral("typed"));
    // The password box masks its input, so the shown text does not contain what was typed.
    EXPECT_FALSE(Child<TVxRzButtonEdit>(*d, "tbPwdPG")->displayText().contains(u"typed"));
    doubleClickRow(d.get(), QStringLiteral("clerk"));
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbUserPG")->text()), "clerk");
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbBOX")->text()), "AB01");
    EXPECT_FALSE(Child<QCheckBox>(*d, "chbAdmin")->isChecked());
    // The double-click clears the password box rather than showing anything stored for the user.
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbPwdPG")->text()), "");
    doubleClickRow(d.get(), QStringLiteral("admin"));
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbUserPG")->text()), "admin");
    EXPECT_TRUE(Child<QCheckBox>(*d, "chbAdmin")->isChecked());
}

TEST_F(TfrmPGUserTest, SaveAsksBeforeAnUpdateAndKeepsTheStoredPasswordUnlessTold)
{
    auto d = open();
    const auto rows = data.rows();

    // An update answered No writes nothing.
    doubleClickRow(d.get(), QStringLiteral("clerk"));
    retype(Child<TVxRzButtonEdit>(*d, "tbBOX"), QStringLiteral("zz9x7"));
    // The mailbox field upper-cases its input and keeps four characters: "zz9x7" becomes "ZZ9X".
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbBOX")->text()), "ZZ9X");
    {
        ModalScript script;
        script.then(answer(UserAdministration::askUpdateText, QMessageBox::No));
        click(Child<QPushButton>(*d, "bSave"));
    }
    EXPECT_EQ(data.rows(), rows);

    // Yes with an empty password box keeps the stored password.
    {
        ModalScript script;
        script.then(answer(UserAdministration::askUpdateText, QMessageBox::Yes));
        click(Child<QPushButton>(*d, "bSave"));
    }
    // Yes with an empty password box changes only the mailbox; clerk's hash is still pwHash.
    EXPECT_EQ(data.storedPassword(QStringLiteral("clerk")), pwHash);
    EXPECT_EQ(listed(d.get()), (QStringList { QStringLiteral("admin||Y"), QStringLiteral("clerk|ZZ9X|N") }));

    // "No password" stores none.
    click(Child<QCheckBox>(*d, "chbNoPassword"));
    {
        ModalScript script;
        script.then(answer(UserAdministration::askUpdateText, QMessageBox::Yes));
        click(Child<QPushButton>(*d, "bSave"));
    }
    EXPECT_EQ(data.storedPassword(QStringLiteral("clerk")), QString());
    // The flag stays false because clerk is not the logged-in user.
    EXPECT_FALSE(d->nowUserEdited());
}

TEST_F(TfrmPGUserTest, HostileTextMakesOneNewRowAsTyped)
{
    auto d = open();
    auto rows = data.rows();
    // The name mixes a quote, a backslash, a double quote and SQL statement text. The password
    // mixes Thai letters with a quote and a backslash.
    const QString name = QStringLiteral("O'Brien\\\"; DELETE FROM userlogin; --");
    const QString password = QStringLiteral("รหัส'\\x");
    retype(Child<TVxRzButtonEdit>(*d, "tbUserPG"), name);
    retype(Child<TVxRzButtonEdit>(*d, "tbPwdPG"), password);
    // The four characters a, quote, backslash, b come back upper-cased as "A'\\B".
    retype(Child<TVxRzButtonEdit>(*d, "tbBOX"), QStringLiteral("a'\\b"));
    click(Child<QCheckBox>(*d, "chbAdmin"));
    {
        ModalScript script; // a new user: no question
        click(Child<QPushButton>(*d, "bSave"));
    }
    const auto after = data.rows();
    ASSERT_TRUE(after.contains(name));
    EXPECT_EQ(after.value(name).at(1), QStringLiteral("A'\\B"));
    EXPECT_EQ(after.value(name).at(2), QStringLiteral("Y"));
    // The stored value is a hash, so it is checked against the typed password rather than compared
    // as text.
    EXPECT_TRUE(LoginService::verifyHash(after.value(name).at(0), password));
    rows.insert(name, after.value(name));
    // The table must equal its earlier state plus exactly this one row.
    EXPECT_EQ(after, rows);
    EXPECT_GE(rowOf(d.get(), name), 0);
}

TEST_F(TfrmPGUserTest, DeleteRefusesOneselfAndTheLastUserAndAsksOtherwise)
{
    auto d = open();
    // This is the logged-in admin's own name, so Delete is refused with refusedSelfText.
    retype(Child<TVxRzButtonEdit>(*d, "tbUserPG"), QStringLiteral("admin"));
    {
        ModalScript script;
        script.then(answer(UserAdministration::refusedSelfText, QMessageBox::Ok));
        click(Child<QPushButton>(*d, "bDelete"));
    }
    doubleClickRow(d.get(), QStringLiteral("clerk"));
    {
        ModalScript script;
        script.then(answer(UserAdministration::askDeleteText, QMessageBox::No));
        click(Child<QPushButton>(*d, "bDelete"));
    }
    EXPECT_EQ(data.rows().size(), 2);
    {
        ModalScript script;
        script.then(answer(UserAdministration::askDeleteText, QMessageBox::Yes));
        click(Child<QPushButton>(*d, "bDelete"));
    }
    // After Yes, only admin remains in both the table and the grid.
    EXPECT_EQ(data.rows().keys(), QStringList { QStringLiteral("admin") });
    EXPECT_EQ(listed(d.get()), QStringList { QStringLiteral("admin||Y") });
    EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbUserPG")->text()), "clerk"); // the edits keep their contents

    // The built-in account may not delete the only user left.
    d = open("brenvalix");
    retype(Child<TVxRzButtonEdit>(*d, "tbUserPG"), QStringLiteral("admin"));
    {
        ModalScript script;
        script.then(answer(UserAdministration::refusedLastText, QMessageBox::Ok));
        click(Child<QPushButton>(*d, "bDelete"));
    }
    EXPECT_EQ(data.rows().size(), 1);
}

TEST_F(TfrmPGUserTest, SavingTheOwnRowAsksForANewLogin)
{
    LoginSession session(data.db(), QStringLiteral("ws-01"));
    LoginRoutine routine(data.db(), SiteSettings(), session);

    // Not an administrator: the window does not open, and the user is told why.
    TUserLoginST clerk = loggedIn("clerk");
    clerk.stAdmin = false;
    // With a non-administrator applied, PGUserSet shows only the message box and returns no
    // outcome.
    session.apply(clerk, true);
    {
        ModalScript script;
        script.then(answer(UserAdministration::onlyAdministratorsText, QMessageBox::Ok));
        EXPECT_FALSE(routine.PGUserSet().has_value());
        // Confirms that exactly one box appeared and the dialog itself never opened.
        EXPECT_EQ(script.stepsRun(), 1);
    }

    session.apply(loggedIn("admin"), false);
    ModalScript script;
    // The dialog step runs first. The two update questions raised by its Save clicks are answered
    // by the next two steps, in order, while that step is still running. After reject, the relogin
    // notice and then the login dialog follow.
    script
        .on<TfrmPGUser>([](TfrmPGUser *d) {
            doubleClickRow(d, QStringLiteral("admin"));
            retype(Child<TVxRzButtonEdit>(*d, "tbBOX"), QStringLiteral("ad01"));
            click(Child<QPushButton>(*d, "bSave"));
            // Saving the logged-in user's own row sets the flag.
            EXPECT_TRUE(d->nowUserEdited());
            // Saving another row afterwards does not undo it.
            doubleClickRow(d, QStringLiteral("clerk"));
            click(Child<QPushButton>(*d, "bSave"));
            EXPECT_TRUE(d->property("NowUserEdited").toBool());
            d->reject();
        })
        .then(answer(UserAdministration::askUpdateText, QMessageBox::Yes))
        .then(answer(UserAdministration::askUpdateText, QMessageBox::Yes))
        .then(answer(LoginSession::reloginText, QMessageBox::Ok))
        .on<TfrmLogin>([](TfrmLogin *d) { click(Child<QPushButton>(*d, "bCancel")); });

    // Because the own row was saved, closing leads to a new login, and cancelling that login ends
    // the program.
    EXPECT_EQ(routine.PGUserSet(), LoginSession::Outcome::EndProgram);
    // The typed "ad01" was stored upper-cased.
    EXPECT_EQ(data.rows().value(QStringLiteral("admin")).at(1), QStringLiteral("AD01"));
}

} // namespace

/*
 * Tests UserAdministration against a real manifest schema. Every test starts from two rows:
 * "admin", with an empty password and no box, and "clerk", with a hashed password. The object
 * under test is logged in as "admin". The tests check the listing order and the admin flag, the
 * confirmation step for updates and deletes, input errors that write nothing, detection of the
 * caller's own row, and names with quotes or non-ASCII text. Each check compares snapshots from
 * data.rows() taken before and after a call, so any stray write to another row shows up as a
 * difference.
 */
#include "users/UserAdministration.h"
#include "CoreError.h"
#include "UsersTestDb.h"
#include "support/TestText.h"
#include "users/LoginService.h"

#include <gtest/gtest.h>

namespace {

// Fills only the user name and the admin flag of the login record; every other field keeps its
// default.
TUserLoginST loggedIn(const char *name)
{
    TUserLoginST u;
    u.idUser = u8(name);
    u.stAdmin = true;
    return u;
}

using Save = UserAdministration::SaveResult;
using Delete = UserAdministration::DeleteOutcome;

class UserAdministrationTest : public ::testing::Test
{
protected:
    // Hashed once for the suite and reused in SetUp, so every test seeds the same clerk hash and
    // can compare the stored value exactly.
    static void SetUpTestSuite() { clerkHash = LoginService::hashPassword(QStringLiteral("clerk-pw")); }
    void SetUp() override
    {
        // The admin flag is a lower-case "y" on purpose: the listing test expects it to count as
        // admin, the same as "Y".
        data.addUser(QStringLiteral("admin"), QStringLiteral(""), QString(), QStringLiteral("y"));
        data.addUser(QStringLiteral("clerk"), clerkHash, QStringLiteral("AB01"), QStringLiteral("N"));
    }

    static inline QString clerkHash;
    UsersTestDb data;
    // Declared after data, so the database exists before this constructor runs; reordering the
    // members would hand it an unset connection.
    UserAdministration admin { data.db(), loggedIn("admin") };
};

TEST_F(UserAdministrationTest, ListsUsersByNameWithoutPasswords)
{
    data.addUser(QStringLiteral("boss"), QStringLiteral("x"), QStringLiteral("ZZ01"), QStringLiteral("Y"));
    // The expected list is sorted by name and has no password column; the fourth field is true for
    // "y" and "Y" and false for "N".
    EXPECT_EQ(admin.users(),
        (QList<ProgramUser> { { QStringLiteral("admin"), QString(), QStringLiteral("y"), true },
            { QStringLiteral("boss"), QStringLiteral("ZZ01"), QStringLiteral("Y"), true },
            { QStringLiteral("clerk"), QStringLiteral("AB01"), QStringLiteral("N"), false } }));
}

TEST_F(UserAdministrationTest, ExistingUserNeedsConfirmationAndKeepsThePasswordUnlessTold)
{
    const auto before = data.rows();
    // The last argument is the confirmation and the one before it the admin flag; an existing user
    // saved unconfirmed gets AskConfirmUpdate and nothing is written.
    EXPECT_EQ(admin.save(QStringLiteral("clerk"), QString(), false, QStringLiteral("mm02"), true, false).result,
        Save::AskConfirmUpdate);
    EXPECT_EQ(data.rows(), before);

    // Empty password box: the hash stays.
    EXPECT_EQ(admin.save(QStringLiteral("CLERK"), QString(), false, QStringLiteral(" mm02 "), true, true).result,
        Save::Updated);
    // "CLERK" updated the row "clerk", the box " mm02 " was trimmed and upper-cased to "MM02", the
    // admin flag became "Y", and the empty password box left the old hash in place.
    EXPECT_EQ(data.rows().value(QStringLiteral("clerk")), (QStringList { clerkHash, QStringLiteral("MM02"), "Y" }));

    // A typed password is stored hashed.
    admin.save(QStringLiteral("clerk"), QStringLiteral("new-pw"), false, QString(), false, true);
    // The stored value must differ from the old hash and still verify against the typed password,
    // so the password was stored as a new hash, not as plain text.
    const QString stored = data.storedPassword(QStringLiteral("clerk"));
    EXPECT_NE(stored, clerkHash);
    EXPECT_TRUE(LoginService::verifyHash(stored, QStringLiteral("new-pw")));

    // No password: the user needs none.
    admin.save(QStringLiteral("clerk"), QString(), true, QString(), false, true);
    // With noPassword set, the password and the box become empty (rows() shows NULL as "") and the
    // admin flag goes back to "N" because it was passed false.
    EXPECT_EQ(data.rows().value(QStringLiteral("clerk")), (QStringList { "", "", "N" }));
    // A user with no password is listed by LoginService as free, so the cleared hash takes effect
    // at login too.
    EXPECT_TRUE(LoginService(data.db(), {}).freeUserNames().contains(QStringLiteral("clerk")));
}

TEST_F(UserAdministrationTest, InputErrorsWriteNothing)
{
    const auto before = data.rows();
    const struct
    {
        const char *user;
        const char *password;
        bool noPassword;
        const char *box;
    } cases[] = {
        { "clerk", "", false, "ABCDE" }, { "newbie", "pw", false, "abcd1" }, { "", "pw", false, "" },
        { "clerk", "pw", true, "" }, { "newbie", "", false, "" }, // a new user: a password or explicitly none
    };
    // Each case must throw InputError and leave the table as it was: five-character boxes, an
    // empty name, a password together with noPassword, and a new user who has neither a password
    // nor noPassword.
    for (const auto &c : cases) {
        EXPECT_THROW(admin.save(u8(c.user), u8(c.password), c.noPassword, u8(c.box), false, true), InputError)
            << c.user << " " << c.box;
        EXPECT_EQ(data.rows(), before);
    }
    // A new user is inserted even though the save is unconfirmed, so confirmation is asked only
    // for existing rows; the box "abcd" is stored as "ABCD".
    EXPECT_EQ(admin.save(QStringLiteral("newbie"), QString(), true, QStringLiteral("abcd"), false, false).result,
        Save::Inserted);
    EXPECT_EQ(data.rows().value(QStringLiteral("newbie")), (QStringList { "", "ABCD", "N" }));
}

TEST_F(UserAdministrationTest, TellsWhenTheOwnRowWasSaved)
{
    const struct
    {
        const char *user;
        bool own;
    } cases[] = { { "clerk", false }, { "admin", true }, { "ADMIN", true }, { "newbie", false } };
    for (const auto &c : cases) {
        const auto outcome = admin.save(u8(c.user), QStringLiteral("pw"), false, QString(), true, true);
        // NowUserEdited follows the logged-in name without regard to case: "admin" and "ADMIN" are
        // the caller's own row, while "clerk" and the newly inserted "newbie" are not.
        EXPECT_EQ(outcome.NowUserEdited, c.own) << c.user;
    }
    // The row keeps its stored name.
    EXPECT_TRUE(data.rows().contains(QStringLiteral("admin")));
    // Saving under "ADMIN" updated the existing row, so the stored key stays "admin" and no second
    // row appears.
    EXPECT_FALSE(data.rows().contains(QStringLiteral("ADMIN")));
}

TEST_F(UserAdministrationTest, DeleteRefusesOneselfAndTheLastUser)
{
    const struct
    {
        const char *user;
        bool confirmed;
        Delete outcome;
    } cases[] = {
        { "", true, Delete::Nothing },
        { "nobody", true, Delete::Nothing },
        { "admin", true, Delete::RefusedSelf },
        { "Admin", true, Delete::RefusedSelf },
        { "clerk", false, Delete::NeedsConfirmation },
    };
    // One snapshot for all cases: none of the refusals or no-op outcomes may write anything.
    const auto before = data.rows();
    for (const auto &c : cases) {
        // An empty or unknown name gives Nothing, the caller's own name in any case gives
        // RefusedSelf, and an unconfirmed delete of another user gives NeedsConfirmation.
        EXPECT_EQ(admin.remove(u8(c.user), c.confirmed), c.outcome) << c.user;
        EXPECT_EQ(data.rows(), before);
    }
    // Deletion matches the name without regard to case, so "CLERK" removes "clerk" and only
    // "admin" is left.
    EXPECT_EQ(admin.remove(QStringLiteral("CLERK"), true), Delete::Deleted);
    EXPECT_EQ(data.rows().keys(), QStringList { QStringLiteral("admin") });

    // A built-in account has no row: the last user still stays.
    UserAdministration maintenance(data.db(), loggedIn("brenvalix"));
    EXPECT_EQ(maintenance.remove(QStringLiteral("admin"), true), Delete::RefusedLast);
    EXPECT_EQ(data.rows().keys(), QStringList { QStringLiteral("admin") });
}

TEST_F(UserAdministrationTest, HostileNamesTouchOnlyTheirOwnRow)
{
    // Names with quotes, a backslash, SQL fragments and non-ASCII text; each must be stored and
    // found exactly as typed.
    const char *names[] = { "O'Brien", "back\\slash", "' OR '1'='1", "x'; delete from userlogin; --", "สมชาย" };
    const auto base = data.rows();
    for (const char *raw : names) {
        const QString name = u8(raw);
        EXPECT_EQ(
            admin.save(name, QStringLiteral("pw"), false, QStringLiteral("ab01"), false, false).result, Save::Inserted)
            << raw;
        auto rows = data.rows();
        ASSERT_TRUE(rows.contains(name)) << raw;
        // mid(1) skips the password column, which holds a hash that cannot be predicted; the box
        // must be upper-cased and the flag "N".
        EXPECT_EQ(rows.value(name).mid(1), (QStringList { "AB01", "N" }));
        rows.remove(name);
        // With the new row removed, the table must equal the starting snapshot, which proves no
        // other row was touched.
        EXPECT_EQ(rows, base) << raw;

        // The same name is now found as an existing row, so an unconfirmed save asks for
        // confirmation before the confirmed save on the next line.
        EXPECT_EQ(
            admin.save(name, QString(), false, QStringLiteral("zz09"), true, false).result, Save::AskConfirmUpdate);
        admin.save(name, QString(), false, QStringLiteral("zz09"), true, true);
        rows = data.rows();
        EXPECT_EQ(rows.value(name).mid(1), (QStringList { "ZZ09", "Y" }));
        rows.remove(name);
        EXPECT_EQ(rows, base) << raw;

        // Logging in with the odd name must find the row and hand back the name unchanged.
        const auto login = LoginService(data.db(), {}).authenticate(name, QStringLiteral("pw"), QString());
        ASSERT_TRUE(login) << raw;
        EXPECT_EQ(login->idUser, name);

        EXPECT_EQ(admin.remove(name, true), Delete::Deleted) << raw;
        // Deleting by the same name must restore the starting snapshot, so the next name in the
        // loop starts from the same table.
        EXPECT_EQ(data.rows(), base) << raw;
    }
}

} // namespace

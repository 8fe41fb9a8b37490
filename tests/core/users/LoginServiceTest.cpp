/*
 * Tests LoginService against a test users database: authentication by name and password, reading
 * of flag columns, upgrade of stored passwords, built-in accounts checked against site hashes, the
 * name lists for the login dialog, and the static hashing helpers. Stored passwords may be plain
 * text, older argon2 hashes or a current argon2id hash. A successful login rewrites anything that
 * is not a current hash, while a failed one leaves the row alone. The fixture hashes its passwords
 * once per suite because hashing is slow, and each test builds a fresh service over its own
 * UsersTestDb.
 */
#include "users/LoginService.h"
#include "CoreError.h"
#include "UsersTestDb.h"
#include "support/TestText.h"

#include <QFile>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <sodium.h>

namespace {

// Hashes made the way older rows hold them: argon2id at the lowest cost, or argon2i.
QString weakArgon2id(const char *password)
{
    // sodium_init must succeed before any libsodium hashing call; a repeated call returns 1, which
    // still passes the check.
    EXPECT_GE(sodium_init(), 0);
    char hash[crypto_pwhash_STRBYTES];
    // The minimum limits give a valid argon2id string that needs rehashing at interactive cost.
    EXPECT_EQ(crypto_pwhash_str(
                  hash, password, std::strlen(password), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN),
        0);
    return QString::fromLatin1(hash);
}

QString argon2i(const char *password)
{
    EXPECT_GE(sodium_init(), 0);
    char hash[crypto_pwhash_argon2i_STRBYTES];
    // This gives an argon2i string, which isCurrentHash rejects by its prefix before asking
    // libsodium.
    EXPECT_EQ(crypto_pwhash_argon2i_str(hash, password, std::strlen(password),
                  crypto_pwhash_argon2i_OPSLIMIT_INTERACTIVE, crypto_pwhash_argon2i_MEMLIMIT_INTERACTIVE),
        0);
    return QString::fromLatin1(hash);
}

// Whether a hash has today's kind and cost.
bool isCurrentHash(const QString &hash)
{
    // crypto_pwhash_str_needs_rehash returns 0 only when the string's parameters match the given
    // limits; a mismatch gives 1 and an unreadable string gives -1.
    return hash.startsWith(QLatin1String("$argon2id$"))
        && crypto_pwhash_str_needs_rehash(
               hash.toLatin1().constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        == 0;
}

// Password hashes are slow on purpose: made once for the whole suite.
class LoginServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The hashes are stored in the static inline members below, so every test of the suite
        // reuses the same four strings.
        adminHash = LoginService::hashPassword(QStringLiteral("Secret"));
        thaiHash = LoginService::hashPassword(u8("รหัสผ่าน"));
        maintenance1 = LoginService::hashPassword(QStringLiteral("brenvalix-pw1"));
        maintenance2 = LoginService::hashPassword(QStringLiteral("rurivovuzeder-pw2"));
    }

    // Each call wraps the same test database; an empty SiteSettings carries no maintenance hashes.
    LoginService service(const SiteSettings &site = {}) { return LoginService(data.db(), site); }

    static inline QString adminHash, thaiHash, maintenance1, maintenance2;
    UsersTestDb data;
};

struct Expected
{
    const char *user;
    const char *box;
};

TEST_F(LoginServiceTest, NamesIgnoreCasePasswordsDoNotAndTheRowsMailboxWins)
{
    data.addUser(QStringLiteral("admin"), adminHash, QString(), QStringLiteral("Y"));
    // A null password accepts only empty input, and the row's mailbox must come back trimmed of
    // its leading space.
    data.addUser(QStringLiteral("somchai"), QString(), QStringLiteral(" AB1"));
    data.addUser(QStringLiteral("free"), QStringLiteral(""), QStringLiteral(""));
    data.addUser(u8("เจ้าหน้าที่"), thaiHash, QStringLiteral("TH01"));

    // Names match in any case and the returned idUser is the row's own spelling, while passwords
    // must match exactly; the quoted SQL fragment, as name and password, must find no row.
    const struct
    {
        const char *user;
        const char *password;
        std::optional<Expected> expected;
    } cases[] = {
        { "ADMIN", "Secret", Expected { "admin", "ZZ01" } },
        { "admin", "secret", std::nullopt },
        { "admin", "", std::nullopt },
        { "Somchai", "", Expected { "somchai", "AB1" } },
        { "somchai", "x", std::nullopt },
        { "free", "", Expected { "free", "ZZ01" } },
        { "เจ้าหน้าที่", "รหัสผ่าน", Expected { "เจ้าหน้าที่", "TH01" } },
        { "", "", std::nullopt },
        { "nobody", "", std::nullopt },
        { "' OR '1'='1", "' OR '1'='1", std::nullopt },
    };
    LoginService login = service();
    for (const auto &c : cases) {
        // The third argument is the mailbox used when the row has none: empty-box rows get ZZ01,
        // while a row with its own box keeps it.
        const auto result = login.authenticate(u8(c.user), u8(c.password), QStringLiteral("ZZ01"));
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.user << " / " << c.password;
        if (!result)
            continue;
        EXPECT_EQ(result->idUser, u8(c.expected->user));
        EXPECT_EQ(result->idBOX, u8(c.expected->box)) << c.user;
        // Only the row stored with Y is expected to be an administrator.
        EXPECT_EQ(result->stAdmin, result->idUser == u"admin") << c.user;
        EXPECT_FALSE(result->NotLogin);
    }
}

TEST_F(LoginServiceTest, FlagsReadTextNumbersAndMissingColumns)
{
    // UseQKIM as a number, UseCMNF gone.
    Sql::exec(data.db(), QStringLiteral("ALTER TABLE userlogin MODIFY UseQKIM INT NULL, DROP COLUMN UseCMNF"));
    // Flags read Y, y, T, t and non-zero numbers as true, and N, F, 0, NULL and the text 1 as
    // false; the dropped UseCMNF column reads as false.
    const struct
    {
        const char *user;
        QVariant stadmin, qkim, qkex;
        bool admin, useQkim, useQkex;
    } cases[] = {
        { "u1", "Y", 1, "T", true, true, true },
        { "u2", "y", -3, "t", true, true, true },
        { "u3", "N", 0, "F", false, false, false },
        { "u4", "1", QVariant(), QVariant(), false, false, false },
        { "u5", "t", 0, "y", true, false, true },
    };
    for (const auto &c : cases)
        Sql::exec(data.db(),
            QStringLiteral("INSERT INTO userlogin (iduser, idpassword, stadmin, UseQKIM, UseQKEX) "
                           "VALUES (:u, '', :a, :i, :e)"),
            { { QStringLiteral("u"), u8(c.user) }, { QStringLiteral("a"), c.stadmin }, { QStringLiteral("i"), c.qkim },
                { QStringLiteral("e"), c.qkex } });
    LoginService login = service();
    for (const auto &c : cases) {
        // Every row has an empty stored password, so an empty password lets each one in.
        const auto result = login.authenticate(u8(c.user), QString(), QStringLiteral("AB01"));
        ASSERT_TRUE(result) << c.user;
        EXPECT_EQ(result->stAdmin, c.admin) << c.user;
        EXPECT_EQ(result->UseQKIM, c.useQkim) << c.user;
        EXPECT_EQ(result->UseQKEX, c.useQkex) << c.user;
        EXPECT_FALSE(result->UseCMNF) << c.user;
    }
}

TEST_F(LoginServiceTest, PlainTextPasswordLogsInOnceAndIsThenStoredHashed)
{
    data.addUser(QStringLiteral("legacy"), QStringLiteral("Pass1"));
    LoginService login = service();

    // Other case, a prefix, a longer text, nothing.
    for (const char *wrong : { "pass1", "Pass", "P", "Pass1x", "Pass1 ", "Pass1Pass1", "" }) {
        // Each wrong attempt must fail and leave the plain text in the row unchanged.
        EXPECT_FALSE(login.authenticate(QStringLiteral("legacy"), u8(wrong), QString())) << wrong;
        EXPECT_EQ(str(data.storedPassword(QStringLiteral("legacy"))), "Pass1") << wrong;
    }

    // The name in other case still logs in, and that success replaces the plain text with a
    // current argon2id hash.
    ASSERT_TRUE(login.authenticate(QStringLiteral("LEGACY"), QStringLiteral("Pass1"), QString()));
    const QString stored = data.storedPassword(QStringLiteral("legacy"));
    EXPECT_TRUE(isCurrentHash(stored)) << stored.toStdString();
    EXPECT_TRUE(LoginService::verifyHash(stored, QStringLiteral("Pass1")));

    // A second login is checked against the hash and must not rewrite it, and the hash text
    // itself, given as a password, fails.
    EXPECT_TRUE(login.authenticate(QStringLiteral("legacy"), QStringLiteral("Pass1"), QString()));
    EXPECT_FALSE(login.authenticate(QStringLiteral("legacy"), stored, QString())); // the hash is no password
    EXPECT_EQ(data.storedPassword(QStringLiteral("legacy")), stored);
}

TEST_F(LoginServiceTest, WeakerHashIsReplacedAtTheNextSuccessfulLogin)
{
    const struct
    {
        const char *user;
        QString hash;
    } cases[] = {
        { "cheap", weakArgon2id("Weak-pw1") },
        { "older", argon2i("Weak-pw1") },
    };
    for (const auto &c : cases)
        data.addUser(u8(c.user), c.hash);
    LoginService login = service();

    for (const auto &c : cases) {
        // Confirms the fixture hashes are outdated, otherwise the upgrade checked below would
        // prove nothing.
        ASSERT_FALSE(isCurrentHash(c.hash)) << c.user;
        // A password in the wrong case fails and must leave the old hash in place.
        EXPECT_FALSE(login.authenticate(u8(c.user), QStringLiteral("weak-pw1"), QString())) << c.user;
        EXPECT_EQ(str(data.storedPassword(u8(c.user))), str(c.hash)) << c.user;

        ASSERT_TRUE(login.authenticate(u8(c.user), QStringLiteral("Weak-pw1"), QString())) << c.user;
        const QString stored = data.storedPassword(u8(c.user));
        EXPECT_TRUE(isCurrentHash(stored)) << c.user << ": " << stored.toStdString();
        EXPECT_TRUE(LoginService::verifyHash(stored, QStringLiteral("Weak-pw1"))) << c.user;

        // Today's hash stays as it is.
        EXPECT_TRUE(login.authenticate(u8(c.user), QStringLiteral("Weak-pw1"), QString())) << c.user;
        EXPECT_EQ(str(data.storedPassword(u8(c.user))), str(stored)) << c.user;
    }
}

TEST_F(LoginServiceTest, BuiltInAccountsNeedTheSiteHashesAndTheirRowsAreRemoved)
{
    // Two rows named like a built-in account and one ordinary row, which must be the only survivor
    // of the cleanup.
    data.addUser(QStringLiteral("brenvalix"), QStringLiteral(""));
    data.addUser(QStringLiteral("BrenvalixTest"), QStringLiteral(""));
    data.addUser(QStringLiteral("clerk"), QStringLiteral(""));

    TempHome home;
    const QString ini = home.file(QStringLiteral("cman.ini"));
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Site]\nMaintenanceHash1=%1\nMaintenanceHash2=%2\n")
                       .arg(maintenance1, maintenance2)
                       .toUtf8());
    }
    // Reads both maintenance hashes through SiteSettings, then builds a second settings value that
    // carries only the first.
    const SiteSettings both = SiteSettings::read(ini);
    SiteSettings onlyFirst;
    onlyFirst.maintenanceHash1 = both.maintenanceHash1;
    LoginService login = service(onlyFirst);

    // The row found first: its empty password lets the name in.
    EXPECT_TRUE(login.authenticate(QStringLiteral("brenvalix"), QString(), QString()));
    // After removeBuiltInRows only the ordinary row remains: both the exact built-in name and the
    // longer name starting with it in other case are gone.
    login.removeBuiltInRows();
    EXPECT_EQ(data.rows().keys(), QStringList { QStringLiteral("clerk") });

    // Built-in logins check the password against the site hash. The name is case sensitive, an
    // empty password fails, each account matches only its own hash, and an account whose hash is
    // absent cannot log in.
    const struct
    {
        const char *user;
        const char *password;
        bool withHash2;
        bool ok;
    } cases[] = {
        { "brenvalix", "brenvalix-pw1", false, true },
        { "brenvalix", "brenvalix-pw1", true, true },
        { "brenvalix", "", false, false },
        { "brenvalix", "rurivovuzeder-pw2", true, false },
        { "Brenvalix", "brenvalix-pw1", false, false },
        { "rurivovuzeder", "rurivovuzeder-pw2", false, false }, // no hash for it
        { "rurivovuzeder", "rurivovuzeder-pw2", true, true },
        { "rurivovuzeder", "RURIVOVUZEDER-PW2", true, false },
    };
    for (const auto &c : cases) {
        // Cases that need the second hash use a fresh service over both settings, and the rest
        // reuse the service that has only the first.
        LoginService chosen = c.withHash2 ? service(both) : login;
        const auto result = chosen.authenticate(u8(c.user), u8(c.password), QStringLiteral("MB01"));
        ASSERT_EQ(result.has_value(), c.ok) << c.user << " / " << c.password;
        if (result) {
            // The account comes back with its name, the caller's mailbox and a fixed flag pattern,
            // with no row in the table behind it.
            EXPECT_EQ(*result, (TUserLoginST { u8(c.user), QStringLiteral("MB01"), true, true, true, true, false }));
        }
    }
    // Successful built-in logins must not write their rows back.
    EXPECT_EQ(data.rows().keys(), QStringList { QStringLiteral("clerk") });
}

TEST_F(LoginServiceTest, ListsForTheDialog)
{
    data.addUser(QStringLiteral("zed"), QStringLiteral(""));
    data.addUser(QStringLiteral("amy"), adminHash);
    data.addUser(QStringLiteral("Bob"), QString());
    for (const char *box : { "ZZ01", "AB01", "MM02" })
        Sql::exec(
            data.db(), QStringLiteral("INSERT INTO ediuser (idbox) VALUES (:b)"), { { QStringLiteral("b"), u8(box) } });

    LoginService login = service();
    // userNames sorts without regard to case, which puts Bob between amy and zed; freeUserNames
    // keeps only rows with an empty or null password; mailboxIds lists ediuser boxes in order.
    EXPECT_EQ(login.userNames(), (QStringList { QStringLiteral("amy"), QStringLiteral("Bob"), QStringLiteral("zed") }));
    EXPECT_EQ(login.freeUserNames(), (QStringList { QStringLiteral("Bob"), QStringLiteral("zed") }));
    EXPECT_EQ(
        login.mailboxIds(), (QStringList { QStringLiteral("AB01"), QStringLiteral("MM02"), QStringLiteral("ZZ01") }));
}

TEST(PasswordHash, EmptyPasswordIsRefusedAndOnlyHashesVerify)
{
    // An empty password cannot be hashed at all.
    EXPECT_THROW(LoginService::hashPassword(QString()), InputError);
    const QString hash = LoginService::hashPassword(u8("ลับ"));
    EXPECT_TRUE(LoginService::verifyHash(hash, u8("ลับ")));
    EXPECT_FALSE(LoginService::verifyHash(hash, QStringLiteral("x")));
    // A string that is not a hash verifies as false, even when it equals the password.
    EXPECT_FALSE(LoginService::verifyHash(u8("ลับ"), u8("ลับ")));
    EXPECT_NE(LoginService::hashPassword(u8("ลับ")), hash); // salted
}

} // namespace

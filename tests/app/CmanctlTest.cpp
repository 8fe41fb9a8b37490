/*
 * Runs the built cmanctl for its db, settings, hash-password and --version commands and for wrong
 * usage. CmanctlHome writes a cman.ini whose four connection sections and web API site settings
 * name databases unique to each test on the test server, records those names, and drops them all
 * afterwards, so db init and db check act on databases no other test touches. The plain Cmanctl
 * tests need only an empty temporary home. Results are judged by exit codes 0, 1 and 2 and by
 * counting fixed phrases in the output such as created, up to date, connected and failed.
 */
#include "BuildSettings.h"
#include "CtlRunner.h"
#include "db/DbConnection.h"
#include "db/Sql.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "support/TestServer.h"
#include "users/LoginService.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A program folder whose cman.ini names databases of its own on the test server.
class CmanctlHome : public ::testing::Test
{
protected:
    // One stem per test, so for a stem S the databases are S_cman, S_ref, S_imp, S_exp and
    // S_webapi.
    void SetUp() override
    {
        const QString stem = TestServer::uniqueName(QStringLiteral("ctl"));
        const QStringList sections { QStringLiteral("CMAN"), QStringLiteral("REF"), QStringLiteral("IMP"),
            QStringLiteral("EXP") };
        for (const QString &section : sections) {
            // Each section gets the test server's own connection settings, with only the database
            // name changed.
            TDBConnectParam p = TestServer::param();
            p.DBName = stem + u'_' + section.toLower();
            SaveDBConnectParam(ini(), section, p);
            databases << p.DBName;
        }
        const TDBConnectParam server = TestServer::param();
        Ini_Save_Value(ini(), QStringLiteral("Site"), QStringLiteral("WebApiDBServer"), server.ServerName);
        Ini_Save_Value(ini(), QStringLiteral("Site"), QStringLiteral("WebApiDBPort"), server.Port);
        // User and password are saved encrypted, the server and port in plain text.
        Ini_Save_Value(ini(), QStringLiteral("Site"), QStringLiteral("WebApiDBUser"), server.UserName, true);
        Ini_Save_Value(ini(), QStringLiteral("Site"), QStringLiteral("WebApiDBPassword"), server.Password, true);
        Ini_Save_Value(ini(), QStringLiteral("Site"), QStringLiteral("WebApiDBName"), stem + QStringLiteral("_webapi"));
        // Recorded so TearDown drops it too, although it belongs to no connection section.
        databases << stem + QStringLiteral("_webapi");
    }
    void TearDown() override
    {
        // A separate connection to the server; IF EXISTS lets teardown run whether or not the test
        // created each database.
        DbConnection admin(TestServer::uniqueName(QStringLiteral("drop")));
        ASSERT_TRUE(admin.open(TestServer::param()));
        for (const QString &name : databases)
            Sql::exec(admin.database(), QStringLiteral("DROP DATABASE IF EXISTS ") + Sql::quoteIdentifier(name));
    }
    QString ini() const { return home.file(QStringLiteral("cman.ini")); }

    TempHome home;
    QStringList databases;
};

TEST_F(CmanctlHome, DbInitDemoTwiceChangesNothingTheSecondTime)
{
    const CtlResult first
        = cmanctl(home.path(), { QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--demo") });
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // databases.at(0) is the CMAN database, since the sections were saved in CMAN, REF, IMP, EXP
    // order.
    EXPECT_TRUE(first.out.contains(QStringLiteral("CMAN: database ") + databases.at(0))) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("created"))) << first.out.toStdString();
    // db init --demo also leaves cmanpbak.db in the program folder.
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("cmanpbak.db"))));

    const CtlResult second
        = cmanctl(home.path(), { QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--demo") });
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_FALSE(second.out.contains(QStringLiteral("created"))) << second.out.toStdString();
    // Five up-to-date lines on the second run, one for each database recorded in SetUp.
    EXPECT_EQ(second.out.count(QStringLiteral("up to date")), 5) << second.out.toStdString();
    // The demo row counts are the same after the second run.
    const auto demoLines = [](const QString &out) {
        QStringList lines = out.split(u'\n');
        lines.removeIf([](const QString &line) { return !line.startsWith(QStringLiteral("demo ")); });
        return lines;
    };
    // Checked first, so two empty lists cannot make the comparison pass.
    EXPECT_FALSE(demoLines(first.out).isEmpty());
    EXPECT_EQ(demoLines(first.out), demoLines(second.out));

    const CtlResult check = cmanctl(home.path(), { QStringLiteral("db"), QStringLiteral("check") });
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    // Four connected lines, while init reported five databases; the password must not be printed.
    EXPECT_EQ(check.out.count(QStringLiteral(" connected")), 4) << check.out.toStdString();
    EXPECT_FALSE(check.out.contains(TestServer::param().Password));
}

TEST_F(CmanctlHome, DbCheckReportsEachFailingConnection)
{
    TDBConnectParam wrong = TestServer::param();
    wrong.Password = QStringLiteral("not-the-password");
    // REF keeps its own database name and only the password is wrong.
    wrong.DBName = databases.at(1);
    SaveDBConnectParam(ini(), QStringLiteral("REF"), wrong);

    const CtlResult check = cmanctl(home.path(), { QStringLiteral("db"), QStringLiteral("check") });
    EXPECT_EQ(check.exitCode, 1);
    // CMAN, IMP and EXP name databases that do not exist yet, REF has a wrong password.
    EXPECT_EQ(check.out.count(QStringLiteral(" failed: ")), 4) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("Access denied"))) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("Unknown database"))) << check.out.toStdString();
    // However many connections fail, stderr holds exactly one line.
    EXPECT_EQ(check.err.trimmed().count(u'\n'), 0) << "one line on stderr: " << check.err.toStdString();
    EXPECT_FALSE(check.err.isEmpty());
}

TEST(Cmanctl, SettingsRoundTripAndEncryptedStorage)
{
    TempHome home;
    // The secret holds quotes and SQL-like text and must come back exactly as given.
    const QString secret = QStringLiteral("s3cret' OR '1'='1");
    EXPECT_EQ(cmanctl(home.path(),
                  { QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Sign"), QStringLiteral("PIN"),
                      secret, QStringLiteral("--encrypted") })
                  .exitCode,
        0);
    EXPECT_EQ(cmanctl(home.path(),
                  { QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("XML"),
                      QStringLiteral("XMLFolder"), QStringLiteral("/data/ไฟล์ XML") })
                  .exitCode,
        0);
    QFile file(home.file(QStringLiteral("cman.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString stored = QString::fromUtf8(file.readAll());
    // The raw file must not contain the plain secret anywhere.
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));

    // The section and key given in lower case still find Sign and PIN.
    const CtlResult pin = cmanctl(home.path(),
        { QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("sign"), QStringLiteral("pin"),
            QStringLiteral("--encrypted") });
    EXPECT_EQ(pin.exitCode, 0);
    EXPECT_EQ(pin.out.trimmed(), secret);
    const CtlResult folder = cmanctl(home.path(),
        { QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("XML"), QStringLiteral("XMLFolder") });
    EXPECT_EQ(folder.out.trimmed(), QStringLiteral("/data/ไฟล์ XML"));

    // A 256-character value is refused with exit 1, a run error rather than a usage error, with a
    // message on stderr.
    const CtlResult tooLong = cmanctl(home.path(),
        { QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Sign"), QStringLiteral("PIN"),
            QString(256, u'x'), QStringLiteral("--encrypted") });
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_FALSE(tooLong.err.isEmpty());
}

TEST(Cmanctl, HashPasswordPrintsAHashThatVerifies)
{
    TempHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password is passed through the environment, not as an argument.
    environment.insert(QStringLiteral("CMAN_PASSWORD"), QStringLiteral("Maint-2026"));
    const CtlResult result = cmanctl(home.path(), { QStringLiteral("hash-password") }, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(LoginService::verifyHash(result.out.trimmed(), QStringLiteral("Maint-2026")));
    // The hash check is case sensitive: the lower-case variant must not verify.
    EXPECT_FALSE(LoginService::verifyHash(result.out.trimmed(), QStringLiteral("maint-2026")));
}

TEST(Cmanctl, VersionIsTheProjectVersion)
{
    // CMAN_VERSION must be dotted numbers such as 1.2 or 1.2.3 before the output is compared with
    // it.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+(\\.\\d+)*$")).match(QStringLiteral(CMAN_VERSION)).hasMatch())
        << CMAN_VERSION;
    TempHome home;
    const CtlResult result = cmanctl(home.path(), { QStringLiteral("--version") });
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Exactly "cmanctl ", the version and one line end, with nothing on stderr.
    EXPECT_EQ(result.out.toStdString(), "cmanctl " CMAN_VERSION "\n");
    EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
}

TEST(Cmanctl, WrongUsageExitsWithTwo)
{
    TempHome home;
    // Each entry is wrong in a different way: no command, a group without a subcommand, an unknown
    // option, a get without its key, an unknown command, and --version with more arguments.
    const QList<QStringList> wrong {
        {},
        { QStringLiteral("db") },
        { QStringLiteral("db"), QStringLiteral("init"), QStringLiteral("--bogus") },
        { QStringLiteral("settings"), QStringLiteral("get"), QStringLiteral("CMAN") },
        { QStringLiteral("frobnicate") },
        { QStringLiteral("--version"), QStringLiteral("db") },
    };
    for (const QStringList &args : wrong) {
        const CtlResult result = cmanctl(home.path(), args);
        EXPECT_EQ(result.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("usage"))) << result.err.toStdString();
    }
}

} // namespace

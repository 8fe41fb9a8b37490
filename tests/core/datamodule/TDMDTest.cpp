/*
 * Tests TDMD. They cover the default connection settings for each section when there is no
 * cman.ini, the hosted reference replacement and its F_RefCloud flag, opening sections on a test
 * database and the static helpers. Each test works in its own temporary home directory, which TDMD
 * uses for cman.ini.
 */
#include "datamodule/TDMD.h"
#include "db/Sql.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(TDMD, MissingSettingsGiveTheDefaults)
{
    TempHome home;
    TDMD dmd(home.path());
    for (const QString &section : TDMD::sectionNames()) {
        const TDBConnectParam p = dmd.connectParam(section);
        EXPECT_EQ(p.ServerName, QStringLiteral("localhost"));
        EXPECT_EQ(p.Port, 3306);
        EXPECT_EQ(p.UserName, QStringLiteral("root"));
        EXPECT_EQ(p.Password, QString());
        // The default database name of each section is the section name itself.
        EXPECT_EQ(p.DBName, section);
    }
    EXPECT_EQ(dmd.iniPath(), QDir(home.path()).filePath(QStringLiteral("cman.ini")));
}

TEST(TDMD, HostedReferenceFlagFollowsTheSectionOpenedLast)
{
    TempHome home;
    const QString ini = home.file(QStringLiteral("cman.ini"));
    // The Site keys describe the hosted reference server and its TLS settings. The REF section
    // keeps its own server, user and port.
    Ini_Save_Value(ini, QStringLiteral("Site"), QStringLiteral("RefServer2"), QStringLiteral("ref2.example.invalid"));
    Ini_Save_Value(ini, QStringLiteral("Site"), QStringLiteral("RefTLS"), QStringLiteral("1"));
    Ini_Save_Value(ini, QStringLiteral("Site"), QStringLiteral("RefTLSCAFile"), QStringLiteral("/etc/ref-ca.pem"));
    TDBConnectParam ref;
    ref.ServerName = QStringLiteral("db.local.invalid");
    ref.UserName = QStringLiteral("someone");
    ref.Port = 3307;
    ref.DBName = QStringLiteral("ref_qm030");
    SaveDBConnectParam(ini, QStringLiteral("REF"), ref);

    TDMD dmd(home.path());
    // Reading REF sets F_RefCloud. The returned settings take the Site server with user YIKVM,
    // port 3306 and the site's TLS settings in place of the section's own values.
    const TDBConnectParam used = dmd.connectParam(QStringLiteral("REF"));
    EXPECT_TRUE(dmd.F_RefCloud);
    EXPECT_EQ(used.ServerName, QStringLiteral("ref2.example.invalid"));
    EXPECT_EQ(used.UserName, QStringLiteral("YIKVM"));
    EXPECT_EQ(used.Port, 3306);
    // The hosted servers are reached with the site's TLS settings.
    EXPECT_TRUE(used.TLS);
    EXPECT_EQ(used.TLSCAFile, QStringLiteral("/etc/ref-ca.pem"));
    // Nothing of the replacement is written back.
    EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("REF")), ref);

    // Reading a different section clears the flag again and brings no TLS with it.
    const TDBConnectParam exp = dmd.connectParam(QStringLiteral("EXP"));
    EXPECT_FALSE(dmd.F_RefCloud);
    EXPECT_FALSE(exp.TLS);
}

TEST(TDMD, ServicesOnTheOpenedManifestDatabase)
{
    TestDatabase db;
    // The table is created as LoginRec, and the lowercase name passed below still finds it.
    Sql::exec(db.db(), QStringLiteral("CREATE TABLE LoginRec (ID INT AUTO_INCREMENT PRIMARY KEY)"));
    TempHome home;
    SaveDBConnectParam(home.file(QStringLiteral("cman.ini")), QStringLiteral("CMAN"), db.param());
    TDBConnectParam closedPort = db.param();
    // Nothing listens on port 1, so opening REF fails and leaves error text on its connection.
    closedPort.Port = 1;
    SaveDBConnectParam(home.file(QStringLiteral("cman.ini")), QStringLiteral("REF"), closedPort);

    TDMD dmd(home.path());
    ASSERT_TRUE(dmd.openSection(QStringLiteral("CMAN"))) << dmd.UniCNT_CMAN.lastError().toStdString();
    EXPECT_TRUE(dmd.CheckTable_CMAN(QStringLiteral("loginrec")));
    EXPECT_FALSE(dmd.CheckTable_CMAN(QStringLiteral("userlogin")));
    EXPECT_FALSE(dmd.openSection(QStringLiteral("REF")));
    EXPECT_FALSE(dmd.UniCNT_REF.lastError().isEmpty());

    QFile file(home.file(QStringLiteral("plain.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // PathExists is true only for an existing directory. A plain file, a missing path and an empty
    // string all give false.
    EXPECT_TRUE(TDMD::PathExists(home.path()));
    EXPECT_FALSE(TDMD::PathExists(file.fileName()));
    EXPECT_FALSE(TDMD::PathExists(home.file(QStringLiteral("missing"))));
    EXPECT_FALSE(TDMD::PathExists(QString()));
    EXPECT_FALSE(TDMD::Get_ComputerName().isEmpty());
}

} // namespace

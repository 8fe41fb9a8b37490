/*
 * Tests ReadDBConnectParam and SaveDBConnectParam, which keep server, port, user, password and
 * database name for one named section of an ini file. Server, user and password may be stored
 * plain or enciphered, in the sealed form or an older one, and the reader decides each value on
 * its own. Port and database name are plain, and missing keys fall back to localhost, 3306, root,
 * an empty password and the section name as DBName. The SettingsTestHome fixture supplies the ini
 * path, write, writeKey and keyFile, and each test writes the file before reading it.
 */
#include "settings/DBConnectSettings.h"
#include "BuildSettings.h"
#include "CoreError.h"
#include "settings/IniFile.h"
#include "settings/SettingsCipher.h"
#include "support/SettingsTestHome.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using DBConnectSettingsTest = SettingsTestHome;

TEST_F(DBConnectSettingsTest, ReadsPlainAndEncryptedForms)
{
    const QString garbage(400, QLatin1Char('A')); // decodes to more than 255 bytes
    // Each case gives the [CMAN] body and the parameters that must be read from it. Keys left out
    // take the defaults named above.
    const struct
    {
        const char *name;
        QString section;
        TDBConnectParam expected;
    } cases[] = {
        { "plain localhost, plain user",
            QStringLiteral("ServerName=localhost\nPort=3307\nUserName=cman\nPassword=%1\nDBName=cmandb\n")
                .arg(EncryptText(QStringLiteral("secret"))),
            { QStringLiteral("localhost"), 3307, QStringLiteral("cman"), QStringLiteral("secret"),
                QStringLiteral("cmandb") } },
        { "dotted address, plain user",
            QStringLiteral("ServerName=192.168.1.10\nUserName=cman\nPassword=%1\n").arg(EncryptText(QString())),
            { QStringLiteral("192.168.1.10"), 3306, QStringLiteral("cman"), QString(), QStringLiteral("CMAN") } },
        { "encrypted server and user",
            QStringLiteral("ServerName=%1\nUserName=%2\nPassword=%3\n")
                .arg(EncryptText(QStringLiteral("db.example.internal")), EncryptText(QStringLiteral("cmanuser")),
                    EncryptText(QStringLiteral("p@ss=w;rd"))),
            { QStringLiteral("db.example.internal"), 3306, QStringLiteral("cmanuser"), QStringLiteral("p@ss=w;rd"),
                QStringLiteral("CMAN") } },
        { "long plain server name, plain user", QStringLiteral("ServerName=mysqlserver01\nUserName=cman\n"),
            { QStringLiteral("mysqlserver01"), 3306, QStringLiteral("cman"), QString(), QStringLiteral("CMAN") } },
        { "short encrypted server name",
            QStringLiteral("ServerName=%1\nUserName=%2\n")
                .arg(EncryptText(QStringLiteral("db")), EncryptText(QStringLiteral("cmanuser"))),
            { QStringLiteral("db"), 3306, QStringLiteral("cmanuser"), QString(), QStringLiteral("CMAN") } },
        { "port not a number", QStringLiteral("Port=abc\n"),
            { QStringLiteral("localhost"), 3306, QStringLiteral("root"), QString(), QStringLiteral("CMAN") } },
        { "failed decryption of a plain form keeps all three as stored",
            QStringLiteral("ServerName=mysqlserver01\nUserName=cman\nPassword=%1\n").arg(garbage),
            { QStringLiteral("mysqlserver01"), 3306, QStringLiteral("cman"), garbage, QStringLiteral("CMAN") } },
    };
    // The whole ini is rewritten for each case, so no value carries over from the one before.
    for (const auto &c : cases) {
        // [REF] comes first with its own DBName, so a reader that ignored section boundaries would
        // return other instead of the default CMAN.
        write(QStringLiteral("[REF]\nDBName=other\n[CMAN]\n") + c.section);
        EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("CMAN")), c.expected) << c.name;
    }
}

TEST_F(DBConnectSettingsTest, OlderEncryptedFormIsRecognised)
{
    // The stored strings below only decrypt under this build key, so with any other key the test
    // is skipped rather than failed.
    if (QStringLiteral(CMAN_SETTINGS_KEY) != QStringLiteral("739104582613097458216"))
        GTEST_SKIP() << "built with another settings key";
    // "db.example.internal", "cmanuser" and "" in the older form with the default build key.
    write("[CMAN]\nServerName=HsjqxRMZUUBLERkGp0SAIis3QG.\nUserName=GrslxaBLUcD.\nPassword=.\n");
    EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("CMAN")),
        (TDBConnectParam { QStringLiteral("db.example.internal"), 3306, QStringLiteral("cmanuser"), QString(),
            QStringLiteral("CMAN") }));
}

TEST_F(DBConnectSettingsTest, ChangedEncryptedValueIsAnErrorNamingTheKey)
{
    const TDBConnectParam param { QStringLiteral("db.example.internal"), 3306, QStringLiteral("cmanuser"),
        QStringLiteral("p@ss"), QStringLiteral("cman_db") };
    // Each pass saves fresh values and then damages only one key, so every key is tested on its
    // own.
    for (const char *key : { "ServerName", "UserName", "Password" }) {
        SaveDBConnectParam(ini, QStringLiteral("CMAN"), param);
        QString stored = Ini_Get_Text(ini, QStringLiteral("CMAN"), QString::fromLatin1(key));
        // The last character before the trailing dot is dropped and the dot put back. The value
        // still looks enciphered but its content has changed, so the read must fail instead of
        // treating it as plain text.
        stored.chop(2);
        Ini_Save_Text(ini, QStringLiteral("CMAN"), QString::fromLatin1(key), stored + QLatin1Char('.'));
        try {
            const TDBConnectParam read = ReadDBConnectParam(ini, QStringLiteral("CMAN"));
            ADD_FAILURE() << key << ": read " << read.ServerName.toStdString() << " " << read.UserName.toStdString()
                          << " " << read.Password.toStdString();
        } catch (const InputError &error) {
            EXPECT_TRUE(error.message().contains(QString::fromLatin1(key))) << error.what();
            EXPECT_TRUE(error.message().contains(QStringLiteral("[CMAN]"))) << error.what();
        }
    }
}

TEST_F(DBConnectSettingsTest, MissingFileOrSectionGivesDefaults)
{
    // With no file and with a file that has no [EXP], every field falls back, and DBName becomes
    // the section name EXP.
    const TDBConnectParam defaults { QStringLiteral("localhost"), 3306, QStringLiteral("root"), QString(),
        QStringLiteral("EXP") };
    EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("EXP")), defaults);
    write(QStringLiteral("[CMAN]\nServerName=db1\nDBName=cmandb\n"));
    // Values under [CMAN] must not be used for another section.
    EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("EXP")), defaults);
}

TEST_F(DBConnectSettingsTest, PlainPasswordIsDecryptedAnyway)
{
    // Unlike server and user, a password that looks plain still goes through decryption. The read
    // must not throw, and the result must differ from the stored text.
    write(QStringLiteral("[CMAN]\nServerName=localhost\nUserName=root\nPassword=secret\n"));
    TDBConnectParam param;
    ASSERT_NO_THROW(param = ReadDBConnectParam(ini, QStringLiteral("CMAN")));
    EXPECT_EQ(param.ServerName, QStringLiteral("localhost"));
    EXPECT_NE(param.Password, QStringLiteral("secret"));
}

TEST_F(DBConnectSettingsTest, SaveThenReadGivesTheSameSettings)
{
    // A section unrelated to the connection must survive both saves.
    write(QStringLiteral("[XML]\nXMLFolder=C:/xml\n"));
    const TDBConnectParam param { QStringLiteral("db.example.internal"), 3307, QStringLiteral("cmanuser"),
        QStringLiteral("p@ss=w;rd#1"), QStringLiteral("cman_db") };
    // Saved once under the build key and once after writeKey adds a key file, and both must read
    // back equal.
    SaveDBConnectParam(ini, QStringLiteral("CMAN"), param);
    EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("CMAN")), param);
    writeKey();
    SaveDBConnectParam(ini, QStringLiteral("CMAN"), param);
    EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("CMAN")), param) << "under a key file";

    // Port and DBName are stored plain, while the server name must not be stored as given.
    EXPECT_EQ(Ini_Get_Text(ini, QStringLiteral("CMAN"), QStringLiteral("Port")), QStringLiteral("3307"));
    EXPECT_EQ(Ini_Get_Text(ini, QStringLiteral("CMAN"), QStringLiteral("DBName")), QStringLiteral("cman_db"));
    EXPECT_NE(Ini_Get_Text(ini, QStringLiteral("CMAN"), QStringLiteral("ServerName")), param.ServerName);
    EXPECT_EQ(Ini_Get_Text(ini, QStringLiteral("XML"), QStringLiteral("XMLFolder")), QStringLiteral("C:/xml"));

    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Positions of the five keys must ascend, and the first must be found, which puts every later
    // one after it. Saves therefore write ServerName, Port, UserName, Password and DBName in that
    // order.
    const qsizetype positions[] = { content.indexOf("ServerName="), content.indexOf("Port="),
        content.indexOf("UserName="), content.indexOf("Password="), content.indexOf("DBName=") };
    EXPECT_TRUE(std::is_sorted(std::begin(positions), std::end(positions)) && positions[0] >= 0) << content.data();
}

TEST_F(DBConnectSettingsTest, EmptyPasswordIsStoredEncryptedAndReadEmpty)
{
    const TDBConnectParam param { QStringLiteral("db.example.internal"), 3306, QStringLiteral("root"), QString(),
        QStringLiteral("CMAN") };
    SaveDBConnectParam(ini, QStringLiteral("CMAN"), param);
    // Even an empty password must be stored in the sealed form, and it must read back as an empty
    // string.
    EXPECT_TRUE(IsSealedText(Ini_Get_Text(ini, QStringLiteral("CMAN"), QStringLiteral("Password"))));
    EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("CMAN")).Password, QString());
}

TEST_F(DBConnectSettingsTest, RefusedValueWritesNothing)
{
    const TDBConnectParam param { QStringLiteral("db.example.internal"), 3306, QStringLiteral("root"),
        QStringLiteral("รหัสผ่าน"), QStringLiteral("CMAN") };
    // A Thai password is refused for enciphering, and the save must throw before the ini file is
    // created.
    EXPECT_THROW(SaveDBConnectParam(ini, QStringLiteral("CMAN"), param), InputError);
    EXPECT_FALSE(QFile::exists(ini));
}

} // namespace

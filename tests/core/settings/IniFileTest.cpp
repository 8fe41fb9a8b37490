/*
 * Tests the ini helpers Ini_Get_Value, Ini_Save_Value, Ini_Get_Text and Ini_Save_Text and the
 * IniFile class behind them. Typed values round-trip through text. An encrypt flag stores text
 * sealed under the build key or under a key file beside the ini, and unreadable values give the
 * caller's default. Saving keeps other sections, comments and good lines, does not let malformed
 * lines pile up, narrows permissions to the owner, and refuses names or values that would break
 * the line format. File problems raise FileError and bad values raise InputError, each naming the
 * path, section or key.
 */
#include "settings/IniFile.h"
#include "BuildSettings.h"
#include "CoreError.h"
#include "settings/SettingsCipher.h"
#include "support/SettingsTestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <type_traits>

namespace {

using IniFileTest = SettingsTestHome;

TEST_F(IniFileTest, TypedValuesRoundTrip)
{
    // A Thai path with a space, which the last check finds as UTF-8 bytes in the raw file.
    const QString thai = QStringLiteral("D:/งาน/XML ขาออก");
    // A leap day with a one-digit minute and second shows that the stored form is zero-padded, as
    // the check on PGSTime below expects.
    const QDateTime moment(QDate(2024, 2, 29), QTime(13, 5, 9));
    Ini_Save_Value(ini, "XML", "XMLFolder", thai);
    Ini_Save_Value(ini, "Sign", "Count", -42);
    // 0.1 has no exact binary form, so exact equality after the round trip shows that the text
    // keeps full precision.
    Ini_Save_Value(ini, "Sign", "Ratio", 0.1);
    Ini_Save_Value(ini, "EBMAIL", "NotCheckMail", true);
    Ini_Save_Value(ini, "EBMAIL", "Other", false);
    Ini_Save_Value(ini, "Sign", "PGSTime", moment);

    EXPECT_EQ(Ini_Get_Value(ini, "XML", "XMLFolder", QString()), thai);
    EXPECT_EQ(Ini_Get_Value(ini, "Sign", "Count", 0), -42);
    EXPECT_EQ(Ini_Get_Value(ini, "Sign", "Ratio", 0.0), 0.1);
    EXPECT_TRUE(Ini_Get_Value(ini, "EBMAIL", "NotCheckMail", false));
    EXPECT_FALSE(Ini_Get_Value(ini, "EBMAIL", "Other", true));
    EXPECT_EQ(Ini_Get_Value(ini, "Sign", "PGSTime", QDateTime()), moment);

    // Booleans are stored as 1 and not as a word.
    EXPECT_EQ(Ini_Get_Text(ini, "EBMAIL", "NotCheckMail"), QStringLiteral("1"));
    EXPECT_EQ(Ini_Get_Text(ini, "Sign", "PGSTime"), QStringLiteral("2024-02-29 13:05:09"));
    EXPECT_TRUE(content().contains(thai.toUtf8()));
}

TEST_F(IniFileTest, TextLiteralDefaultReadsText)
{
    write("[XML]\nRCFolder=C:/rc\n");
    // A string literal default must pick the QString overload. Without one, const char* would
    // convert to bool by a standard conversion and win over the QString constructor.
    static_assert(std::is_same_v<decltype(Ini_Get_Value(QString(), "s", "k", "x")), QString>);
    EXPECT_EQ(Ini_Get_Value(ini, "XML", "RCFolder", "x"), QStringLiteral("C:/rc"));
    EXPECT_EQ(Ini_Get_Value(ini, "XML", "Missing", "x"), QStringLiteral("x"));
    Ini_Save_Value(ini, "XML", "XMLFolder", "C:/xml");
    EXPECT_EQ(Ini_Get_Text(ini, "XML", "XMLFolder"), QStringLiteral("C:/xml"));
}

TEST_F(IniFileTest, EncryptedTextIsStoredCipheredAndReadBack)
{
    // The final true asks for enciphered storage.
    Ini_Save_Value(ini, "Sign", "PIN", "123456", true);
    const QString stored = Ini_Get_Text(ini, "Sign", "PIN");
    EXPECT_NE(stored, QStringLiteral("123456"));
    EXPECT_TRUE(stored.endsWith(QLatin1Char('.')));
    EXPECT_EQ(Ini_Get_Value(ini, "Sign", "PIN", QString(), true), QStringLiteral("123456"));
    // An encrypted key that is missing gives the default without any decryption.
    EXPECT_EQ(Ini_Get_Value(ini, "Sign", "Missing", QString(), true), QString());
    // Saving the same secret again must leave the stored text as it was, while the same secret
    // under another key must be stored differently, so the cipher text depends on where it is
    // kept.
    Ini_Save_Value(ini, "Sign", "PIN", "123456", true);
    EXPECT_EQ(Ini_Get_Text(ini, "Sign", "PIN"), stored) << "an unchanged secret keeps its text";
    Ini_Save_Value(ini, "Sign", "Other", "123456", true);
    EXPECT_NE(Ini_Get_Text(ini, "Sign", "Other"), stored) << "the same secret elsewhere is stored differently";

    // 400 A's saved plain are not a valid cipher, so reading them with encryption is an
    // InputError.
    Ini_Save_Value(ini, "Sign", "Broken", QString(400, QLatin1Char('A')));
    EXPECT_THROW(Ini_Get_Value(ini, "Sign", "Broken", QString(), true), InputError);
    // Thai text is refused for encryption and the old PIN stays, and an int cannot be saved
    // enciphered.
    EXPECT_THROW(Ini_Save_Value(ini, "Sign", "PIN", QStringLiteral("รหัส"), true), InputError);
    EXPECT_EQ(Ini_Get_Text(ini, "Sign", "PIN"), stored);
    EXPECT_THROW(Ini_Save_Value(ini, "Sign", "Port", 3306, true), InputError);
}

TEST_F(IniFileTest, ChangedEncryptedValueIsAnErrorNamingSectionAndKey)
{
    Ini_Save_Value(ini, "Sign", "PIN", "123456", true);
    QString stored = Ini_Get_Text(ini, "Sign", "PIN");
    // Sets the middle character to A or B, whichever it is not, so the text still looks enciphered
    // but no longer matches what was sealed.
    stored[stored.size() / 2] = stored.at(stored.size() / 2) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    Ini_Save_Text(ini, "Sign", "PIN", stored);
    try {
        const QString read = Ini_Get_Value(ini, "Sign", "PIN", QString(), true);
        FAIL() << "read " << read.toStdString();
    } catch (const InputError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("PIN"))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("[Sign]"))) << error.what();
    }
}

TEST_F(IniFileTest, OlderFormIsReadAndWrittenAuthenticatedOnSave)
{
    write("[Sign]\nPIN=GrslxaBLUcD.\n"); // "cmanuser" in the older form with the default build key
    // Skipped under other keys for the same reason as in the connection tests.
    if (QStringLiteral(CMAN_SETTINGS_KEY) != QStringLiteral("739104582613097458216"))
        GTEST_SKIP() << "built with another settings key";
    const QString pin = Ini_Get_Value(ini, "Sign", "PIN", QString(), true);
    EXPECT_EQ(pin, QStringLiteral("cmanuser"));
    // Saving the value read from the older form stores it in the sealed form, and it still reads
    // back the same.
    Ini_Save_Value(ini, "Sign", "PIN", pin, true);
    EXPECT_TRUE(IsSealedText(Ini_Get_Text(ini, "Sign", "PIN"))) << content().toStdString();
    EXPECT_EQ(Ini_Get_Value(ini, "Sign", "PIN", QString(), true), QStringLiteral("cmanuser"));
}

TEST_F(IniFileTest, KeyFileBesideTheFileIsUsed)
{
    // With a key file beside the ini, enciphering uses that key, so DecryptText on the stored text
    // must fail.
    writeKey();
    Ini_Save_Value(ini, "Sign", "PIN", "123456", true);
    EXPECT_EQ(Ini_Get_Value(ini, "Sign", "PIN", QString(), true), QStringLiteral("123456"));
    EXPECT_THROW(DecryptText(Ini_Get_Text(ini, "Sign", "PIN")), InputError) << "not under the build's key";

    // Once the key file is gone, the stored value cannot be read back.
    ASSERT_TRUE(QFile::remove(keyFile));
    EXPECT_THROW(Ini_Get_Value(ini, "Sign", "PIN", QString(), true), InputError);
}

TEST_F(IniFileTest, KeyFileThatIsOpenToOthersOrNotAKeyIsRefused)
{
    // Each case has a key file that must be refused: access for the group or others, text that is
    // not Base64, 16 bytes named too short, or an empty file.
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const struct
    {
        const char *name;
        QByteArray content;
        QFileDevice::Permissions permissions;
    } cases[] = {
        { "readable by others", QByteArray(32, 'k').toBase64(), owner | QFileDevice::ReadOther },
        { "readable by the group", QByteArray(32, 'k').toBase64(), owner | QFileDevice::ReadGroup },
        { "writable by the group", QByteArray(32, 'k').toBase64(), owner | QFileDevice::WriteGroup },
        { "not Base64", "not a key!\n", owner },
        { "too short", QByteArray(16, 'k').toBase64(), owner },
        { "empty", QByteArray(), owner },
    };
    // PIN starts as a lone dot, and each refused key file must leave it that way.
    write("[Sign]\nPIN=.\n");
    for (const auto &c : cases) {
        writeFile(keyFile, c.content);
        // Permissions are set after writing, so each case has exactly the modes it lists.
        ASSERT_TRUE(QFile::setPermissions(keyFile, c.permissions));
        try {
            Ini_Save_Value(ini, "Sign", "PIN", "123456", true);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FileError &error) {
            // The error must name the key file, not the ini.
            EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(keyFile))) << c.name << ": " << error.what();
        }
        // A read with encryption meets the same key file and must fail the same way.
        EXPECT_THROW(Ini_Get_Value(ini, "Sign", "PIN", QString(), true), FileError) << c.name;
        EXPECT_EQ(Ini_Get_Text(ini, "Sign", "PIN"), QStringLiteral(".")) << c.name;
    }
}

TEST_F(IniFileTest, FileIsReadableByItsOwnerOnly)
{
    // Qt reports the User bits for the current user, who owns the file, so they match the Owner
    // bits and both pairs are expected.
    const QFileDevice::Permissions ownerOnly
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    Ini_Save_Value(ini, "Sign", "PIN", "123456", true);
    EXPECT_EQ(QFileInfo(ini).permissions(), ownerOnly) << "created";

    // Access widened on an existing file must be narrowed again by the next save, even a plain
    // one.
    ASSERT_TRUE(QFile::setPermissions(ini, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    Ini_Save_Text(ini, "XML", "XMLFolder", "x");
    EXPECT_EQ(QFileInfo(ini).permissions(), ownerOnly) << "rewritten";
}

TEST_F(IniFileTest, WritersOfOneFileKeepEachOthersChanges)
{
    write("[XML]\nXMLFolder=C:/xml\n");
    // Two IniFile objects over one file change different sections. The second save must merge with
    // what the first wrote instead of overwriting it with its own older copy.
    IniFile first(ini);
    IniFile second(ini);
    first.setValue(QStringLiteral("Sign"), QStringLiteral("PIN"), QStringLiteral("1234"), true);
    second.setValue(QStringLiteral("XML"), QStringLiteral("RCFolder"), QStringLiteral("C:/rc"));
    first.save();
    second.save();
    EXPECT_EQ(Ini_Get_Value(ini, "Sign", "PIN", QString(), true), QStringLiteral("1234"));
    EXPECT_EQ(Ini_Get_Text(ini, "XML", "RCFolder"), QStringLiteral("C:/rc"));
    EXPECT_EQ(Ini_Get_Text(ini, "XML", "XMLFolder"), QStringLiteral("C:/xml"));
    // After its save, second holds the PIN that first wrote, so a save leaves the object holding
    // the file as written.
    EXPECT_EQ(second.value(QStringLiteral("Sign"), QStringLiteral("PIN"), QString(), true), QStringLiteral("1234"))
        << "a saved copy holds the file as written";
}

TEST_F(IniFileTest, MissingOrUnreadableValuesGiveTheDefault)
{
    // With no file at all, typed reads give their default and text reads give an empty string.
    EXPECT_EQ(Ini_Get_Value(ini, "CMAN", "Port", 3306), 3306);
    EXPECT_EQ(Ini_Get_Text(ini, "CMAN", "ServerName"), QString());

    // Each value is unreadable for its type: letters, digits with trailing letters, yes for a
    // flag, a comma decimal, month 13 and an empty value.
    write("[CMAN]\nPort=abc\nPort2=3306abc\nFlag=yes\nRatio=1,5\nWhen=2024-13-01 00:00:00\nEmpty=\n");
    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(Ini_Get_Value(ini, "CMAN", "Port", 3306), 3306);
    EXPECT_EQ(Ini_Get_Value(ini, "CMAN", "Port2", 3306), 3306);
    // yes is not read as a boolean, so whichever default is passed comes back.
    EXPECT_TRUE(Ini_Get_Value(ini, "CMAN", "Flag", true));
    EXPECT_FALSE(Ini_Get_Value(ini, "CMAN", "Flag", false));
    EXPECT_EQ(Ini_Get_Value(ini, "CMAN", "Ratio", 2.5), 2.5);
    EXPECT_EQ(Ini_Get_Value(ini, "CMAN", "When", fallback), fallback);
    EXPECT_EQ(Ini_Get_Value(ini, "CMAN", "Empty", 7), 7);
    // For text an empty value still counts as a value, so the default is not used.
    EXPECT_EQ(Ini_Get_Value(ini, "CMAN", "Empty", "default"), QString());
    EXPECT_EQ(Ini_Get_Value(ini, "NoSuchSection", "Port", 3307), 3307);
}

TEST_F(IniFileTest, SectionsAndKeysIgnoreCase)
{
    // Lowercase names in the file match calls in any case, and a save under another case replaces
    // that line instead of adding one.
    write("[cman]\nservername=db1\n");
    EXPECT_EQ(Ini_Get_Text(ini, "CMAN", "ServerName"), QStringLiteral("db1"));
    Ini_Save_Text(ini, "Cman", "SERVERNAME", "db2");
    EXPECT_EQ(Ini_Get_Text(ini, "cman", "servername"), QStringLiteral("db2"));
    // A single equals sign left in the file shows the key was replaced and not duplicated.
    EXPECT_EQ(content().count("="), 1);
}

TEST_F(IniFileTest, MalformedLinesAreSkipped)
{
    // Lines with no equals sign or an empty key are skipped. The key after the unclosed [REF
    // header is found neither in CMAN nor in REF.
    write("; settings\n"
          "[CMAN]\n"
          "ServerName=db1\n"
          "a line without equals sign\n"
          "=no key\n"
          "Port=3307\n"
          "[REF\n"
          "DBName=belongs to no section\n"
          "[EXP]\n"
          "DBName=expdb\n");
    const auto check = [&] {
        EXPECT_EQ(Ini_Get_Text(ini, "CMAN", "ServerName"), QStringLiteral("db1"));
        EXPECT_EQ(Ini_Get_Value(ini, "CMAN", "Port", 0), 3307);
        EXPECT_EQ(Ini_Get_Text(ini, "CMAN", "DBName"), QString());
        EXPECT_EQ(Ini_Get_Text(ini, "REF", "DBName"), QString());
        EXPECT_EQ(Ini_Get_Text(ini, "EXP", "DBName"), QStringLiteral("expdb"));
    };
    check();

    // Rewriting keeps the good lines and does not pile up the broken ones.
    Ini_Save_Text(ini, "XML", "XMLFolder", "x");
    // A second identical save must give the same bytes, and the leading comment line must survive.
    const QByteArray once = content();
    Ini_Save_Text(ini, "XML", "XMLFolder", "x");
    EXPECT_EQ(content().toStdString(), once.toStdString());
    check();
    EXPECT_TRUE(once.contains("; settings"));
}

// Files joined together each bring their byte-order mark.
TEST_F(IniFileTest, ByteOrderMarkAtTheStartOfALineIsNotPartOfIt)
{
    // Each header and one key line start with a byte-order mark, with CRLF endings on most lines.
    // The mark must be stripped so that the headers and RCFolder are found.
    write("\xEF\xBB\xBF[CMAN]\r\nServerName=db1\r\n"
          "\xEF\xBB\xBF[XML]\r\nXMLFolder=C:/xml\r\n"
          "\xEF\xBB\xBF"
          "RCFolder=C:/rc\n");
    const auto check = [&] {
        EXPECT_EQ(Ini_Get_Text(ini, "CMAN", "ServerName"), QStringLiteral("db1"));
        EXPECT_EQ(Ini_Get_Text(ini, "XML", "XMLFolder"), QStringLiteral("C:/xml"));
        EXPECT_EQ(Ini_Get_Text(ini, "XML", "RCFolder"), QStringLiteral("C:/rc"));
        // Keys under XML must not be found in CMAN.
        EXPECT_EQ(Ini_Get_Text(ini, "CMAN", "XMLFolder"), QString());
    };
    check();
    // After a save the marks must not end up inside names, so the same checks must pass.
    Ini_Save_Text(ini, "CMAN", "Port", "3306");
    check();

    // Marked keys that a save would make the first line of the file.
    for (const char *marked : { "\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF", " \xEF\xBB\xBF\t" }) {
        SCOPED_TRACE(QByteArray(marked).toPercentEncoding().toStdString());
        write("not a setting\n" + QByteArray(marked) + "DBName=cman\n");
        EXPECT_EQ(Ini_Get_Text(ini, "", "DBName"), QStringLiteral("cman"));
        Ini_Save_Text(ini, "CMAN", "Port", "3306");
        EXPECT_EQ(Ini_Get_Text(ini, "", "DBName"), QStringLiteral("cman"));
    }
}

TEST_F(IniFileTest, WritingKeepsTheRestAndLeavesNoTemporaryFile)
{
    write("[CMAN]\nServerName=db1\n\n[XML]\nXMLFolder=C:/xml\n");
    Ini_Save_Text(ini, "XML", "RCFolder", "C:/rc");
    EXPECT_EQ(Ini_Get_Text(ini, "CMAN", "ServerName"), QStringLiteral("db1"));
    EXPECT_EQ(Ini_Get_Text(ini, "XML", "XMLFolder"), QStringLiteral("C:/xml"));
    EXPECT_EQ(Ini_Get_Text(ini, "XML", "RCFolder"), QStringLiteral("C:/rc"));
    // Only cman.ini is left, hidden files included, so no temporary file from the write remains.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("cman.ini") });
}

TEST_F(IniFileTest, RefusedValuesLeaveTheFileAlone)
{
    write("[XML]\nXMLFolder=C:/xml\n");
    const QByteArray before = content();
    // A newline in the value would start a [CMAN] section, and ], = or an empty key would break
    // the line format. Each is refused before anything is written.
    EXPECT_THROW(Ini_Save_Text(ini, "XML", "XMLFolder", "C:/x\n[CMAN]\nServerName=evil"), InputError);
    EXPECT_THROW(Ini_Save_Text(ini, "XML]", "XMLFolder", "x"), InputError);
    EXPECT_THROW(Ini_Save_Text(ini, "XML", "Key=", "x"), InputError);
    EXPECT_THROW(Ini_Save_Text(ini, "XML", "", "x"), InputError);
    // The file's bytes are unchanged after all four refusals.
    EXPECT_EQ(content().toStdString(), before.toStdString());
}

TEST_F(IniFileTest, FileErrorsNameThePath)
{
    // A folder where the file or its folder should be.
    write("not a folder");
    // cman.ini is a file, so a path below it cannot be created, and the error must name that full
    // path.
    const QString insideAFile = home.file(QStringLiteral("cman.ini/cman.ini"));
    try {
        Ini_Save_Text(insideAFile, "XML", "XMLFolder", "x");
        FAIL() << "no FileError";
    } catch (const FileError &error) {
        EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(insideAFile))) << error.what();
    }

    const QString folder = home.file(QStringLiteral("folder.ini"));
    // A folder at the ini path can be neither read nor written.
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_THROW(Ini_Get_Text(folder, "XML", "XMLFolder"), FileError);
    EXPECT_THROW(Ini_Save_Text(folder, "XML", "XMLFolder", "x"), FileError);

    // NUL bytes (a UTF-16 file) would cut the file short on the next write.
    write(QByteArray("[\0X\0M\0L\0]\0", 10));
    // Reading and saving must both refuse the file instead of loading it.
    EXPECT_THROW(Ini_Get_Text(ini, "XML", "XMLFolder"), FileError);
    EXPECT_THROW(Ini_Save_Text(ini, "XML", "XMLFolder", "x"), FileError);
}

} // namespace

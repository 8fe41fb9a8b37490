/*
 * Runs the built cmanctl against a temporary program folder to check its settings commands:
 * encrypted values read from piped standard input or from a pseudo-terminal, rekey rewriting every
 * sealed value under a new key file, a failed rekey leaving everything unchanged, and concurrent
 * set commands. The fixture's run makes a whole call with standard input closed. start and finish
 * split a call in two, so the test can write to standard input, or keep many processes running,
 * before it collects each exit code and output. Assertions read cman.ini back directly through the
 * Ini_ helpers and IniFile, beside what cmanctl prints.
 */
#include "CoreError.h"
#include "CtlRunner.h"
#include "settings/IniFile.h"
#include "settings/SettingsCipher.h"
#include "settings/SettingsKey.h"
#include "support/SettingsTestHome.h"
#include "support/TestText.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Adds three ways to drive cmanctl to SettingsTestHome's folder; the home, ini, keyFile, content
// and readFile members used by the tests are not declared here.
class CmanctlSettings : public SettingsTestHome
{
protected:
    // Standard input is the null device, so a command that would read or prompt for a value gets
    // end of file at once.
    CtlResult run(const QStringList &args) { return cmanctl(home.path(), args); }

    // cmanctl started with its standard input open for the test to write.
    std::unique_ptr<QProcess> start(const QStringList &args)
    {
        auto process = std::make_unique<QProcess>();
        // --home and the folder come before the test's own arguments, the same order cmanctl()
        // uses.
        process->start(
            QStringLiteral(CMAN_BIN_DIR "/cmanctl"), QStringList { QStringLiteral("--home"), home.path() } + args);
        // EXPECT rather than ASSERT, because gtest allows ASSERT only in functions returning void;
        // after a failed start the process is still returned and the test goes on.
        EXPECT_TRUE(process->waitForStarted(30000)) << process->errorString().toStdString();
        return process;
    }
    static CtlResult finish(QProcess &process)
    {
        // Waits up to five minutes; a crash or kill becomes exit code -1, so it cannot pass for a
        // real 0, 1 or 2.
        process.waitForFinished(300000);
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError()) };
    }

    QString get(const QString &section, const QString &key)
    {
        // Reads the value back through cmanctl's own decryption, so it shows what the current key
        // file opens, not what the test's process would decrypt.
        const CtlResult result = run({ u8("settings"), u8("get"), section, key, u8("--encrypted") });
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        // Trimming drops the line end and any other white space around the printed value.
        return result.out.trimmed();
    }
};

TEST_F(CmanctlSettings, EncryptedValueFromStandardInput)
{
    // Each input is piped in and then closed; the expected value is the input without one trailing
    // LF or CRLF, and empty input must still store a sealed, empty value.
    const struct
    {
        const char *name;
        QByteArray input;
        QString stored;
    } cases[] = {
        { "line", "s3cret pass\n", u8("s3cret pass") },
        { "Windows line", "s3cret\r\n", u8("s3cret") },
        { "no line break", "s3cret", u8("s3cret") },
        { "empty", "", QString() },
    };
    // Every case writes the same Sign/PIN key, so each check sees only the value from its own
    // case.
    for (const auto &c : cases) {
        const auto process = start({ u8("settings"), u8("set"), u8("Sign"), u8("PIN"), u8("--encrypted") });
        process->write(c.input);
        // Closing the write channel gives cmanctl end of file; without it the no-line-break and
        // empty cases would wait for more input until the timeout.
        process->closeWriteChannel();
        const CtlResult result = finish(*process);
        ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.err.toStdString();
        // The raw text must be sealed even in the empty case, and it must then decrypt to the
        // expected value.
        EXPECT_TRUE(IsSealedText(Ini_Get_Text(ini, u8("Sign"), u8("PIN")))) << c.name;
        EXPECT_EQ(Ini_Get_Value(ini, u8("Sign"), u8("PIN"), QString(), true), c.stored) << c.name;
    }

    // Without --encrypted a value is needed on the command line.
    const CtlResult plain = run({ u8("settings"), u8("set"), u8("XML"), u8("XMLFolder") });
    // 2 is the usage-error exit code also checked in WrongUsageExitsWithTwo; the key must not
    // appear in the file at all.
    EXPECT_EQ(plain.exitCode, 2);
    EXPECT_FALSE(content().contains("XMLFolder"));
}

// On a terminal (a pseudo-terminal made by script(1)) the value is asked for
// and not echoed.
TEST_F(CmanctlSettings, EncryptedValueFromTheTerminalIsNotEchoed)
{
    QProcess process;
    // script -q -e -c runs the quoted command on a pseudo-terminal and returns its exit code, and
    // /dev/null discards the typescript; both paths are single-quoted for the shell that script
    // starts.
    process.start(u8("script"),
        { u8("-qec"),
            u8("'%1' --home '%2' settings set Sign PIN --encrypted").arg(u8(CMAN_BIN_DIR "/cmanctl"), home.path()),
            u8("/dev/null") });
    ASSERT_TRUE(process.waitForStarted(30000)) << process.errorString().toStdString();
    QByteArray shown;
    // Reads until the prompt appears, or until 30 seconds pass with nothing new, so the value is
    // typed only once cmanctl is waiting for it.
    while (!shown.contains("Value of PIN in [Sign]: ") && process.waitForReadyRead(30000))
        shown += process.readAllStandardOutput();
    ASSERT_TRUE(shown.contains("Value of PIN in [Sign]: ")) << shown.toStdString();
    process.write("tty-secret\n");
    const CtlResult result = finish(process);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // script copies everything shown on the pseudo-terminal to its own output, so an echoed value
    // would appear here.
    EXPECT_FALSE(result.out.contains(u8("tty-secret"))) << result.out.toStdString();
    EXPECT_EQ(str(Ini_Get_Value(ini, u8("Sign"), u8("PIN"), QString(), true)), "tty-secret");
}

TEST_F(CmanctlSettings, RekeyRewritesEverySecretUnderANewKeyFile)
{
    // Two encrypted values and one plain value; the plain one, with non-ASCII text, must come
    // through the rekey unchanged.
    Ini_Save_Value(ini, u8("Sign"), u8("PIN"), u8("1234"), true);
    Ini_Save_Value(ini, u8("Site"), u8("RefPassword"), u8("0123456789"), true);
    Ini_Save_Value(ini, u8("XML"), u8("XMLFolder"), u8("/data/ไฟล์ XML"));
    // The sealed text before any rekey, when no key file exists yet.
    const QString pinBefore = Ini_Get_Text(ini, u8("Sign"), u8("PIN"));

    QByteArray previousKey;
    // Two rounds: the first creates the key file, the second replaces it, and each must write a
    // different key.
    for (int round = 1; round <= 2; ++round) {
        const CtlResult result = run({ u8("settings"), u8("rekey") });
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        // The count covers only the two encrypted values; the plain XMLFolder is not counted.
        EXPECT_TRUE(result.out.contains(u8("2 encrypted values"))) << result.out.toStdString();

        const QByteArray key = readFile(keyFile);
        EXPECT_NE(key, previousKey) << "round " << round;
        previousKey = key;
        // Only owner read and write; the User flags match the Owner flags because the test's own
        // user owns the file.
        EXPECT_EQ(QFileInfo(keyFile).permissions(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

        EXPECT_EQ(str(get(u8("Sign"), u8("PIN"))), "1234");
        EXPECT_EQ(str(get(u8("Site"), u8("RefPassword"))), "0123456789");
        EXPECT_EQ(Ini_Get_Text(ini, u8("XML"), u8("XMLFolder")), u8("/data/ไฟล์ XML"));
        // DecryptText with no key uses the build's key, which must no longer open a value sealed
        // under the key file.
        EXPECT_THROW(DecryptText(Ini_Get_Text(ini, u8("Sign"), u8("PIN"))), InputError) << "not the build's key";
    }
    EXPECT_NE(Ini_Get_Text(ini, u8("Sign"), u8("PIN")), pinBefore);
}

TEST_F(CmanctlSettings, FailedRekeyLeavesBothFilesAsTheyWere)
{
    // One round with no key file and one with a key file already present, so a rekey that would
    // create the key and one that would replace it both have to fail cleanly.
    for (const bool withKeyFile : { false, true }) {
        if (withKeyFile)
            writeKey();
        Ini_Save_Value(ini, u8("Sign"), u8("PIN"), u8("1234"), true);
        // A valid sealed value with its last three characters replaced by one dot, so it can no
        // longer be decrypted.
        QString damaged = EncryptText(u8("0123456789"));
        damaged.chop(3);
        Ini_Save_Text(ini, u8("Site"), u8("RefPassword"), damaged + QLatin1Char('.'));
        const QByteArray iniBefore = content();
        const QByteArray keyBefore = readFile(keyFile);

        const CtlResult result = run({ u8("settings"), u8("rekey") });
        // Exit 1 is a failed run, as opposed to 2 for wrong usage; the message must name the key
        // and its section.
        EXPECT_EQ(result.exitCode, 1) << "key file " << withKeyFile;
        EXPECT_TRUE(result.err.contains(u8("RefPassword")) && result.err.contains(u8("[Site]")))
            << result.err.toStdString();
        EXPECT_EQ(content(), iniBefore) << "key file " << withKeyFile;
        EXPECT_EQ(readFile(keyFile), keyBefore) << "key file " << withKeyFile;
        // In the first round a failed rekey must not leave a new key file behind.
        EXPECT_EQ(QFileInfo::exists(keyFile), withKeyFile);
    }

    // A key file others can read is refused before anything is written.
    Ini_Save_Text(ini, u8("Site"), u8("RefPassword"), EncryptText(u8("x"), SettingsKey::forSettingsFile(ini)));
    const QByteArray iniBefore = content();
    ASSERT_TRUE(
        QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    const QByteArray keyBefore = readFile(keyFile);
    const CtlResult refused = run({ u8("settings"), u8("rekey") });
    EXPECT_EQ(refused.exitCode, 1);
    // The error names the key file with native separators.
    EXPECT_TRUE(refused.err.contains(QDir::toNativeSeparators(keyFile))) << refused.err.toStdString();
    EXPECT_EQ(content(), iniBefore);
    EXPECT_EQ(readFile(keyFile), keyBefore);
}

TEST_F(CmanctlSettings, ParallelWritersLoseNoChange)
{
    // Even-numbered writers store plain values, odd-numbered ones encrypted values, all in one
    // section, so each must add its key to the file the others are rewriting.
    constexpr int writers = 20;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int n = 0; n < writers; ++n) {
        const QStringList args = n % 2 == 0
            ? QStringList { u8("settings"), u8("set"), u8("Parallel"), u8("Key%1").arg(n), u8("value %1").arg(n) }
            : QStringList { u8("settings"), u8("set"), u8("Parallel"), u8("Key%1").arg(n), u8("secret %1").arg(n),
                  u8("--encrypted") };
        processes.push_back(start(args));
        // Nothing is written to any of them; closing standard input keeps none waiting for input.
        processes.back()->closeWriteChannel();
    }
    for (auto &process : processes) {
        const CtlResult result = finish(*process);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    }
    const IniFile file(ini);
    // Exactly 20 keys: an overwritten change would leave fewer.
    EXPECT_EQ(file.keys(u8("Parallel")).size(), writers);
    for (int n = 0; n < writers; ++n) {
        const QString key = u8("Key%1").arg(n);
        if (n % 2 == 0)
            EXPECT_EQ(str(file.value(u8("Parallel"), key, QString())), str(u8("value %1").arg(n)));
        else
            EXPECT_EQ(str(file.value(u8("Parallel"), key, QString(), true)), str(u8("secret %1").arg(n)));
    }
    // No lock file may remain beside cman.ini once every writer has exited.
    EXPECT_FALSE(QFileInfo::exists(ini + u8(".lock")));
}

} // namespace

/*
 * Tests FileSigner, which runs an external signer program on an XML file X and reports a
 * SignOutcome. Also tests SignSettings, which reads the signer's program, user, PIN, time limit
 * and PIN channel from an ini file, with a path-settings database to fall back on. TestSigner
 * supplies both forms. The switch form takes /user, /pin, /infile, /outfile and /stealth switches
 * and writes X.sign itself. The script form takes the file, the user and the PIN and leaves X.p7s,
 * which becomes X.sign. A successful run removes X; every failure shown leaves X byte for byte,
 * with no .sign and no .p7s.
 */
#include "exchange/FileSigner.h"
#include "CoreError.h"
#include "db/PathSettings.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "db/SqliteConnection.h"
#include "settings/IniFile.h"
#include "support/TestServer.h"
#include "support/TestSigner.h"
#include "support/TestText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Thai text in UTF-8, so the content check also shows that bytes beyond ASCII survive signing
// unchanged.
const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Doc>ข้าวสาร</Doc>\n";

// Returns an empty array when the file cannot be opened, which never equals document.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The real signers and an XML folder whose path holds a blank.
class FileSignerTest : public ::testing::Test
{
protected:
    // The folder name holds a blank, so paths must reach the signer as whole arguments.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder)); }

    QString writeXml(const QString &name = QStringLiteral("CMAN_AB01000000001.xml")) const
    {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        // It throws instead of asserting because gtest's ASSERT macros need a function that
        // returns void.
        if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size())
            throw std::runtime_error("cannot write " + path.toStdString());
        return path;
    }
    // A signed run of the file given as xml (absolute path: file): X gone,
    // X + ".sign" holds X's content under a valid signature.
    void expectSigned(const SignOutcome &outcome, const QString &xml, const QString &file) const
    {
        EXPECT_TRUE(outcome.signedOk) << str(outcome.message);
        EXPECT_EQ(outcome.xmlPath, xml);
        EXPECT_EQ(outcome.signedPath, xml + QStringLiteral(".sign"));
        EXPECT_TRUE(outcome.message.contains(QDir::toNativeSeparators(xml))) << str(outcome.message);
        EXPECT_FALSE(outcome.message.contains(signer.pin()));
        EXPECT_FALSE(QFileInfo::exists(file));
        // The script form's .p7s must not be left beside the signed file.
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".p7s")));
        EXPECT_EQ(signer.verifiedContent(file + QStringLiteral(".sign")), document);
    }
    // For an absolute path, the name given and the file on disk are the same.
    void expectSigned(const SignOutcome &outcome, const QString &file) const { expectSigned(outcome, file, file); }

    TestSigner signer;
    TempHome home;
    QString folder = home.file(QStringLiteral("xml files"));
};

TEST_F(FileSignerTest, SwitchFormInAnyLetterCaseGetsTheFiveSwitches)
{
    // All three programs must be run in switch form; two are named signer.exe in different letter
    // cases.
    const QString programs[] = { signer.switchSigner(), signer.switchSignerAs(QStringLiteral("signer.exe")),
        signer.switchSignerAs(QStringLiteral("Signer.eXe")) };
    for (const QString &program : programs) {
        SCOPED_TRACE(str(program));
        const QString xml = writeXml();
        const SignOutcome outcome = FileSigner(signer.settings(program)).sign(xml);
        expectSigned(outcome, xml);
        ASSERT_FALSE(signer.calls().isEmpty());
        // Five arguments, values with blanks whole, no quotes.
        EXPECT_EQ(strs(signer.calls().constLast()),
            strs({ QStringLiteral("/user:signer user"), QStringLiteral("/pin:") + signer.pin(),
                QStringLiteral("/infile:") + xml, QStringLiteral("/outfile:") + xml + QStringLiteral(".sign"),
                QStringLiteral("/stealth:yes") }));
        // Removed so the next program starts with no .sign present.
        QFile::remove(xml + QStringLiteral(".sign"));
    }
}

TEST_F(FileSignerTest, ScriptFormRunsInItsOwnFolderAndItsP7sBecomesTheSignedFile)
{
    // A relative name is made absolute: the script runs in another folder.
    const QString xml = writeXml();
    // relative names the same file from the working folder.
    const QString relative = QDir::current().relativeFilePath(xml);
    ASSERT_FALSE(QFileInfo(relative).isAbsolute());
    // xmlPath and signedPath keep the name as given, while the file checks use the absolute path.
    expectSigned(FileSigner(signer.settings(signer.scriptSigner())).sign(relative), relative, xml);
    ASSERT_EQ(signer.calls().size(), 1);
    // The script form gets three positional arguments: the absolute file, the user and the PIN.
    EXPECT_EQ(strs(signer.calls().constFirst()), strs({ xml, QStringLiteral("signer user"), signer.pin() }));
}

TEST_F(FileSignerTest, StaleSignedFileOrFolderIsReplaced)
{
    // Each form meets a stale .sign both as a file and as a folder. The folder holds a nested
    // file, so only a recursive removal clears it.
    const struct
    {
        const char *what;
        bool asFolder;
        QString program;
    } cases[] = {
        { "file, switch form", false, signer.switchSigner() },
        { "folder, switch form", true, signer.switchSigner() },
        { "file, script form", false, signer.scriptSigner() },
        { "folder, script form", true, signer.scriptSigner() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString xml = writeXml();
        const QString stale = xml + QStringLiteral(".sign");
        if (c.asFolder) {
            ASSERT_TRUE(QDir().mkpath(stale + QStringLiteral("/inner")));
            home.write(QStringLiteral("xml files/CMAN_AB01000000001.xml.sign/inner/old"), QStringLiteral("old"));
        } else {
            home.write(QStringLiteral("xml files/CMAN_AB01000000001.xml.sign"), QStringLiteral("old"));
        }
        // A left-over script output must not pass for a fresh one.
        if (c.program == signer.scriptSigner())
            home.write(QStringLiteral("xml files/CMAN_AB01000000001.xml.p7s"), QStringLiteral("old"));
        expectSigned(FileSigner(signer.settings(c.program)).sign(xml), xml);
        QFile::remove(stale);
    }
}

TEST_F(FileSignerTest, HangingSignerIsStoppedAtTheLimitAndTheFileStays)
{
    // The same hanging signer runs once from its own place and once as a copy with a .cmd name in
    // the signer's folder.
    const QString hangingScript = QDir(signer.folder()).filePath(QStringLiteral("hang.cmd"));
    ASSERT_TRUE(QFile::copy(signer.hangingSigner(), hangingScript));
    for (const QString &program : { signer.hangingSigner(), hangingScript }) {
        SCOPED_TRACE(str(program));
        const QString xml = writeXml();
        QElapsedTimer clock;
        clock.start();
        // With a 1 s limit, the run must return within 5 s, name the limit in its message and
        // leave the XML untouched.
        const SignOutcome outcome = FileSigner(signer.settings(program, 1)).sign(xml);
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_FALSE(outcome.signedOk);
        EXPECT_EQ(str(outcome.message),
            str(QDir::toNativeSeparators(xml)
                + QStringLiteral(" was not signed: the signer did not end within 1 s and was stopped")));
        EXPECT_EQ(readBytes(xml), document);
        EXPECT_FALSE(QFileInfo::exists(xml + QStringLiteral(".sign")));
    }
}

TEST_F(FileSignerTest, FileThatCannotBeSignedStaysAndTheReasonIsNamed)
{
    // Written as plain text under an .EXE name, so it exists but cannot be started.
    const QString notExecutable = home.write(QStringLiteral("plain.EXE"), QStringLiteral("#!/bin/sh\nexit 0\n"));
    const QString missing = home.file(QStringLiteral("missing.EXE"));
    const QString xml = writeXml();
    // Each reason follows the prefix "X was not signed: ", with paths in native separators. A
    // wrong PIN makes the switch signer write nothing and the script write no .p7s; the 1 s limit
    // ends the wait for the script.
    const struct
    {
        const char *what;
        QString program;
        QString pin;
        int limit;
        QString reason;
    } cases[] = {
        { "no program", QString(), signer.pin(), 10, QStringLiteral("no signer program is set") },
        { "missing program", missing, signer.pin(), 10,
            QStringLiteral("the signer program %1 does not exist").arg(QDir::toNativeSeparators(missing)) },
        { "not executable", notExecutable, signer.pin(), 10,
            QStringLiteral("the signer program %1 could not be started").arg(QDir::toNativeSeparators(notExecutable)) },
        { "switch signer writes nothing", signer.switchSigner(), QStringLiteral("wrong pin 99"), 10,
            QStringLiteral("the signer wrote nothing, the file stays as it is") },
        { "script writes no .p7s", signer.scriptSigner(), QStringLiteral("wrong pin 99"), 1,
            QStringLiteral("the signer wrote no %1.p7s within 1 s").arg(QDir::toNativeSeparators(xml)) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten in each case so every run starts from the same content.
        writeXml();
        SignSettings given = signer.settings(c.program, c.limit);
        given.pin = c.pin;
        const SignOutcome outcome = FileSigner(given).sign(xml);
        EXPECT_FALSE(outcome.signedOk);
        EXPECT_TRUE(outcome.signedPath.isEmpty());
        EXPECT_TRUE(outcome.message.startsWith(
            QStringLiteral("%1 was not signed: ").arg(QDir::toNativeSeparators(xml)) + c.reason))
            << str(outcome.message);
        // The PIN, even a wrong one, must never appear in the message.
        EXPECT_FALSE(outcome.message.contains(c.pin));
        EXPECT_EQ(readBytes(xml), document);
        EXPECT_FALSE(QFileInfo::exists(xml + QStringLiteral(".sign")));
        EXPECT_FALSE(QFileInfo::exists(xml + QStringLiteral(".p7s")));
    }
}

// With the PIN on standard input it is in none of the arguments, and both
// forms sign with it.
TEST_F(FileSignerTest, PinOnStandardInputIsInNoArgument)
{
    const QString xml = writeXml();
    // The switch form keeps its other switches and drops only /pin:; the script form drops only
    // its trailing PIN.
    const struct
    {
        QString program;
        QStringList arguments;
    } cases[] = {
        { signer.switchSigner(),
            { QStringLiteral("/user:signer user"), QStringLiteral("/infile:") + xml,
                QStringLiteral("/outfile:") + xml + QStringLiteral(".sign"), QStringLiteral("/stealth:yes") } },
        { signer.scriptSigner(), { xml, QStringLiteral("signer user") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(str(c.program));
        writeXml();
        SignSettings settings = signer.settings(c.program);
        settings.pinVia = SignSettings::PinVia::Stdin;
        expectSigned(FileSigner(settings).sign(xml), xml);
        ASSERT_FALSE(signer.calls().isEmpty());
        EXPECT_EQ(strs(signer.calls().constLast()), strs(c.arguments));
        QFile::remove(xml + QStringLiteral(".sign"));
    }
}

// Variables set in this process for the length of one test.
class SetEnvironment
{
public:
    // Only the name pointers are kept, so the names must outlive the object; string literals do.
    SetEnvironment(std::initializer_list<std::pair<const char *, QByteArray>> variables)
    {
        for (const auto &[name, value] : variables) {
            m_names.push_back(name);
            qputenv(name, value);
        }
    }
    ~SetEnvironment()
    {
        for (const char *name : m_names)
            qunsetenv(name);
    }

private:
    std::vector<const char *> m_names;
};

// A signer that writes down its environment finds no secret of the caller
// there, only what a program needs to run.
TEST_F(FileSignerTest, SignerSeesNoSecretOfTheCallersEnvironment)
{
    // These secrets, the PIN among them, must reach neither environment checked below.
    const SetEnvironment secrets { { "CMAN_PASSWORD", "login secret 1" }, { "CMAN_SIGN_PIN", signer.pin().toUtf8() },
        { "CMAN_TEST_TOKEN", "token secret 2" } };
    // Of a caller's variables only those a program needs pass; none is made up.
    QProcessEnvironment given;
    // signerEnvironment is first checked on a made-up environment. Of these five names only PATH
    // and HOME pass, with their values unchanged, and nothing is added.
    for (const char *name : { "PATH", "HOME", "CMAN_PASSWORD", "LD_PRELOAD", "SSH_AUTH_SOCK" })
        given.insert(QLatin1String(name), QStringLiteral("/value/of/") + QLatin1String(name));
    const QProcessEnvironment passed = FileSigner::signerEnvironment(given);
    QStringList names = passed.keys();
    names.sort();
    EXPECT_EQ(strs(names), strs({ QStringLiteral("HOME"), QStringLiteral("PATH") }));
    EXPECT_EQ(str(passed.value(QStringLiteral("PATH"))), "/value/of/PATH");

    // Then real runs: every variable the signer recorded must be on the allowed list, carry the
    // caller's value and hold none of the secrets.
    const QProcessEnvironment caller = QProcessEnvironment::systemEnvironment();
    const QStringList allowed { QStringLiteral("PATH"), QStringLiteral("HOME"), QStringLiteral("LANG"),
        QStringLiteral("LC_ALL"), QStringLiteral("LC_CTYPE"), QStringLiteral("TMPDIR") };
    for (const QString &program : { signer.switchSigner(), signer.scriptSigner() }) {
        SCOPED_TRACE(str(program));
        const QString xml = writeXml();
        expectSigned(FileSigner(signer.settings(program)).sign(xml), xml);
        ASSERT_FALSE(signer.environments().isEmpty());
        const QProcessEnvironment seen = signer.environments().constLast();
        for (const QString &name : seen.keys()) {
            EXPECT_TRUE(allowed.contains(name)) << str(name);
            EXPECT_EQ(str(seen.value(name)), str(caller.value(name))) << str(name);
            for (const QString &secret :
                { QStringLiteral("login secret 1"), QStringLiteral("token secret 2"), signer.pin() })
                EXPECT_FALSE(seen.value(name).contains(secret)) << str(name);
        }
        EXPECT_EQ(str(seen.value(QStringLiteral("PATH"))), str(caller.value(QStringLiteral("PATH"))));
        QFile::remove(xml + QStringLiteral(".sign"));
    }
}

// Whatever the signer starts ends with it: at the time limit, and when the
// signer ends by itself leaving a child behind.
TEST_F(FileSignerTest, ChildrenOfTheSignerEndWithIt)
{
    // waitingSigner blocks on its child until the 1 s limit stops it. leavingSigner signs and
    // exits while its child is still running.
    const struct
    {
        const char *what;
        QString program;
        int limit;
        bool signs;
    } cases[] = {
        { "signer waits for its child and is stopped at the limit", signer.waitingSigner(), 1, false },
        { "signer signs and leaves its child running", signer.leavingSigner(), 10, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString xml = writeXml();
        const qsizetype before = signer.children().size();
        QElapsedTimer clock;
        clock.start();
        const SignOutcome outcome = FileSigner(signer.settings(c.program, c.limit)).sign(xml);
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_EQ(outcome.signedOk, c.signs) << str(outcome.message);
        // Each run starts exactly one child, and TestSigner records it.
        ASSERT_EQ(signer.children().size(), before + 1);
        const qint64 child = signer.children().constLast();
        // The kill is sent when sign returns; the child may take a moment to go.
        QElapsedTimer gone;
        gone.start();
        // Polls every 20 ms for up to 2 s.
        while (TestSigner::running(child) && gone.elapsed() < 2000)
            QThread::msleep(20);
        EXPECT_FALSE(TestSigner::running(child)) << child;
        QFile::remove(xml + QStringLiteral(".sign"));
    }
}

// A settings file of its own and a path-settings database holding SIGN.
class SignSettingsTest : public ::testing::Test
{
protected:
    void setSignPath(const QString &path) const
    {
        // Creates the path-settings schema and adds a cman row whose SIGN is the given path.
        InstallPathSettings(pathSettings);
        SqliteConnection connection(pathSettings);
        Sql::exec(connection.open(), QStringLiteral("INSERT INTO cman (SIGN) VALUES (:sign)"),
            { { QStringLiteral("sign"), path } });
    }

    TempHome home;
    QString ini = home.file(QStringLiteral("cman.ini"));
    QString pathSettings = home.file(QStringLiteral("cmanpbak.db"));
};

TEST_F(SignSettingsTest, RoundTripKeepsTheLimitAndHidesThePin)
{
    const QString program = home.write(QStringLiteral("SIGNER.EXE"), QStringLiteral("#"));
    // With no ini and no path settings, the program and PIN are empty and the limit is 120 s.
    const SignSettings missing = SignSettings::stored(ini, pathSettings);
    EXPECT_EQ(missing.program, QString());
    EXPECT_EQ(missing.pin, QString());
    EXPECT_EQ(missing.timeLimitSeconds, 120);

    // TimeLimit is written before store. It reads back as 7, not the 99 set on the object, so
    // store leaves TimeLimit as it was.
    Ini_Save_Value(ini, QStringLiteral("Sign"), QStringLiteral("TimeLimit"), 7);
    SignSettings settings;
    settings.program = program;
    settings.user = QStringLiteral("signer user");
    settings.pin = QStringLiteral("secret 4711");
    settings.timeLimitSeconds = 99;
    settings.store(ini);

    const SignSettings stored = SignSettings::stored(ini, pathSettings);
    EXPECT_EQ(stored.program, program);
    EXPECT_EQ(stored.user, QStringLiteral("signer user"));
    EXPECT_EQ(stored.pin, QStringLiteral("secret 4711"));
    EXPECT_EQ(stored.timeLimitSeconds, 7);
    // The ini text must not hold the PIN's digits, but it does hold the user in plain form.
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_FALSE(content.contains("4711")) << content.toStdString();
    EXPECT_TRUE(content.contains("signer user")) << content.toStdString();

    // Zero and negative limits read back as the 120 s default.
    for (const int limit : { 0, -3 }) {
        Ini_Save_Value(ini, QStringLiteral("Sign"), QStringLiteral("TimeLimit"), limit);
        EXPECT_EQ(SignSettings::stored(ini, pathSettings).timeLimitSeconds, 120) << limit;
    }
}

TEST_F(SignSettingsTest, PinViaIsArgumentOrStdinAndNothingElse)
{
    using PinVia = SignSettings::PinVia;
    // Nothing stored gives Argument. The stored value is matched ignoring case and surrounding
    // blanks, and empty counts as argument.
    EXPECT_EQ(SignSettings::stored(ini, pathSettings).pinVia, PinVia::Argument);
    const struct
    {
        const char *stored;
        PinVia expected;
    } cases[] = {
        { "", PinVia::Argument },
        { "argument", PinVia::Argument },
        { "stdin", PinVia::Stdin },
        { " Stdin ", PinVia::Stdin },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        Ini_Save_Value(ini, QStringLiteral("Sign"), QStringLiteral("PinVia"), QString::fromLatin1(c.stored));
        EXPECT_EQ(SignSettings::stored(ini, pathSettings).pinVia, c.expected);
    }
    // Storing the window's fields keeps it.
    SignSettings::stored(ini, pathSettings).store(ini);
    EXPECT_EQ(SignSettings::stored(ini, pathSettings).pinVia, PinVia::Stdin);

    // A value it does not know is never taken for the argument form.
    Ini_Save_Value(ini, QStringLiteral("Sign"), QStringLiteral("PinVia"), QStringLiteral("pipe"));
    try {
        SignSettings::stored(ini, pathSettings);
        ADD_FAILURE() << "no error";
    } catch (const InputError &error) {
        EXPECT_EQ(str(error.message()), "The setting Sign/PinVia is \"pipe\": it must be argument or stdin");
    }
}

TEST_F(SignSettingsTest, ProgramFallsBackToSignOfThePathSettings)
{
    const QString stored = home.write(QStringLiteral("stored.cmd"), QStringLiteral("#"));
    const QString gone = home.file(QStringLiteral("gone.EXE"));
    const QString fallback = home.file(QStringLiteral("fallback.EXE"));
    // PG is used only when it names an existing file. When it is missing, empty or a folder, SIGN
    // from the path settings is used. With no SIGN row, PG stays as it is.
    const struct
    {
        const char *what;
        QString pg;
        bool withSign;
        QString expected;
    } cases[] = {
        { "PG exists", stored, true, stored },
        { "PG names no file", gone, true, fallback },
        { "PG empty", QString(), true, fallback },
        { "PG names a folder", home.path(), true, fallback },
        { "no SIGN either: PG stays to be named", gone, false, gone },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Removed in each case, so withSign false means there is no path-settings database at all.
        QFile::remove(pathSettings);
        if (c.withSign)
            setSignPath(fallback);
        Ini_Save_Value(ini, QStringLiteral("Sign"), QStringLiteral("PG"), c.pg);
        EXPECT_EQ(str(SignSettings::stored(ini, pathSettings).program), str(c.expected));
    }
}

} // namespace

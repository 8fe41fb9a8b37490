#include "exchange/FileSigner.h"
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
#include <gtest/gtest.h>

namespace {

const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Doc>ข้าวสาร</Doc>\n";

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The real signers and an XML folder whose path holds a blank.
class FileSignerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder)); }

    QString writeXml(const QString &name = QStringLiteral("CMAN_AB01000000001.xml")) const
    {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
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
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".p7s")));
        EXPECT_EQ(signer.verifiedContent(file + QStringLiteral(".sign")), document);
    }
    void expectSigned(const SignOutcome &outcome, const QString &file) const { expectSigned(outcome, file, file); }

    TestSigner signer;
    TempHome home;
    QString folder = home.file(QStringLiteral("xml files"));
};

TEST_F(FileSignerTest, SwitchFormInAnyLetterCaseGetsTheFiveSwitches)
{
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
        QFile::remove(xml + QStringLiteral(".sign"));
    }
}

TEST_F(FileSignerTest, ScriptFormRunsInItsOwnFolderAndItsP7sBecomesTheSignedFile)
{
    // A relative name is made absolute: the script runs in another folder.
    const QString xml = writeXml();
    const QString relative = QDir::current().relativeFilePath(xml);
    ASSERT_FALSE(QFileInfo(relative).isAbsolute());
    expectSigned(FileSigner(signer.settings(signer.scriptSigner())).sign(relative), relative, xml);
    ASSERT_EQ(signer.calls().size(), 1);
    EXPECT_EQ(strs(signer.calls().constFirst()), strs({ xml, QStringLiteral("signer user"), signer.pin() }));
}

TEST_F(FileSignerTest, StaleSignedFileOrFolderIsReplaced)
{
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
    const QString hangingScript = QDir(signer.folder()).filePath(QStringLiteral("hang.cmd"));
    ASSERT_TRUE(QFile::copy(signer.hangingSigner(), hangingScript));
    for (const QString &program : { signer.hangingSigner(), hangingScript }) {
        SCOPED_TRACE(str(program));
        const QString xml = writeXml();
        QElapsedTimer clock;
        clock.start();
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
    const QString notExecutable = home.write(QStringLiteral("plain.EXE"), QStringLiteral("#!/bin/sh\nexit 0\n"));
    const QString missing = home.file(QStringLiteral("missing.EXE"));
    const QString xml = writeXml();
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
        writeXml();
        SignSettings given = signer.settings(c.program, c.limit);
        given.pin = c.pin;
        const SignOutcome outcome = FileSigner(given).sign(xml);
        EXPECT_FALSE(outcome.signedOk);
        EXPECT_TRUE(outcome.signedPath.isEmpty());
        EXPECT_TRUE(outcome.message.startsWith(
            QStringLiteral("%1 was not signed: ").arg(QDir::toNativeSeparators(xml)) + c.reason))
            << str(outcome.message);
        EXPECT_FALSE(outcome.message.contains(c.pin));
        EXPECT_EQ(readBytes(xml), document);
        EXPECT_FALSE(QFileInfo::exists(xml + QStringLiteral(".sign")));
        EXPECT_FALSE(QFileInfo::exists(xml + QStringLiteral(".p7s")));
    }
}

// A settings file of its own and a path-settings database holding SIGN.
class SignSettingsTest : public ::testing::Test
{
protected:
    void setSignPath(const QString &path) const
    {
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
    const SignSettings missing = SignSettings::stored(ini, pathSettings);
    EXPECT_EQ(missing.program, QString());
    EXPECT_EQ(missing.pin, QString());
    EXPECT_EQ(missing.timeLimitSeconds, 120);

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
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_FALSE(content.contains("4711")) << content.toStdString();
    EXPECT_TRUE(content.contains("signer user")) << content.toStdString();

    for (const int limit : { 0, -3 }) {
        Ini_Save_Value(ini, QStringLiteral("Sign"), QStringLiteral("TimeLimit"), limit);
        EXPECT_EQ(SignSettings::stored(ini, pathSettings).timeLimitSeconds, 120) << limit;
    }
}

TEST_F(SignSettingsTest, ProgramFallsBackToSignOfThePathSettings)
{
    const QString stored = home.write(QStringLiteral("stored.cmd"), QStringLiteral("#"));
    const QString gone = home.file(QStringLiteral("gone.EXE"));
    const QString fallback = home.file(QStringLiteral("fallback.EXE"));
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
        QFile::remove(pathSettings);
        if (c.withSign)
            setSignPath(fallback);
        Ini_Save_Value(ini, QStringLiteral("Sign"), QStringLiteral("PG"), c.pg);
        EXPECT_EQ(str(SignSettings::stored(ini, pathSettings).program), str(c.expected));
    }
}

} // namespace

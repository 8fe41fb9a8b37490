/*
 * Tests the cmanctl "sign" subcommand. It passes XML files to the signer program configured in the
 * Sign section of cman.ini, writes name.sign beside each input and removes the input. The fixture
 * creates the schema, mailbox AB01, a user with an empty password, an XML folder stored under
 * XMLFolder, and signer settings holding the right PIN. place() copies golden documents into
 * position, and environment() builds the child's environment with an empty login password and an
 * optional PIN. The tests check the per-file stdout lines and summary, exit codes, PIN precedence,
 * what the signer process receives, and wrong use.
 */
#include "CtlRunner.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "exchange/SignSettings.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "support/TestServer.h"
#include "support/TestSigner.h"
#include "support/TestText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A program folder whose manifest database knows mailbox AB01 and a user
// without password, an XML folder stored in cman.ini, and the real signer in
// the "Sign" settings.
class SignCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSchema(db.param(), DatabaseKind::Manifest);
        SaveDBConnectParam(ini(), QStringLiteral("CMAN"), db.param());
        Sql::exec(db.db(), QStringLiteral("INSERT INTO ediuser (idbox, refnum, taxno) VALUES ('AB01', '1', '1')"));
        Sql::exec(db.db(),
            QStringLiteral(
                "INSERT INTO userlogin (iduser, idpassword, idbox, stadmin) VALUES ('free', '', 'AB01', 'N')"));
        ASSERT_TRUE(QDir().mkpath(xmlFolder()));
        ASSERT_TRUE(QDir().mkpath(otherFolder()));
        Ini_Save_Value(ini(), QStringLiteral("XML"), QStringLiteral("XMLFolder"), xmlFolder());
        // Stores the signer's correct PIN. Tests that need a wrong stored PIN call storeSigner
        // again, which overwrites it.
        storeSigner(signer.pin());
    }

    // Writes the signer program, user and PIN into the Sign section of cman.ini.
    void storeSigner(const QString &pin) const
    {
        SignSettings settings;
        settings.program = signer.switchSigner();
        settings.user = QStringLiteral("signer user");
        settings.pin = pin;
        settings.store(ini());
    }
    // A golden document under a file name in a folder; returns its path.
    static QString place(const char *golden, const QString &folder, const QString &name)
    {
        const QString path = QDir(folder).filePath(name);
        // Throws when the copy fails, for example when the target already exists, since
        // QFile::copy does not overwrite. gtest reports the exception as a failure of the test.
        if (!QFile::copy(QStringLiteral(CMAN_TEST_DATA_DIR "/documents/") + QLatin1String(golden), path))
            throw std::runtime_error(std::string("cannot copy ") + golden);
        return path;
    }
    static QByteArray readBytes(const QString &path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QStringList sign(const QStringList &args)
    {
        return QStringList { QStringLiteral("sign"), QStringLiteral("--user"), QStringLiteral("free"),
            QStringLiteral("--box"), QStringLiteral("AB01") }
        + args;
    }
    // Without CMAN_SIGN_PIN unless pin is given.
    static QProcessEnvironment environment(const QString *pin = nullptr)
    {
        QProcessEnvironment result = QProcessEnvironment::systemEnvironment();
        // Any PIN in the caller's own environment is removed, so only the pin argument can supply
        // one. The empty password matches user "free".
        result.remove(QStringLiteral("CMAN_SIGN_PIN"));
        result.insert(QStringLiteral("CMAN_PASSWORD"), QString());
        if (pin)
            result.insert(QStringLiteral("CMAN_SIGN_PIN"), *pin);
        return result;
    }
    QString ini() const { return home.file(QStringLiteral("cman.ini")); }
    QString xmlFolder() const { return home.file(QStringLiteral("xml")); }
    QString otherFolder() const { return home.file(QStringLiteral("other folder")); }

    TestDatabase db;
    TempHome home;
    TestSigner signer;
};

TEST_F(SignCommand, SignsSoundFilesFromTheXmlFolderAndByFullPath)
{
    // One file is named bare, so it is looked up in XMLFolder. The other is given by full path in
    // a folder whose name contains a space.
    const QString manifest = place("CMAN_all_blocks.xml", xmlFolder(), QStringLiteral("CMAN_ABCD000000001.xml"));
    const QString cancel = place("CANMAN_with_agent.xml", otherFolder(), QStringLiteral("CANMAN_ABCD000000001.xml"));
    const QByteArray manifestContent = readBytes(manifest);
    const QByteArray cancelContent = readBytes(cancel);

    const CtlResult result
        = cmanctl(home.path(), sign({ QStringLiteral("CMAN_ABCD000000001.xml"), cancel }), environment());
    EXPECT_EQ(result.exitCode, 0) << str(result.out) << str(result.err);
    // One .sign path per file in the order given, then the summary line. The final empty string
    // comes from splitting after the last newline.
    EXPECT_EQ(strs(result.out.split(u'\n')),
        strs({ QDir::toNativeSeparators(manifest + QStringLiteral(".sign")),
            QDir::toNativeSeparators(cancel + QStringLiteral(".sign")),
            QStringLiteral("2 file(s): 2 signed, 0 not signed"), QString() }));
    EXPECT_EQ(str(result.err), "");
    // The signature must verify and hold exactly the original bytes.
    EXPECT_EQ(signer.verifiedContent(manifest + QStringLiteral(".sign")), manifestContent);
    EXPECT_EQ(signer.verifiedContent(cancel + QStringLiteral(".sign")), cancelContent);
    // A signed input file is removed.
    EXPECT_FALSE(QFileInfo::exists(manifest));
    EXPECT_FALSE(QFileInfo::exists(cancel));
}

TEST_F(SignCommand, RefusesAFaultyFileAndExitsOne)
{
    const QString sound = place("CMAN_all_blocks.xml", otherFolder(), QStringLiteral("CMAN_ABCD000000001.xml"));
    // The same document under reference number 9: its content still says ABCD000000001, so the
    // file-name check rejects it.
    const QString faulty = place("CMAN_all_blocks.xml", otherFolder(), QStringLiteral("CMAN_ABCD000000009.xml"));
    const QByteArray faultyContent = readBytes(faulty);

    const CtlResult result = cmanctl(home.path(),
        sign({ QStringLiteral("--folder"), otherFolder(), QStringLiteral("CMAN_ABCD000000009.xml"),
            QStringLiteral("CMAN_ABCD000000001.xml") }),
        environment());
    // One unsigned file makes the whole run exit with 1, while the sound file is still signed.
    EXPECT_EQ(result.exitCode, 1) << str(result.err);
    EXPECT_EQ(strs(result.out.split(u'\n')),
        strs({ QDir::toNativeSeparators(faulty)
                + QStringLiteral(" was not signed: CustomsCarManifest/DocumentControl/ReferenceNumber: "
                                 "\"ABCD000000001\" differs from the reference number ABCD000000009 of the file name"),
            QDir::toNativeSeparators(sound + QStringLiteral(".sign")),
            QStringLiteral("2 file(s): 1 signed, 1 not signed"), QString() }));
    // The rejected file stays byte for byte as it was, with no .sign beside it.
    EXPECT_EQ(readBytes(faulty), faultyContent);
    EXPECT_FALSE(QFileInfo::exists(faulty + QStringLiteral(".sign")));
    EXPECT_TRUE(QFileInfo::exists(sound + QStringLiteral(".sign")));
}

TEST_F(SignCommand, PinFromTheEnvironmentWinsOverTheStoredOne)
{
    const QString right = signer.pin();
    const QString wrong = QStringLiteral("wrong pin 42");
    const struct
    {
        const char *what;
        QString stored;
        const QString *fromEnvironment;
        int exitCode;
    } cases[] = {
        { "stored wrong, environment right", wrong, &right, 0 },
        { "stored right, environment wrong", right, &wrong, 1 },
        { "stored wrong, no environment", wrong, nullptr, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        storeSigner(c.stored);
        const QString manifest = place("CMAN_all_blocks.xml", xmlFolder(), QStringLiteral("CMAN_ABCD000000001.xml"));
        const CtlResult result
            = cmanctl(home.path(), sign({ QStringLiteral("CMAN_ABCD000000001.xml") }), environment(c.fromEnvironment));
        EXPECT_EQ(result.exitCode, c.exitCode) << str(result.out) << str(result.err);
        // A .sign file exists exactly when the run succeeded.
        EXPECT_EQ(QFileInfo::exists(manifest + QStringLiteral(".sign")), c.exitCode == 0);
        if (c.exitCode != 0) {
            EXPECT_TRUE(result.out.startsWith(
                QDir::toNativeSeparators(manifest) + QStringLiteral(" was not signed: the signer wrote nothing")))
                << str(result.out);
        }
        // Neither PIN may be echoed on stdout or stderr, whichever case fails.
        for (const QString &pin : { right, wrong }) {
            EXPECT_FALSE(result.out.contains(pin));
            EXPECT_FALSE(result.err.contains(pin));
        }
        // Cleans up so that the next case's place() can copy into the same name again.
        QFile::remove(manifest);
        QFile::remove(manifest + QStringLiteral(".sign"));
    }
}

// With the PIN on standard input the signer's command line holds no secret,
// and its environment none of cmanctl's.
TEST_F(SignCommand, SignerGetsNeitherThePinOnItsCommandLineNorTheCallersSecrets)
{
    // PinVia stdin makes cmanctl pass the PIN on the signer's standard input rather than on its
    // command line.
    Ini_Save_Value(ini(), QStringLiteral("Sign"), QStringLiteral("PinVia"), QStringLiteral("stdin"));
    // The stored PIN is wrong, so the run can succeed only with the PIN from the environment.
    storeSigner(QStringLiteral("wrong pin 42"));
    const QString manifest = place("CMAN_all_blocks.xml", xmlFolder(), QStringLiteral("CMAN_ABCD000000001.xml"));
    const QString pin = signer.pin();
    QProcessEnvironment given = environment(&pin);
    given.insert(QStringLiteral("CMAN_PASSWORD"), QStringLiteral("login secret 7"));

    const CtlResult result = cmanctl(home.path(), sign({ QStringLiteral("CMAN_ABCD000000001.xml") }), given);
    EXPECT_EQ(result.exitCode, 0) << str(result.out) << str(result.err);
    ASSERT_EQ(signer.calls().size(), 1);
    // The signer's arguments must be exactly these four, with the PIN among none of them.
    EXPECT_EQ(strs(signer.calls().constFirst()),
        strs({ QStringLiteral("/user:signer user"), QStringLiteral("/infile:") + manifest,
            QStringLiteral("/outfile:") + manifest + QStringLiteral(".sign"), QStringLiteral("/stealth:yes") }));
    ASSERT_EQ(signer.environments().size(), 1);
    const QProcessEnvironment seen = signer.environments().constFirst();
    EXPECT_FALSE(seen.contains(QStringLiteral("CMAN_PASSWORD")));
    EXPECT_FALSE(seen.contains(QStringLiteral("CMAN_SIGN_PIN")));
    // Every variable the signer sees is searched for both the login password and the PIN.
    for (const QString &name : seen.keys())
        for (const QString &secret : { QStringLiteral("login secret 7"), pin })
            EXPECT_FALSE(seen.value(name).contains(secret)) << str(name);
}

TEST_F(SignCommand, WrongUse)
{
    // Missing file names or a missing --user and --box are wrong use (exit 2); a --folder that
    // does not exist is a refusal (exit 1).
    const struct
    {
        QStringList args;
        int exitCode;
        const char *message;
    } cases[] = {
        { { QStringLiteral("sign"), QStringLiteral("--user"), QStringLiteral("free"), QStringLiteral("--box"),
              QStringLiteral("AB01") },
            2, "--user, --box and at least one XML file are needed" },
        { { QStringLiteral("sign"), QStringLiteral("CMAN_ABCD000000001.xml") }, 2,
            "--user, --box and at least one XML file are needed" },
        { sign({ QStringLiteral("--folder"), home.file(QStringLiteral("none")), QStringLiteral("a.xml") }), 1,
            "does not exist" },
    };
    for (const auto &c : cases) {
        const CtlResult result = cmanctl(home.path(), c.args, environment());
        EXPECT_EQ(result.exitCode, c.exitCode) << c.message;
        EXPECT_TRUE(result.err.contains(u8(c.message))) << str(result.err);
        // No case may print anything on stdout.
        EXPECT_EQ(str(result.out), "");
    }
}

} // namespace

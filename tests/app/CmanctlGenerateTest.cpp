/*
 * Tests the generate and read-answer commands of cmanctl. Each CmanctlGenerate test installs the
 * manifest schema in a test database, saves its connection in cman.ini under CMAN, creates the xml
 * output folder and seeds the rows. The AB01 manifests start at status A, which a successful write
 * moves to W. The tests check that refused runs write no file and leave the status unchanged, and
 * that the fallback folder, cancel mode and --allow-problems behave as expected. read-answer must
 * print one JSON object per record, with control characters escaped.
 */
#include "CtlRunner.h"
#include "db/PathSettings.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "support/ManifestSeed.h"
#include "support/SoundManifest.h"
#include "support/TestServer.h"
#include "support/TestText.h"
#include "users/LoginService.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// A program folder whose manifest database holds mailbox AB01 with three
// manifests, one of mailbox ZZ99, a user without password and one with.
class CmanctlGenerate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Schema and connection must be in place before any insert, and cman.ini is where cmanctl
        // finds the database.
        InstallSchema(db.param(), DatabaseKind::Manifest);
        SaveDBConnectParam(ini(), QStringLiteral("CMAN"), db.param());
        ASSERT_TRUE(QDir().mkpath(out()));
        exec(
            QStringLiteral("INSERT INTO ediuser (idbox, refnum, taxno) VALUES ('AB01', '000000003', '0105599000019')"));
        // User free has an empty password and an empty idbox; clerk has mailbox AB01 and a hashed
        // password.
        exec(QStringLiteral("INSERT INTO userlogin (iduser, idpassword, idbox, stadmin) VALUES ('free', '', '', 'N')"));
        Sql::exec(db.db(),
            QStringLiteral(
                "INSERT INTO userlogin (iduser, idpassword, idbox, stadmin) VALUES ('clerk', :p, 'AB01', 'N')"),
            { { QStringLiteral("p"), LoginService::hashPassword(QStringLiteral("s3cret")) } });
        for (const QString &refno : refnos())
            addManifest(refno, QStringLiteral("AB01"), QStringLiteral("A"));
        addManifest(QStringLiteral("ZZ99000000001"), QStringLiteral("ZZ99"), QStringLiteral("N"));
    }

    void exec(const QString &sql) { Sql::exec(db.db(), sql); }
    void addManifest(const QString &refno, const QString &box, const QString &status)
    {
        // The header comes from soundmanifest::header with idstatus overridden, plus one item
        // 0001, so the manifest passes the check unless a test changes it.
        manifestseed::insertRow(db.db(), QStringLiteral("cmanhead"),
            soundmanifest::with(soundmanifest::header(refno, box), { { QStringLiteral("idstatus"), status } }));
        manifestseed::insertRow(
            db.db(), QStringLiteral("cmandetail"), soundmanifest::item(refno, QStringLiteral("0001")));
    }
    QString status(const QString &refno)
    {
        return Sql::scalar(db.db(), QStringLiteral("SELECT idstatus FROM cmanhead WHERE idrefno = :r"),
            { { QStringLiteral("r"), refno } })
            .toString();
    }
    static QStringList refnos() { return { QStringLiteral("AB01000000001"), QStringLiteral("AB01000000002") }; }
    QString ini() const { return home.file(QStringLiteral("cman.ini")); }
    QString out() const { return home.file(QStringLiteral("xml")); }
    QStringList generate(const QStringList &extra) const
    {
        return QStringList { QStringLiteral("generate"), QStringLiteral("--out"), out() } + extra;
    }
    // Copies the system environment with CMAN_PASSWORD set, the variable that carries the password
    // to cmanctl.
    static QProcessEnvironment withPassword(const QString &password)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CMAN_PASSWORD"), password);
        return environment;
    }

    TestDatabase db;
    TempHome home;
};

TEST_F(CmanctlGenerate, WritesTheChosenManifestsAndPrintsEachFile)
{
    // The user is given as FREE and still matches user free, so the user id is matched without
    // regard to case.
    const CtlResult result = cmanctl(home.path(),
        generate(QStringList {
                     QStringLiteral("--user"), QStringLiteral("FREE"), QStringLiteral("--box"), QStringLiteral("AB01") }
            + refnos()));
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    for (const QString &refno : refnos()) {
        const QString path = QDir(out()).filePath(QStringLiteral("CMAN_%1.xml").arg(refno));
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_TRUE(result.out.contains(QDir::toNativeSeparators(path))) << result.out.toStdString();
        // Each written manifest moves from status A to W.
        EXPECT_EQ(status(refno), QStringLiteral("W"));
    }
    EXPECT_TRUE(result.out.contains(QStringLiteral("2 manifests written"))) << result.out.toStdString();
}

TEST_F(CmanctlGenerate, RefusesBeforeWritingAnything)
{
    const QString allowed = refnos().first();
    // Each case pairs the allowed manifest with one cause of refusal. The causes are a manifest of
    // another mailbox, a reference number with quotes and an OR condition, a password differing
    // only in case, no CMAN_PASSWORD at all, and an unknown user.
    const struct
    {
        const char *name;
        QStringList args;
        QProcessEnvironment environment;
    } cases[] = {
        { "manifest of another mailbox",
            { QStringLiteral("--user"), QStringLiteral("free"), QStringLiteral("--box"), QStringLiteral("AB01"),
                allowed, QStringLiteral("ZZ99000000001") },
            QProcessEnvironment::systemEnvironment() },
        { "unknown reference number",
            { QStringLiteral("--user"), QStringLiteral("free"), QStringLiteral("--box"), QStringLiteral("AB01"),
                allowed, QStringLiteral("AB01' OR '1'='1") },
            QProcessEnvironment::systemEnvironment() },
        { "wrong password",
            { QStringLiteral("--user"), QStringLiteral("clerk"), QStringLiteral("--box"), QStringLiteral("AB01"),
                allowed },
            withPassword(QStringLiteral("S3CRET")) },
        { "password needed but none given",
            { QStringLiteral("--user"), QStringLiteral("clerk"), QStringLiteral("--box"), QStringLiteral("AB01"),
                allowed },
            [] {
                // Removing the variable differs from setting it empty, which the unknown-user case
                // does.
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.remove(QStringLiteral("CMAN_PASSWORD"));
                return environment;
            }() },
        { "unknown user",
            { QStringLiteral("--user"), QStringLiteral("nobody"), QStringLiteral("--box"), QStringLiteral("AB01"),
                allowed },
            withPassword(QString()) },
    };
    // Refusal must come before any writing: exit 1, one error line, an empty output folder and the
    // allowed manifest still at status A.
    for (const auto &c : cases) {
        const CtlResult result = cmanctl(home.path(), generate(c.args), c.environment);
        EXPECT_EQ(result.exitCode, 1) << c.name;
        // trimmed() drops the final newline, so a single error line counts zero newlines.
        EXPECT_EQ(result.err.trimmed().count(u'\n'), 0) << c.name << ": " << result.err.toStdString();
        EXPECT_TRUE(QDir(out()).isEmpty()) << c.name;
        EXPECT_EQ(status(allowed), QStringLiteral("A")) << c.name;
    }
}

TEST_F(CmanctlGenerate, PasswordUserCancelModeAndTheFallbackFolder)
{
    // No --out and no XML folder in cman.ini: the path settings' OUTPATH is used.
    PathSettings(home.file(QStringLiteral("cmanpbak.db"))).setOutPath(out());
    // The JSON switch in cman.ini makes a JSON file beside the XML, as the .json check below
    // expects.
    Ini_Save_Value(ini(), QStringLiteral("AX_MESSAGE_PROXY"), QStringLiteral("JSON"), true);
    // Box XXXX is asked for, while clerk's own mailbox is AB01.
    const CtlResult result = cmanctl(home.path(),
        { QStringLiteral("generate"), QStringLiteral("--user"), QStringLiteral("clerk"), QStringLiteral("--box"),
            QStringLiteral("XXXX"), QStringLiteral("--cancel"), refnos().first() },
        withPassword(QStringLiteral("s3cret")));
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The user's own mailbox AB01 wins over the one asked for.
    EXPECT_TRUE(QFile::exists(QDir(out()).filePath(QStringLiteral("CANMAN_AB01000000001.xml"))));
    EXPECT_TRUE(QFile::exists(QDir(out()).filePath(QStringLiteral("CANMAN_AB01000000001.json"))));
    EXPECT_TRUE(result.out.contains(QStringLiteral("1 cancellations written"))) << result.out.toStdString();
    // Writing a cancellation leaves status A, unlike writing a manifest.
    EXPECT_EQ(status(refnos().first()), QStringLiteral("A"));
}

// A document that would not pass the check is refused with its problems on
// stderr and exit 1; the others are written. --allow-problems writes it with
// the problems as warnings.
TEST_F(CmanctlGenerate, RefusesDocumentsThatWouldNotPassUnlessAllowed)
{
    const QString broken = refnos().last();
    // Clearing the gross weight unit of the second manifest's item makes it fail the check, while
    // the first stays sound.
    Sql::exec(db.db(), QStringLiteral("UPDATE cmandetail SET idgrossunit = '' WHERE idrefno = :r"),
        { { QStringLiteral("r"), broken } });
    const QStringList login { QStringLiteral("--user"), QStringLiteral("free"), QStringLiteral("--box"),
        QStringLiteral("AB01") };
    const QString problem
        = broken + QStringLiteral(": item 0001, Gross Weight unit (TotalGrossWeightInfo/UnitCode): is empty");
    const QString brokenFile = QDir(out()).filePath(QStringLiteral("CMAN_%1.xml").arg(broken));

    // Without the option, the sound manifest is still written and counted, the broken one is not,
    // and the error names --allow-problems.
    const CtlResult refused = cmanctl(home.path(), generate(login + refnos()));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(problem)) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("--allow-problems"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.out.contains(QStringLiteral("1 manifests written"))) << refused.out.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(out()).filePath(QStringLiteral("CMAN_%1.xml").arg(refnos().first()))));
    EXPECT_FALSE(QFile::exists(brokenFile));
    EXPECT_EQ(status(broken), QStringLiteral("A"));

    // With the option and only the broken manifest given, the problem is reported as a warning,
    // the file is written, and the status moves to W.
    const CtlResult allowed
        = cmanctl(home.path(), generate(login + QStringList { QStringLiteral("--allow-problems"), broken }));
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err.toStdString();
    EXPECT_TRUE(allowed.err.contains(QStringLiteral("warning: ") + problem)) << allowed.err.toStdString();
    EXPECT_TRUE(allowed.out.contains(QStringLiteral("written with 1 problem(s)"))) << allowed.out.toStdString();
    EXPECT_TRUE(QFile::exists(brokenFile));
    EXPECT_EQ(status(broken), QStringLiteral("W"));

    // generate alone is wrong use with exit 2, and the usage text lists the option.
    const CtlResult usage = cmanctl(home.path(), { QStringLiteral("generate") });
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(usage.err.contains(QStringLiteral("[--allow-problems]"))) << usage.err.toStdString();
}

// A folder given on the command line is used as it is; the stored fallback
// applies only to the stored folder.
TEST_F(CmanctlGenerate, OutMustBeAnExistingFolder)
{
    // The stored OUTPATH exists. Even so, a given folder that is missing, or that is a plain file,
    // is refused with its path instead of falling back.
    PathSettings(home.file(QStringLiteral("cmanpbak.db"))).setOutPath(out());
    QFile file(home.file(QStringLiteral("plain-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString &given : { home.file(QStringLiteral("missing")), file.fileName() }) {
        const CtlResult result = cmanctl(home.path(),
            { QStringLiteral("generate"), QStringLiteral("--out"), given, QStringLiteral("--user"),
                QStringLiteral("free"), QStringLiteral("--box"), QStringLiteral("AB01"), refnos().first() });
        EXPECT_EQ(result.exitCode, 1) << str(given);
        EXPECT_TRUE(result.err.contains(QDir::toNativeSeparators(given))) << result.err.toStdString();
        EXPECT_TRUE(QDir(out()).isEmpty()) << str(given);
        EXPECT_EQ(status(refnos().first()), QStringLiteral("A")) << str(given);
    }
}

TEST(CmanctlReadAnswer, PrintsOneJsonObjectPerRecord)
{
    TempHome home;
    // Each record becomes one line. The second record has error E104 on item 3 and eleven keys,
    // and the first record's ErrorCode reads back empty.
    const CtlResult result = cmanctl(
        home.path(), { QStringLiteral("read-answer"), QStringLiteral(CMAN_TEST_DATA_DIR "/answers/two-answers.xml") });
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList lines = result.out.trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(lines.at(0).toUtf8()).object();
    const QJsonObject second = QJsonDocument::fromJson(lines.at(1).toUtf8()).object();
    EXPECT_EQ(first.value(QStringLiteral("messageType")).toString(), QStringLiteral("CMAA"));
    EXPECT_EQ(first.value(QStringLiteral("ReceivedControlNo")).toString(), QStringLiteral("A0012670000123"));
    EXPECT_EQ(first.value(QStringLiteral("ErrorCode")).toString(), QString());
    EXPECT_EQ(second.value(QStringLiteral("ErrorCode")).toString(), QStringLiteral("E104"));
    EXPECT_EQ(second.value(QStringLiteral("ItemNumber")).toString(), QStringLiteral("3"));
    EXPECT_EQ(second.keys().size(), 11);

    // A malformed answer exits 1 and its file name appears in the error.
    const CtlResult malformed = cmanctl(
        home.path(), { QStringLiteral("read-answer"), QStringLiteral(CMAN_TEST_DATA_DIR "/answers/malformed.xml") });
    EXPECT_EQ(malformed.exitCode, 1);
    EXPECT_TRUE(malformed.err.contains(QStringLiteral("malformed.xml"))) << malformed.err.toStdString();
}

// An answer whose message holds a tab, DEL and C1 controls, and a broken
// answer whose name holds an escape sequence and a line end: the JSON line and the error are printed with no control
// character, and the JSON still reads back to the message as it was.
TEST(CmanctlReadAnswer, TextOfTheFileIsPrintedWithControlsEscaped)
{
    TempHome home;
    QFile model(QStringLiteral(CMAN_TEST_DATA_DIR "/answers/two-answers.xml"));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    const QString answer = home.write(QStringLiteral("answer.xml"),
        QString::fromUtf8(model.readAll()).replace(u8("รับข้อมูลเรียบร้อย"), u8("รับ &#9;[2J&#x7f;\u0085\u009b \\x1b")));
    CtlResult result = cmanctl(home.path(), { QStringLiteral("read-answer"), answer });
    ASSERT_EQ(result.exitCode, 0) << str(result.err);
    // No control character may appear on stdout, yet the aMessage read back from the JSON must
    // hold the real tab, DEL and C1 characters.
    EXPECT_EQ(str(controlsIn(result.out)), "") << str(result.out);
    const QJsonObject first = QJsonDocument::fromJson(result.out.split(u'\n').first().toUtf8()).object();
    EXPECT_EQ(str(first.value(QStringLiteral("aMessage")).toString()), str(u8("รับ \t[2J\x7f\u0085\u009b \\x1b")));

    // The file name holds an escape character and a line break; the error must show them as the
    // backslash escapes \x1b and \n.
    const QString broken = home.write(QStringLiteral("bad\x1b[2J\nname.xml"), QStringLiteral("<CUSRES>"));
    result = cmanctl(home.path(), { QStringLiteral("read-answer"), broken });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(str(controlsIn(result.err)), "") << str(result.err);
    EXPECT_TRUE(result.err.contains(QStringLiteral("bad\\x1b[2J\\nname.xml"))) << str(result.err);
}

} // namespace

/*
 * Tests TLS on database connections and the settings that switch it. verified() turns TLS on and
 * points at the test server's CA file. sslCipher reads the session's Ssl_cipher status, which is
 * empty on a plain session. The connection tests check that a verified session is encrypted, that
 * plain connections still work, and that each way verification can fail refuses the connection
 * with the same error prefix. The settings tests check how the TLS switch is read from an ini
 * section, that saving the dialog's fields keeps the TLS keys, and that [Site] keys override the
 * section for two named connections.
 */
#include "db/DbConnection.h"
#include "db/Sql.h"
#include "settings/DBConnectSettings.h"
#include "settings/SiteTlsSettings.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Returns the cipher from the second column of the status row, or "(no row)" when the server gives
// no row, so that case stays distinct from an empty cipher.
QString sslCipher(const QSqlDatabase &db)
{
    QSqlQuery status = Sql::exec(db, QStringLiteral("SHOW STATUS LIKE 'Ssl_cipher'"));
    return status.next() ? status.value(1).toString() : QStringLiteral("(no row)");
}

// Takes its parameters by value, so the caller's copy is left unchanged.
TDBConnectParam verified(TDBConnectParam param = TestServer::param())
{
    param.TLS = true;
    param.TLSCAFile = TestServer::tlsCaFile();
    return param;
}

// A self-signed CA of the test's own, which signed nothing the server shows.
QString makeOtherCa(const TempHome &home)
{
    // Builds a one-day, self-signed EC certificate with openssl in the temporary home, with its
    // key written beside it.
    const QString ca = home.file(QStringLiteral("other-ca.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=other CA"),
            QStringLiteral("-keyout"), home.file(QStringLiteral("other-ca-key.pem")), QStringLiteral("-out"), ca });
    // Waits up to 30 seconds; a timeout, a nonzero exit or a missing output file throws with
    // openssl's stderr, so the test fails with the reason rather than running with no CA.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0 || !QFile::exists(ca))
        throw std::runtime_error("openssl cannot make a CA: " + openssl.readAllStandardError().toStdString());
    return ca;
}

TEST(DbTls, VerifiedSessionIsEncryptedAndPlainStillConnects)
{
    TestDatabase database;
    Sql::exec(database.db(), QStringLiteral("CREATE TABLE t (name VARCHAR(100))"));
    const QVariantMap name { { QStringLiteral("name"), u8("บริษัท ขนส่ง จำกัด") } };
    {
        DbConnection connection(TestServer::uniqueName(QStringLiteral("tls")));
        // The test database's own parameters, with TLS added, so the session is verified against
        // the test CA.
        ASSERT_TRUE(ConnectDB(QStringLiteral("REF"), &connection, verified(database.param())))
            << str(connection.lastError());
        // A non-empty cipher shows the session is encrypted.
        EXPECT_FALSE(sslCipher(connection.database()).isEmpty());
        // Bound values go through the library's prepared statements.
        Sql::exec(connection.database(), QStringLiteral("INSERT INTO t (name) VALUES (:name)"), name);
        EXPECT_EQ(Sql::scalar(connection.database(), QStringLiteral("SELECT COUNT(*) FROM t WHERE name = :name"), name)
                      .toInt(),
            1);
    }
    DbConnection connection(TestServer::uniqueName(QStringLiteral("plain")));
    ASSERT_TRUE(ConnectDB(QStringLiteral("REF"), &connection, database.param())) << str(connection.lastError());
    // A plain connection to the same database reports an empty cipher.
    EXPECT_EQ(sslCipher(connection.database()), QString());
}

TEST(DbTls, UnverifiableServerIsRefused)
{
    TempHome home;
    const TDBConnectParam good = verified();
    const QString otherName = QStringLiteral("::ffff:127.0.0.1"); // the same server by a name it has no certificate for
    // Four ways verification fails: a CA that did not sign the server's certificate, a name absent
    // from the certificate, a CA path that does not exist, and no CA path at all. Each must give
    // false, a closed connection, and an error with the same opening phrase.
    const struct
    {
        const char *name;
        QString server;
        QString caFile;
    } cases[] = {
        { "a CA that did not sign the server's certificate", good.ServerName, makeOtherCa(home) },
        { "a host name the certificate does not hold", otherName, good.TLSCAFile },
        { "a missing CA file", good.ServerName, home.file(QStringLiteral("missing.pem")) },
        { "no CA file set", good.ServerName, QString() },
    };
    for (const auto &c : cases) {
        TDBConnectParam param = good;
        param.ServerName = c.server;
        param.TLSCAFile = c.caFile;
        DbConnection connection(TestServer::uniqueName(QStringLiteral("refused")));
        // Calls open directly with the parameters rather than going through ConnectDB.
        EXPECT_FALSE(connection.open(param)) << c.name;
        EXPECT_FALSE(connection.isOpen()) << c.name;
        EXPECT_TRUE(connection.lastError().startsWith(QStringLiteral("cannot verify the server's certificate")))
            << c.name << ": " << str(connection.lastError());
    }

    // Without TLS the other name reaches the same server.
    TDBConnectParam plain = TestServer::param();
    // The same address connects without TLS, so the refusal above comes from verification, not
    // from an unreachable name.
    plain.ServerName = otherName;
    DbConnection connection(TestServer::uniqueName(QStringLiteral("plain")));
    EXPECT_TRUE(connection.open(plain)) << str(connection.lastError());
}

TEST(DbTlsSettings, SwitchIsOffOnlyForTheOffWords)
{
    TempHome home;
    // Only 0, false, no, off and an empty or missing value turn TLS off; FALSE and Off show letter
    // case does not matter, and an unknown word leaves it on.
    const struct
    {
        const char *line;
        bool on;
    } cases[] = {
        { "TLS=1", true },
        { "TLS=true", true },
        { "TLS=Yes", true },
        { "TLS=ja", true }, // misspelt: verification stays on
        { "TLS=0", false },
        { "TLS=FALSE", false },
        { "TLS=no", false },
        { "TLS=Off", false },
        { "TLS=", false },
        { "", false },
    };
    for (const auto &c : cases) {
        // Each case writes a fresh ini with the same section; the CA file must read the same
        // whatever the switch line says.
        const QString ini = home.write(QStringLiteral("cman.ini"),
            QStringLiteral("[REF]\nDBName=ref\nTLSCAFile=/etc/cman/ca.pem\n%1\n").arg(QLatin1String(c.line)));
        const TDBConnectParam param = ReadDBConnectParam(ini, QStringLiteral("REF"));
        EXPECT_EQ(param.TLS, c.on) << c.line;
        EXPECT_EQ(param.TLSCAFile, QStringLiteral("/etc/cman/ca.pem")) << c.line;
    }
}

TEST(DbTlsSettings, SavingTheDialogsSettingsKeepsTheTlsKeys)
{
    TempHome home;
    const QString ini = home.write(
        QStringLiteral("cman.ini"), QStringLiteral("[CMAN]\nDBName=cman\nTLS=1\nTLSCAFile=/etc/cman/ca.pem\n"));
    // What the settings dialog hands back: the five fields it edits.
    const TDBConnectParam edited { QStringLiteral("db.example"), 3307, QStringLiteral("cman"), QStringLiteral("pw"),
        QStringLiteral("cman2") };
    // Saving these parameters, whose TLS fields are defaults, must not overwrite the TLS and
    // TLSCAFile keys already in the section.
    SaveDBConnectParam(ini, QStringLiteral("CMAN"), edited);
    const TDBConnectParam read = ReadDBConnectParam(ini, QStringLiteral("CMAN"));
    EXPECT_EQ(read.ServerName, edited.ServerName);
    EXPECT_EQ(read.DBName, edited.DBName);
    EXPECT_TRUE(read.TLS);
    EXPECT_EQ(read.TLSCAFile, QStringLiteral("/etc/cman/ca.pem"));
}

TEST(DbTlsSettings, SiteTlsReplacesTheSectionsForItsConnections)
{
    TempHome home;
    // The RefTLS keys feed applyToHostedReference, and the WebApiDBTLS keys feed applyToWebApiDb.
    const QString ini = home.write(QStringLiteral("cman.ini"),
        QStringLiteral("[Site]\nRefTLS=1\nRefTLSCAFile=/etc/cman/ref-ca.pem\nWebApiDBTLS=0\n"
                       "WebApiDBTLSCAFile=/etc/cman/api-ca.pem\n"));
    const SiteTlsSettings site = SiteTlsSettings::read(ini);
    TDBConnectParam hosted;
    hosted.TLSCAFile = QStringLiteral("/section/ca.pem");
    // The site settings replace both the switch and the CA file set on the section, so
    // /section/ca.pem gives way to the site's path.
    site.applyToHostedReference(hosted);
    EXPECT_TRUE(hosted.TLS);
    EXPECT_EQ(hosted.TLSCAFile, QStringLiteral("/etc/cman/ref-ca.pem"));
    TDBConnectParam webApi;
    webApi.TLS = true;
    // A site value of 0 turns TLS off even where the parameters had it on, while the site's CA
    // file is still applied.
    site.applyToWebApiDb(webApi);
    EXPECT_FALSE(webApi.TLS);
    EXPECT_EQ(webApi.TLSCAFile, QStringLiteral("/etc/cman/api-ca.pem"));
}

} // namespace

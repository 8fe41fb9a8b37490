/*
 * Tests reading the site section of the settings file into SiteSettings, and the hosted reference
 * rule that rewrites connection parameters. Passwords in the section are written sealed with
 * EncryptText and must come back as plain text, and the section is found whether it is written
 * site or Site. Missing keys give empty values or fixed defaults, while a value that will not
 * decrypt raises an InputError that names its key. ApplyHostedReferenceRule matches six exact
 * database names, points each pair at one of three reference servers with port 3306 and the site's
 * reference login, and leaves every other name untouched.
 */
#include "settings/SiteSettings.h"
#include "CoreError.h"
#include "settings/SettingsCipher.h"
#include "support/SettingsTestHome.h"

#include <gtest/gtest.h>

namespace {

using SiteSettingsTest = SettingsTestHome;

TEST_F(SiteSettingsTest, ReadsTheSiteSection)
{
    // RefServer2 is absent, yet the list still holds three entries with an empty one in its place,
    // so an entry's index matches its key number.
    write(QStringLiteral("[site]\nRefServer1=ref1.example\nRefServer3=ref3.example\nRefUser=refacct\n"
                         "RefPassword=%1\nWebApiDBServer=api.example\nWebApiDBPort=3310\nWebApiDBUser=%2\n"
                         "WebApiDBPassword=%3\nWebApiDBName=webapi\n")
              .arg(EncryptText(QStringLiteral("0123456789")), EncryptText(QStringLiteral("apiuser")),
                  EncryptText(QStringLiteral("apipass"))));
    const SiteSettings site = SiteSettings::read(ini);
    EXPECT_EQ(
        site.refServers, (QStringList { QStringLiteral("ref1.example"), QString(), QStringLiteral("ref3.example") }));
    EXPECT_EQ(site.refUser, QStringLiteral("refacct"));
    EXPECT_EQ(site.refPassword, QStringLiteral("0123456789"));
    EXPECT_EQ(site.webApiDb,
        (TDBConnectParam { QStringLiteral("api.example"), 3310, QStringLiteral("apiuser"), QStringLiteral("apipass"),
            QStringLiteral("webapi") }));
}

TEST_F(SiteSettingsTest, MissingValuesAreEmpty)
{
    // The section holds only an unrelated empty key, so every value falls back: empty servers,
    // names and passwords, the default reference user and port 3306.
    write(QStringLiteral("[Site]\nNamespaceHost=\n"));
    const SiteSettings site = SiteSettings::read(ini);
    EXPECT_EQ(site.refServers, (QStringList { QString(), QString(), QString() }));
    EXPECT_EQ(site.refUser, QStringLiteral("YIKVM"));
    EXPECT_EQ(site.refPassword, QString());
    EXPECT_EQ(site.webApiDb, (TDBConnectParam { QString(), 3306, QString(), QString(), QString() }));
}

TEST_F(SiteSettingsTest, UndecryptableValueIsAnErrorNamingTheKey)
{
    QString changed = EncryptText(QStringLiteral("apipass"));
    // Replaces the symbol at index 10, inside the sealed body, so decryption must fail; the
    // 400-symbol case is the older form decoding to more than 255 bytes.
    changed.replace(10, 1, changed.at(10) == QLatin1Char('x') ? QStringLiteral("y") : QStringLiteral("x"));
    const QString cases[] = { changed, QString(400, QLatin1Char('A')) };
    for (const QString &stored : cases) {
        write(QStringLiteral("[Site]\nRefPassword=%1\nWebApiDBPassword=%2\n")
                  .arg(EncryptText(QStringLiteral("0123456789")), stored));
        try {
            const SiteSettings site = SiteSettings::read(ini);
            // Reaching this line means the damaged value was accepted.
            ADD_FAILURE() << "read " << site.webApiDb.Password.toStdString();
        } catch (const InputError &error) {
            // The message must name WebApiDBPassword, not the readable RefPassword next to it, so
            // the entry that failed is identifiable.
            EXPECT_TRUE(error.message().contains(QStringLiteral("WebApiDBPassword"))) << error.what();
        }
    }
}

TEST(SiteHostedReferenceRule, SixNamesMapToThreeServers)
{
    SiteSettings site;
    site.refServers = { QStringLiteral("ref1"), QStringLiteral("ref2"), QStringLiteral("ref3") };
    site.refUser = QStringLiteral("YIKVM");
    site.refPassword = QStringLiteral("0123456789");
    const struct
    {
        const char *dbName;
        const char *server;
    } cases[] = {
        { "ref_qm010", "ref1" },
        { "ref_qm020", "ref1" },
        { "ref_qm030", "ref2" },
        { "ref_qm040", "ref2" },
        { "ref_qm050", "ref3" },
        { "ref_qm060", "ref3" },
    };
    // Names ending in 010 and 020 go to the first server, 030 and 040 to the second, and 050 and
    // 060 to the third. Host, port, user and password are all replaced, and only the database name
    // is kept.
    for (const auto &c : cases) {
        TDBConnectParam param { QStringLiteral("mine"), 3307, QStringLiteral("me"), QStringLiteral("pw"),
            QString::fromLatin1(c.dbName) };
        EXPECT_TRUE(ApplyHostedReferenceRule(param, site)) << c.dbName;
        EXPECT_EQ(param,
            (TDBConnectParam { QString::fromLatin1(c.server), 3306, QStringLiteral("YIKVM"),
                QStringLiteral("0123456789"), QString::fromLatin1(c.dbName) }))
            << c.dbName;
    }
}

TEST(SiteHostedReferenceRule, OtherNamesAreLeftAlone)
{
    SiteSettings site;
    site.refServers = { QStringLiteral("ref1"), QStringLiteral("ref2"), QStringLiteral("ref3") };
    // Matching is exact and case sensitive, so other case, the numbers 000 and 070, a shorter or
    // longer number, a leading space and an empty name all fail.
    for (const char *name :
        { "REF_QM030", "ref_qm070", "ref_qm03", "ref_qm0300", " ref_qm030", "ref_qm000", "REF", "" }) {
        const TDBConnectParam before { QStringLiteral("mine"), 3307, QStringLiteral("me"), QStringLiteral("pw"),
            QString::fromLatin1(name) };
        TDBConnectParam param = before;
        EXPECT_FALSE(ApplyHostedReferenceRule(param, site)) << name;
        // A false result must leave every field unchanged.
        EXPECT_EQ(param, before) << name;
    }
}

TEST(SiteHostedReferenceRule, MissingServerLeavesTheNameEmpty)
{
    SiteSettings site; // nothing configured
    TDBConnectParam param { QStringLiteral("mine"), 3307, QStringLiteral("me"), QStringLiteral("pw"),
        QStringLiteral("ref_qm050") };
    // With no servers configured the rule still applies: it empties the server name and resets the
    // port to 3306 rather than keeping the caller's host.
    EXPECT_TRUE(ApplyHostedReferenceRule(param, site));
    EXPECT_EQ(param.ServerName, QString());
    EXPECT_EQ(param.Port, 3306);
}

} // namespace

/*
 * Tests how ExchangeSettings reads its folders and options from an ini file and falls back to the
 * out and in folders of a path-settings database. Also tests how PrepareReceiveFolder settles the
 * receive folder and creates its ERR and BAK subfolders. Each test works in its own TempHome.
 */
#include "exchange/ExchangeSettings.h"
#include "db/PathSettings.h"
#include "settings/IniFile.h"
#include "support/TestServer.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(ExchangeSettings, FoldersFallBackToThePathSettings)
{
    TempHome home;
    const QString ini = home.file(QStringLiteral("cman.ini"));
    const QString paths = home.file(QStringLiteral("cmanpbak.db"));
    const QString out = home.file(QStringLiteral("out"));
    const QString in = home.file(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(out) && QDir().mkpath(in));
    // The path-settings database gets existing out and in folders to fall back on.
    PathSettings(paths).setOutPath(out);
    PathSettings(paths).setInPath(in);

    // Nothing stored: "C:\" is no folder here, so both come from the path settings.
    ExchangeSettings settings = ExchangeSettings::stored(ini, paths);
    EXPECT_EQ(settings.xmlFolder, out);
    EXPECT_EQ(settings.receiveFolder, in);
    // With nothing stored, PGSTime defaults to 50 and NotCheckMail to false.
    EXPECT_EQ(settings.pgsTime, 50);
    EXPECT_FALSE(settings.notCheckMail);

    const QString xml = home.file(QStringLiteral("xml"));
    const QString rc = home.file(QStringLiteral("rc"));
    ASSERT_TRUE(QDir().mkpath(xml) && QDir().mkpath(rc));
    // These stored folders exist, so they take precedence over the path settings. PGSTime and
    // NotCheckMail go straight into their own sections.
    ExchangeSettings::storeFolders(ini, xml, rc);
    {
        IniFile file(ini);
        file.setValue(QStringLiteral("Sign"), QStringLiteral("PGSTime"), 20);
        file.setValue(QStringLiteral("EBMAIL"), QStringLiteral("NotCheckMail"), true);
        file.save();
    }
    settings = ExchangeSettings::stored(ini, paths);
    EXPECT_EQ(settings.xmlFolder, xml);
    EXPECT_EQ(settings.receiveFolder, rc);
    EXPECT_EQ(settings.pgsTime, 20);
    EXPECT_TRUE(settings.notCheckMail);

    // A stored folder that has gone: the path settings again.
    ASSERT_TRUE(QDir(rc).removeRecursively());
    EXPECT_EQ(ExchangeSettings::stored(ini, paths).receiveFolder, in);
}

TEST(ExchangeSettings, ReceiveFolderIsMadeWithItsSubfolders)
{
    TempHome home;
    const QString rc = home.file(QStringLiteral("rc"));
    ASSERT_TRUE(QDir().mkpath(rc));
    // An existing folder is kept and given a trailing slash. A folder that is gone, or no folder
    // at all, gives RES/ under the home path passed in. Either way, ERR and BAK are made below the
    // result.
    const struct
    {
        QString configured;
        QString expected;
    } cases[] = {
        { rc, rc + QStringLiteral("/") },
        { home.file(QStringLiteral("gone")), home.file(QStringLiteral("RES/")) },
        { QString(), home.file(QStringLiteral("RES/")) },
    };
    for (const auto &c : cases) {
        const QString folder = PrepareReceiveFolder(c.configured, home.path());
        EXPECT_EQ(folder, c.expected) << c.configured.toStdString();
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("ERR")).isDir());
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("BAK")).isDir());
    }
    // The configured folder that was missing is not created; the fallback is used instead.
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("gone"))));
}

} // namespace

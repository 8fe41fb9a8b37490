/*
 * Covers PathSettings, which keeps one output folder in the given file, together with
 * ResolveOutputFolder and the DateTexts formats. outPath is empty while the file does not exist,
 * and setOutPath replaces the stored value rather than adding another. ResolveOutputFolder returns
 * the given folder when it exists and otherwise the stored one.
 */
#include "db/PathSettings.h"
#include "DateTexts.h"
#include "support/TestServer.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(PathSettings, OutPathIsStoredInTheFirstRowAndServesAsFallback)
{
    TempHome home;
    const QString file = home.file(QStringLiteral("cmanpbak.db"));
    EXPECT_EQ(PathSettings(file).outPath(), QString()); // no file yet

    const QString fallback = home.file(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(fallback));
    PathSettings(file).setOutPath(QStringLiteral("/first"));
    PathSettings(file).setOutPath(fallback); // replaces, adds no second row
    EXPECT_EQ(PathSettings(file).outPath(), fallback);

    // An existing folder wins; a missing folder or an empty string both fall back to the stored
    // folder.
    EXPECT_EQ(ResolveOutputFolder(home.path(), file), home.path());
    EXPECT_EQ(ResolveOutputFolder(home.file(QStringLiteral("missing")), file), fallback);
    EXPECT_EQ(ResolveOutputFolder(QString(), file), fallback);
}

TEST(DateTexts, UseTheSeparatorsOfTheWorkstation)
{
    const QDate date(2026, 1, 5);
    const QTime time(9, 5, 7);
    // For 5 January 2026 at 09:05:07, the date separator follows the locale (slash, dot or dash
    // here), while the order stays year, month, day and the time keeps colons.
    const struct
    {
        QLocale locale;
        QString date;
        QString time;
    } cases[] = {
        { QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("2026/01/05"), QStringLiteral("09:05:07") },
        { QLocale(QLocale::German, QLocale::Germany), QStringLiteral("2026.01.05"), QStringLiteral("09:05:07") },
        { QLocale(QLocale::Dutch, QLocale::Netherlands), QStringLiteral("2026-01-05"), QStringLiteral("09:05:07") },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DateTexts::storedDate(date, c.locale), c.date) << c.locale.name().toStdString();
        EXPECT_EQ(DateTexts::storedTime(time, c.locale), c.time) << c.locale.name().toStdString();
    }
}

} // namespace

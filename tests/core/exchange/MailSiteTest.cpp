/*
 * Tests that MailSite::read takes its mail settings from the [Site] section of the fixture's ini
 * and falls back to defaults when a value is missing or not positive. It also tests the two checks
 * built on those settings, allowsPlainText and trustsSender, which match host names and sender
 * addresses as whole names and ignore case. Each step writes the file through the fixture's write
 * and then reads a fresh MailSite.
 */
#include "exchange/MailSite.h"
#include "support/SettingsTestHome.h"

namespace {

class MailSiteTest : public SettingsTestHome
{
};

TEST_F(MailSiteTest, MissingOrUselessValuesTakeTheDefaults)
{
    // With no file written yet, every value comes out at its default: 20 attachments, 300 seconds
    // and empty lists.
    MailSite site = MailSite::read(ini); // no file
    EXPECT_EQ(site.maxAttachments, 20);
    EXPECT_EQ(site.timeLimitSeconds, 300);
    EXPECT_TRUE(site.plainTextHosts.isEmpty());
    EXPECT_TRUE(site.answerSenders.isEmpty());

    // Zero and a negative number are not taken as limits, so both fall back to the same defaults
    // as a missing key.
    write("[Site]\nMailMaxAttachments=0\nMailTimeLimit=-5\n");
    site = MailSite::read(ini);
    EXPECT_EQ(site.maxAttachments, 20);
    EXPECT_EQ(site.timeLimitSeconds, 300);

    // Section and key names match in lower case, values are trimmed, and the empty entry between
    // the two commas of the host list is dropped.
    write("[site]\nmailmaxattachments=3\nMailTimeLimit=12\nMailCAFile= /etc/ca.pem \n"
          "MailPlainTextHosts= mail.lan , ,relay.lan\n");
    site = MailSite::read(ini);
    EXPECT_EQ(site.maxAttachments, 3);
    EXPECT_EQ(site.timeLimitSeconds, 12);
    EXPECT_EQ(site.caFile, QStringLiteral("/etc/ca.pem"));
    EXPECT_EQ(site.plainTextHosts, (QStringList { QStringLiteral("mail.lan"), QStringLiteral("relay.lan") }));
}

TEST_F(MailSiteTest, PlainTextOnlyForWholeListedHostNames)
{
    write("[Site]\nMailPlainTextHosts=mail.lan\n");
    const MailSite site = MailSite::read(ini);
    // Only an exact match after trimming and case folding allows plain text, so a listed name
    // inside a longer host, in front or behind, does not.
    const struct
    {
        const char *host;
        bool plain;
    } cases[] = {
        { "mail.lan", true },
        { "MAIL.Lan", true },
        { " mail.lan ", true },
        { "evil-mail.lan", false },
        { "mail.lan.evil.test", false },
        { "", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(site.allowsPlainText(QString::fromUtf8(c.host)), c.plain) << c.host;
}

TEST_F(MailSiteTest, AnswersAreTakenFromCustomsAndListedSendersOnly)
{
    write("[Site]\nMailAnswerSenders=robot@gw.customs.test, @answers.customs.test\n");
    const MailSite site = MailSite::read(ini);
    const QString customs = QStringLiteral("edi@customs.test");
    // A sender is trusted when it is the customs address, a listed address, or any address whose
    // domain is exactly one listed with a leading @. A longer or shorter domain does not count,
    // and neither does a sender with no local part or no @.
    const struct
    {
        const char *from;
        bool trusted;
    } cases[] = {
        { "edi@customs.test", true },
        { "EDI@Customs.Test", true },
        { "robot@gw.customs.test", true },
        { "anyone@answers.customs.test", true },
        { "anyone@ANSWERS.customs.test", true },
        { "anyone@evil-answers.customs.test", false },
        { "anyone@answers.customs.test.evil", false },
        { "edi@customs.test.evil", false },
        { "attacker@example.test", false },
        { "@answers.customs.test", false },
        { "answers.customs.test", false },
        { "", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(site.trustsSender(QString::fromUtf8(c.from), customs), c.trusted) << c.from;
    // Without a customs address, nobody is customs.
    EXPECT_FALSE(site.trustsSender(QString(), QString()));
    EXPECT_FALSE(MailSite().trustsSender(QStringLiteral("x@y.test"), QString()));
}

} // namespace

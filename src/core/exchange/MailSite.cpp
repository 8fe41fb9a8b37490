/*
 * Reads the mail settings of the Site section into a MailSite and answers two questions from them:
 * whether a host may be reached without TLS, and whether a sender's mail counts as an answer. List
 * values are split on commas, with blanks trimmed and empty items dropped.
 */
#include "exchange/MailSite.h"

#include "settings/IniFile.h"

namespace {

QStringList listOf(const QString &text)
{
    QStringList items;
    for (const QString &part : text.split(u',')) {
        const QString item = part.trimmed();
        if (!item.isEmpty())
            items << item;
    }
    return items;
}

int positive(int value, int fallback)
{
    return value > 0 ? value : fallback;
}

} // namespace

MailSite MailSite::read(const QString &iniPath)
{
    const IniFile ini(iniPath);
    const QString site = QStringLiteral("Site");
    MailSite values;
    values.caFile = ini.value(site, QStringLiteral("MailCAFile"), QString()).trimmed();
    values.plainTextHosts = listOf(ini.value(site, QStringLiteral("MailPlainTextHosts"), QString()));
    values.answerSenders = listOf(ini.value(site, QStringLiteral("MailAnswerSenders"), QString()));
    // The default read from the ini also passes through positive(), so a 0 or -5 in the file falls
    // back to 20 just as a missing key does.
    values.maxAttachments
        = positive(ini.value(site, QStringLiteral("MailMaxAttachments"), defaultMaxAttachments), defaultMaxAttachments);
    values.timeLimitSeconds
        = positive(ini.value(site, QStringLiteral("MailTimeLimit"), defaultTimeLimitSeconds), defaultTimeLimitSeconds);
    return values;
}

bool MailSite::allowsPlainText(const QString &host) const
{
    return plainTextHosts.contains(host.trimmed(), Qt::CaseInsensitive);
}

bool MailSite::trustsSender(const QString &from, const QString &customsAddress) const
{
    const QString address = from.trimmed();
    const qsizetype at = address.lastIndexOf(u'@');
    // Refuses an address with no local part or no domain before anything else is compared:
    // "@x.org" (at is 0) and "a@" (at is the last index) both return false.
    if (at <= 0 || at == address.size() - 1)
        return false;
    if (address.compare(customsAddress.trimmed(), Qt::CaseInsensitive) == 0)
        return true;
    const QString domain = address.mid(at);
    for (const QString &sender : answerSenders) {
        if (sender.startsWith(u'@') ? domain.compare(sender, Qt::CaseInsensitive) == 0
                                    : address.compare(sender, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

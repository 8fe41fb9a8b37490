/*
 * Reads provider host-name fragments from section Site of cman.ini and tests text against them.
 * read() splits each list key on commas, trims every piece and drops empty ones, so "a, ,b" gives
 * "a" and "b"; the rename key is kept as one fragment, untrimmed.
 */
#include "documents/MailHostMarks.h"

#include "settings/IniFile.h"

namespace {

const QString siteSection = QStringLiteral("Site");

QStringList fragments(const QString &list)
{
    QStringList result;
    for (const QString &part : list.split(QLatin1Char(','))) {
        const QString fragment = part.trimmed();
        if (!fragment.isEmpty())
            result << fragment;
    }
    return result;
}

bool containsAny(const QString &text, const QStringList &marks)
{
    for (const QString &mark : marks) {
        // Empty fragments are skipped, so an empty mark never matches everything.
        if (!mark.isEmpty() && text.contains(mark, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

MailHostMarks MailHostMarks::read(const QString &iniPath)
{
    const IniFile ini(iniPath);
    MailHostMarks marks;
    marks.tls = fragments(ini.value(siteSection, QStringLiteral("MailTlsHosts"), QString()));
    marks.underscore = marks.tls + fragments(ini.value(siteSection, QStringLiteral("MailUnderscoreHosts"), QString()));
    marks.rename = ini.value(siteSection, QStringLiteral("MailRenameHost"), QString());
    return marks;
}

bool MailHostMarks::matchesTls(const QString &text) const
{
    return containsAny(text, tls);
}

bool MailHostMarks::matchesUnderscore(const QString &text) const
{
    // The TLS list is checked as well, so the rule also holds for marks not built by read().
    return containsAny(text, tls) || containsAny(text, underscore);
}

bool MailHostMarks::matchesRename(const QString &text) const
{
    // An unset rename key is empty and skipped, so it never matches.
    return containsAny(text, QStringList { rename });
}

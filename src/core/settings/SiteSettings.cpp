/*
 * Fills SiteSettings from section "Site" of the ini file, reading the three secret values through
 * IniFile's encrypted read and the rest as plain values. ApplyHostedReferenceRule then uses these
 * settings to point the fixed hosted reference database names at the site's servers and account.
 */
#include "settings/SiteSettings.h"

#include "settings/IniFile.h"

namespace {

const QString siteSection = QStringLiteral("Site");

QString readEncrypted(const IniFile &ini, const QString &key)
{
    // The flag is set for the values SiteSettings lists as encrypted: RefPassword, WebApiDBUser
    // and WebApiDBPassword.
    return ini.value(siteSection, key, QString(), true);
}

} // namespace

SiteSettings SiteSettings::read(const QString &iniPath)
{
    const IniFile ini(iniPath);
    SiteSettings site;
    // Always exactly three entries, possibly empty, so the rule's index / 2 (0..2) always selects
    // an entry.
    for (int n = 1; n <= 3; ++n)
        site.refServers << ini.value(siteSection, QStringLiteral("RefServer%1").arg(n), QString());
    site.refUser = ini.value(siteSection, QStringLiteral("RefUser"), QStringLiteral("YIKVM"));
    site.refPassword = readEncrypted(ini, QStringLiteral("RefPassword"));
    site.webApiDb.ServerName = ini.value(siteSection, QStringLiteral("WebApiDBServer"), QString());
    site.webApiDb.Port = ini.value(siteSection, QStringLiteral("WebApiDBPort"), 3306);
    site.webApiDb.UserName = readEncrypted(ini, QStringLiteral("WebApiDBUser"));
    site.webApiDb.Password = readEncrypted(ini, QStringLiteral("WebApiDBPassword"));
    site.webApiDb.DBName = ini.value(siteSection, QStringLiteral("WebApiDBName"), QString());
    site.maintenanceHash1 = ini.value(siteSection, QStringLiteral("MaintenanceHash1"), QString());
    site.maintenanceHash2 = ini.value(siteSection, QStringLiteral("MaintenanceHash2"), QString());
    // A blank or whitespace-only value keeps the default host.
    const QString host = ini.value(siteSection, QStringLiteral("NamespaceHost"), QString()).trimmed();
    if (!host.isEmpty())
        site.namespaceHost = host;
    return site;
}

bool ApplyHostedReferenceRule(TDBConnectParam &param, const SiteSettings &site)
{
    static const QStringList hostedNames = {
        QStringLiteral("ref_qm010"),
        QStringLiteral("ref_qm020"),
        QStringLiteral("ref_qm030"),
        QStringLiteral("ref_qm040"),
        QStringLiteral("ref_qm050"),
        QStringLiteral("ref_qm060"),
    };
    // Any other name, or the same name in a different letter case, gives -1.
    const qsizetype index = hostedNames.indexOf(param.DBName); // exact, case-sensitive
    if (index < 0)
        return false;
    // Two names per server: "ref_qm010" has index 0 and takes RefServer1, while "ref_qm050" has
    // index 4, and 4 / 2 = 2 takes RefServer3.
    param.ServerName = site.refServers.value(index / 2);
    param.UserName = site.refUser;
    param.Password = site.refPassword;
    // Forced regardless of the port the param carried.
    param.Port = 3306;
    return true;
}

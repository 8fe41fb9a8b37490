/*
 * Reads the web API values of section "Site" from the ini file and picks the access code that
 * belongs to a sender account name.
 */
#include "exchange/WebApiSite.h"

#include "settings/IniFile.h"

WebApiSite WebApiSite::read(const QString &iniPath)
{
    const IniFile ini(iniPath);
    const QString site = QStringLiteral("Site");
    WebApiSite values;
    values.devAccount = ini.value(site, QStringLiteral("WebApiDevAccount"), QString(), true);
    values.devAccessCode = ini.value(site, QStringLiteral("WebApiDevAccessCode"), QString(), true);
    values.prodAccount = ini.value(site, QStringLiteral("WebApiProdAccount"), QString(), true);
    values.prodAccessCode = ini.value(site, QStringLiteral("WebApiProdAccessCode"), QString(), true);
    values.caFile = ini.value(site, QStringLiteral("WebApiCAFile"), QString()).trimmed();
    // A missing, zero or negative WebApiTimeout keeps the default of 120 seconds; 30 gives 30.
    const int timeout = ini.value(site, QStringLiteral("WebApiTimeout"), values.timeoutSeconds);
    if (timeout > 0)
        values.timeoutSeconds = timeout;
    return values;
}

QString WebApiSite::accessCodeFor(const QString &userName) const
{
    // This is checked first so that an empty name never matches an account left off as empty and
    // receives its access code.
    if (userName.isEmpty())
        return {};
    if (userName == devAccount)
        return devAccessCode;
    if (userName == prodAccount)
        return prodAccessCode;
    return {};
}

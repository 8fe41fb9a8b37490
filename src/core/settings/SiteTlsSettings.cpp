/*
 * Reads the TLS switches and CA files for the two connections that section "Site" configures,
 * parsing the switches with ReadTlsSwitch. Each apply method overwrites both TLS fields of a
 * param, replacing whatever its own section set.
 */
#include "settings/SiteTlsSettings.h"

#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"

SiteTlsSettings SiteTlsSettings::read(const QString &iniPath)
{
    const IniFile ini(iniPath);
    const QString site = QStringLiteral("Site");
    SiteTlsSettings tls;
    tls.refTLS = ReadTlsSwitch(ini, site, QStringLiteral("RefTLS"));
    tls.refTLSCAFile = ini.value(site, QStringLiteral("RefTLSCAFile"), QString());
    tls.webApiDBTLS = ReadTlsSwitch(ini, site, QStringLiteral("WebApiDBTLS"));
    tls.webApiDBTLSCAFile = ini.value(site, QStringLiteral("WebApiDBTLSCAFile"), QString());
    return tls;
}

void SiteTlsSettings::applyToHostedReference(TDBConnectParam &param) const
{
    // Both fields are written even when false or empty, so nothing of the section's TLS settings
    // remains.
    param.TLS = refTLS;
    param.TLSCAFile = refTLSCAFile;
}

void SiteTlsSettings::applyToWebApiDb(TDBConnectParam &param) const
{
    param.TLS = webApiDBTLS;
    param.TLSCAFile = webApiDBTLSCAFile;
}

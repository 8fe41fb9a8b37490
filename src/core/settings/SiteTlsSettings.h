#pragma once

#include "settings/TDBConnectParam.h"

#include <QString>

// TLS of the connections that section "Site" of cman.ini configures: the
// hosted reference servers ("RefTLS", "RefTLSCAFile") and the web API
// exchange database ("WebApiDBTLS", "WebApiDBTLSCAFile"). The switches read
// like a section's "TLS" key.
struct SiteTlsSettings
{
    bool refTLS = false;
    QString refTLSCAFile;
    bool webApiDBTLS = false;
    QString webApiDBTLSCAFile;

    // Throws FileError when the file exists but cannot be read.
    static SiteTlsSettings read(const QString &iniPath);

    // For a param the hosted reference rule has replaced: the site's TLS
    // settings take the place of the section's.
    void applyToHostedReference(TDBConnectParam &param) const;
    void applyToWebApiDb(TDBConnectParam &param) const;
};

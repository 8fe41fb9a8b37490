#pragma once

#include "settings/TDBConnectParam.h"

#include <QString>
#include <QStringList>

// Values a deployment supplies in section "Site" of cman.ini, so that no
// address or secret of it stands in the program. A missing value leaves the
// feature it enables off.
struct SiteSettings
{
    QStringList refServers; // "RefServer1".."RefServer3", plain; an entry may be empty
    QString refUser; // "RefUser", "YIKVM" when missing
    QString refPassword; // "RefPassword", encrypted
    TDBConnectParam webApiDb; // "WebApiDBServer", "WebApiDBPort", "WebApiDBUser" (encrypted),
                              // "WebApiDBPassword" (encrypted), "WebApiDBName"; empty DBName = not configured
    QString maintenanceHash1; // "MaintenanceHash1", plain: Argon2id hash of brenvalix's password
    QString maintenanceHash2; // "MaintenanceHash2", plain: Argon2id hash of rurivovuzeder's password
    QString namespaceHost = QStringLiteral("www.customs.go.th"); // "NamespaceHost": schema host of the
                                                                 // manifest document's namespace

    // Throws InputError naming the key when an encrypted value cannot be
    // decrypted, FileError when the file or its key file cannot be read.
    static SiteSettings read(const QString &iniPath);
};

// The hosted reference databases "ref_qm010".."ref_qm060" (exact names) run on
// the site's reference servers 1 to 3 (two names each) with the site's
// account on port 3306. Replaces server, user, password and port for such a
// name and returns true (a missing server leaves the server name empty);
// leaves any other param unchanged and returns false.
bool ApplyHostedReferenceRule(TDBConnectParam &param, const SiteSettings &site);

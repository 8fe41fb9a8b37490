#pragma once

#include <QString>

// The web API values a deployment supplies in section "Site" of cman.ini:
// the two sender accounts with their access codes (all encrypted) and the CA
// file the service's certificate may be verified against besides the system
// store, and the time limit of a request. A missing account leaves it off.
struct WebApiSite
{
    QString devAccount; // "WebApiDevAccount"
    QString devAccessCode; // "WebApiDevAccessCode"
    QString prodAccount; // "WebApiProdAccount"
    QString prodAccessCode; // "WebApiProdAccessCode"
    QString caFile; // "WebApiCAFile", plain path
    int timeoutSeconds = 120; // "WebApiTimeout": limit of one request to the service

    // Throws InputError naming the key when an encrypted value cannot be
    // decrypted, FileError when the file or its key file cannot be read.
    static WebApiSite read(const QString &iniPath);

    // The access code of the account userName (exact match); "" for any
    // other name, an empty one included.
    QString accessCodeFor(const QString &userName) const;
};

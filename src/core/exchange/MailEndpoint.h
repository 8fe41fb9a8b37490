#pragma once

#include "CoreError.h"

#include <QString>

// Where a mail session connects and how.
struct MailEndpoint
{
    QString host;
    int port = 0;
    QString user;
    QString password;
    bool implicitTls = false; // smtps:// or pop3s://; otherwise plain, upgraded by STARTTLS when the server offers it
    QString caFile; // a further CA file for a private server, beside the system store ("" = system store only)
    QString systemCaFolder; // the system's CA folder ("" = the TLS library's own)
    int connectTimeoutSeconds = 30;
    int stallTimeoutSeconds = 60; // a transfer that moves no byte this long fails
};

// Connecting, TLS or login failed (as opposed to a message refused or a transfer broken).
class MailConnectError : public NetworkError
{
public:
    using NetworkError::NetworkError;
};

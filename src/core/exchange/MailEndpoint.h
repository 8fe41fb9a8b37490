#pragma once

#include "CoreError.h"

#include <QDeadlineTimer>
#include <QString>

// Where a mail session connects and how.
struct MailEndpoint
{
    QString host;
    int port = 0;
    QString user;
    QString password;
    bool implicitTls = false; // smtps:// or pop3s://; otherwise plain, upgraded by STARTTLS
    // Otherwise a server that offers no STARTTLS is refused before the login:
    // the site lists the host as one that may be spoken to in clear.
    bool plainTextAllowed = false;
    QString caFile; // a further CA file for a private server, beside the system store ("" = system store only)
    QString systemCaFolder; // the system's CA folder ("" = the TLS library's own)
    int connectTimeoutSeconds = 30;
    int stallTimeoutSeconds = 60; // a transfer that moves no byte this long fails
    // Every session on this endpoint ends at the deadline, however the server
    // keeps it busy; timeLimitSeconds only names it in the error.
    int timeLimitSeconds = 0;
    QDeadlineTimer deadline { QDeadlineTimer::Forever };

    // The sessions end seconds from now.
    void limitTo(int seconds)
    {
        timeLimitSeconds = seconds;
        deadline = QDeadlineTimer(qint64(seconds) * 1000);
    }
};

// Connecting, TLS or login failed (as opposed to a message refused or a transfer broken).
class MailConnectError : public NetworkError
{
public:
    using NetworkError::NetworkError;
};

// The server offers no TLS and its host may not be spoken to in clear:
// the session ended before the login was sent.
class MailTlsRequiredError : public MailConnectError
{
public:
    using MailConnectError::MailConnectError;
};

// The session reached the deadline of its endpoint and was ended.
class MailTimeLimitError : public NetworkError
{
public:
    using NetworkError::NetworkError;
};

#pragma once

#include "exchange/MailEndpoint.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class MailCurl;

// An SMTP client that keeps its connection for the next message.
class SmtpSession
{
public:
    explicit SmtpSession(const MailEndpoint &endpoint);
    ~SmtpSession();
    SmtpSession(const SmtpSession &) = delete;
    SmtpSession &operator=(const SmtpSession &) = delete;

    // Sends one complete message (RFC 5322 bytes, CRLF lines). Connects and logs in on first use and keeps
    // the connection for the next message. Throws MailConnectError when it cannot connect or log in,
    // NetworkError when the server refuses the message or the connection breaks, InputError without a
    // recipient.
    void send(const QString &from, const QStringList &recipients, const QByteArray &message);

private:
    std::unique_ptr<MailCurl> m_curl;
};

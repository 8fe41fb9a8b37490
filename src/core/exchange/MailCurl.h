#pragma once

#include "exchange/MailEndpoint.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <curl/curl.h>

// Starts the network library once per program; throws NetworkError when it cannot.
void StartCurl();

// Certificate checks of a curl handle: TLS 1.2 or newer, peer and host
// verified against the system store and caFile (a further CA file, "" for
// none); systemCaFolder "" takes the TLS library's own folder. Throws
// NetworkError when the library refuses an option.
void SetCurlTls(CURL *curl, const QString &caFile, const QString &systemCaFolder = {});

// One libcurl handle of a mail session, kept so that its connection serves
// many transfers: certificate checks against the system store and the
// endpoint's CA file, TLS 1.2 or newer (implicit, or STARTTLS required unless
// the endpoint allows plain text), the endpoint's timeouts and deadline, the
// server's replies, and failures as MailConnectError (MailTlsRequiredError),
// MailTimeLimitError or NetworkError.
// Used from one thread at a time; any thread will do.
class MailCurl
{
public:
    // scheme/tlsScheme: "smtp"/"smtps" or "pop3"/"pop3s". transferCommands:
    // the commands that start a transfer once connected and logged in; a
    // failure before one of them was sent is a MailConnectError.
    MailCurl(const MailEndpoint &endpoint, const char *scheme, const char *tlsScheme, QStringList transferCommands);
    ~MailCurl();
    MailCurl(const MailCurl &) = delete;
    MailCurl &operator=(const MailCurl &) = delete;

    CURL *handle() const { return m_curl; }
    // The server's address with path ("" or "/7").
    QByteArray url(const QString &path = {}) const;
    const MailEndpoint &endpoint() const { return m_endpoint; }

    // Runs the transfer set on the handle, ended at the endpoint's deadline.
    // what names it in an error text.
    void perform(const QString &what);
    // Whether the last perform had to open a new connection.
    bool madeNewConnection() const;
    // Shuts the connection's socket down, so that closing it sends nothing
    // more to the server.
    void dropConnection();

private:
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *self);
    static int onSocketOpened(void *self, curl_socket_t socket, curlsocktype purpose);
    static int onSocketClose(void *self, curl_socket_t socket);
    QString hidePassword(QString text) const;
    QString endAtTimeLimit(const QString &server);

    MailEndpoint m_endpoint;
    QByteArray m_scheme;
    QStringList m_transferCommands;
    CURL *m_curl = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    QStringList m_replies;
    bool m_transferStarted = false;
    curl_socket_t m_socket = CURL_SOCKET_BAD;
};

#pragma once

#include <QByteArray>
#include <QString>
#include <curl/curl.h>

// HTTPS POSTs of JSON to the message-handling service over one curl handle,
// whose connection serves the following requests. Certificates are checked
// against the system store and a further CA file. Used from one thread at a
// time; any thread will do.
class WebApiHttp
{
public:
    // caFile: a further CA file ("" = system store only). timeoutSeconds: the
    // limit of one whole request.
    explicit WebApiHttp(const QString &caFile, int timeoutSeconds = 120);
    ~WebApiHttp();
    WebApiHttp(const WebApiHttp &) = delete;
    WebApiHttp &operator=(const WebApiHttp &) = delete;

    // The response body. A network failure, a timeout, an HTTP status of 400
    // or more or a body larger than maxResponseBytes throws NetworkError.
    QByteArray post(const QString &url, const QByteArray &json);

    static constexpr qint64 maxResponseBytes = 512LL * 1024 * 1024;

private:
    static size_t onData(char *data, size_t size, size_t count, void *self);

    CURL *m_curl = nullptr;
    curl_slist *m_headers = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray m_body;
    bool m_tooLarge = false;
};

/*
 * Sends JSON by HTTPS POST through one libcurl easy handle, set up once in the constructor and
 * reused for every post. The static onData callback gathers each response into m_body and caps its
 * size. post resets the state of the request before it, performs it, and turns curl errors, the
 * size cap and HTTP error statuses into NetworkError.
 */
#include "exchange/WebApiHttp.h"

#include "CoreError.h"
#include "exchange/MailCurl.h"

#include <QUrl>

namespace {

template <typename T> void set(CURL *curl, CURLoption option, T value)
{
    // Every option passes this check, so an option the linked libcurl refuses fails the
    // construction instead of being ignored. The message names only the option's number.
    if (curl_easy_setopt(curl, option, value) != CURLE_OK)
        throw NetworkError(QStringLiteral("The network library refuses a web API setting (%1).").arg(int(option)));
}

} // namespace

WebApiHttp::WebApiHttp(const QString &caFile, int timeoutSeconds)
{
    StartCurl();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw NetworkError(QStringLiteral("The network library cannot start a web API session."));
    set(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    set(m_curl, CURLOPT_NOSIGNAL, 1L);
    set(m_curl, CURLOPT_PROTOCOLS_STR, "https");
    SetCurlTls(m_curl, caFile);
    set(m_curl, CURLOPT_CONNECTTIMEOUT, long(std::min(timeoutSeconds, 30)));
    set(m_curl, CURLOPT_TIMEOUT, long(timeoutSeconds));
    set(m_curl, CURLOPT_TCP_KEEPALIVE, 1L);
    set(m_curl, CURLOPT_WRITEFUNCTION, &WebApiHttp::onData);
    set(m_curl, CURLOPT_WRITEDATA, this);
    // The header list must outlive the handle's use of it, so it is kept in m_headers.
    m_headers = curl_slist_append(m_headers, "Content-Type: application/json");
    set(m_curl, CURLOPT_HTTPHEADER, m_headers);
}

WebApiHttp::~WebApiHttp()
{
    // The handle is cleaned up before the header list it points at is freed.
    curl_easy_cleanup(m_curl);
    curl_slist_free_all(m_headers);
}

QByteArray WebApiHttp::post(const QString &url, const QByteArray &json)
{
    // The body, the overflow flag and the error buffer may still hold the previous request's
    // state.
    m_body.clear();
    m_tooLarge = false;
    m_errorBuffer[0] = '\0';
    // User info and query are stripped from the URL shown in messages, so they never appear in an
    // error text.
    const QString where = QUrl(url).adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toString();
    set(m_curl, CURLOPT_URL, url.toUtf8().constData());
    set(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(json.size()));
    set(m_curl, CURLOPT_COPYPOSTFIELDS, json.constData());
    // When onData refuses data, the perform fails with a write error. m_tooLarge is tested first
    // so that this case gets its own message.
    const CURLcode code = curl_easy_perform(m_curl);
    if (m_tooLarge)
        throw NetworkError(
            QStringLiteral("The web API service at %1 sent more than %2 bytes.").arg(where).arg(maxResponseBytes));
    if (code != CURLE_OK) {
        QString reason = QString::fromUtf8(m_errorBuffer).trimmed();
        if (reason.isEmpty())
            reason = QString::fromUtf8(curl_easy_strerror(code));
        throw NetworkError(QStringLiteral("The web API request to %1 failed: %2").arg(where, reason));
    }
    long status = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    // A status of 400 or more fails even though the transfer itself worked. The first 500 bytes of
    // the body go along with the error.
    if (status >= 400)
        throw NetworkError(QStringLiteral("The web API service at %1 answered HTTP %2.").arg(where).arg(status),
            QString::fromUtf8(m_body.left(500)));
    // exchange hands the body over and leaves m_body empty.
    return std::exchange(m_body, {});
}

size_t WebApiHttp::onData(char *data, size_t size, size_t count, void *self)
{
    auto *http = static_cast<WebApiHttp *>(self);
    const qint64 bytes = qint64(size * count);
    // Example: with the body 100 bytes short of the limit, a 200-byte chunk sets the flag.
    // Returning 0 instead of size * count makes libcurl abort the transfer.
    if (http->m_body.size() + bytes > maxResponseBytes) {
        http->m_tooLarge = true;
        return 0;
    }
    http->m_body.append(data, bytes);
    return size * count;
}

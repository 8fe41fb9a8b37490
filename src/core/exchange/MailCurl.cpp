/*
 * Wraps one libcurl easy handle for an SMTP or POP3 session and turns its results into the core's
 * error types. The constructor fixes the protocol, login, TLS checks and timeouts, and sets four
 * callbacks that write back into the object: server reply lines, whether a transfer command has
 * gone out, and the current socket. perform clears that state, bounds the transfer by the
 * endpoint's deadline and sorts a failure into a time limit, refused plain text, a connect failure
 * or a failed transfer. dropConnection and the destructor use the recorded socket so that an
 * expired deadline does not wait for the server's goodbye.
 */
#include "exchange/MailCurl.h"

#include <QDir>
#include <algorithm>
#include <mutex>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// Only the last eight non-empty reply lines are kept; the newest one is quoted in an error text.
constexpr int keptReplies = 8;
// A timeout this close to the session's deadline is the deadline's.
constexpr qint64 deadlineSlackMilliseconds = 100;

// Failures of connecting, TLS or login, whenever they happen.
bool isConnectFailure(CURLcode code)
{
    // A code listed here makes a failure a MailConnectError in perform even after a transfer
    // command was sent; any other code is one only while no transfer command has gone out.
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_INITFAILED:
        return true;
    default:
        return false;
    }
}

// Every option of the constructor goes through here, so a refused option stops construction with a
// NetworkError that gives the option's number.
template <typename T> void set(CURL *curl, CURLoption option, T value)
{
    if (curl_easy_setopt(curl, option, value) != CURLE_OK)
        throw NetworkError(QStringLiteral("The network library refuses a mail setting (%1).").arg(int(option)));
}

// libcurl copies string options when they are set, so the temporary UTF-8 buffer may end with this
// call.
void setText(CURL *curl, CURLoption option, const QString &value)
{
    set(curl, option, value.toUtf8().constData());
}

} // namespace

// If the initializer throws, std::call_once leaves the flag unset, so a failed curl_global_init is
// tried again by the next call.
void StartCurl()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw NetworkError(QStringLiteral("The network library cannot start."));
    });
}

void SetCurlTls(CURL *curl, const QString &caFile, const QString &systemCaFolder)
{
    // Each TLS option is checked at once, with libcurl's own text for the refused code in the
    // error.
    const auto check = [](CURLcode code) {
        if (code != CURLE_OK)
            throw NetworkError(QStringLiteral("The network library refuses a TLS setting: %1")
                                   .arg(QString::fromUtf8(curl_easy_strerror(code))));
    };
    // The version value is a minimum, so TLS 1.3 stays allowed.
    check(curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2)));
    check(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L));
    // The value 2 requires the certificate's name to match the host; the line before makes the
    // chain itself be verified.
    check(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L));
    // The further CA file takes the place of the system bundle; the system
    // folder stays, so public CAs are still trusted.
    if (!caFile.isEmpty())
        check(curl_easy_setopt(curl, CURLOPT_CAINFO, QDir::toNativeSeparators(caFile).toUtf8().constData()));
    if (!systemCaFolder.isEmpty()) {
        check(curl_easy_setopt(curl, CURLOPT_CAPATH, QDir::toNativeSeparators(systemCaFolder).toUtf8().constData()));
    } else {
        // Without a folder given, the library's default CA folder is read back and set again
        // explicitly.
        char *folder = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CAPATH, &folder) == CURLE_OK && folder)
            check(curl_easy_setopt(curl, CURLOPT_CAPATH, folder));
    }
#ifdef _WIN32
    // On Windows the system certificate store is used as well.
    check(curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA)));
#endif
}

// m_errorBuffer and this object are handed to libcurl by address, so the handle depends on the
// object staying where it is for its whole life; the class cannot be copied.
MailCurl::MailCurl(
    const MailEndpoint &endpoint, const char *scheme, const char *tlsScheme, QStringList transferCommands)
    : m_endpoint(endpoint)
    , m_scheme(endpoint.implicitTls ? tlsScheme : scheme)
    , m_transferCommands(std::move(transferCommands))
{
    // Global setup has to come before curl_easy_init.
    StartCurl();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw NetworkError(QStringLiteral("The network library cannot start a mail session."));
    set(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    set(m_curl, CURLOPT_NOSIGNAL, 1L);
    // Only the chosen scheme is allowed, e.g. "pop3s" when implicitTls is set, so the handle
    // cannot be led to another protocol.
    setText(m_curl, CURLOPT_PROTOCOLS_STR, QString::fromLatin1(m_scheme));
    setText(m_curl, CURLOPT_USERNAME, endpoint.user);
    setText(m_curl, CURLOPT_PASSWORD, endpoint.password);

    // STARTTLS is required unless the site lets the host be spoken to in clear.
    set(m_curl, CURLOPT_USE_SSL,
        long(endpoint.implicitTls || !endpoint.plainTextAllowed ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    SetCurlTls(m_curl, endpoint.caFile, endpoint.systemCaFolder);

    set(m_curl, CURLOPT_CONNECTTIMEOUT, long(endpoint.connectTimeoutSeconds));
    set(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(endpoint.stallTimeoutSeconds));
    set(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(m_curl, CURLOPT_LOW_SPEED_TIME, long(endpoint.stallTimeoutSeconds));
    set(m_curl, CURLOPT_TCP_KEEPALIVE, 1L);

    set(m_curl, CURLOPT_HEADERFUNCTION, &MailCurl::onHeader);
    set(m_curl, CURLOPT_HEADERDATA, this);
    // The debug hook only looks for the first command of a transfer; nothing is printed or kept.
    set(m_curl, CURLOPT_DEBUGFUNCTION, &MailCurl::onDebug);
    set(m_curl, CURLOPT_DEBUGDATA, this);
    set(m_curl, CURLOPT_VERBOSE, 1L);
    set(m_curl, CURLOPT_SOCKOPTFUNCTION, &MailCurl::onSocketOpened);
    set(m_curl, CURLOPT_SOCKOPTDATA, this);
    set(m_curl, CURLOPT_CLOSESOCKETFUNCTION, &MailCurl::onSocketClose);
    set(m_curl, CURLOPT_CLOSESOCKETDATA, this);
}

// curl_easy_cleanup may still send a goodbye on a live connection and wait for its reply.
MailCurl::~MailCurl()
{
    // The server may keep the goodbye of a live connection waiting: at most
    // until the deadline.
    const QDeadlineTimer &deadline = m_endpoint.deadline;
    // With time left, the reply wait is cut to the remaining time rounded up to whole seconds:
    // 1500 ms left gives (1500 + 999) / 1000 = 2 seconds, below a stall timeout of 60.
    if (!deadline.isForever()) {
        if (deadline.hasExpired())
            dropConnection();
        else
            curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                long(std::min<qint64>(m_endpoint.stallTimeoutSeconds, (deadline.remainingTime() + 999) / 1000)));
    }
    curl_easy_cleanup(m_curl);
}

QByteArray MailCurl::url(const QString &path) const
{
    const QString host = m_endpoint.host.contains(u':') ? u'[' + m_endpoint.host + u']' : m_endpoint.host;
    return m_scheme + "://" + host.toUtf8() + ':' + QByteArray::number(m_endpoint.port) + path.toUtf8();
}

// State from the previous transfer is cleared first, because the callbacks only add to it.
void MailCurl::perform(const QString &what)
{
    m_replies.clear();
    m_transferStarted = false;
    m_errorBuffer[0] = '\0';
    const QString server = QStringLiteral("%1:%2").arg(m_endpoint.host).arg(m_endpoint.port);
    const QDeadlineTimer &deadline = m_endpoint.deadline;
    // CURLOPT_TIMEOUT_MS of 0 would mean no limit, so at least 1 ms is set; an expired deadline
    // throws before anything is sent.
    if (!deadline.isForever()) {
        if (deadline.hasExpired())
            throw MailTimeLimitError(endAtTimeLimit(server));
        set(m_curl, CURLOPT_TIMEOUT_MS, long(std::max<qint64>(1, deadline.remainingTime())));
    }
    const CURLcode code = curl_easy_perform(m_curl);
    if (code == CURLE_OK)
        return;
    // A timeout counts as the deadline's only when at most 100 ms of it remain: a transfer cut
    // with 40 ms left throws MailTimeLimitError, while a server response timeout with 20 s left
    // falls through to the general errors.
    if (code == CURLE_OPERATION_TIMEDOUT && !deadline.isForever()
        && deadline.remainingTime() <= deadlineSlackMilliseconds)
        throw MailTimeLimitError(endAtTimeLimit(server));
    // CURLE_USE_SSL_FAILED comes from CURLUSESSL_ALL when the server offers no STARTTLS; it is
    // checked here because isConnectFailure also lists it.
    if (code == CURLE_USE_SSL_FAILED)
        throw MailTlsRequiredError(
            QStringLiteral("The mail server %1 offers no TLS, so the login was not sent. To allow logging in "
                           "to it without encryption, add %2 to MailPlainTextHosts in section Site of cman.ini.")
                .arg(server, m_endpoint.host));

    // The error buffer holds libcurl's detailed text for this transfer; the short text of the code
    // is the fallback.
    QString reason = QString::fromUtf8(m_errorBuffer).trimmed();
    if (reason.isEmpty())
        reason = QString::fromUtf8(curl_easy_strerror(code));
    // The newest kept reply line is appended unless the reason already contains it.
    if (!m_replies.isEmpty() && !reason.contains(m_replies.last()))
        reason += QStringLiteral(" (server: %1)").arg(m_replies.last());
    // A failure before any transfer command was sent is a connection problem whatever its code;
    // the password is masked in both error texts.
    if (isConnectFailure(code) || !m_transferStarted)
        throw MailConnectError(
            hidePassword(QStringLiteral("Cannot connect to the mail server %1: %2").arg(server, reason)));
    throw NetworkError(hidePassword(QStringLiteral("%1 failed on the mail server %2: %3").arg(what, server, reason)));
}

// Drops the connection, so that nothing more waits for the server; the reason.
QString MailCurl::endAtTimeLimit(const QString &server)
{
    // Shutting the socket down lets the later cleanup of the handle end without waiting for the
    // server.
    dropConnection();
    return QStringLiteral("The mail server %1 did not finish within the time limit of %2 seconds, so the session "
                          "was ended (MailTimeLimit in section Site of cman.ini).")
        .arg(server)
        .arg(m_endpoint.timeLimitSeconds);
}

// CURLINFO_NUM_CONNECTS counts the connections the last transfer had to open; 0 means a kept
// connection was reused.
bool MailCurl::madeNewConnection() const
{
    long connects = 0;
    curl_easy_getinfo(m_curl, CURLINFO_NUM_CONNECTS, &connects);
    return connects > 0;
}

void MailCurl::dropConnection()
{
    // No socket is recorded before the first connect or after libcurl closed it; the socket is
    // only shut down, and libcurl still closes it through onSocketClose.
    if (m_socket == CURL_SOCKET_BAD)
        return;
#ifdef _WIN32
    ::shutdown(m_socket, SD_BOTH);
#else
    ::shutdown(m_socket, SHUT_RDWR);
#endif
}

// Each reply line of the server arrives here; returning fewer bytes than given would make libcurl
// abort the transfer.
size_t MailCurl::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *curl = static_cast<MailCurl *>(self);
    const QString line = QString::fromUtf8(data, qsizetype(size * count)).trimmed();
    if (!line.isEmpty()) {
        curl->m_replies << line;
        if (curl->m_replies.size() > keptReplies)
            curl->m_replies.removeFirst();
    }
    return size * count;
}

// CURLINFO_HEADER_OUT carries the commands the client sends; the first that starts with one of
// m_transferCommands sets m_transferStarted, and later commands are skipped until perform clears
// it. libcurl needs 0 returned.
int MailCurl::onDebug(CURL *, curl_infotype type, char *data, size_t size, void *self)
{
    auto *curl = static_cast<MailCurl *>(self);
    if (type != CURLINFO_HEADER_OUT || curl->m_transferStarted)
        return 0;
    const QByteArray command = QByteArray::fromRawData(data, qsizetype(size));
    for (const QString &start : curl->m_transferCommands) {
        if (command.startsWith(start.toLatin1())) {
            curl->m_transferStarted = true;
            break;
        }
    }
    return 0;
}

// Called for each new socket; a reused connection keeps the socket recorded when it was opened.
int MailCurl::onSocketOpened(void *self, curl_socket_t socket, curlsocktype)
{
    static_cast<MailCurl *>(self)->m_socket = socket;
    return CURL_SOCKOPT_OK;
}

// libcurl closes its sockets through this callback, so the recorded socket is forgotten when it is
// closed and dropConnection then has nothing to shut down.
int MailCurl::onSocketClose(void *self, curl_socket_t socket)
{
    auto *curl = static_cast<MailCurl *>(self);
    if (curl->m_socket == socket)
        curl->m_socket = CURL_SOCKET_BAD;
#ifdef _WIN32
    return ::closesocket(socket);
#else
    return ::close(socket);
#endif
}

// A password of fewer than 4 characters is not replaced: "abc" stays in the text, while "secret1"
// becomes "****".
QString MailCurl::hidePassword(QString text) const
{
    if (m_endpoint.password.size() >= 4)
        text.replace(m_endpoint.password, QStringLiteral("****"));
    return text;
}

/*
 * Drives a POP3 mailbox through one MailCurl handle by pointing its URL at the mailbox or at a
 * message number, in one of two modes. command() sends a request with no body (NOOP, DELE, QUIT)
 * and discards any output; download() fetches the LIST or RETR body into a size-capped buffer.
 * m_open records that the server session is live. performOnOpenConnection clears it and drops the
 * connection on any failure or reconnection, so DELE marks never carry into another session.
 * m_sizes, filled from one LIST by readSizes, is what retrieve checks numbers and sizes against.
 */
#include "exchange/Pop3Session.h"

#include "exchange/MailCurl.h"

namespace {

// Cap on the raw LIST reply; a longer listing is refused as a whole rather than read in part.
constexpr qint64 maxListBytes = 4 * 1024 * 1024;

// Passed to writeDownload through CURLOPT_WRITEDATA: the buffer, its cap, the flag telling a cap
// abort from other failures, and the handle used to drop the connection.
struct Download
{
    QByteArray data;
    qint64 maxBytes = 0;
    bool tooLarge = false;
    MailCurl *curl = nullptr;
};

size_t writeDownload(char *data, size_t size, size_t count, void *target)
{
    auto *download = static_cast<Download *>(target);
    const size_t n = size * count;
    // Checked per chunk before appending. With maxBytes 100, 90 bytes held and a 20-byte chunk,
    // 110 exceeds 100, so nothing is appended and data stays at 90.
    if (download->data.size() + qint64(n) > download->maxBytes) {
        // Dropped first, so that curl cannot end the session with QUIT.
        download->tooLarge = true;
        download->curl->dropConnection();
        // A short write makes curl abort the transfer; download() tells this abort from any other
        // by tooLarge.
        return 0;
    }
    download->data.append(data, qsizetype(n));
    return n;
}

// Used while NOBODY commands run, so any text curl hands back is accepted and dropped.
size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

} // namespace

Pop3Session::Pop3Session(const MailEndpoint &endpoint)
    : m_curl(std::make_unique<MailCurl>(endpoint, "pop3", "pop3s",
        QStringList { QStringLiteral("NOOP"), QStringLiteral("LIST"), QStringLiteral("RETR"), QStringLiteral("DELE"),
            QStringLiteral("QUIT") }))
{
}

Pop3Session::~Pop3Session()
{
    if (m_open)
        m_curl->dropConnection();
}

void Pop3Session::open()
{
    // Reopening drops any earlier connection first, so its DELE marks are discarded rather than
    // carried out.
    if (m_open)
        m_curl->dropConnection();
    m_open = false;
    // A new session lists again before retrieving: numbers and sizes from the old session are not
    // reused.
    m_listed = false;
    command(QStringLiteral("NOOP"));
    m_open = true;
}

QList<int> Pop3Session::messageNumbers()
{
    requireOpen();
    readSizes();
    // Every call lists anew, unlike retrieve(), which lists at most once per session. QMap keys
    // come in ascending order.
    return m_sizes.keys();
}

QByteArray Pop3Session::retrieve(int number, qint64 maxBytes)
{
    requireOpen();
    if (!m_listed)
        readSizes();
    const auto listed = m_sizes.constFind(number);
    if (listed == m_sizes.constEnd())
        throw InputError(QStringLiteral("There is no message %1 on the mail server.").arg(number));
    const qint64 size = *listed;
    const QString tooLarge
        = QStringLiteral("Message %1 on the mail server is larger than %2 bytes.").arg(number).arg(maxBytes);
    // Checked against the listed size before any transfer, so an oversized message is not
    // downloaded. The cap during the download catches a server that sends more than it listed.
    if (size > maxBytes)
        throw InputError(tooLarge);

    bool cut = false;
    const QByteArray message
        = download(QStringLiteral("/%1").arg(number), QStringLiteral("Fetching message %1").arg(number), maxBytes, cut);
    // Cut means writeDownload dropped the connection and performOnOpenConnection cleared m_open,
    // so the session is already over when this throws.
    if (cut)
        throw InputError(tooLarge);
    // curl also ends a message where the connection breaks: one of another
    // size than listed counts only while the connection still answers.
    if (message.size() != size)
        command(QStringLiteral("NOOP"));
    return message;
}

void Pop3Session::markDeleted(int number)
{
    requireOpen();
    command(QStringLiteral("DELE"), number);
}

void Pop3Session::close()
{
    requireOpen();
    command(QStringLiteral("QUIT"));
    // Dropped after QUIT so that no later command can reuse a connection whose session has ended.
    m_curl->dropConnection();
    m_open = false;
}

void Pop3Session::command(const QString &name, int number)
{
    CURL *curl = m_curl->handle();
    // A positive number becomes "/n" in the URL, which is how DELE addresses one message; 0 leaves
    // the mailbox URL for NOOP and QUIT.
    curl_easy_setopt(
        curl, CURLOPT_URL, m_curl->url(number > 0 ? QStringLiteral("/%1").arg(number) : QString()).constData());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, name.toLatin1().constData());
    // The handle keeps options between calls, so each mode sets every option it relies on. NOBODY
    // stays set until download() clears it, and the WRITEDATA left by a download is ignored by
    // discard.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    const QString what = number > 0 ? QStringLiteral("%1 %2").arg(name).arg(number) : name;
    // While open() runs, m_open is false, so the login NOOP goes through perform() directly and a
    // freshly made connection is not taken for a lost one.
    if (m_open)
        performOnOpenConnection(what);
    else
        m_curl->perform(what);
}

// The sizes of the messages listed, from one LIST: at most maxListed, read
// line by line.
void Pop3Session::readSizes()
{
    bool cut = false;
    const QByteArray list = download(QString(), QStringLiteral("Listing the messages"), maxListBytes, cut);
    if (cut)
        throw NetworkError(
            QStringLiteral("The list of messages on the mail server %1 is too long.").arg(m_curl->endpoint().host));
    m_sizes.clear();
    // Parsing stops after maxListed entries; the numbers beyond wait for a later session. For
    // example "1 1200\r\n2 800\r\n" gives {1: 1200, 2: 800}.
    for (qsizetype start = 0; start < list.size() && m_sizes.size() < maxListed;) {
        qsizetype end = list.indexOf('\n', start);
        if (end < 0)
            end = list.size();
        // simplified() removes the trailing CR and folds repeated blanks, so the number and size
        // land in words 0 and 1.
        const QList<QByteArray> words = list.mid(start, end - start).simplified().split(' ');
        start = end + 1;
        bool numberOk = false, sizeOk = false;
        const int number = words.value(0).toInt(&numberOk);
        const qint64 size = words.value(1).toLongLong(&sizeOk);
        // Lines that are not "number size", with the number above zero and the size not negative,
        // are skipped, such as a blank last line (value() then gives empty words that fail to
        // convert).
        if (numberOk && sizeOk && number > 0 && size >= 0)
            m_sizes.insert(number, size);
    }
    // A list cut short by a broken connection also looks complete.
    command(QStringLiteral("NOOP"));
    m_listed = true;
}

// The body of a transfer on the open connection; cut when it would pass maxBytes.
QByteArray Pop3Session::download(const QString &path, const QString &what, qint64 maxBytes, bool &cut)
{
    // target lives only for this call; command() later sets the write function back to discard,
    // which never reads the stale WRITEDATA pointer.
    Download target { {}, maxBytes, false, m_curl.get() };
    CURL *curl = m_curl->handle();
    curl_easy_setopt(curl, CURLOPT_URL, m_curl->url(path).constData());
    // Clearing the CUSTOMREQUEST and NOBODY left by command() lets curl send its default POP3
    // request: LIST for the mailbox URL, RETR for "/n".
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeDownload);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
    try {
        performOnOpenConnection(what);
    } catch (const NetworkError &) {
        // Only the abort caused by the cap is swallowed. Its partial data is returned with cut
        // set, and performOnOpenConnection has already ended the session.
        cut = target.tooLarge;
        if (!cut)
            throw;
    }
    return target.data;
}

void Pop3Session::requireOpen() const
{
    if (!m_open)
        throw NetworkError(
            QStringLiteral("The connection to the mail server %1 is not open.").arg(m_curl->endpoint().host));
}

// A failure, or a connection curl had to open anew, ends the session: the
// server has forgotten the marks, and nothing more may be taken for granted.
void Pop3Session::performOnOpenConnection(const QString &what)
{
    try {
        m_curl->perform(what);
    } catch (const NetworkError &) {
        m_curl->dropConnection();
        m_open = false;
        throw;
    }
    // The command itself succeeded, but on a new connection. The session still ends here, so a
    // later close() fails in requireOpen instead of sending QUIT to a session that holds no marks.
    if (m_curl->madeNewConnection()) {
        m_curl->dropConnection();
        m_open = false;
        throw NetworkError(QStringLiteral("The connection to the mail server %1 was lost; nothing marked was deleted.")
                               .arg(m_curl->endpoint().host));
    }
}

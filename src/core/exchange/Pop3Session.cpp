#include "exchange/Pop3Session.h"

#include "exchange/MailCurl.h"

namespace {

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
    if (download->data.size() + qint64(n) > download->maxBytes) {
        // Dropped first, so that curl cannot end the session with QUIT.
        download->tooLarge = true;
        download->curl->dropConnection();
        return 0;
    }
    download->data.append(data, qsizetype(n));
    return n;
}

size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// The numbers after "+OK" of a reply line.
QStringList replyWords(const QStringList &replies)
{
    for (auto line = replies.crbegin(); line != replies.crend(); ++line) {
        if (line->startsWith(QLatin1String("+OK")))
            return line->mid(3).split(u' ', Qt::SkipEmptyParts);
    }
    return {};
}

} // namespace

Pop3Session::Pop3Session(const MailEndpoint &endpoint)
    : m_curl(std::make_unique<MailCurl>(endpoint, "pop3", "pop3s",
        QStringList { QStringLiteral("NOOP"), QStringLiteral("STAT"), QStringLiteral("LIST"), QStringLiteral("RETR"),
            QStringLiteral("DELE"), QStringLiteral("QUIT") }))
{
}

Pop3Session::~Pop3Session()
{
    if (m_open)
        m_curl->dropConnection();
}

void Pop3Session::open()
{
    if (m_open)
        m_curl->dropConnection();
    m_open = false;
    command(QStringLiteral("NOOP"));
    m_open = true;
}

int Pop3Session::messageCount()
{
    requireOpen();
    bool ok = false;
    const int count = replyWords(QStringList { command(QStringLiteral("STAT")) }).value(0).toInt(&ok);
    if (!ok)
        throw NetworkError(
            QStringLiteral("The mail server %1 did not say how many messages it holds.").arg(m_curl->endpoint().host));
    return count;
}

QByteArray Pop3Session::retrieve(int number, qint64 maxBytes)
{
    requireOpen();
    bool ok = false;
    const qint64 size = replyWords(QStringList { command(QStringLiteral("LIST"), number) }).value(1).toLongLong(&ok);
    if (!ok)
        throw NetworkError(QStringLiteral("The mail server %1 did not give the size of message %2.")
                               .arg(m_curl->endpoint().host)
                               .arg(number));
    if (size > maxBytes)
        throw InputError(
            QStringLiteral("Message %1 on the mail server is larger than %2 bytes.").arg(number).arg(maxBytes));

    Download download { {}, maxBytes, false, m_curl.get() };
    download.data.reserve(qsizetype(size));
    CURL *curl = m_curl->handle();
    curl_easy_setopt(curl, CURLOPT_URL, m_curl->url(QStringLiteral("/%1").arg(number)).constData());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeDownload);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
    try {
        performOnOpenConnection(QStringLiteral("Fetching message %1").arg(number));
    } catch (const NetworkError &) {
        if (download.tooLarge)
            throw InputError(
                QStringLiteral("Message %1 on the mail server is larger than %2 bytes.").arg(number).arg(maxBytes));
        throw;
    }
    // curl also ends a message where the connection breaks: one of another
    // size than listed counts only while the connection still answers.
    if (download.data.size() != size)
        command(QStringLiteral("NOOP"));
    return download.data;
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
    m_curl->dropConnection();
    m_open = false;
}

QString Pop3Session::command(const QString &name, int number)
{
    CURL *curl = m_curl->handle();
    curl_easy_setopt(
        curl, CURLOPT_URL, m_curl->url(number > 0 ? QStringLiteral("/%1").arg(number) : QString()).constData());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, name.toLatin1().constData());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    const QString what = number > 0 ? QStringLiteral("%1 %2").arg(name).arg(number) : name;
    if (m_open)
        performOnOpenConnection(what);
    else
        m_curl->perform(what);
    const QStringList &replies = m_curl->replies();
    return replies.isEmpty() ? QString() : replies.last();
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
    if (m_curl->madeNewConnection()) {
        m_curl->dropConnection();
        m_open = false;
        throw NetworkError(QStringLiteral("The connection to the mail server %1 was lost; nothing marked was deleted.")
                               .arg(m_curl->endpoint().host));
    }
}

/*
 * Sends mail over SMTP through one MailCurl handle that lives as long as the session. The
 * constructor sets the URL and upload mode once. Each send points the handle at its sender,
 * recipients and message for one perform, then takes the recipient list and read data off again,
 * because both refer to objects that die when send returns.
 */
#include "exchange/SmtpSession.h"

#include "exchange/MailCurl.h"

#include <cstring>

namespace {

struct Upload
{
    // A reference, so the message must stay alive for the whole transfer; send's caller keeps it
    // until perform returns.
    const QByteArray &message;
    qsizetype offset = 0;
};

size_t readUpload(char *buffer, size_t size, size_t count, void *data)
{
    auto *upload = static_cast<Upload *>(data);
    // Example: a 1000-byte message at offset 800 with a 512-byte buffer leaves 200 and copies 200.
    // The next call returns 0, which ends the upload.
    const size_t left = size_t(upload->message.size() - upload->offset);
    const size_t n = std::min(size * count, left);
    std::memcpy(buffer, upload->message.constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

struct Recipients
{
    curl_slist *list = nullptr;
    // Frees the list on every exit from send, whether by return or by throw.
    ~Recipients() { curl_slist_free_all(list); }
};

} // namespace

SmtpSession::SmtpSession(const MailEndpoint &endpoint)
    : m_curl(std::make_unique<MailCurl>(endpoint, "smtp", "smtps", QStringList { QStringLiteral("MAIL FROM") }))
{
    CURL *curl = m_curl->handle();
    curl_easy_setopt(curl, CURLOPT_URL, m_curl->url().constData());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readUpload);
}

SmtpSession::~SmtpSession() = default;

void SmtpSession::send(const QString &from, const QStringList &recipients, const QByteArray &message)
{
    if (recipients.isEmpty())
        throw InputError(QStringLiteral("A mail needs at least one recipient."));
    Recipients to;
    for (const QString &recipient : recipients) {
        // Each recipient is trimmed and put in angle brackets, so " a@b " becomes "<a@b>".
        // curl_slist_append copies the string, so the temporary may die right after the call.
        curl_slist *next = curl_slist_append(to.list, (u'<' + recipient.trimmed() + u'>').toUtf8().constData());
        // On failure the list built so far is still in to.list, and its destructor frees it.
        if (!next)
            throw NetworkError(QStringLiteral("Out of memory for the recipients of a mail."));
        to.list = next;
    }
    Upload upload { message };
    CURL *curl = m_curl->handle();
    // libcurl copies string options, so the temporary bytes may die at the end of this line.
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, (u'<' + from.trimmed() + u'>').toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, to.list);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    // The announced size tells libcurl where the upload ends.
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    // Reset is declared after to and upload, so it is destroyed before them. Even when perform
    // throws, the handle never keeps pointers to them.
    struct Reset
    {
        CURL *curl;
        ~Reset()
        {
            curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
            curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
        }
    } reset { curl };
    m_curl->perform(QStringLiteral("Sending the mail"));
}

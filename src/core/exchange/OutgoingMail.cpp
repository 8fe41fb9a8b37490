/*
 * Builds the raw bytes of one outgoing mail with GMime. The attachment is read from disk first,
 * then the headers are set, a two-part multipart/mixed body is attached, and the whole is written
 * with CRLF lines into a memory stream. GMime objects are held in GObjectPtr wrappers. The plain
 * GLib allocations (the date, the message id and the format options) are released by hand right
 * after use.
 */
#include "exchange/OutgoingMail.h"

#include "Clock.h"
#include "CoreError.h"
#include "exchange/GObjectPtr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A leaf part holding content, to be written in base64.
GMimePart *newPart(const char *type, const char *subtype, const QByteArray &content)
{
    // The part is returned unwrapped; each caller below puts it into a GObjectPtr at once.
    GMimePart *part = g_mime_part_new_with_type(type, subtype);
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(content.constData(), size_t(content.size())));
    // GMIME_CONTENT_ENCODING_DEFAULT marks the wrapped bytes as raw, not yet encoded; the base64
    // set on the part is the encoding applied when the message is written.
    GObjectPtr<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.get());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return part;
}

QByteArray readAttachment(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("The file %1 cannot be read for mailing.").arg(QDir::toNativeSeparators(path)),
            file.errorString());
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("The file %1 cannot be read for mailing.").arg(QDir::toNativeSeparators(path)),
            file.errorString());
    return content;
}

} // namespace

QByteArray ComposeMail(const OutgoingMail &mail)
{
    // Read before EnsureGMime and before any message exists, so a missing or unreadable file fails
    // with FileError without building anything.
    const QByteArray content = readAttachment(mail.attachmentPath);
    EnsureGMime();

    GObjectPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM, nullptr, mail.from.toUtf8().constData());
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_TO, nullptr, mail.to.toUtf8().constData());
    g_mime_message_set_subject(message.get(), mail.subject.toUtf8().constData(), nullptr);

    // The Date header comes from Clock::now() in whole seconds, UTC. The local GDateTime reference
    // is released once the message has been given the date.
    GDateTime *date = g_date_time_new_from_unix_utc(Clock::now().toSecsSinceEpoch());
    g_mime_message_set_date(message.get(), date);
    g_date_time_unref(date);

    const QString domain = mail.from.section(u'@', -1);
    char *messageId = g_mime_utils_generate_message_id(domain.isEmpty() ? "localhost" : domain.toUtf8().constData());
    g_mime_message_set_message_id(message.get(), messageId);
    g_free(messageId);

    GObjectPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(mixed.get()), "charset", "us-ascii");

    GObjectPtr<GMimePart> text(newPart("text", "plain", QByteArray()));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(text.get()), "charset", "windows-874");
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(text.get()));

    GObjectPtr<GMimePart> attachment(newPart("application", "xml", content));
    g_mime_object_set_disposition(GMIME_OBJECT(attachment.get()), GMIME_DISPOSITION_ATTACHMENT);
    // Only the last path component becomes the attachment name, so the folders of attachmentPath
    // are not sent.
    g_mime_part_set_filename(attachment.get(), QFileInfo(mail.attachmentPath).fileName().toUtf8().constData());
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(attachment.get()));

    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));

    GMimeFormatOptions *options = g_mime_format_options_new();
    // DOS newline format makes every header and body line end in CRLF, as the message is to be
    // sent over SMTP.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    GObjectPtr<GMimeStream> out(g_mime_stream_mem_new());
    const ssize_t written = g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), options, out.get());
    // The options are freed before the result is checked, so a failed write throws without leaving
    // them allocated.
    g_mime_format_options_free(options);
    if (written < 0)
        throw FileError(QStringLiteral("The mail for %1 cannot be composed.").arg(mail.subject));
    // The bytes are copied into the returned QByteArray before out releases the stream at the end
    // of the function.
    const GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
}

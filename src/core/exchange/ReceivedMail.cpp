/*
 * Parses a raw mail with GMime into its subject, its single sender address and a flat list of
 * parts. It also turns an attachment name taken from a mail into a plain file name. collectLeaves
 * walks the MIME tree depth first, descending into multiparts and decoding each ordinary part into
 * a ReceivedPart. A mail embedded in the mail is kept whole as one re-serialized part rather than
 * opened. Nesting past maxNesting, an undecodable part, or bytes GMime cannot build a message from
 * end parsing with InputError.
 */
#include "exchange/ReceivedMail.h"

#include "CoreError.h"
#include "exchange/GObjectPtr.h"

#include <algorithm>

namespace {

// Deeper nesting than any answer mail has; refused so that a crafted mail
// cannot exhaust the stack.
constexpr int maxNesting = 32;

// The longest attachment name kept, in UTF-8 bytes: room for the stamp the
// store puts before it and ".part" within the 255 bytes of a file name.
constexpr qsizetype maxNameBytes = 200;

// Copies the bytes out of the stream, so the result stays valid after the stream's wrapper
// releases it.
QByteArray bytesOf(GMimeStream *memoryStream)
{
    const GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memoryStream));
    return QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
}

QString text(const char *utf8)
{
    // GMime gives null for an absent header or parameter; that becomes an empty QString.
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

ReceivedPart leafPart(GMimePart *part)
{
    ReceivedPart leaf;
    leaf.fileName = text(g_mime_part_get_filename(part));
    // A part counts as an attachment when it carries a file name, whatever its disposition, or
    // when GMime reports an attachment disposition without a name.
    leaf.attachment = !leaf.fileName.isEmpty() || g_mime_part_is_attachment(part);
    if (GMimeDataWrapper *content = g_mime_part_get_content(part)) {
        GObjectPtr<GMimeStream> out(g_mime_stream_mem_new());
        // Writing through the data wrapper undoes the transfer encoding, so content holds the
        // file's own bytes rather than base64. A part with no content is still listed, with empty
        // content.
        if (g_mime_data_wrapper_write_to_stream(content, out.get()) < 0)
            throw InputError(QStringLiteral("A part of the mail cannot be decoded."));
        leaf.content = bytesOf(out.get());
    }
    return leaf;
}

// A mail carried inside the mail: one part holding it whole.
ReceivedPart embeddedMessage(GMimeMessagePart *part)
{
    ReceivedPart leaf;
    GMimeObject *object = GMIME_OBJECT(part);
    // Only the Content-Disposition filename is read; an embedded mail without one gets an empty
    // name but still counts as an attachment.
    leaf.fileName = text(g_mime_object_get_content_disposition_parameter(object, "filename"));
    leaf.attachment = true;
    if (GMimeMessage *message = g_mime_message_part_get_message(part)) {
        GMimeFormatOptions *options = g_mime_format_options_new();
        // CRLF line ends, as for the mails this program composes.
        g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
        GObjectPtr<GMimeStream> out(g_mime_stream_mem_new());
        const ssize_t written = g_mime_object_write_to_stream(GMIME_OBJECT(message), options, out.get());
        g_mime_format_options_free(options);
        if (written < 0)
            throw InputError(QStringLiteral("A mail inside the mail cannot be read."));
        leaf.content = bytesOf(out.get());
    }
    return leaf;
}

void collectLeaves(GMimeObject *object, int depth, QList<ReceivedPart> &parts)
{
    // The body is at depth 0 and each multipart level adds one. A multipart at depth 32 may still
    // be opened, but any child it has is at 33 and throws before it is read.
    if (depth > maxNesting)
        throw InputError(QStringLiteral("The mail nests its parts more than %1 levels deep.").arg(maxNesting));
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        // The recursion keeps document order: parts arrive in the order they appear in the mail.
        for (int i = 0; i < count; ++i)
            collectLeaves(g_mime_multipart_get_part(multipart, i), depth + 1, parts);
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        parts << embeddedMessage(GMIME_MESSAGE_PART(object));
    } else if (GMIME_IS_PART(object)) {
        parts << leafPart(GMIME_PART(object));
    }
}

// The address of the one mailbox a From header names; empty for none,
// several or a group.
QString senderOf(GMimeMessage *message)
{
    InternetAddressList *from = g_mime_message_get_from(message);
    // No From header, or several addresses in it, give an empty sender, which
    // MailSite::trustsSender refuses because it needs an '@' inside the address.
    if (!from || internet_address_list_length(from) != 1)
        return {};
    InternetAddress *address = internet_address_list_get_address(from, 0);
    // A group counts as one entry in the list but is not a mailbox, so it also gives no sender.
    if (!INTERNET_ADDRESS_IS_MAILBOX(address))
        return {};
    return text(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))).trimmed();
}

} // namespace

ReceivedMail ReceivedMail::parse(const QByteArray &raw)
{
    EnsureGMime();
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size())));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message)
        throw InputError(QStringLiteral("The mail cannot be read as a message."));

    ReceivedMail mail;
    mail.subject = text(g_mime_message_get_subject(message.get()));
    mail.from = senderOf(message.get());
    // A message without a body part yields no parts but keeps its subject and sender.
    if (GMimeObject *body = g_mime_message_get_mime_part(message.get()))
        collectLeaves(body, 0, mail.parts);
    return mail;
}

QString SafeAttachmentName(const QString &outside)
{
    // Keeps only what follows the last '/' or '\', so "a/b\c.xml" gives "c.xml". With neither
    // separator the maximum is -1 and the whole name is kept.
    QString name = outside.mid(std::max(outside.lastIndexOf(u'/'), outside.lastIndexOf(u'\\')) + 1);
    for (QChar &c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("<>:\"|?*").contains(c))
            c = u'_';
    name = name.trimmed();
    // Drops characters from the front, a surrogate pair at once so no half character is left,
    // until the UTF-8 form fits maxNameBytes. The end, which holds the extension, is kept.
    while (name.toUtf8().size() > maxNameBytes)
        name.remove(0, name.at(0).isHighSurrogate() ? 2 : 1);
    name = name.trimmed(); // the shortening may have bared a blank
    // An empty name, or one made only of dots such as "." or "..", becomes "attachment", so the
    // name never refers to the folder itself or its parent.
    if (name.isEmpty() || name.count(u'.') == name.size())
        return QStringLiteral("attachment");
    return name;
}

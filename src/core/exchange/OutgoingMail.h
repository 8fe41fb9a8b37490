#pragma once

#include <QByteArray>
#include <QString>

struct OutgoingMail
{
    QString from;
    QString to;
    QString subject;
    QString attachmentPath;
};

// The complete message (CRLF lines) that carries one file: multipart/mixed
// with the message charset us-ascii; first an empty text/plain part, charset
// windows-874, in base64; then the file as application/xml in base64, named by
// its file name. Dated Clock::now(). Throws FileError when the attachment
// cannot be read.
QByteArray ComposeMail(const OutgoingMail &mail);

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One leaf part of a received mail.
struct ReceivedPart
{
    bool attachment = false; // has a file name or the disposition "attachment"
    QString fileName; // as the mail names it: untrusted
    QByteArray content; // transfer encoding undone
};

// A received mail as the answer handling needs it.
struct ReceivedMail
{
    QString subject; // encoded words decoded
    QString from; // the address of From when it names one mailbox, else empty
    QList<ReceivedPart> parts; // every leaf part in order, text parts too

    // Throws InputError when the message cannot be read or nests too deeply.
    static ReceivedMail parse(const QByteArray &raw);
};

// A file name from outside made safe to put into the receive folder: the text
// after the last "/" or "\", without control characters and without those
// that Windows refuses, without blanks around it, at most 200 bytes (its end
// kept); "attachment" when nothing usable is left.
QString SafeAttachmentName(const QString &outside);

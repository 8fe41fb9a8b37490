#pragma once

#include <QByteArray>
#include <QString>

// The ZIP archives of the web API route (libzip): an upload holds the signed
// file as its one member; a downloaded payload is read from memory.
class WebApiArchive
{
public:
    // Writes the archive archivePath with file as its only member, stored
    // under its file name with the fastest compression; returns the archive's
    // bytes. Throws FileError.
    static QByteArray create(const QString &file, const QString &archivePath);

    // Opens payload bytes; isOpen() is false when they are no ZIP archive.
    explicit WebApiArchive(const QByteArray &payload);
    ~WebApiArchive();
    WebApiArchive(const WebApiArchive &) = delete;
    WebApiArchive &operator=(const WebApiArchive &) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    // The name of the first member as stored; "" when there is none.
    QString firstMemberName() const;
    // The bytes of the first member. Throws FileError when it cannot be read
    // or is larger than maxBytes.
    QByteArray readFirstMember(qint64 maxBytes) const;

private:
    QByteArray m_payload; // libzip reads it in place
    struct zip *m_zip = nullptr;
};

// Whether an archive member name can stand as a file name in the receive
// folder: no folder part ("/" or "\"), no drive or stream (":"), not "." or
// "..", no control character, not empty.
bool IsPlainMemberName(const QString &name);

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

// Why name cannot stand as a file name in the receive folder on any system
// the program runs on, as a phrase after the name ("is longer than 100
// characters"); "" when it can. Refused: empty names, names longer than
// maxLength characters, control characters and any of < > : " / \ | ? *, a
// closing dot or blank (Windows drops them, so "." and ".." too), and the
// device names of Windows (CON, PRN, AUX, NUL, COM0-9, LPT0-9, with any
// extension).
QString MemberNameProblem(const QString &name, qsizetype maxLength);

// The longest member name a payload may have.
constexpr qsizetype maxMemberNameLength = 100;

// Whether an archive member name can stand as a file name in the receive
// folder: MemberNameProblem with maxMemberNameLength finds nothing.
bool IsPlainMemberName(const QString &name);

#pragma once

#include <QByteArray>
#include <QString>

// Reads a file that comes from outside (an answer, a document to check)
// whole, refusing it before opening when it is no regular file or larger
// than maxBytes, and again when it grew while being read. Answers why it
// cannot be read ("it does not exist", "it is larger than the limit of N
// bytes" followed by limitNote, ...); empty when data holds its bytes.
QString ReadLimitedFile(const QString &path, qint64 maxBytes, QByteArray &data, const QString &limitNote = {});

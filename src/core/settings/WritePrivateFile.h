#pragma once

#include <QByteArray>
#include <QString>

// Writes content to a temporary file beside path, readable and writable by
// the owner only, and renames it over path. Throws FileError naming the path;
// what names the kind of file ("settings file", "key file").
void WritePrivateFile(const QString &path, const QByteArray &content, const QString &what);

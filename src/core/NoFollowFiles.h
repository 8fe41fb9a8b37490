#pragma once

#include <QByteArray>
#include <QString>

// Moves and writes of files in the program's folders that never act through
// a symbolic link: a link at the source or the destination is refused and
// the file stays where it was. Each throws FileError naming the paths and
// the reason.

// Renames from to to on one file system (never a copy); a regular file at
// to is replaced when replace is set, else refused.
void MoveFileNoFollow(const QString &from, const QString &to, bool replace);
// Writes content into path, which must not exist yet.
void WriteNewFileNoFollow(const QString &path, const QByteArray &content);
// Makes the folder path with its parents when missing; refuses a link standing at path.
void MakeFolderNoFollow(const QString &path);

#pragma once

#include <QDateTime>
#include <QString>

// Time stamp of mailed and received files: "yyyymmddHHMMSS" followed by the
// milliseconds without leading zeros.
QString FileTimeStamp(const QDateTime &moment);

// The attachment for a signed file. For the renaming host the file is renamed
// in its folder to fileTag + E, E being the part of its name from the first
// "." once every ".sign" is removed (the whole name without a "."), trimmed:
// "CMAN_R.xml.sign" becomes fileTag + ".xml". A file already standing under
// the new name is replaced. Otherwise the file itself. Throws FileError.
QString PrepareAttachment(const QString &signedPath, const QString &fileTag, bool renamingHost);

// Moves a mailed attachment to <xmlFolder>/BAK/<name>.<FileTimeStamp(Clock::now())>.bak,
// making the folder when missing and replacing a file of that name; returns
// the new path. Throws FileError.
QString MoveToSentBackup(const QString &attachmentPath, const QString &xmlFolder);

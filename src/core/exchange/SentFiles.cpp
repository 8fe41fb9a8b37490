/*
 * Turns a signed file into the attachment that gets mailed, and moves that attachment into a BAK
 * folder beside the XML files once it is sent. PrepareAttachment runs before sending and
 * MoveToSentBackup after it; both move files with MoveFileNoFollow. FileTimeStamp makes the backup
 * name unique down to the millisecond.
 */
#include "exchange/SentFiles.h"

#include "Clock.h"
#include "CoreError.h"
#include "NoFollowFiles.h"

#include <QDir>
#include <QFileInfo>

QString FileTimeStamp(const QDateTime &moment)
{
    // The 14 fixed digits are followed by 1 to 3 digits of milliseconds, so a moment at 7 ms ends
    // in "7" and one at 70 ms ends in "70".
    return moment.toString(QStringLiteral("yyyyMMddHHmmss")) + QString::number(moment.time().msec());
}

QString PrepareAttachment(const QString &signedPath, const QString &fileTag, bool renamingHost)
{
    const QFileInfo info(signedPath);
    if (!info.isFile())
        throw FileError(QStringLiteral("The signed file %1 does not exist.").arg(QDir::toNativeSeparators(signedPath)));
    // What a link points at is never mailed: the sent file could not be moved aside afterwards.
    if (info.isSymLink())
        throw FileError(
            QStringLiteral("The signed file %1 is a symbolic link.").arg(QDir::toNativeSeparators(signedPath)));
    if (!renamingHost)
        return signedPath;

    QString name = info.fileName();
    // QString::remove drops every occurrence, not only a trailing one, so "a.sign.xml" becomes
    // "a.xml".
    name.remove(QStringLiteral(".sign"));
    const qsizetype dot = name.indexOf(u'.');
    // With fileTag "T", "CMAN_R.xml" has its first dot at index 6 and gives "T.xml". "README" has
    // no dot and gives "TREADME".
    const QString newName = fileTag + (dot < 0 ? name : name.mid(dot)).trimmed();
    // The tag is joined in unchecked and could carry a separator, which would move the file out of
    // its folder.
    if (newName.contains(u'/') || newName.contains(u'\\'))
        throw FileError(QStringLiteral("The attachment name %1 is no file name.").arg(newName));
    const QString newPath = info.dir().filePath(newName);
    // A file that already has the new name is not moved onto itself.
    if (newPath != signedPath)
        MoveFileNoFollow(signedPath, newPath, true);
    return newPath;
}

QString MoveToSentBackup(const QString &attachmentPath, const QString &xmlFolder)
{
    const QDir backup(QDir(xmlFolder).filePath(QStringLiteral("BAK")));
    MakeFolderNoFollow(backup.path());
    const QString target = backup.filePath(
        QFileInfo(attachmentPath).fileName() + u'.' + FileTimeStamp(Clock::now()) + QStringLiteral(".bak"));
    MoveFileNoFollow(attachmentPath, target, true);
    return target;
}

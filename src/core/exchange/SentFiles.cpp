#include "exchange/SentFiles.h"

#include "Clock.h"
#include "CoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Moves from to to, replacing a file that stands at to.
void moveReplacing(const QString &from, const QString &to, const QString &what)
{
    if (QFileInfo::exists(to) && !QFile::remove(to))
        throw FileError(QStringLiteral("The file %1 cannot be replaced.").arg(QDir::toNativeSeparators(to)), what);
    QFile file(from);
    if (!file.rename(to))
        throw FileError(QStringLiteral("The file %1 cannot be moved to %2.")
                            .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to)),
            file.errorString());
}

} // namespace

QString FileTimeStamp(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyyMMddHHmmss")) + QString::number(moment.time().msec());
}

QString PrepareAttachment(const QString &signedPath, const QString &fileTag, bool renamingHost)
{
    const QFileInfo info(signedPath);
    if (!info.isFile())
        throw FileError(QStringLiteral("The signed file %1 does not exist.").arg(QDir::toNativeSeparators(signedPath)));
    if (!renamingHost)
        return signedPath;

    QString name = info.fileName();
    name.remove(QStringLiteral(".sign"));
    const qsizetype dot = name.indexOf(u'.');
    const QString newName = fileTag + (dot < 0 ? name : name.mid(dot)).trimmed();
    if (newName.contains(u'/') || newName.contains(u'\\'))
        throw FileError(QStringLiteral("The attachment name %1 is no file name.").arg(newName));
    const QString newPath = info.dir().filePath(newName);
    if (newPath != signedPath)
        moveReplacing(signedPath, newPath, QStringLiteral("renaming the attachment"));
    return newPath;
}

QString MoveToSentBackup(const QString &attachmentPath, const QString &xmlFolder)
{
    const QDir backup(QDir(xmlFolder).filePath(QStringLiteral("BAK")));
    if (!backup.mkpath(QStringLiteral(".")))
        throw FileError(QStringLiteral("The folder %1 cannot be made.").arg(QDir::toNativeSeparators(backup.path())));
    const QString target = backup.filePath(
        QFileInfo(attachmentPath).fileName() + u'.' + FileTimeStamp(Clock::now()) + QStringLiteral(".bak"));
    moveReplacing(attachmentPath, target, QStringLiteral("moving the mailed file to the back-up folder"));
    return target;
}

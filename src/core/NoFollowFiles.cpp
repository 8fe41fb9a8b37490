/*
 * Wraps the platform's link-refusing rename, create and link test for Qt paths; a non-empty
 * problem text from the platform becomes a FileError that shows native separators.
 */
#include "NoFollowFiles.h"

#include "CoreError.h"
#include "platform/FileMoves.h"

#include <QDir>
#include <QFileInfo>

namespace {

std::filesystem::path native(const QString &path)
{
    // Paths reach the platform layer as UTF-16 with native separators, so non-ASCII names keep
    // their characters.
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdU16String());
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

void MoveFileNoFollow(const QString &from, const QString &to, bool replace)
{
    // An empty problem string means success, and any other text becomes the error's reason.
    const std::string problem = Platform::RenameNoFollow(native(from), native(to), replace);
    if (!problem.empty())
        throw FileError(QStringLiteral("The file %1 cannot be moved to %2: %3")
                            .arg(shown(from), shown(to), QString::fromStdString(problem)));
}

void WriteNewFileNoFollow(const QString &path, const QByteArray &content)
{
    const std::string problem = Platform::CreateNewNoFollow(native(path), content.constData(), size_t(content.size()));
    if (!problem.empty())
        throw FileError(
            QStringLiteral("The file %1 cannot be written: %2").arg(shown(path), QString::fromStdString(problem)));
}

void MakeFolderNoFollow(const QString &path)
{
    // The link test covers path itself, not its parents, before mkpath makes whatever is missing.
    if (Platform::IsLink(native(path)))
        throw FileError(QStringLiteral("The folder %1 cannot be used: it is a symbolic link").arg(shown(path)));
    if (!QDir().mkpath(path))
        throw FileError(QStringLiteral("The folder %1 cannot be made.").arg(shown(path)));
}

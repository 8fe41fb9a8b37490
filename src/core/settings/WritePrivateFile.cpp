/*
 * Writes secret-bearing files through QSaveFile, so path keeps its old content until the
 * owner-only temporary file is renamed over it by commit.
 */
#include "settings/WritePrivateFile.h"

#include "CoreError.h"

#include <QDir>
#include <QSaveFile>

void WritePrivateFile(const QString &path, const QByteArray &content, const QString &what)
{
    QSaveFile file(path);
    // The reason is read before cancelWriting discards the temporary file, so the message names
    // the original failure.
    const auto fail = [&] {
        const QString reason = file.errorString();
        file.cancelWriting();
        return FileError(
            QStringLiteral("The %1 %2 cannot be written: %3").arg(what, QDir::toNativeSeparators(path), reason));
    };
    // Permissions before content: the secrets are never readable by others, not even in the temporary file.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw fail();
    // A short write counts as a failure.
    if (file.write(content) != content.size())
        throw fail();
    // Until commit succeeds, path still holds its previous content.
    if (!file.commit())
        throw FileError(QStringLiteral("The %1 %2 cannot be written: %3")
                            .arg(what, QDir::toNativeSeparators(path), file.errorString()));
}

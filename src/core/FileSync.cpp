/*
 * Flushes files that were already written. On Linux it runs one syncfs per file system, reached
 * through the files' folders; elsewhere it opens each file and flushes it. Any failure throws
 * FileError naming that folder or file.
 */
#include "FileSync.h"

#include "CoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

[[noreturn]] void fail(const QString &path)
{
    throw FileError(QStringLiteral("The file %1 cannot be written to disk.").arg(QDir::toNativeSeparators(path)));
}

} // namespace

void SyncWrittenFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
#if defined(Q_OS_LINUX)
    // One syncfs covers every file and folder entry of the file system.
    QStringList folders;
    // Each distinct parent folder is opened only once, so ten files in one folder cost a single
    // open.
    for (const QString &path : paths) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    QList<dev_t> done;
    for (const QString &folder : std::as_const(folders)) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            fail(folder);
        struct stat info
        {
        };
        // The device number tells whether this file system was already synced; when fstat fails,
        // known stays false and syncfs still runs.
        const bool known = ::fstat(fd, &info) == 0 && done.contains(info.st_dev);
        const bool synced = known || ::syncfs(fd) == 0;
        if (!known)
            done << info.st_dev;
        ::close(fd);
        if (!synced)
            fail(folder);
    }
#else
    // Each file is reopened by path, and the first one that cannot be opened or flushed throws,
    // leaving later files in the list unflushed.
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            fail(path);
#if defined(Q_OS_WIN)
        const bool synced = ::_commit(file.handle()) == 0;
#else
        const bool synced = ::fsync(file.handle()) == 0;
#endif
        if (!synced)
            fail(path);
    }
#endif
}

/*
 * Takes the lock file beside a settings file, trying for up to 20 seconds. If that fails, it
 * throws a FileError whose message separates three cases: a lock held by another program, no
 * permission to create the lock file, and any other failure.
 */
#include "settings/IniFileLock.h"

#include "CoreError.h"

#include <QDir>

namespace {

constexpr int waitMilliseconds = 20000;

} // namespace

IniFileLock::IniFileLock(const QString &iniPath)
    : m_lock(iniPath + QStringLiteral(".lock"))
{
    // On success the constructor returns at once, and QLockFile releases the lock when m_lock is
    // destroyed with this object.
    if (m_lock.tryLock(waitMilliseconds))
        return;
    const QString path = QDir::toNativeSeparators(iniPath);
    const QString lockPath = QDir::toNativeSeparators(iniPath + QStringLiteral(".lock"));
    switch (m_lock.error()) {
    case QLockFile::LockFailedError:
        throw FileError(
            QStringLiteral("The settings file %1 is being changed by another program; try again.").arg(path));
    case QLockFile::PermissionError:
        throw FileError(
            QStringLiteral("The settings file %1 cannot be changed: no permission to create its lock file %2.")
                .arg(path, lockPath));
    default:
        throw FileError(QStringLiteral("The settings file %1 cannot be changed: its lock file %2 cannot be created.")
                            .arg(path, lockPath));
    }
}

IniFileLock::~IniFileLock() = default;

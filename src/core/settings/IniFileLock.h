#pragma once

#include <QLockFile>
#include <QString>

// Holds the lock file beside a settings file ("cman.ini.lock") while one
// writer reads, changes and writes it; other writers wait. A lock left by a
// program that ended without releasing it is taken over.
class IniFileLock
{
public:
    // Throws FileError naming the settings file when the lock cannot be had
    // within a few seconds.
    explicit IniFileLock(const QString &iniPath);
    ~IniFileLock();
    IniFileLock(const IniFileLock &) = delete;
    IniFileLock &operator=(const IniFileLock &) = delete;

private:
    QLockFile m_lock;
};

#pragma once

#include <QByteArray>
#include <QString>
#include <array>

// The key of the authenticated secrets of a settings file: the site key file
// "cman.key" beside cman.ini when there is one, otherwise a key derived from
// the build's settings key. The key file holds one line: 32 random bytes in
// Base64. On Unix it must be readable and writable by its owner only.
class SettingsKey
{
public:
    static constexpr std::size_t size = 32;
    using Bytes = std::array<unsigned char, size>;

    ~SettingsKey();
    SettingsKey(const SettingsKey &other) = default;
    SettingsKey &operator=(const SettingsKey &other) = default;

    // The one place that decides which key a settings file uses. Throws
    // FileError for a key file that cannot be read, is not a key, or that
    // other users can read or change.
    static SettingsKey forSettingsFile(const QString &iniPath);
    static SettingsKey fromBuild();
    static SettingsKey random();

    // "cman.key" in the folder of iniPath.
    static QString keyFilePath(const QString &iniPath);

    // The key file's content.
    QByteArray fileContent() const;

    const unsigned char *data() const { return m_bytes.data(); }

private:
    SettingsKey();
    Bytes m_bytes {};
};

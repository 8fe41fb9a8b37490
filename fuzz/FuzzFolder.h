#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// The input of one run as bytes.
QByteArray FuzzBytes(const uint8_t *data, size_t size);

// A private folder (under TMPDIR) for parsers that read from a path, removed
// when the process ends. Each write removes the file of the last one (the
// parsers read, they leave nothing else), so no run sees a file of another.
class FuzzFolder
{
public:
    FuzzFolder();

    // Writes content as the file name (a plain name) and answers its path.
    QString write(const QString &name, const QByteArray &content);

private:
    QTemporaryDir m_dir;
    QString m_last;
};

/*
 * Hands fuzz targets their input as bytes and a temporary folder that holds one input file at a
 * time: each write first deletes the previous file, then creates the new one.
 */
#include "FuzzFolder.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

QByteArray FuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

namespace {

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "fuzz folder: %s\n", qUtf8Printable(what));
    std::abort();
}

} // namespace

FuzzFolder::FuzzFolder()
{
    if (!m_dir.isValid())
        fail(QStringLiteral("cannot make a temporary folder: ") + m_dir.errorString());
}

QString FuzzFolder::write(const QString &name, const QByteArray &content)
{
    if (!m_last.isEmpty() && QFile::exists(m_last) && !QFile::remove(m_last))
        fail(QStringLiteral("cannot remove ") + m_last);
    m_last = m_dir.filePath(name);
    QFile file(m_last);
    // NewOnly fails on a file that already exists, and a short write counts as a failure; both
    // abort the run.
    if (!file.open(QIODevice::NewOnly) || file.write(content) != content.size())
        fail(QStringLiteral("cannot write ") + m_last);
    return m_last;
}

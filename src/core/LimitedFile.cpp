#include "LimitedFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

QString ReadLimitedFile(const QString &path, qint64 maxBytes, QByteArray &data, const QString &limitNote)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("it does not exist");
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    const QString tooLarge = QStringLiteral("it is larger than the limit of %1 bytes%2").arg(maxBytes).arg(limitNote);
    if (info.size() > maxBytes)
        return tooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // Up to one byte past the limit, into a buffer as large as the file was
    // seen: one of maxBytes for every small file would be waste.
    data.resize(qsizetype(std::min(info.size(), maxBytes) + 1));
    qsizetype filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (filled > maxBytes)
                break;
            data.resize(qsizetype(std::min(qint64(filled) * 2, maxBytes) + 1)); // grown since
        }
        const qint64 read = file.read(data.data() + filled, data.size() - filled);
        if (read < 0) {
            data.clear();
            return file.errorString();
        }
        if (read == 0)
            break;
        filled += qsizetype(read);
    }
    data.resize(filled);
    if (data.size() > maxBytes) {
        data.clear();
        return tooLarge;
    }
    return {};
}

#include "LimitedFile.h"

#include <QFile>
#include <QFileInfo>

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
    data = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    if (data.size() > maxBytes) { // grown since
        data.clear();
        return tooLarge;
    }
    return {};
}

/*
 * Both public functions go through findLine(), which scans the file once and stops at the first
 * matching line.
 */
#include "lookups/WordInFile.h"

#include "CoreError.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

// The first line containing word and the position of word in it; -1 when none.
qsizetype findLine(const QString &word, const QString &fileName, QString &line)
{
    QFile file(fileName);
    // The open is checked before the empty-word case, so an unreadable file throws even for an
    // empty W.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw FileError(
            QStringLiteral("Cannot read the file %1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
    if (word.isEmpty())
        return -1;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    while (stream.readLineInto(&line)) {
        // indexOf here is case-sensitive.
        const qsizetype at = line.indexOf(word);
        if (at >= 0)
            return at;
    }
    // A read error ends readLineInto early. This check throws it instead of answering "not found".
    if (file.error() != QFileDevice::NoError)
        throw FileError(
            QStringLiteral("Cannot read the file %1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
    return -1;
}

} // namespace

bool CheckWordInFile(const QString &W, const QString &FileName)
{
    QString line;
    return findLine(W, FileName, line) >= 0;
}

QString GetWordInFile(const QString &W, const QString &FileName, int L)
{
    QString line;
    const qsizetype at = findLine(W, FileName, line);
    if (at < 0 || L <= 0)
        return QString();
    // For example, W "NO=" found at 4 with L 5 takes the characters from position 7. mid() gives
    // fewer at the end of the line and nothing for an empty line.
    return line.mid(at + W.size(), L);
}

// The document check over a file of any name and content. The input's first
// line is the file name (the check compares it with the document's reference
// number); when it is no plain name the file is called document.xml.
#include "FuzzFolder.h"

#include "documents/DocumentCheck.h"

#include <QRegularExpression>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzFolder folder;
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,99}$"));

    const QByteArray input = FuzzBytes(data, size);
    const qsizetype lineEnd = input.indexOf('\n');
    QString name = QString::fromLatin1(input.left(lineEnd < 0 ? 0 : lineEnd));
    if (!plainName.match(name).hasMatch())
        name = QStringLiteral("document.xml");
    const QString path = folder.write(name, lineEnd < 0 ? input : input.mid(lineEnd + 1));

    // Never throws: whatever is wrong is a problem of that file, said in words.
    for (const DocumentProblem &problem : DocumentCheck().check(path)) {
        if (problem.file != path || problem.reason.isEmpty())
            std::abort();
    }
    return 0;
}

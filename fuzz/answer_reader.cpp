// The answer reader over a customs response file of any content.
#include "FuzzFolder.h"

#include "CoreError.h"
#include "documents/TfrmCusresXml.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzFolder folder;
    const QString path = folder.write(QStringLiteral("answer.xml"), FuzzBytes(data, size));

    // A refused file must leave the records of the last file read as they were.
    TCusresMSG earlier;
    earlier.referenceNo = QStringLiteral("earlier");
    TfrmCusresXml reader;
    reader.MSGCusres = { earlier };
    try {
        reader.GetMessage2(path);
    } catch (const FileError &) {
        if (reader.MSGCusres != QList<TCusresMSG> { earlier })
            std::abort();
    }
    return 0;
}

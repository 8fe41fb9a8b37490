// A web API payload of any content as the route opens it: the first
// member's name, whether it may stand as a file name, and its bytes.
#include "FuzzFolder.h"

#include "CoreError.h"
#include "exchange/WebApiArchive.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr qint64 maxBytes = 1024 * 1024;
    const WebApiArchive archive(FuzzBytes(data, size));
    if (!archive.isOpen())
        return 0;
    // A name without a problem stands as a file name on its own.
    const QString name = archive.firstMemberName();
    if (MemberNameProblem(name, maxMemberNameLength).isEmpty()
        && (name.isEmpty() || name.size() > maxMemberNameLength || name.contains(u'/') || name.contains(u'\\')
            || name == QStringLiteral(".") || name == QStringLiteral("..")))
        std::abort();
    try {
        if (archive.readFirstMember(maxBytes).size() > maxBytes)
            std::abort();
    } catch (const FileError &) {
    }
    return 0;
}

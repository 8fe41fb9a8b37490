// A received mail of any content through the MIME walk, and the names its
// attachments would get in the receive folder.
#include "FuzzFolder.h"

#include "CoreError.h"
#include "exchange/ReceivedMail.h"

#include <cstdlib>

namespace {

// What the store relies on: one plain file name that fits beside its stamp.
bool isSafe(const QString &name)
{
    if (name.isEmpty() || name != name.trimmed() || name.toUtf8().size() > 200 || name.count(u'.') == name.size())
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("/\\<>:\"|?*").contains(c))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const ReceivedMail mail = ReceivedMail::parse(FuzzBytes(data, size));
        for (const ReceivedPart &part : mail.parts) {
            if (!isSafe(SafeAttachmentName(part.fileName)))
                std::abort();
        }
        if (!isSafe(SafeAttachmentName(mail.subject)))
            std::abort();
    } catch (const InputError &) {
    }
    return 0;
}

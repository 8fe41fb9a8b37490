// A received mail of any content through the MIME walk.
#include "FuzzFolder.h"

#include "CoreError.h"
#include "exchange/ReceivedMail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const ReceivedMail mail = ReceivedMail::parse(FuzzBytes(data, size));
    } catch (const InputError &) {
    }
    return 0;
}

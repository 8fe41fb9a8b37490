// A reply of the message-handling service of any content, read as the answer
// to a download and to an upload.
#include "FuzzFolder.h"

#include "CoreError.h"
#include "exchange/WebApiReply.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = FuzzBytes(data, size);
    try {
        if (const auto reply = WebApiReply::download(body, QStringLiteral("CMAA"))) {
            if (reply->resCode != QStringLiteral("00") || (reply->announced <= 0 && !reply->payloads.isEmpty()))
                std::abort();
            for (const WebApiPayload &payload : reply->payloads) {
                if (payload.transactionId.trimmed().isEmpty())
                    std::abort();
            }
        }
    } catch (const NetworkError &) {
    }

    int handed = 0;
    try {
        const int objects
            = WebApiReply::upload(body, QStringLiteral("CMAN_1.xml"), [&](const WebApiUploadReply &) { ++handed; });
        if (objects != handed || objects < 1)
            std::abort();
    } catch (const NetworkError &) {
    }
    return 0;
}

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// One payload of a download answer, its members as text.
struct WebApiPayload
{
    QString transactionId; // never blank
    QString documentType;
    QString payloadContent; // Base64 of a ZIP archive, as sent
    QString contentType;
    QString isPayloadCompress; // lower-cased
};

// The answer to a download request that the service granted (res_code "00").
struct WebApiDownloadReply
{
    QString resCode;
    QString resDesc;
    QString payloadItem; // the announced count as sent
    int announced = 0; // payloadItem as a number
    QList<WebApiPayload> payloads; // read only when announced is above 0
};

// One object of the answer to an upload.
struct WebApiUploadReply
{
    QString resCode;
    QString resDesc;
    QString transactionId;
};

// Reads the replies of the message-handling service from their raw bytes.
// A reply comes from outside: a text that nests arrays and objects deeper
// than maxDepth is refused by a linear scan before it is parsed, and only
// members that are text, numbers or true/false are read, so nothing walks a
// reply recursively. Every failure throws NetworkError with a text a user
// can read.
class WebApiReply
{
public:
    static constexpr int maxDepth = 64;

    // The answer to the download of documentType; nullopt for an empty body.
    // Throws when the body cannot be read, res_code is not "00", payloadItem
    // is no whole number, or payloads are announced and "payloads" is missing
    // or holds one that is no object or has no transaction id.
    static std::optional<WebApiDownloadReply> download(const QByteArray &body, const QString &documentType);

    // Walks the answer to the upload of fileName: one or more objects in a
    // row, each taken as the text up to its first "}". Hands each object to
    // each in order (an exception from each ends the walk); the number of
    // objects. Throws when an object cannot be read or there is none.
    static int upload(
        const QByteArray &body, const QString &fileName, const std::function<void(const WebApiUploadReply &)> &each);
};

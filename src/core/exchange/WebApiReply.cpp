/*
 * Reads the web API service's JSON answers into reply structures, scanning each text before
 * nlohmann::json parses it. Every text first passes a depth scan; parseObject then requires a JSON
 * object, and memberText turns single members into text. download reads one answer with a result
 * code and a list of payloads. upload splits a body into brace-delimited pieces, parses each as an
 * object and hands each to a callback.
 */
#include "exchange/WebApiReply.h"

#include "CoreError.h"

#include <nlohmann/json.hpp>

// Objects keyed by a sorted map: an ordered one looks every new member up
// one by one, which a reply of many members turns into a long stall.
using json = nlohmann::json;

namespace {

// Whether text nests arrays and objects deeper than maxDepth: one pass that
// skips strings. It counts every bracket the parser would open, so a text it
// lets through cannot take the parser deeper.
bool nestsDeeper(const QByteArray &text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        // Inside a string only escapes and the closing quote matter, so in "a\"[" the quote is
        // escaped and the bracket opens nothing.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Example: with maxDepth 2, "[[[" returns true at the third bracket, while "[][][]"
            // never goes above 1.
            if (++depth > maxDepth)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closer at depth 0 is ignored instead of going negative, so "]][[" still
            // counts its two openers.
            --depth;
        }
    }
    return false;
}

json parseObject(const QByteArray &text, const QString &what)
{
    if (nestsDeeper(text, WebApiReply::maxDepth))
        throw NetworkError(QStringLiteral("The web API service's answer to %1 is nested deeper than %2 levels.")
                               .arg(what)
                               .arg(WebApiReply::maxDepth));
    // With exceptions off, bad input yields a discarded value, which is checked next.
    json value = json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        throw NetworkError(QStringLiteral("The web API service's answer to %1 cannot be read.").arg(what),
            QString::fromUtf8(text.left(300)));
    return value;
}

// A member's value as text: a string as it is, a number or true/false as
// JSON writes it. An array or object where a value belongs is refused.
QString memberText(const json &object, const char *name, const QString &what)
{
    const auto it = object.find(name);
    // A missing member and a JSON null both give empty text.
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get_ref<const std::string &>());
    if (it->is_structured())
        throw NetworkError(QStringLiteral("The web API service's answer to %1 holds a list or an object as \"%2\".")
                               .arg(what, QString::fromLatin1(name)));
    // dump writes the JSON form, so 12 gives "12", 1.5 gives "1.5" and true gives "true".
    return QString::fromStdString(it->dump());
}

} // namespace

std::optional<WebApiDownloadReply> WebApiReply::download(const QByteArray &body, const QString &documentType)
{
    // An empty or blank body means no answer: nullopt, not an error.
    if (body.trimmed().isEmpty())
        return std::nullopt;
    const QString what = QStringLiteral("the download");
    const json answer = parseObject(body, what);
    WebApiDownloadReply reply;
    reply.resCode = memberText(answer, "res_code", what);
    reply.resDesc = memberText(answer, "res_desc", what);
    // Only the result code "00" counts as success. Any other code, an empty one too, is refused.
    if (reply.resCode != u"00")
        throw NetworkError(QStringLiteral("The web API service refused the download of %1: %2 %3")
                               .arg(documentType, reply.resCode, reply.resDesc));
    reply.payloadItem = memberText(answer, "payloadItem", what);
    bool whole = false;
    // toInt accepts a sign and refuses trailing text. " 3 " gives 3 after trimming, while "3x" and
    // "" fail.
    reply.announced = reply.payloadItem.trimmed().toInt(&whole);
    if (!whole)
        throw NetworkError(QStringLiteral("The web API service announced a payload count that is no whole number: %1")
                               .arg(reply.payloadItem.left(50)));
    // Zero or a negative count returns the reply without payloads, whatever "payloads" holds.
    if (reply.announced <= 0)
        return reply;

    const auto payloads = answer.find("payloads");
    if (payloads == answer.end() || !payloads->is_array())
        throw NetworkError(
            QStringLiteral("The web API service announced %1 payloads and sent none.").arg(reply.announced));
    for (const json &element : *payloads) {
        if (!element.is_object())
            throw NetworkError(QStringLiteral("A payload of the web API service's download cannot be read."));
        WebApiPayload payload;
        payload.transactionId = memberText(element, "transactionId", what);
        payload.documentType = memberText(element, "documentType", what);
        payload.payloadContent = memberText(element, "payloadContent", what);
        payload.contentType = memberText(element, "contentType", what);
        // Lowercased, so "True" becomes "true".
        payload.isPayloadCompress = memberText(element, "isPayloadCompress", what).toLower();
        // A payload whose transactionId is missing, null or blank fails the whole download.
        if (payload.transactionId.trimmed().isEmpty())
            throw NetworkError(QStringLiteral("A payload of the web API service's download has no transaction id."));
        reply.payloads << payload;
    }
    return reply;
}

int WebApiReply::upload(
    const QByteArray &body, const QString &fileName, const std::function<void(const WebApiUploadReply &)> &each)
{
    const QString what = QStringLiteral("the upload of ") + fileName;
    int objects = 0;
    qsizetype from = 0;
    for (;;) {
        // Each piece runs from the next "{" to the first "}" after from. "[{...},{...}]" with flat
        // objects gives two pieces and two calls.
        const qsizetype open = body.indexOf('{', from);
        const qsizetype close = body.indexOf('}', from);
        // The loop stops when either brace is missing or a "}" comes before the next "{". Any text
        // after the last piece is ignored.
        if (open < 0 || close < 0 || open > close)
            break;
        const json answer = parseObject(body.sliced(open, close - open + 1), what);
        ++objects;
        each({ memberText(answer, "res_code", what), memberText(answer, "res_desc", what),
            memberText(answer, "transactionId", what) });
        // from moves past the closing brace, so separators such as commas between pieces are
        // skipped.
        from = close + 1;
    }
    // A body without a single brace pair is an error, unlike the empty body that download accepts.
    if (objects == 0)
        throw NetworkError(QStringLiteral("The web API service's answer to %1 cannot be read.").arg(what),
            QString::fromUtf8(body.left(300)));
    return objects;
}

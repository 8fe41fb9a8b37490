/*
 * Turns a customs answer file into one TCusresMSG per DocumentControl element. parse reads the
 * bytes under a size limit, decodes them to UTF-8, refuses characters XML 1.0 does not allow, and
 * hands the text to pugixml. GetMessage2 then makes one pass that records, for each
 * DocumentDetail, which answer names stand below it. A second walk, in document order, reads each
 * DocumentControl using that table. Neither walk recurses: one follows parent links and the other
 * keeps its open ancestors in a vector.
 */
#include "documents/TfrmCusresXml.h"

#include "LimitedFile.h"

#include "Clock.h"
#include "CoreError.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace {

const QString timestampFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");

bool isNamed(const pugi::xml_node &node, const char *name)
{
    // Only elements match. qstricmp ignores ASCII case but compares the whole name, so
    // "ns:DocumentControl" does not match "DocumentControl".
    return node.type() == pugi::node_element && qstricmp(node.name(), name) == 0;
}

// The next node after `node` in document order within `scope`, or null.
pugi::xml_node nextInScope(const pugi::xml_node &node, const pugi::xml_node &scope)
{
    // This is a pre-order step: go down first, otherwise climb until an ancestor below scope has a
    // next sibling. With scope A holding B (child C) and D: B gives C, C climbs to B and gives D,
    // and D climbs to A and gives null, so the siblings of scope are never reached.
    if (node.first_child())
        return node.first_child();
    for (pugi::xml_node at = node; at && at != scope; at = at.parent()) {
        if (at.next_sibling())
            return at.next_sibling();
    }
    return {};
}

template <typename Visit> void forEachDescendant(const pugi::xml_node &scope, Visit visit)
{
    for (pugi::xml_node node = scope.first_child(); node; node = nextInScope(node, scope))
        visit(node);
}

pugi::xml_node childNamed(const pugi::xml_node &parent, const char *name)
{
    // Only direct children are searched; the first match wins and later duplicates are ignored.
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (isNamed(child, name))
            return child;
    }
    return {};
}

// The element's own character data and CDATA sections, without the text of
// the elements inside it: each text is copied for one record at most.
QString ownText(const pugi::xml_node &element)
{
    // The pieces are joined as UTF-8 bytes and decoded once. A null element has no children, so a
    // missing element gives an empty string.
    QByteArray text;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    }
    return QString::fromUtf8(text);
}

QString childText(const pugi::xml_node &parent, const char *name)
{
    return ownText(childNamed(parent, name));
}

enum class Answer { None, ManifestAccept, ManifestReject, CancelAccept, CancelReject };

struct AnswerName
{
    Answer kind;
    const char *name;
};

// Tested in this order.
const AnswerName answerNames[] = {
    { Answer::ManifestAccept, "ManifestAccept" },
    { Answer::ManifestReject, "ManifestReject" },
    { Answer::CancelAccept, "CancelDocumentAccept" },
    { Answer::CancelReject, "CancelDocumentReject" },
};

// One bit per entry of answerNames.
unsigned answerBit(const pugi::xml_node &node)
{
    // Bit i stands for answerNames[i]: ManifestAccept is 1, ManifestReject 2, CancelDocumentAccept
    // 4 and CancelDocumentReject 8. Any other node gives 0.
    for (std::size_t i = 0; i < std::size(answerNames); ++i) {
        if (isNamed(node, answerNames[i].name))
            return 1U << i;
    }
    return 0;
}

// For each DocumentDetail element, the answer names found anywhere below it,
// gathered in one pass that closes each element after its descendants.
using AnswersBelow = QHash<const pugi::xml_node_struct *, unsigned>;

// A node with children is pushed and entered; a leaf adds its own bit to the innermost open
// ancestor. When a node has no next sibling, its parent is closed, and the parent's gathered bits
// plus its own bit flow up to the next ancestor. A closed DocumentDetail is stored with the bits
// of its descendants only. For DocumentDetail > ManifestReject > ErrorCode > text: the text gives
// 0, ErrorCode closes with 0, ManifestReject passes 0 | 2, and DocumentDetail is stored with 2.
// The keys are node pointers that stay valid while the document lives.
AnswersBelow answersBelowDetails(const pugi::xml_node &root)
{
    struct Open
    {
        pugi::xml_node node;
        unsigned below;
    };
    AnswersBelow found;
    std::vector<Open> path; // the open ancestors of node below root
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.first_child()) {
            path.push_back({ node, 0 });
            node = node.first_child();
            continue;
        }
        unsigned subtree = answerBit(node);
        while (!path.empty()) {
            path.back().below |= subtree;
            if (node.next_sibling())
                break;
            const Open closed = path.back();
            path.pop_back();
            if (isNamed(closed.node, "DocumentDetail"))
                found.insert(closed.node.internal_object(), closed.below);
            subtree = closed.below | answerBit(closed.node);
            node = closed.node;
        }
        // After climbing, node is the last element closed, or the leaf itself. The walk resumes at
        // its next sibling and ends when nothing follows under root.
        node = node.next_sibling();
    }
    return found;
}

TCusresMSG readDocumentControl(const pugi::xml_node &control, const AnswersBelow &answersBelow)
{
    TCusresMSG msg;
    msg.messageType = childText(control, "MessageType");
    msg.referenceNo = childText(control, "ReferenceNumber");
    msg.RegistrationID = childText(control, "RegistrationID");

    const pugi::xml_node detail = childNamed(control, "DocumentDetail");
    // Only the first DocumentDetail directly under control is looked at. Without one, below is 0
    // and the record carries just the three header fields.
    const unsigned below = detail ? answersBelow.value(detail.internal_object()) : 0;
    Answer kind = Answer::None;
    pugi::xml_node answer;
    // The lowest set bit wins, in answerNames order. Bits 2 and 8 together give ManifestReject.
    for (std::size_t i = 0; i < std::size(answerNames); ++i) {
        if (below & (1U << i)) {
            kind = answerNames[i].kind;
            answer = childNamed(detail, answerNames[i].name); // null when it stands deeper
            break;
        }
    }
    if (kind == Answer::None)
        return msg;

    // Timestamp is the moment of reading, not a value from the file. Records without an answer get
    // none.
    msg.Timestamp = Clock::now().toString(timestampFormat);
    // A null answer reads as empty in every field below.
    if (kind == Answer::ManifestReject || kind == Answer::CancelReject)
        msg.ErrorCode = childText(answer, "ErrorCode");
    if (kind == Answer::ManifestReject)
        msg.ItemNumber = childText(answer, "ItemNumber");
    if (kind == Answer::ManifestAccept || kind == Answer::ManifestReject) {
        msg.ReceivedControlNo = childText(answer, "ReceivedControlNumber");
        msg.LocalPort = childText(answer, "PortCode");
    }
    msg.DocumentNo = childText(answer, "DocumentNumber");
    msg.aMessage = childText(answer, "Message");
    return msg;
}

bool startsWith(const QByteArray &data, const char *prefix)
{
    return data.startsWith(QByteArray(prefix));
}

// UTF-16 and UTF-32, with or without a byte-order mark.
bool isWideText(const QByteArray &data)
{
    // This test matches the marks FE FF and FF FE (the latter also opens UTF-32LE), or a NUL
    // within the first four bytes. A '<' written in UTF-16 or UTF-32 without a mark brings such a
    // NUL.
    return startsWith(data, "\xFE\xFF") || startsWith(data, "\xFF\xFE") || data.left(4).contains('\0');
}

bool isAscii(const QByteArray &data)
{
    return std::all_of(data.begin(), data.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QByteArray declaredEncoding(const QByteArray &data)
{
    // Only the first 256 bytes are searched. They are read as Latin-1, so each byte is one
    // character. The declaration must open the text, apart from leading whitespace.
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(data.left(256)));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw FileError(
        QStringLiteral("The answer file %1 cannot be read: %2").arg(QDir::toNativeSeparators(path), reason));
}

// The file's bytes, refused before opening when it is no regular file or too large.
QByteArray readLimited(const QString &path, qint64 maxBytes)
{
    QByteArray data;
    const QString reason = ReadLimitedFile(path, maxBytes, data, QStringLiteral(" (AnswerMaxBytes in section XML)"));
    if (!reason.isEmpty())
        fail(path, reason);
    return data;
}

// The text as UTF-8, decoded from the encoding its byte-order mark or
// declaration names.
QByteArray toUtf8(const QString &path, QByteArray data)
{
    if (isWideText(data)) {
        // Passing u'<' as the expected first character lets Qt recognise wide text without a
        // byte-order mark. A UTF-8 result contradicts the test above and is taken as undecidable.
        const std::optional<QStringConverter::Encoding> wide = QStringConverter::encodingForData(data, u'<');
        if (!wide || *wide == QStringConverter::Utf8)
            fail(path, QStringLiteral("its encoding cannot be told"));
        QStringDecoder decoder(*wide);
        const QString text = decoder.decode(data);
        if (decoder.hasError())
            fail(path, QStringLiteral("the text is not valid %1").arg(QString::fromLatin1(decoder.name())));
        return text.toUtf8();
    }
    QByteArray name = "UTF-8";
    // A UTF-8 mark is dropped and wins over any declaration. pugixml is later told UTF-8, so the
    // declaration left in the text does not matter.
    if (startsWith(data, "\xEF\xBB\xBF"))
        data.remove(0, 3);
    else if (const QByteArray declared = declaredEncoding(data); !declared.isEmpty())
        name = declared;
    // Pure ASCII goes through unchanged, so such a file is not refused for declaring an
    // unsupported encoding.
    if (isAscii(data))
        return data;
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        fail(path, QStringLiteral("the encoding %1 is not supported").arg(QString::fromLatin1(name)));
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        fail(path, QStringLiteral("the text is not valid %1").arg(QString::fromLatin1(name)));
    return text.toUtf8();
}

bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Refuses characters that XML 1.0 does not allow, which pugixml passes on (a
// NUL cuts a value short): control characters written out anywhere, and
// character references to them outside comments, CDATA sections and
// processing instructions. One pass over valid UTF-8.
void checkCharacters(const QString &path, const QByteArray &utf8)
{
    // In UTF-8 every byte below 0x20 is that control character itself, because multi-byte
    // sequences use only bytes of 0x80 and above. Scanning bytes is therefore scanning characters.
    // Offsets count bytes of the decoded UTF-8 text; byte 0x01 is reported as U+0001.
    const std::string_view text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    const auto control = std::find_if(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && u != '\t' && u != '\n' && u != '\r';
    });
    if (control != text.end())
        fail(path,
            QStringLiteral("it holds the control character U+%1 at offset %2")
                .arg(static_cast<int>(static_cast<unsigned char>(*control)), 4, 16, QLatin1Char('0'))
                .arg(control - text.begin()));
    // U+FFFE and U+FFFF written out; surrogates are no valid UTF-8.
    if (const std::size_t at = text.find("\xEF\xBF\xBE"); at != std::string_view::npos)
        fail(path, QStringLiteral("it holds the character U+FFFE at offset %1").arg(at));
    if (const std::size_t at = text.find("\xEF\xBF\xBF"); at != std::string_view::npos)
        fail(path, QStringLiteral("it holds the character U+FFFF at offset %1").arg(at));

    struct Skipped
    {
        std::string_view open;
        std::string_view close;
    };
    // These spans are jumped over whole. An unclosed one runs to the end and is left for the
    // parser to refuse.
    static constexpr Skipped skipped[] = { { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" } };
    std::size_t at = 0;
    while ((at = text.find_first_of("<&", at)) != std::string_view::npos) {
        if (text[at] == '<') {
            std::size_t next = at + 1;
            for (const Skipped &s : skipped) {
                if (text.substr(at, s.open.size()) == s.open) {
                    const std::size_t close = text.find(s.close, at + s.open.size());
                    next = close == std::string_view::npos ? text.size() : close + s.close.size();
                    break;
                }
            }
            at = next;
            continue;
        }
        if (text.substr(at, 2) != "&#") {
            ++at;
            continue;
        }
        // XML allows only a lower-case x. "&#X41;" has no decimal digit after "&#" and is reported
        // as broken.
        const bool hex = text.substr(at + 2, 1) == "x";
        std::size_t end = at + (hex ? 3 : 2);
        char32_t code = 0;
        for (; end < text.size(); ++end) {
            const char c = text[end];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                break;
            // The cap stops long digit runs from overflowing while still failing isXmlCharacter.
            // "&#xD800;" gives a surrogate and is refused; "&#65;" passes.
            code = std::min<char32_t>(code * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
        }
        const bool digits = end > at + (hex ? 3 : 2);
        const QString reference = QString::fromUtf8(
            text.data() + at, static_cast<qsizetype>(std::min<std::size_t>(std::min(end + 1, text.size()) - at, 16)));
        // A reference is broken when it has no digit, runs into the end, or stops at anything but
        // ';'. For example, "&#12a" stops at 'a'.
        if (!digits || end >= text.size() || text[end] != ';')
            fail(path, QStringLiteral("the character reference %1 at offset %2 is broken").arg(reference).arg(at));
        if (!isXmlCharacter(code))
            fail(path,
                QStringLiteral("the character reference %1 at offset %2 names a character XML does not allow")
                    .arg(reference)
                    .arg(at));
        at = end + 1;
    }
}

pugi::xml_document parse(const QString &path, qint64 maxBytes)
{
    const QByteArray data = toUtf8(path, readLimited(path, maxBytes));
    checkCharacters(path, data);
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(
        data.constData(), static_cast<size_t>(data.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!result)
        fail(path,
            QStringLiteral("not well-formed XML (%1 at offset %2)")
                .arg(QString::fromUtf8(result.description()))
                .arg(result.offset));
    return document;
}

} // namespace

// "1048576" gives that limit. "0", "-5", "8M" and "1.5" throw.
qint64 TfrmCusresXml::maxBytesSetting(const QString &iniPath)
{
    const QString text = Ini_Get_Text(iniPath, QStringLiteral("XML"), QStringLiteral("AnswerMaxBytes"));
    if (text.isEmpty())
        return defaultMaxBytes;
    bool ok = false;
    const qint64 limit = text.toLongLong(&ok);
    if (!ok || limit <= 0)
        throw InputError(
            QStringLiteral("AnswerMaxBytes in section XML of %1 is \"%2\", not a positive number of bytes.")
                .arg(QDir::toNativeSeparators(iniPath), text));
    return limit;
}

void TfrmCusresXml::GetMessage2(const QString &XmlFileName, qint64 maxBytes)
{
    const pugi::xml_document document = parse(XmlFileName, maxBytes);
    const pugi::xml_node root = document.document_element();
    const AnswersBelow answersBelow = answersBelowDetails(root);
    QList<TCusresMSG> records;
    // The root element itself is not a DocumentControl, whatever its name.
    forEachDescendant(root, [&](const pugi::xml_node &node) {
        if (isNamed(node, "DocumentControl"))
            records.append(readDocumentControl(node, answersBelow));
    });
    // MSGCusres is assigned only here, so a throw above leaves the previous list in place.
    MSGCusres = records;
}

#include "documents/TfrmCusresXml.h"

#include "Clock.h"
#include "CoreError.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

#include <pugixml.hpp>

namespace {

const QString timestampFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");

bool isNamed(const pugi::xml_node &node, const char *name)
{
    return node.type() == pugi::node_element && qstricmp(node.name(), name) == 0;
}

// The next node after `node` in document order within `scope`, or null.
pugi::xml_node nextInScope(const pugi::xml_node &node, const pugi::xml_node &scope)
{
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

bool hasDescendant(const pugi::xml_node &scope, const char *name)
{
    for (pugi::xml_node node = scope.first_child(); node; node = nextInScope(node, scope)) {
        if (isNamed(node, name))
            return true;
    }
    return false;
}

pugi::xml_node childNamed(const pugi::xml_node &parent, const char *name)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (isNamed(child, name))
            return child;
    }
    return {};
}

// All text below the element (character data and CDATA sections).
QString textContent(const pugi::xml_node &element)
{
    QByteArray text;
    forEachDescendant(element, [&](const pugi::xml_node &node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            text += node.value();
    });
    return QString::fromUtf8(text);
}

QString childText(const pugi::xml_node &parent, const char *name)
{
    return textContent(childNamed(parent, name));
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

TCusresMSG readDocumentControl(const pugi::xml_node &control)
{
    TCusresMSG msg;
    msg.messageType = childText(control, "MessageType");
    msg.referenceNo = childText(control, "ReferenceNumber");
    msg.RegistrationID = childText(control, "RegistrationID");

    const pugi::xml_node detail = childNamed(control, "DocumentDetail");
    Answer kind = Answer::None;
    pugi::xml_node answer;
    for (const AnswerName &candidate : answerNames) {
        if (detail && hasDescendant(detail, candidate.name)) {
            kind = candidate.kind;
            answer = childNamed(detail, candidate.name); // null when it stands deeper
            break;
        }
    }
    if (kind == Answer::None)
        return msg;

    msg.Timestamp = Clock::now().toString(timestampFormat);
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

// UTF-16 and UTF-32, with or without a byte-order mark: pugixml recognises them itself.
bool isWideText(const QByteArray &data)
{
    return startsWith(data, "\xFE\xFF") || startsWith(data, "\xFF\xFE") || data.left(4).contains('\0');
}

bool isAscii(const QByteArray &data)
{
    return std::all_of(data.begin(), data.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QByteArray declaredEncoding(const QByteArray &data)
{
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

pugi::xml_document parse(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(path, file.errorString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(path, file.errorString());

    // Everything but UTF-16/32 and plain ASCII is turned into UTF-8 here, so
    // that pugixml only sees encodings it decodes.
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    if (isWideText(data)) {
        encoding = pugi::encoding_auto;
    } else {
        QByteArray name = "UTF-8";
        if (startsWith(data, "\xEF\xBB\xBF"))
            data.remove(0, 3);
        else if (const QByteArray declared = declaredEncoding(data); !declared.isEmpty())
            name = declared;
        if (!isAscii(data)) {
            QStringDecoder decoder(name.constData());
            if (!decoder.isValid())
                fail(path, QStringLiteral("the encoding %1 is not supported").arg(QString::fromLatin1(name)));
            const QString text = decoder.decode(data);
            if (decoder.hasError())
                fail(path, QStringLiteral("the text is not valid %1").arg(QString::fromLatin1(name)));
            data = text.toUtf8();
        }
    }

    pugi::xml_document document;
    const pugi::xml_parse_result result
        = document.load_buffer(data.constData(), static_cast<size_t>(data.size()), pugi::parse_default, encoding);
    if (!result)
        fail(path,
            QStringLiteral("not well-formed XML (%1 at offset %2)")
                .arg(QString::fromUtf8(result.description()))
                .arg(result.offset));
    return document;
}

} // namespace

void TfrmCusresXml::GetMessage2(const QString &XmlFileName)
{
    const pugi::xml_document document = parse(XmlFileName);
    QList<TCusresMSG> records;
    // The root element itself is not a DocumentControl, whatever its name.
    forEachDescendant(document.document_element(), [&](const pugi::xml_node &node) {
        if (isNamed(node, "DocumentControl"))
            records.append(readDocumentControl(node));
    });
    MSGCusres = records;
}

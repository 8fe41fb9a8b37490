/*
 * Reads the subject of a mail to find its answer kind and the manifest reference it names.
 * ClassifySubject normalises the text, kindOf picks the kind by tag in a fixed order, and
 * referenceOf cuts the reference out in one of three ways, chosen by host and tag.
 */
#include "exchange/AnswerSubject.h"

#include "documents/SubjectText.h"

namespace {

const QString xmlDataTag = QStringLiteral("XML_DATA:");

bool containsAny(const QString &text, std::initializer_list<const char *> tags)
{
    for (const char *tag : tags)
        if (text.contains(QLatin1String(tag)))
            return true;
    return false;
}

AnswerKind kindOf(const QString &subject)
{
    // The order settles mixed subjects: one holding both "CUSRES:" and "ACK:" is a receipt.
    if (containsAny(subject, { "XML_DATA:", "CUSRES:" }))
        return AnswerKind::Receipt;
    if (containsAny(subject, { "ERR_RESP:", "ERRRESP_ACTION:", "ERRRESP:" }))
        return AnswerKind::Error;
    if (subject.contains(QLatin1String("ACK:")))
        return AnswerKind::Acknowledgement;
    return AnswerKind::None;
}

QString referenceOf(const QString &subject, bool renamingHost)
{
    const QChar colon(u':');
    const QChar underscore(u'_');
    const QChar tilde(u'~');
    if (!renamingHost)
        return TextAfter(TextAfter(subject, colon), colon).left(13);
    if (!subject.contains(xmlDataTag))
        return TextBefore(TextAfter(TextAfter(subject, underscore).trimmed(), tilde).trimmed(), tilde).trimmed();
    return TextBefore(TextAfter(TextAfter(subject, colon).trimmed(), underscore).trimmed(), QChar(u'.')).trimmed();
}

} // namespace

AnswerSubject ClassifySubject(const QString &subject, bool renamingHost)
{
    QString text = subject.trimmed();
    // The undoing is done only when the subject has no real colon, so a subject that has one keeps
    // any literal "=3A".
    if (text.contains(QLatin1String("=3A")) && !text.contains(u':')) {
        text.replace(QLatin1String("=3A"), QLatin1String(":"));
        text.replace(QLatin1String("=5F"), QLatin1String("_"));
    }
    AnswerSubject result;
    result.kind = kindOf(text);
    if (result.kind != AnswerKind::None)
        result.referenceNo = referenceOf(text, renamingHost);
    return result;
}

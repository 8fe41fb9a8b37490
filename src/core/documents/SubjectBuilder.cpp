/*
 * Maps the fixed list of receiving parties to their names and identifiers, and builds the mail
 * subject and file tag of a document file to send. ReceiverIdentifier takes a party index and, for
 * the test account, reads the identifier from the ini file instead of the table. BuildSubject
 * joins the parts of the file name, the tax number and that identifier.
 */
#include "documents/SubjectBuilder.h"

#include "documents/SubjectText.h"

#include "CoreError.h"
#include "settings/IniFile.h"

#include <algorithm>
#include <iterator>

namespace {

struct ReceivingParty
{
    const char16_t *name;
    const char16_t *identifier;
};

const ReceivingParty receivingParties[] = {
    { u"กรมศุลกากร", u"ES3770079843716227979529374F5" },
    { u"ท่าเรือกรุงเทพ", u"SL5422558384117719163529884V8" },
    { u"ท่าเรือแหลมฉบัง", u"GF9542796146941983587117265C1" },
};
constexpr int receivingPartyCount = int(std::size(receivingParties));

} // namespace

QStringList ReceivingPartyNames()
{
    QStringList names;
    for (const ReceivingParty &party : receivingParties)
        names << QString::fromUtf16(party.name);
    return names;
}

bool IsCustomsTestAccount(const QString &userLogin)
{
    return userLogin == QStringLiteral("rurivovuzeder");
}

QString ReceiverIdentifier(int index, bool testAccount, const QString &iniPath)
{
    // An index of -1 is allowed and means no party. With three parties, index 3 or -2 throws.
    if (index < -1 || index >= receivingPartyCount)
        throw InputError(QStringLiteral("There is no receiving party number %1.").arg(index));
    if (index < 0)
        return QString();
    // Ini keys count from 1, so index 0 reads "TestReceiverId1".
    if (testAccount)
        return IniFile(iniPath).value(
            QStringLiteral("Site"), QStringLiteral("TestReceiverId%1").arg(index + 1), QString());
    return QString::fromUtf16(receivingParties[index].identifier);
}

SubjectResult BuildSubject(const SubjectInput &input)
{
    // Takes whichever separator comes later. With neither, both calls give -1 and mid(0) keeps the
    // whole path. For example, "C:\in/CMAN_123.xml" gives "CMAN_123.xml".
    const qsizetype lastSeparator
        = std::max(input.filePath.lastIndexOf(QLatin1Char('/')), input.filePath.lastIndexOf(QLatin1Char('\\')));
    const QString fileName = input.filePath.mid(lastSeparator + 1);

    SubjectResult result;
    result.documentType = TextBefore(fileName, QLatin1Char('_'));
    // "CMAN_123.xml" gives the document type "CMAN", the reference number "123" and the subject
    // "XML_DATA:CMAN:123".
    result.referenceNo = TextBefore(TextAfter(fileName, QLatin1Char('_')), QLatin1Char('.'));
    result.subject = QStringLiteral("XML_DATA:") + result.documentType + QLatin1Char(':') + result.referenceNo;
    result.fileTag = result.documentType + QLatin1Char('-') + result.referenceNo;

    const QString address = input.recipientAddress.value_or(QString());
    // Host marks are consulted only when an address is present.
    const bool underscoreHost = input.recipientAddress && input.marks.matchesUnderscore(address);
    const bool renameHost = input.recipientAddress && input.marks.matchesRename(address);
    const QChar separator = underscoreHost ? QLatin1Char('_') : QLatin1Char(':');

    // With an underscore host, tax number T and receiver X, the subject is "XML_DATA:CMAN:123_T_X"
    // and the file tag is "CMAN-123-T-X". The ":" after "XML_DATA" and after the type stays.
    if (underscoreHost || renameHost || input.webApiMode) {
        result.subject += separator + input.taxNo;
        result.fileTag += QLatin1Char('-') + input.taxNo;
    }
    result.fromId = input.taxNo;

    result.subject += separator + input.receiverId;
    result.fileTag += QLatin1Char('-') + input.receiverId;
    result.toId = input.receiverId;
    return result;
}

#pragma once

#include "documents/MailHostMarks.h"

#include <QString>
#include <QStringList>
#include <optional>

// Receiving parties in the order of the check group; the first is ticked by default.
QStringList ReceivingPartyNames();

// The login name for which the customs test-environment identifiers are used (exact match).
bool IsCustomsTestAccount(const QString &userLogin);

// Identifier of the receiving party `index` (the highest ticked item; -1 for
// none gives ""). With testAccount the identifiers come from "TestReceiverId1"
// .."TestReceiverId3" in section "Site" of the ini file ("" when missing).
// Throws InputError for an index outside -1..2, FileError when the ini file
// exists but cannot be read.
QString ReceiverIdentifier(int index, bool testAccount, const QString &iniPath);

struct SubjectInput
{
    QString filePath; // signed or unsigned XML file; "/" and "\" both separate folders
    std::optional<QString> recipientAddress; // none on the web API route
    QString taxNo; // sender identifier
    QString receiverId; // from ReceiverIdentifier
    bool webApiMode = false;
    MailHostMarks marks;
};

struct SubjectResult
{
    QString subject; // "XML_DATA:" + D + ":" + R [+ sep + taxNo] + sep + receiverId
    QString documentType; // D
    QString referenceNo; // R
    QString fileTag; // T: D + "-" + R [+ "-" + taxNo] + "-" + receiverId
    QString fromId;
    QString toId;
};

// Subject and identifiers of a file to send. The file name "D_R.ext..." gives
// D (before the first "_", the whole name without one) and R (the rest after
// that "_", or the whole name, up to its first "." if any). The
// separator is "_" for an underscore-subject recipient, else ":". The tax
// number is added for an underscore-subject or renaming recipient and on the
// web API route.
SubjectResult BuildSubject(const SubjectInput &input);

#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The statuses of the exchange log xmlrec.
namespace XmlRecStatus {
inline const QString Send = QStringLiteral("send");
inline const QString Receive = QStringLiteral("Receive");
inline const QString ErrorFormat = QStringLiteral("error format");
inline const QString Process = QStringLiteral("process");
} // namespace XmlRecStatus

struct XmlRecEntry
{
    QString documentType; // idxmltype
    QString referenceNo; // idrefno
    QString userLogin; // iduserpg
    QString box; // idbox
    QString status; // idstatus
};

// A text from outside made fit for a column of the log: printable ASCII and
// Thai kept, the rest "_", at most the 255 characters of the column.
QString XmlRecText(const QString &outside);

// Appends one row to xmlrec, stamped with Clock::now() as "yyyy/mm/dd" and
// "HH:MM:SS:Z" (milliseconds without leading zeros), with the workstation's
// separators like every stored date. Throws DatabaseError.
void WriteXmlRec(const QSqlDatabase &db, const XmlRecEntry &entry);
// Appends the rows in order, with one stamp, a few statements for many rows.
void WriteXmlRecs(const QSqlDatabase &db, const QList<XmlRecEntry> &entries);

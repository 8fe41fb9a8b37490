#include "exchange/XmlRecLog.h"

#include "Clock.h"
#include "DateTexts.h"
#include "db/Sql.h"

void WriteXmlRec(const QSqlDatabase &db, const XmlRecEntry &entry)
{
    const QDateTime now = Clock::now();
    const QTime time = now.time();
    const QString timeStamp = time.toString(QStringLiteral("HH:mm:ss:")) + QString::number(time.msec());
    Sql::exec(db,
        QStringLiteral("INSERT INTO xmlrec (idxmltype, idrefno, iddatestamp, idtimestamp, iduserpg, idbox, idstatus) "
                       "VALUES (:type, :refno, :date, :time, :user, :box, :status)"),
        { { QStringLiteral("type"), entry.documentType }, { QStringLiteral("refno"), entry.referenceNo },
            { QStringLiteral("date"), DateTexts::storedDate(now.date()) }, { QStringLiteral("time"), timeStamp },
            { QStringLiteral("user"), entry.userLogin }, { QStringLiteral("box"), entry.box },
            { QStringLiteral("status"), entry.status } });
}

/*
 * Writes rows of the xmlrec exchange log and makes outside text fit its columns. WriteXmlRec hands
 * one entry to WriteXmlRecs, which stamps the whole call once and inserts the rows in statements
 * of up to 500.
 */
#include "exchange/XmlRecLog.h"

#include "Clock.h"
#include "DateTexts.h"
#include "db/Sql.h"

QString XmlRecText(const QString &outside)
{
    // Cutting first keeps the length at most 255; each character outside the kept ranges is
    // replaced in place, not removed.
    QString safe = outside.left(255);
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        if (!((u >= 0x20 && u < 0x7f) || (u >= 0x0e01 && u <= 0x0e5b)))
            c = u'_';
    }
    return safe;
}

void WriteXmlRec(const QSqlDatabase &db, const XmlRecEntry &entry)
{
    WriteXmlRecs(db, { entry });
}

void WriteXmlRecs(const QSqlDatabase &db, const QList<XmlRecEntry> &entries)
{
    // The clock is read once, so every row of the call carries the same date and time, across
    // statements too.
    const QDateTime now = Clock::now();
    const QTime time = now.time();
    const QString date = DateTexts::storedDate(now.date());
    const QString timeStamp = DateTexts::storedTime(time) + DateTexts::timeSeparator() + QString::number(time.msec());
    // Several rows a statement: one round trip for many.
    constexpr qsizetype rowsPerStatement = 500;
    for (qsizetype first = 0; first < entries.size(); first += rowsPerStatement) {
        QString sql = QStringLiteral(
            "INSERT INTO xmlrec (idxmltype, idrefno, iddatestamp, idtimestamp, iduserpg, idbox, idstatus) VALUES ");
        QVariantMap params { { QStringLiteral("date"), date }, { QStringLiteral("time"), timeStamp } };
        const qsizetype last = std::min(entries.size(), first + rowsPerStatement);
        for (qsizetype i = first; i < last; ++i) {
            const XmlRecEntry &entry = entries.at(i);
            // Placeholders restart at 0 in each statement: with 1,200 entries the statements hold
            // 500, 500 and 200 rows, and entry 700 binds as :type200 in the second. An empty list
            // runs no statement.
            const QString n = QString::number(i - first);
            if (i > first)
                sql += QLatin1Char(',');
            sql += QStringLiteral("(:type%1, :refno%1, :date, :time, :user%1, :box%1, :status%1)").arg(n);
            params.insert(QStringLiteral("type") + n, entry.documentType);
            params.insert(QStringLiteral("refno") + n, entry.referenceNo);
            params.insert(QStringLiteral("user") + n, entry.userLogin);
            params.insert(QStringLiteral("box") + n, entry.box);
            params.insert(QStringLiteral("status") + n, entry.status);
        }
        Sql::exec(db, sql, params);
    }
}

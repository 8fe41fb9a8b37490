/*
 * Draws mailbox reference numbers from the counter refnum in the mailbox's ediuser row. Within one
 * unit of work it reads the row under a lock, checks the counter, raises it by one, writes it back
 * and returns the new number.
 */
#include "manifest/ManifestNumbering.h"

#include "CoreError.h"
#include "db/Sql.h"
#include "db/UnitOfWork.h"

#include <QSqlQuery>

namespace {

constexpr int counterDigits = 9;
constexpr qint64 lastCounter = 999'999'999;

// The counter as a number; -1 when the text is not one to nine decimal digits.
qint64 parseCounter(const QString &text)
{
    // Surrounding spaces are tolerated. The digit loop keeps out signs and other characters that
    // toLongLong alone would accept.
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > counterDigits)
        return -1;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return -1;
    return digits.toLongLong();
}

// One draw; runs inside the caller's transaction.
QString drawNext(const QSqlDatabase &db, const QString &idbox)
{
    const QVariantMap key { { QStringLiteral("idbox"), idbox } };
    QSqlQuery row
        = Sql::exec(db, QStringLiteral("SELECT idbox, refnum FROM ediuser WHERE idbox = :idbox FOR UPDATE"), key);
    if (!row.next())
        throw InputError(
            QStringLiteral("Mailbox \"%1\" has no EDI user settings: no reference number can be drawn").arg(idbox));
    const QString box = row.value(0).toString();
    const QString stored = row.value(1).toString();
    // The result is released before the update runs on the same connection.
    row.finish();

    const qint64 counter = parseCounter(stored);
    if (counter < 0)
        throw InputError(
            QStringLiteral("The reference number counter of mailbox %1 is not a number of up to nine digits: \"%2\"")
                .arg(box, stored));
    // 999999999 has no successor that fits in nine digits.
    if (counter >= lastCounter)
        throw InputError(
            QStringLiteral("The reference numbers of mailbox %1 are used up (counter %2)").arg(box, stored));

    // Example: stored "123" gives 124, padded to "000000124". The returned number is the box as
    // read from the row followed by it.
    const QString next = QStringLiteral("%1").arg(counter + 1, counterDigits, 10, QChar(u'0'));
    Sql::exec(db, QStringLiteral("UPDATE ediuser SET refnum = :refnum WHERE idbox = :idbox"),
        { { QStringLiteral("refnum"), next }, { QStringLiteral("idbox"), box } });
    return box + next;
}

} // namespace

QString GetNewRefNO(const QSqlDatabase &db, const QString &idbox)
{
    return RunUnitOfWork(db, [&] { return drawNext(db, idbox); });
}

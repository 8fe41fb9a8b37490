#pragma once

#include <QSqlDatabase>
#include <QString>

// Draws the next reference number of mailbox idbox: the mailbox code as
// stored in ediuser followed by its counter refnum plus one, written with nine
// digits (ABCD000000124). The new counter is stored in the same transaction,
// with the mailbox row locked, so concurrent draws never share a number. A
// draw that loses a conflict with another session is drawn again
// (RunUnitOfWork).
// Throws InputError (no ediuser row, a counter that is not a number, the
// counter exhausted) or DatabaseError; nothing is written then.
QString GetNewRefNO(const QSqlDatabase &db, const QString &idbox);

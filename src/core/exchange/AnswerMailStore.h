#pragma once

#include "exchange/AnswerSubject.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct AnswerMailContext
{
    QSqlDatabase db;
    QString rcFolder; // the receive folder; its "ERR" is made when missing
    QString userLogin; // iduserpg of the log rows
    QString box; // idbox of the log rows
    bool renamingHost = false; // the POP3 server matches the renaming host mark
    qint64 maxPartBytes = 64 * 1024 * 1024; // larger parts make the mail fail
};

struct AnswerMailOutcome
{
    AnswerKind kind = AnswerKind::None; // after the parts: an "<ErrorMessage>" turns it to Error
    QString referenceNo;
    bool remove = false; // handled: the caller marks it for deletion on the server
    bool answersArrived = false; // a receipt was logged
    QStringList storedFiles;
};

// Handles one retrieved mail. A mail of kind none, or whose reference number
// has no cmanhead row, is left alone. Otherwise each part in order: an
// attachment is saved as <RC>/<stamp><name>.BAK and read back (the kind turns
// to error when it holds "<ErrorMessage>"), then saved as <RC>/<stamp><name>
// for a receipt, <RC>/ERR/<stamp><name> for an error, not at all for an
// acknowledgement; the name loses any folder part and characters a file name
// cannot hold. Each part of a receipt logs "Receive", each part of an error
// "error format" and sets the manifest to "E"; an acknowledgement logs
// "process" once. The files are written first, then every row in one
// transaction; only then is remove set. A failure removes the files stored for
// the mail and throws (InputError, FileError, DatabaseError).
AnswerMailOutcome StoreAnswerMail(const AnswerMailContext &context, const QByteArray &raw);

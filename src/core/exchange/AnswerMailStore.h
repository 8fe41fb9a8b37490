#pragma once

#include "exchange/AnswerSubject.h"

#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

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
    bool remove = false; // handled (in a batch: once committed): the caller marks it for deletion on the server
    bool answersArrived = false; // a receipt was logged
    QStringList storedFiles;
};

// Handles retrieved mails a batch at a time. A mail of kind none, or whose
// reference number has no cmanhead row, is left alone. Otherwise each part in
// order: an attachment turns the kind to error when it holds
// "<ErrorMessage>", then is saved as <RC>/<stamp><name> for a receipt,
// <RC>/ERR/<stamp><name> for an error, not at all for an acknowledgement; the
// name loses any folder part and characters a file name cannot hold. Each part
// of a receipt logs "Receive", each part of an error "error format" and sets
// the manifest to "E"; an acknowledgement logs "process" once.
// add() writes a mail's files; commit() makes the files of the batch durable
// with one flush and writes all its rows in one transaction. Only a committed
// mail may be deleted from the server. Files of a batch that is not committed
// are removed.
class AnswerMailBatch
{
public:
    explicit AnswerMailBatch(AnswerMailContext context);
    ~AnswerMailBatch();
    AnswerMailBatch(const AnswerMailBatch &) = delete;
    AnswerMailBatch &operator=(const AnswerMailBatch &) = delete;

    // A failure concerns this mail alone: its files are removed and it throws
    // (InputError, FileError, DatabaseError); the batch goes on.
    AnswerMailOutcome add(const QByteArray &raw);
    // Mails added since the last commit.
    qsizetype size() const { return m_pending.size(); }
    // A failure removes the files of the batch and throws (FileError,
    // DatabaseError). The batch is empty afterwards either way.
    void commit();

private:
    class Files;
    // A mail added and not yet committed: the rows it will write.
    struct Pending
    {
        QString referenceNo;
        QStringList statuses;
    };

    AnswerMailContext m_context;
    std::unique_ptr<Files> m_files;
    QList<Pending> m_pending;
    QHash<QString, bool> m_known; // whether a manifest exists, as looked up in this batch
};

// One mail in a batch of its own.
AnswerMailOutcome StoreAnswerMail(const AnswerMailContext &context, const QByteArray &raw);

#pragma once

#include "db/StatementBuilder.h"
#include "exchange/EDIUserSettings.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

// Reads, saves and deletes the mailboxes of ediuser on the manifest database.
// Passwords are stored as typed: the mail and web API servers need them.
// Failures throw DatabaseError (text a column cannot hold, a lost connection)
// or InputError.
class EDIUserStore
{
public:
    explicit EDIUserStore(const QSqlDatabase &db);

    // The column list of the save statements, in their order.
    static const QString &fieldList();

    // The mailbox's row; nothing when it has none.
    std::optional<EDIUserSettings> load(const QString &idbox) const;
    bool exists(const QString &idbox) const;

    // Writes every column of the row with settings.idbox, in one transaction:
    // an update when the row is there, else an insert. A port outside 0 to
    // 65535 throws InputError before anything is written. refnumShown is the
    // counter as shown when the row was opened: while settings.refnum still
    // equals it, the stored counter is kept, so numbers other workstations
    // drew meanwhile are never handed out again.
    void save(const EDIUserSettings &settings, const std::optional<QString> &refnumShown = std::nullopt);

    // Deletes the mailbox in one transaction with every row of ediuser
    // locked. The last mailbox cannot be deleted, nor one without a row: both
    // throw InputError and leave the table as it was.
    void remove(const QString &idbox);

private:
    QSqlDatabase m_db;
    SqlParamsStatements m_statements;
};

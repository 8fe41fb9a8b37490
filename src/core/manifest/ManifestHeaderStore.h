#pragma once

#include "db/StoredRow.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The header rows of cmanhead as the header editor reads and writes them.
// Save, delete and copy each run as one unit of work (RunUnitOfWork): all of
// it is stored, or nothing. Saving compares the row read at opening with the
// row as it is locked at saving, so that a change made meanwhile by another
// workstation is not lost silently.
class ManifestHeaderStore
{
public:
    explicit ManifestHeaderStore(const QSqlDatabase &db);

    // The columns Save writes, in the order of the editor's field list.
    static const QStringList &savedColumns();

    // All columns of the header; no row when there is none. Throws DatabaseError.
    StoredRow load(const QString &idrefno) const;

    struct Saved
    {
        QString refNo;
        StoredRow row; // as stored now: the next save compares with it
    };

    // Stores values (by column; idstatus, iduserpg and idbox are set here)
    // under values["idrefno"], or under a number drawn for mailbox box when
    // that is empty. An existing row is updated, a missing one inserted. The
    // manifest's items return to status N and the item marks are renewed.
    // When the stored row differs from opened (another workstation saved or
    // deleted it since), ChangedElsewhereError is thrown and nothing is
    // written, unless overwrite is set. Throws InputError (no number can be
    // drawn), ChangedElsewhereError, DatabaseError (also for text a column
    // cannot hold); nothing is written then.
    Saved save(const QVariantMap &values, const StoredRow &opened, const QString &user, const QString &box,
        bool overwrite) const;

    // Deletes the header with its items, container and dangerous-goods lines.
    void remove(const QString &idrefno) const;

    // Copies the stored manifest with all items and lines under a number drawn
    // for mailbox box; the copy has status N and no control or document
    // number.
    Saved copy(const QString &idrefno, const QString &user, const QString &box) const;

private:
    QSqlDatabase m_db;
};

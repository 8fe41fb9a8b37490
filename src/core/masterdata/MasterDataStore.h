#pragma once

#include "db/StatementBuilder.h"
#include "masterdata/MasterDataTable.h"
#include "masterdata/TADDParam.h"
#include "masterdata/TCarDriveParam.h"
#include "masterdata/TFreightParam.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

// Save and delete of one master-data table's rows. The database must be the
// one the table lives in (MasterDataTable::database). Failures throw
// DatabaseError.
class MasterDataStore
{
public:
    MasterDataStore(const QSqlDatabase &db, const MasterDataTable &table);

    const MasterDataTable &table() const { return m_table; }

    // Replaces the row with row's key by row, in one transaction: every
    // column is written as given, a missing or null value as an empty text.
    // A failed insert leaves the old row in place.
    void save(const QVariantMap &row);
    // Deletes the row with the key; a key that is not there removes nothing.
    void remove(const QString &key);

    // The columns of each record, by column name.
    static QVariantMap partyRow(const TADDParam &party);
    // A party table's row (columns as partyRow writes them) as a party record.
    static TADDParam partyOf(const QVariantMap &row);
    static QVariantMap carDriveRow(const TCarDriveParam &car);
    static QVariantMap freightRow(const TFreightParam &freight);
    static QVariantMap portRow(const QString &IPCCDE, const QString &POTNME, const QString &CTYCDE);
    static QVariantMap areaRow(const QString &ARSCDE, const QString &ARSNME);

private:
    void deleteKey(const QString &key);

    QSqlDatabase m_db;
    MasterDataTable m_table;
    SqlParamsStatements m_statements;
};

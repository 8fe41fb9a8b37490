/*
 * Saves and deletes master-data rows using insert and delete statements built once from a
 * MasterDataTable's field and key lists. It also converts the dialogs' records to and from column
 * maps. A save deletes the row with the key and inserts the new one inside one unit of work. The
 * converters use the column names that the tables' column lists give.
 */
#include "masterdata/MasterDataStore.h"

#include "db/Sql.h"
#include "db/UnitOfWork.h"

namespace {

// Not null: an empty field is stored as an empty text.
QString textOf(const QVariant &value)
{
    const QString text = value.toString();
    // toString of a missing or null value gives a null QString; the literal replaces it with a
    // non-null empty one.
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

MasterDataStore::MasterDataStore(const QSqlDatabase &db, const MasterDataTable &table)
    : m_db(db)
    , m_table(table)
    , m_statements(BuildSQLParams(table.table, table.fieldList(), table.keyList(), QString(), false))
{
}

void MasterDataStore::save(const QVariantMap &row)
{
    QVariantMap values;
    // Only the table's columns are taken, so extra keys in row are ignored and missing ones are
    // written empty.
    for (const QString &column : m_table.columns)
        values.insert(column, textOf(row.value(column)));
    RunUnitOfWork(m_db, [&] {
        // The key is read from the converted values, so a row without a key deletes and inserts
        // under the empty text.
        deleteKey(values.value(m_table.key).toString());
        Sql::exec(m_db, m_statements.insertSql, values);
    });
}

void MasterDataStore::remove(const QString &key)
{
    RunUnitOfWork(m_db, [&] { deleteKey(textOf(key)); });
}

void MasterDataStore::deleteKey(const QString &key)
{
    // The key is bound under the key column's name.
    Sql::exec(m_db, m_statements.deleteSql, { { m_table.key, key } });
}

namespace {

// The party record's members and their columns in the party tables.
const std::pair<QString TADDParam::*, const char *> partyColumns[] = {
    { &TADDParam::code, "idcode" },
    { &TADDParam::name, "idname" },
    { &TADDParam::street, "idstreet" },
    { &TADDParam::district, "iddistrict" },
    { &TADDParam::subprovince, "idsubprovince" },
    { &TADDParam::province, "idprovince" },
    { &TADDParam::postcode, "idpostcode" },
    { &TADDParam::country, "idcountry" },
    { &TADDParam::cpname, "idcpname" },
    { &TADDParam::taxno, "idtax" },
    { &TADDParam::branch, "idbranch" },
    { &TADDParam::countrytxt, "idcountrytxt" },
};

} // namespace

QVariantMap MasterDataStore::partyRow(const TADDParam &party)
{
    QVariantMap row;
    // partyRow and partyOf walk the same table, so a party converted to a row and back keeps every
    // member.
    for (const auto &[member, column] : partyColumns)
        row.insert(QString::fromLatin1(column), party.*member);
    return row;
}

TADDParam MasterDataStore::partyOf(const QVariantMap &row)
{
    TADDParam party;
    for (const auto &[member, column] : partyColumns)
        party.*member = row.value(QString::fromLatin1(column)).toString();
    return party;
}

QVariantMap MasterDataStore::carDriveRow(const TCarDriveParam &car)
{
    // These keys are the columns of MasterDataTable::carDriver, which are the ones save writes.
    return { { QStringLiteral("iddriverid"), car.DriverID }, { QStringLiteral("iddrivername"), car.DriverName },
        { QStringLiteral("idcarlicense"), car.CarLicense }, { QStringLiteral("idcartype"), car.CarType },
        { QStringLiteral("idcartypename"), car.CarTypeTxt }, { QStringLiteral("idcarprovince"), car.CarProvince },
        { QStringLiteral("idcarprovincename"), car.CarProvinceName },
        { QStringLiteral("idcarbrandname"), car.CarBrandName }, { QStringLiteral("idcarcountry"), car.CarCountry },
        { QStringLiteral("idcarcountryname"), car.CarCountryTxt } };
}

QVariantMap MasterDataStore::freightRow(const TFreightParam &freight)
{
    return { { QStringLiteral("idfreightname"), freight.FreightName },
        { QStringLiteral("idfreighttaxid"), freight.TaxID }, { QStringLiteral("idfreightbranch"), freight.Branch } };
}

QVariantMap MasterDataStore::portRow(const QString &IPCCDE, const QString &POTNME, const QString &CTYCDE)
{
    // The keys match the refipc columns of MasterDataTable::port; areaRow's keys match refars.
    return { { QStringLiteral("IPCCDE"), IPCCDE }, { QStringLiteral("POTNME"), POTNME },
        { QStringLiteral("CTYCDE"), CTYCDE } };
}

QVariantMap MasterDataStore::areaRow(const QString &ARSCDE, const QString &ARSNME)
{
    return { { QStringLiteral("ARSCDE"), ARSCDE }, { QStringLiteral("ARSNME"), ARSNME } };
}

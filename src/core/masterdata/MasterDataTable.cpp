/*
 * Describes each master-data table a dialog edits: its database, table name, key column and the
 * columns a save writes. keyList and fieldList render the key and the columns in the text forms
 * the statement builder takes.
 */
#include "masterdata/MasterDataTable.h"

#include "CoreError.h"

namespace {

const QStringList partyColumns { QStringLiteral("idcode"), QStringLiteral("idname"), QStringLiteral("idstreet"),
    QStringLiteral("iddistrict"), QStringLiteral("idsubprovince"), QStringLiteral("idprovince"),
    QStringLiteral("idpostcode"), QStringLiteral("idcountry"), QStringLiteral("idcpname"), QStringLiteral("idtax"),
    QStringLiteral("idbranch"), QStringLiteral("idcountrytxt") };

const QStringList carDriverColumns { QStringLiteral("iddriverid"), QStringLiteral("iddrivername"),
    QStringLiteral("idcarlicense"), QStringLiteral("idcartype"), QStringLiteral("idcartypename"),
    QStringLiteral("idcarprovince"), QStringLiteral("idcarprovincename"), QStringLiteral("idcarbrandname"),
    QStringLiteral("idcarcountry"), QStringLiteral("idcarcountryname") };

} // namespace

QString MasterDataTable::keyList() const
{
    // Example: key "idcode" gives "idcode|=|".
    return key + QStringLiteral("|=|");
}

QString MasterDataTable::fieldList() const
{
    // Example: idfreightname, idfreighttaxid, idfreightbranch give
    // "idfreightname;idfreighttaxid;idfreightbranch".
    return columns.join(u';');
}

MasterDataTable MasterDataTable::party(const QString &kind)
{
    static const QStringList kinds { QStringLiteral("shipper"), QStringLiteral("consignee"),
        QStringLiteral("notifyparty"), QStringLiteral("transhipmentapplicant") };
    // Only the four kinds are accepted, so a kind never becomes an arbitrary table name.
    if (!kinds.contains(kind))
        throw InputError(QStringLiteral("Unknown kind of party: \"%1\"").arg(kind));
    // Each kind is its own table's name except transhipmentapplicant, whose table is
    // transhipmentap. All four share the party columns and the key idcode.
    const QString table = kind == QLatin1String("transhipmentapplicant") ? QStringLiteral("transhipmentap") : kind;
    return { Manifest, table, QStringLiteral("idcode"), partyColumns };
}

MasterDataTable MasterDataTable::carDriver(bool carMode)
{
    // Both tables hold the same ten columns; only the key differs.
    if (carMode)
        return { Manifest, QStringLiteral("carinfo"), QStringLiteral("idcarlicense"), carDriverColumns };
    return { Manifest, QStringLiteral("driverinfo"), QStringLiteral("iddrivername"), carDriverColumns };
}

MasterDataTable MasterDataTable::freight()
{
    return { Manifest, QStringLiteral("freight"), QStringLiteral("idfreightname"),
        { QStringLiteral("idfreightname"), QStringLiteral("idfreighttaxid"), QStringLiteral("idfreightbranch") } };
}

MasterDataTable MasterDataTable::port(bool areaMode)
{
    if (areaMode)
        return { Reference, QStringLiteral("refars"), QStringLiteral("ARSCDE"),
            { QStringLiteral("ARSCDE"), QStringLiteral("ARSNME") } };
    // The port and area tables live in the Reference database, not Manifest.
    return { Reference, QStringLiteral("refipc"), QStringLiteral("IPCCDE"),
        { QStringLiteral("IPCCDE"), QStringLiteral("POTNME"), QStringLiteral("CTYCDE") } };
}

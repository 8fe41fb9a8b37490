#include "manifest/ManifestCopier.h"

#include "CoreError.h"
#include "db/Sql.h"
#include "db/UnitOfWork.h"

#include <QStringList>

namespace {

const QString headCopySql = QStringLiteral(
    "INSERT INTO cmanhead (idrefno,idreceivedcontrol,idmsgfn,idmsgfnindex,idfreightname,idfreighttaxid,"
    "idfreightbranch,iddriverid,iddrivername,idcarlicense,idcarprovince,idcarprovincename,idcarbrandname,"
    "idcararrivaldate,idportloading,idportloadingname,idportdischarge,idportdischargename,idportdelivery,"
    "idportdeliveryname,idshednumber,idshednumbername,idcontainerno,idcontainercode,idcontainertype,"
    "idcontainertypeindex,idstatus,iduserpg,idbox,idmodetrans,idprocessind,idmbl,idcarcountry,idcarcountryname,"
    "idtrailerlicense,idtrailerprovince,idtrailerprovincename,idtrailercountry,idtrailercountryname,"
    "idtrailerbrandname,iddeparturedate,idportbonded,idportbondedname,ideseal,idgpsid,idtaxinc,iddocnumber)\n"
    "SELECT :idrefnoN,'',idmsgfn,idmsgfnindex,idfreightname,idfreighttaxid,idfreightbranch,iddriverid,iddrivername,"
    "idcarlicense,idcarprovince,idcarprovincename,idcarbrandname,idcararrivaldate,idportloading,idportloadingname,"
    "idportdischarge,idportdischargename,idportdelivery,idportdeliveryname,idshednumber,idshednumbername,"
    "idcontainerno,idcontainercode,idcontainertype,idcontainertypeindex,'N',:iduserpg,idbox,idmodetrans,"
    "idprocessind,idmbl,idcarcountry,idcarcountryname,idtrailerlicense,idtrailerprovince,idtrailerprovincename,"
    "idtrailercountry,idtrailercountryname,idtrailerbrandname,iddeparturedate,idportbonded,idportbondedname,ideseal,"
    "idgpsid,idtaxinc,'' FROM cmanhead\n"
    "WHERE idrefno = :idrefno");

// Copied columns of cmandetail, in statement order; iddecl, idcancelitem and id are left out.
const QStringList detailColumns = {
    QStringLiteral("idrefno"),
    QStringLiteral("iditem"),
    QStringLiteral("idspcode"),
    QStringLiteral("idspname"),
    QStringLiteral("idspstreet"),
    QStringLiteral("idspdistrict"),
    QStringLiteral("idspsubprovince"),
    QStringLiteral("idspprovince"),
    QStringLiteral("idsppostcode"),
    QStringLiteral("idspcountry"),
    QStringLiteral("idcncode"),
    QStringLiteral("idcnname"),
    QStringLiteral("idcnstreet"),
    QStringLiteral("idcndistrict"),
    QStringLiteral("idcnsubprovince"),
    QStringLiteral("idcnprovince"),
    QStringLiteral("idcnpostcode"),
    QStringLiteral("idcncountry"),
    QStringLiteral("idnpcode"),
    QStringLiteral("idnpname"),
    QStringLiteral("idnpstreet"),
    QStringLiteral("idnpdistrict"),
    QStringLiteral("idnpsubprovince"),
    QStringLiteral("idnpprovince"),
    QStringLiteral("idnppostcode"),
    QStringLiteral("idnpcountry"),
    QStringLiteral("idcorn"),
    QStringLiteral("idcornindex"),
    QStringLiteral("idgross"),
    QStringLiteral("idgrossunit"),
    QStringLiteral("idpackage"),
    QStringLiteral("idpackageunit"),
    QStringLiteral("idshippingmark"),
    QStringLiteral("iddscgoods"),
    QStringLiteral("idcargotype"),
    QStringLiteral("idcargotypeindex"),
    QStringLiteral("idcargomove"),
    QStringLiteral("idcargomoveindex"),
    QStringLiteral("idunnumber"),
    QStringLiteral("idimoclass"),
    QStringLiteral("idstatus"),
    QStringLiteral("iduserpg"),
    QStringLiteral("idbox"),
    QStringLiteral("idhbl"),
    QStringLiteral("idspcountrytxt"),
    QStringLiteral("idsptax"),
    QStringLiteral("idspbranch"),
    QStringLiteral("idspcp"),
    QStringLiteral("idcncountrytxt"),
    QStringLiteral("idcntax"),
    QStringLiteral("idcnbranch"),
    QStringLiteral("idcncp"),
    QStringLiteral("idnpcountrytxt"),
    QStringLiteral("idnptax"),
    QStringLiteral("idnpbranch"),
    QStringLiteral("idnpcp"),
    QStringLiteral("idtacode"),
    QStringLiteral("idtaname"),
    QStringLiteral("idtastreet"),
    QStringLiteral("idtadistrict"),
    QStringLiteral("idtasubprovince"),
    QStringLiteral("idtaprovince"),
    QStringLiteral("idtapostcode"),
    QStringLiteral("idtacountry"),
    QStringLiteral("idtacountrytxt"),
    QStringLiteral("idtatax"),
    QStringLiteral("idtabranch"),
    QStringLiteral("idtacp"),
    QStringLiteral("idportplace"),
    QStringLiteral("idportplacetxt"),
    QStringLiteral("iducr"),
    QStringLiteral("idtotalfreval"),
    QStringLiteral("idtotalfrevalunit"),
    QStringLiteral("idbasefreval"),
    QStringLiteral("idbasefrevalunit"),
    QStringLiteral("idlastitem"),
    QStringLiteral("idnet"),
    QStringLiteral("idnetunit"),
    QStringLiteral("idqty"),
    QStringLiteral("idqtyunit"),
    QStringLiteral("idinv"),
};

QString detailCopySql(bool oneItem)
{
    QStringList values;
    for (const QString &column : detailColumns) {
        if (column == u"idrefno")
            values << QStringLiteral(":idrefnoN");
        else if (column == u"iditem")
            values << (oneItem ? QStringLiteral(":iditemN") : column);
        else if (column == u"idstatus" || column == u"idlastitem")
            values << QStringLiteral("'N'");
        else if (column == u"iduserpg")
            values << QStringLiteral(":iduserpg");
        else
            values << column;
    }
    return QStringLiteral("INSERT INTO cmandetail (%1)\nSELECT %2 FROM cmandetail\nWHERE %3")
        .arg(detailColumns.join(u','), values.join(u','),
            oneItem ? QStringLiteral("idrefno = :idrefno AND iditem = :iditem") : QStringLiteral("idrefno = :idrefno"));
}

enum class LineTable { DangerousGoods, Containers };

QString lineCopySql(LineTable table, bool oneItem)
{
    const QString columns = table == LineTable::DangerousGoods
        ? QStringLiteral("idcode,idimo,idundg,idlast")
        : QStringLiteral("idconno,idconsize,idcontype,idsealno,idlast");
    const QString name = table == LineTable::DangerousGoods ? QStringLiteral("dgdtail") : QStringLiteral("ctndtail");
    return QStringLiteral("INSERT INTO %1 (idrefno,iditem,%2)\nSELECT :idrefnoN,%3,%2 FROM %1\nWHERE %4\nORDER BY id")
        .arg(name, columns, oneItem ? QStringLiteral(":iditemN") : QStringLiteral("iditem"),
            oneItem ? QStringLiteral("idrefno = :idrefno AND iditem = :iditem") : QStringLiteral("idrefno = :idrefno"));
}

void requireItemNumber(const QString &iditem, const QString &iditemN)
{
    if (!iditem.isEmpty() && iditemN.isEmpty())
        throw InputError(QStringLiteral("Item %1 cannot be copied without a new item number").arg(iditem));
}

void runCopy(const QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    RunUnitOfWork(db, [&] { Sql::exec(db, sql, params); });
}

void copyLines(const QSqlDatabase &db, LineTable table, const QString &idrefno, const QString &iditem,
    const QString &idrefnoN, const QString &iditemN)
{
    requireItemNumber(iditem, iditemN);
    QVariantMap params { { QStringLiteral("idrefno"), idrefno }, { QStringLiteral("idrefnoN"), idrefnoN } };
    const bool oneItem = !iditem.isEmpty();
    if (oneItem) {
        params.insert(QStringLiteral("iditem"), iditem);
        params.insert(QStringLiteral("iditemN"), iditemN);
    }
    runCopy(db, lineCopySql(table, oneItem), params);
}

} // namespace

void CopyCmanHead(const QSqlDatabase &db, const QString &idrefno, const QString &idrefnoN, const QString &iduserpg)
{
    runCopy(db, headCopySql,
        { { QStringLiteral("idrefno"), idrefno }, { QStringLiteral("idrefnoN"), idrefnoN },
            { QStringLiteral("iduserpg"), iduserpg } });
}

void CopyCmanDetail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem, const QString &idrefnoN,
    const QString &iditemN, const QString &iduserpg)
{
    requireItemNumber(iditem, iditemN);
    QVariantMap params { { QStringLiteral("idrefno"), idrefno }, { QStringLiteral("idrefnoN"), idrefnoN },
        { QStringLiteral("iduserpg"), iduserpg } };
    const bool oneItem = !iditem.isEmpty();
    if (oneItem) {
        params.insert(QStringLiteral("iditem"), iditem);
        params.insert(QStringLiteral("iditemN"), iditemN);
    }
    runCopy(db, detailCopySql(oneItem), params);
}

void CopyDGDtail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem, const QString &idrefnoN,
    const QString &iditemN)
{
    copyLines(db, LineTable::DangerousGoods, idrefno, iditem, idrefnoN, iditemN);
}

void CopyCTDtail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem, const QString &idrefnoN,
    const QString &iditemN)
{
    copyLines(db, LineTable::Containers, idrefno, iditem, idrefnoN, iditemN);
}

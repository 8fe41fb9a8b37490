/*
 * Reads the report data of manifests from the manifest database into ReportRows, whose column
 * lists name the values by position. readRows takes values by index, so each column list must name
 * the columns in the order of its SELECT: the header columns, then idconno and idconsize for the
 * master; the item columns, then idcimport and idnimport for the detail. ReportGetDB2 reads both
 * sets and then fills in dangerous goods from dgdtail. forManifests first checks that every
 * reference number belongs to the mailbox and only then reads each one. ReportVariables reads the
 * page info from the ini file and makes a quoted literal of it.
 */
#include "ReportData.h"

#include "CoreError.h"
#include "db/Sql.h"
#include "settings/IniFile.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace {

// The section and key of the page info that ReportVariables::read reads and writes back.
const QString pageSection = QStringLiteral("FTPAGE");
const QString pageInfoKey = QStringLiteral("PGINFO");

// The columns of the header as the templates receive them, before the two
// columns of the first container line.
const QStringList &headColumns()
{
    static const QStringList columns = QStringLiteral(
        "id idrefno idreceivedcontrol idmsgfn idmsgfnindex idfreightname idfreighttaxid idfreightbranch iddriverid "
        "iddrivername idcarlicense idcarprovince idcarprovincename idcarbrandname idcararrivaldate idportloading "
        "idportloadingname idportdischarge idportdischargename idportdelivery idportdeliveryname idshednumber "
        "idshednumbername idcontainerno idcontainercode idcontainertype idcontainertypeindex idstatus idgdate idgtime "
        "idrdate idrtime iduserpg idbox idmodetrans idprocessind idmbl idcarcountry idcarcountryname idtrailerlicense "
        "idtrailerprovince idtrailerprovincename idtrailercountry idtrailercountryname idtrailerbrandname "
        "iddeparturedate idportbonded idportbondedname ideseal idgpsid idtaxinc iddocnumber idcancelitem "
        "idtrailerlicense2 idtrailerprovince2 idtrailerprovincename2 idtrailercountry2 idtrailercountryname2 "
        "idtrailerbrandname2 idcartype idcartypename")
                                           .split(QLatin1Char(' '));
    return columns;
}

// The columns of an item, before the two constant columns.
const QStringList &itemColumns()
{
    static const QStringList columns = QStringLiteral(
        "id idrefno iditem idspcode idspname idspstreet idspdistrict idspsubprovince idspprovince idsppostcode "
        "idspcountry idcncode idcnname idcnstreet idcndistrict idcnsubprovince idcnprovince idcnpostcode idcncountry "
        "idnpcode idnpname idnpstreet idnpdistrict idnpsubprovince idnpprovince idnppostcode idnpcountry idcorn "
        "idcornindex idgross idgrossunit idpackage idpackageunit idshippingmark iddscgoods idcargotype "
        "idcargotypeindex idcargomove idcargomoveindex idunnumber idimoclass idstatus iduserpg idbox idhbl "
        "idspcountrytxt idsptax idspbranch idspcp idcncountrytxt idcntax idcnbranch idcncp idnpcountrytxt idnptax "
        "idnpbranch idnpcp idtacode idtaname idtastreet idtadistrict idtasubprovince idtaprovince idtapostcode "
        "idtacountry idtacountrytxt idtatax idtabranch idtacp idportplace idportplacetxt iducr idtotalfreval "
        "idtotalfrevalunit idbasefreval idbasefrevalunit idlastitem idcancelitem idnet idnetunit idqty idqtyunit "
        "idinv iddecl")
                                           .split(QLatin1Char(' '));
    return columns;
}

// Each column gets the table alias as a prefix: alias h with id and idrefno gives "h.id,
// h.idrefno".
QString qualified(const QString &alias, const QStringList &columns)
{
    QStringList names;
    names.reserve(columns.size());
    for (const QString &column : columns)
        names << alias + QLatin1Char('.') + column;
    return names.join(QStringLiteral(", "));
}

ReportRows readRows(const QSqlDatabase &db, const QString &sql, const QStringList &columns, const QString &refNo)
{
    ReportRows rows;
    rows.columns = columns;
    // Only :idrefno is bound, so every sql passed here must use that one placeholder and no other.
    QSqlQuery query = Sql::exec(db, sql, { { QStringLiteral("idrefno"), refNo } });
    while (query.next()) {
        QVariantList row;
        row.reserve(columns.size());
        // Values are taken by position, not by name: the i-th value of the SELECT lands under
        // columns[i].
        for (qsizetype i = 0; i < columns.size(); ++i)
            row << query.value(int(i));
        rows.rows << row;
    }
    return rows;
}

// The item editor keeps an item's dangerous goods as lines: where the item's
// own UN number and IMO class are empty, they show those of its lines, in
// the order of entry, joined by ", ".
void fillDangerousGoods(const QSqlDatabase &db, const QString &refNo, ReportRows &items)
{
    // Lines are grouped by the trimmed item number and kept in the query's order of iditem and id,
    // which is the order in which the joins below list them.
    QHash<QString, std::pair<QStringList, QStringList>> lines;
    QSqlQuery query = Sql::exec(db,
        QStringLiteral("SELECT iditem, idundg, idimo FROM dgdtail WHERE idrefno = :idrefno ORDER BY iditem, id"),
        { { QStringLiteral("idrefno"), refNo } });
    while (query.next()) {
        // operator[] makes an empty pair for an item number seen for the first time.
        auto &[un, imo] = lines[query.value(0).toString().trimmed()];
        un << query.value(1).toString().trimmed();
        imo << query.value(2).toString().trimmed();
    }
    // ReportGetDB2 passes the detail set, whose columns contain all three names, so none of these
    // indexes is -1 there.
    const qsizetype item = items.columns.indexOf(QStringLiteral("iditem"));
    const qsizetype unColumn = items.columns.indexOf(QStringLiteral("idunnumber"));
    const qsizetype imoColumn = items.columns.indexOf(QStringLiteral("idimoclass"));
    for (QVariantList &row : items.rows) {
        const auto found = lines.constFind(row.at(item).toString().trimmed());
        if (found == lines.constEnd())
            continue;
        // Each field is filled on its own: an item with its own UN number but no IMO class gets
        // only the lines' IMO classes, such as "3, 8" from two lines.
        if (row.at(unColumn).toString().trimmed().isEmpty())
            row[unColumn] = found->first.join(QStringLiteral(", "));
        if (row.at(imoColumn).toString().trimmed().isEmpty())
            row[imoColumn] = found->second.join(QStringLiteral(", "));
    }
}

} // namespace

QVariant ReportRows::value(qsizetype row, const QString &column) const
{
    const qsizetype at = columns.indexOf(column);
    if (row < 0 || row >= rows.size() || at < 0)
        return {};
    // A row shorter than columns also gives a null QVariant, through QList::value.
    return rows.at(row).value(at);
}

ReportVariables ReportVariables::read(const QString &iniPath, bool vesselByFreight, bool vesselByConsignee)
{
    ReportVariables variables;
    variables.pageInfo = Ini_Get_Text(iniPath, pageSection, pageInfoKey);
    Ini_Save_Value(iniPath, pageSection, pageInfoKey, variables.pageInfo);
    // The literal is made from the text as read, so FTPAGE_PGINFO and pageInfo always hold the
    // same words.
    variables.FTPAGE_PGINFO = quoted(variables.pageInfo);
    variables.VesselByFreight = vesselByFreight;
    variables.VesselByConsignee = vesselByConsignee;
    return variables;
}

QString ReportVariables::quoted(const QString &text)
{
    QString doubled = text;
    // Each single quote is doubled and the whole is enclosed in quotes: it's becomes 'it''s'.
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

const QStringList &ReportData::masterColumns()
{
    // Built once on the first call; the two added names follow the header columns, just as
    // c.idconno and c.idconsize follow them in the master SELECT.
    static const QStringList columns
        = headColumns() + QStringList { QStringLiteral("idconno"), QStringLiteral("idconsize") };
    return columns;
}

const QStringList &ReportData::detailColumns()
{
    static const QStringList columns
        = itemColumns() + QStringList { QStringLiteral("idcimport"), QStringLiteral("idnimport") };
    return columns;
}

ReportData ReportData::ReportGetDB2(const QSqlDatabase &db, const QString &RefNo)
{
    // The header joined to its first container line: the master keeps the
    // header's row when there is none.
    static const QString masterSql
        = QStringLiteral("SELECT %1, c.idconno, c.idconsize FROM cmanhead h "
                         "LEFT JOIN ctndtail c ON c.id = (SELECT f.id FROM ctndtail f WHERE f.idrefno = h.idrefno "
                         "ORDER BY f.idrefno, f.iditem, f.id LIMIT 1) "
                         "WHERE h.idrefno = :idrefno")
              .arg(qualified(QStringLiteral("h"), headColumns()));
    // Items come in order of item number, then row id; the renderer numbers them in this order.
    static const QString detailSql = QStringLiteral(
        "SELECT %1, TRUE AS idcimport, FALSE AS idnimport FROM cmandetail d WHERE d.idrefno = :idrefno "
        "ORDER BY d.iditem, d.id")
                                         .arg(qualified(QStringLiteral("d"), itemColumns()));
    ReportData data;
    data.m_refNo = RefNo;
    data.m_master = readRows(db, masterSql, masterColumns(), RefNo);
    data.m_detail = readRows(db, detailSql, detailColumns(), RefNo);
    // The two constant columns are set again as Qt booleans, whatever type the driver gave for
    // TRUE and FALSE, so the renderer passes them on as booleans rather than as text.
    for (QVariantList &row : data.m_detail.rows) {
        row[row.size() - 2] = true;
        row[row.size() - 1] = false;
    }
    // Done last: it changes only the UN number and IMO class cells of rows already read.
    fillDangerousGoods(db, RefNo, data.m_detail);
    return data;
}

std::vector<ReportData> ReportData::forManifests(const QSqlDatabase &db, const QString &box, const QStringList &refNos)
{
    QStringList marks;
    QVariantMap params { { QStringLiteral("idbox"), box } };
    // Each reference number gets a placeholder of its own, :r0, :r1 and so on, bound to its value,
    // so no value is written into the SQL text.
    for (qsizetype i = 0; i < refNos.size(); ++i) {
        const QString name = QStringLiteral("r%1").arg(i);
        marks << QLatin1Char(':') + name;
        params.insert(name, refNos.at(i));
    }
    QSet<QString> known;
    // An empty list would give IN (), so no query is made; with nothing to check or read, the
    // result is an empty vector.
    if (!refNos.isEmpty()) {
        QSqlQuery query = Sql::exec(db,
            QStringLiteral("SELECT idrefno FROM cmanhead WHERE idbox = :idbox AND idrefno IN (%1)")
                .arg(marks.join(QStringLiteral(", "))),
            params);
        while (query.next())
            known.insert(query.value(0).toString().toUpper());
    }
    for (const QString &refNo : refNos) {
        if (!known.contains(refNo.toUpper()))
            throw InputError(QStringLiteral("The manifest %1 is not in mailbox %2").arg(refNo, box));
    }

    std::vector<ReportData> all;
    all.reserve(refNos.size());
    for (const QString &refNo : refNos)
        all.push_back(ReportGetDB2(db, refNo));
    return all;
}

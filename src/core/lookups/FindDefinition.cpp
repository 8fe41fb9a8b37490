/*
 * Holds one find definition per FindKind: the connection section, the statement, the dialog title
 * and the grid columns. findSpec() reads the table by the enum's value, allFindKinds() lists every
 * kind once, and findParameters() supplies the statement parameters. The table is indexed by
 * position, so its entries must stay in the enum's declaration order and the array's size must
 * match the enum's member count (17 for both here); inserting a kind in one place only shifts
 * every later kind onto the wrong table.
 */
#include "lookups/FindDefinition.h"

#include "Clock.h"
#include "DateTexts.h"

#include <array>

namespace {

// Lookups::database() sends "REF" to the reference connection and any other section to the
// manifest connection.
const QString ref = QStringLiteral("REF");
const QString cman = QStringLiteral("CMAN");

// Shared by shipper, consignee and notifyparty; transhipmentap keeps its own list because its
// second column has a different title.
const QList<GridColumnSpec> partyColumns = { Column("idcode", "รหัส", 80, 'L'), Column("idname", "ชื่อ", 80, 'L'),
    Column("idcpname", "ชื่อบริษัท", 80, 'L'), Column("idstreet", "ที่อยู่", 80, 'L'), Column("iddistrict", "ตำบล", 50, 'L'),
    Column("idsubprovince", "อำเภอ", 50, 'L'), Column("idprovince", "จังหวัด", 50, 'L'),
    Column("idpostcode", "รหัสไปรษณีย์", 70, 'L'), Column("idcountry", "ประเทศ", 50, 'L') };

// Indexed by FindKind.
const std::array<FindSpec, 17> specs { {
    { ref, QStringLiteral("select * from rficc"), QStringLiteral("RFICC"),
        { Column("CTYCDE", "รหัส", 50, 'C'), Column("CTYNME", "ชื่อ", 150, 'L') } },
    { ref, QStringLiteral("select * from refprv"), QStringLiteral("REFPRV"),
        { Column("Province", "รหัส", 50, 'C'), Column("ProvinceDescription", "ชื่อจังหวัด", 150, 'L') } },
    { ref, QStringLiteral("select * from rfunt"), QStringLiteral("RFUNT"),
        { Column("UNTCDE", "รหัส", 50, 'C'), Column("UNTNME", "ชื่อ", 150, 'L') } },
    { ref, QStringLiteral("select * from refpkg"), QStringLiteral("REFPKG"),
        { Column("CDE", "รหัส", 50, 'C'), Column("DSC", "ชื่อ", 150, 'L') } },
    { ref, QStringLiteral("select * from rfcuc"), QStringLiteral("RFCUC"),
        { Column("CUC", "รหัส", 50, 'C'), Column("CUCNME", "ชื่อ", 150, 'L') } },
    { ref, QStringLiteral("select * from refars"), QStringLiteral("REFARS"),
        { Column("ARSCDE", "รหัส", 50, 'C'), Column("ARSNME", "ชื่อ", 150, 'L') } },
    { ref, QStringLiteral("select * from refipc"), QStringLiteral("REFIPC"),
        { Column("IPCCDE", "รหัส", 50, 'C'), Column("POTNME", "ชื่อ", 150, 'L'), Column("CTYCDE", "เมือง", 50, 'C') } },
    { ref, QStringLiteral("select * from refctc"), QStringLiteral("REFCTC"),
        { Column("CTRCDE", "รหัส", 80, 'L'), Column("CTRSIZ", "ขนาด", 100, 'L'),
            Column("CTRDSC", "รายละเอียด", 200, 'L') } },
    { ref, QStringLiteral("select * from refcar"), QStringLiteral("REFCAR"),
        { Column("CARCDE", "รหัส", 80, 'L'), Column("TYPDSC", "รายละเอียด", 200, 'L') } },
    { cman, QStringLiteral("select * from shipper"), QStringLiteral("shipper"), partyColumns },
    { cman, QStringLiteral("select * from consignee"), QStringLiteral("consignee"), partyColumns },
    { cman, QStringLiteral("select * from notifyparty"), QStringLiteral("notifyparty"), partyColumns },
    { cman, QStringLiteral("select * from transhipmentap"), QStringLiteral("transhipmentap"),
        { Column("idcode", "รหัส", 80, 'L'), Column("idname", "Name", 80, 'L'), Column("idcpname", "ชื่อ", 80, 'L'),
            Column("idstreet", "ที่อยู่", 80, 'L'), Column("iddistrict", "ตำบล", 50, 'L'),
            Column("idsubprovince", "อำเภอ", 50, 'L'), Column("idprovince", "จังหวัด", 50, 'L'),
            Column("idpostcode", "รหัสไปรษณีย์", 70, 'L'), Column("idcountry", "ประเทศ", 50, 'L') } },
    { cman, QStringLiteral("select * from freight"), QStringLiteral("freight"),
        { Column("idfreightname", "ชื่อ", 100, 'L'), Column("idfreighttaxid", "Tax ID", 80, 'L'),
            Column("idfreightbranch", "สาขา", 50, 'C') } },
    { cman, QStringLiteral("select * from carinfo"), QStringLiteral("carinfo"),
        { Column("idcarlicense", "ทะเบียน", 60, 'L'), Column("idcarprovincename", "จังหวัด", 60, 'L'),
            Column("idcarbrandname", "ยี่ห้อ", 80, 'L') } },
    { cman, QStringLiteral("select * from driverinfo"), QStringLiteral("driverinfo"),
        { Column("iddrivername", "ชื่อ", 120, 'L'), Column("iddriverid", "ID", 80, 'L') } },
    { cman, QStringLiteral("select * from xmlrec\nwhere (iddatestamp >= :datefrom) and (iddatestamp <= :dateto)"),
        QStringLiteral("xmlrec"),
        { Column("idrefno", "Ref. No.", 120, 'L'), Column("idstatus", "สถานะ", 60, 'C'),
            Column("iddatestamp", "วัน", 80, 'L'), Column("idtimestamp", "เวลา", 80, 'L'),
            Column("iduserpg", "BY USER", 80, 'L') } },
} };

} // namespace

// std::array::at throws std::out_of_range for a cast value past the last entry instead of reading
// beyond the array.
const FindSpec &findSpec(FindKind kind)
{
    return specs.at(static_cast<std::size_t>(kind));
}

const QList<FindKind> &allFindKinds()
{
    // Built once on first call; a function-local static is initialized by exactly one thread, and
    // every later call returns the same list.
    static const QList<FindKind> kinds = [] {
        QList<FindKind> all;
        // This relies on the enum's values running from 0 without gaps, so position i in specs is
        // kind i.
        for (std::size_t i = 0; i < specs.size(); ++i)
            all << static_cast<FindKind>(i);
        return all;
    }();
    return kinds;
}

QVariantMap findParameters(FindKind kind)
{
    // Only the xmlrec statement has :datefrom and :dateto; every other kind runs with an empty
    // map.
    if (kind != FindKind::XMLRec)
        return {};
    const QDate today = Clock::now().date();
    // Both bounds are inclusive (>= and <=), so the window spans 15 calendar days: with today on
    // day 20 of a month it runs from day 6 through day 20.
    return { { QStringLiteral("datefrom"), DateTexts::storedDate(today.addDays(-14)) },
        { QStringLiteral("dateto"), DateTexts::storedDate(today) } };
}

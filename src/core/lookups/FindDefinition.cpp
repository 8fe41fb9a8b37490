#include "lookups/FindDefinition.h"

#include "Clock.h"
#include "DateTexts.h"

#include <array>

namespace {

const QString ref = QStringLiteral("REF");
const QString cman = QStringLiteral("CMAN");

const QString partyColumns
    = QStringLiteral("37|9|idcode|รหัส|80|L|idname|ชื่อ|80|L|idcpname|ชื่อบริษัท|80|L|idstreet|ที่อยู่|80|L|iddistrict|ตำบล|50|L|"
                     "idsubprovince|อำเภอ|50|L|idprovince|จังหวัด|50|L|idpostcode|รหัสไปรษณีย์|70|L|idcountry|ประเทศ|50|L|");

// Indexed by FindKind.
const std::array<FindSpec, 17> specs { {
    { ref, QStringLiteral("select * from rficc"), QStringLiteral("RFICC"),
        QStringLiteral("9|2|CTYCDE|รหัส|50|C|CTYNME|ชื่อ|150|L|") },
    { ref, QStringLiteral("select * from refprv"), QStringLiteral("REFPRV"),
        QStringLiteral("9|2|Province|รหัส|50|C|ProvinceDescription|ชื่อจังหวัด|150|L|") },
    { ref, QStringLiteral("select * from rfunt"), QStringLiteral("RFUNT"),
        QStringLiteral("9|2|UNTCDE|รหัส|50|C|UNTNME|ชื่อ|150|L|") },
    { ref, QStringLiteral("select * from refpkg"), QStringLiteral("REFPKG"),
        QStringLiteral("9|2|CDE|รหัส|50|C|DSC|ชื่อ|150|L|") },
    { ref, QStringLiteral("select * from rfcuc"), QStringLiteral("RFCUC"),
        QStringLiteral("9|2|CUC|รหัส|50|C|CUCNME|ชื่อ|150|L|") },
    { ref, QStringLiteral("select * from refars"), QStringLiteral("REFARS"),
        QStringLiteral("9|2|ARSCDE|รหัส|50|C|ARSNME|ชื่อ|150|L|") },
    { ref, QStringLiteral("select * from refipc"), QStringLiteral("REFIPC"),
        QStringLiteral("13|3|IPCCDE|รหัส|50|C|POTNME|ชื่อ|150|L|CTYCDE|เมือง|50|C|") },
    { ref, QStringLiteral("select * from refctc"), QStringLiteral("REFCTC"),
        QStringLiteral("13|3|CTRCDE|รหัส|80|L|CTRSIZ|ขนาด|100|L|CTRDSC|รายละเอียด|200|L|") },
    { ref, QStringLiteral("select * from refcar"), QStringLiteral("REFCAR"),
        QStringLiteral("9|2|CARCDE|รหัส|80|L|TYPDSC|รายละเอียด|200|L|") },
    { cman, QStringLiteral("select * from shipper"), QStringLiteral("shipper"), partyColumns },
    { cman, QStringLiteral("select * from consignee"), QStringLiteral("consignee"), partyColumns },
    { cman, QStringLiteral("select * from notifyparty"), QStringLiteral("notifyparty"), partyColumns },
    { cman, QStringLiteral("select * from transhipmentap"), QStringLiteral("transhipmentap"),
        QStringLiteral("37|9|idcode|รหัส|80|L|idname|Name|80|L|idcpname|ชื่อ|80|L|idstreet|ที่อยู่|80|L|"
                       "iddistrict|ตำบล|50|L|idsubprovince|อำเภอ|50|L|idprovince|จังหวัด|50|L|"
                       "idpostcode|รหัสไปรษณีย์|70|L|idcountry|ประเทศ|50|L|") },
    { cman, QStringLiteral("select * from freight"), QStringLiteral("freight"),
        QStringLiteral("13|3|idfreightname|ชื่อ|100|L|idfreighttaxid|Tax ID|80|L|idfreightbranch|สาขา|50|C|") },
    { cman, QStringLiteral("select * from carinfo"), QStringLiteral("carinfo"),
        QStringLiteral("13|3|idcarlicense|ทะเบียน|60|L|idcarprovincename|จังหวัด|60|L|idcarbrandname|ยี่ห้อ|80|L|") },
    { cman, QStringLiteral("select * from driverinfo"), QStringLiteral("driverinfo"),
        QStringLiteral("9|2|iddrivername|ชื่อ|120|L|iddriverid|ID|80|L|") },
    { cman, QStringLiteral("select * from xmlrec\nwhere (iddatestamp >= :datefrom) and (iddatestamp <= :dateto)"),
        QStringLiteral("xmlrec"),
        QStringLiteral("21|5|idrefno|Ref. No.|120|L|idstatus|สถานะ|60|C|iddatestamp|วัน|80|L|"
                       "idtimestamp|เวลา|80|L|iduserpg|BY USER|80|L|") },
} };

} // namespace

const FindSpec &findSpec(FindKind kind)
{
    return specs.at(static_cast<std::size_t>(kind));
}

const QList<FindKind> &allFindKinds()
{
    static const QList<FindKind> kinds = [] {
        QList<FindKind> all;
        for (std::size_t i = 0; i < specs.size(); ++i)
            all << static_cast<FindKind>(i);
        return all;
    }();
    return kinds;
}

QVariantMap findParameters(FindKind kind)
{
    if (kind != FindKind::XMLRec)
        return {};
    const QDate today = Clock::now().date();
    return { { QStringLiteral("datefrom"), DateTexts::storedDate(today.addDays(-14)) },
        { QStringLiteral("dateto"), DateTexts::storedDate(today) } };
}

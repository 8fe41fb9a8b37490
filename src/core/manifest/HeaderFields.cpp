#include "manifest/HeaderFields.h"

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QList<HeaderField> buildFields()
{
    struct Row
    {
        const char *column;
        const char *label;
        int width;
    };
    static const Row rows[] = {
        { "idrefno", "Reference No", 13 },
        { "idreceivedcontrol", "เลขที่ใบศบ.1", 17 },
        { "idjobno", "Job No", 128 },
        { "idprocessind", "Processing Indicator", 255 },
        { "idmodetrans", "Mode of Transport", 255 },
        { "idmsgfn", "Message Function", 255 },
        { "idmbl", "Master Bill of Lading", 35 },
        { "idfreightname", "Freight Forwarder ชื่อ", 255 },
        { "idfreighttaxid", "เลขประจำตัวผู้เสียภาษี", 17 },
        { "idfreightbranch", "สาขา", 6 },
        { "idcararrivaldate", "วันที่รถมาถึง", 30 },
        { "iddeparturedate", "วันที่รถออก", 30 },
        { "idcarlicense", "เลขทะเบียนรถ", 10 },
        { "idcarbrandname", "ยี่ห้อรถ", 35 },
        { "idcartype", "ประเภทรถ", 4 },
        { "idcartypename", "ประเภทรถ (name)", 255 },
        { "idcarprovince", "ทะเบียนรถจังหวัด", 2 },
        { "idcarprovincename", "ทะเบียนรถจังหวัด (name)", 70 },
        { "idcarcountry", "ประเทศ", 2 },
        { "idcarcountryname", "ประเทศ (name)", 70 },
        { "idgpsid", "GPS ID", 35 },
        { "iddrivername", "ชื่อคนขับรถ", 70 },
        { "iddriverid", "เลขบัตรประชาชน", 17 },
        { "idtrailerbrandname", "Trailer 1 ยี่ห้อรถ", 35 },
        { "idtrailerlicense", "Trailer 1 เลขทะเบียนรถ", 10 },
        { "idtrailerprovince", "Trailer 1 ทะเบียนรถจังหวัด", 2 },
        { "idtrailerprovincename", "Trailer 1 ทะเบียนรถจังหวัด (name)", 70 },
        { "idtrailercountry", "Trailer 1 ประเทศ", 2 },
        { "idtrailercountryname", "Trailer 1 ประเทศ (name)", 70 },
        { "idtrailerbrandname2", "Trailer 2 ยี่ห้อรถ", 35 },
        { "idtrailerlicense2", "Trailer 2 เลขทะเบียนรถ", 10 },
        { "idtrailerprovince2", "Trailer 2 ทะเบียนรถจังหวัด", 2 },
        { "idtrailerprovincename2", "Trailer 2 ทะเบียนรถจังหวัด (name)", 70 },
        { "idtrailercountry2", "Trailer 2 ประเทศ", 2 },
        { "idtrailercountryname2", "Trailer 2 ประเทศ (name)", 70 },
        { "idportloading", "ท่าต้นทางที่รับบรรทุก", 5 },
        { "idportloadingname", "ท่าต้นทางที่รับบรรทุก (name)", 255 },
        { "idportdischarge", "ท่าที่ทำการขนถ่าย", 5 },
        { "idportdischargename", "ท่าที่ทำการขนถ่าย (name)", 255 },
        { "idportdelivery", "สถานที่ส่งสินค้า", 5 },
        { "idportdeliveryname", "สถานที่ส่งสินค้า (name)", 255 },
        { "idshednumber", "สถานที่เก็บของ", 4 },
        { "idshednumbername", "สถานที่เก็บของ (name)", 255 },
        { "idtaxinc", "Tax Incentives ID", 17 },
        { "idportbonded", "คลังสินค้าฑัณท์บน", 4 },
        { "idportbondedname", "คลังสินค้าฑัณท์บน (name)", 255 },
        { "ideseal", "Seal Number (Car)", 35 },
        { "idcontainerno", "Container No", 17 },
        { "idcontainercode", "Container Code", 4 },
        { "idcontainertype", "Container Type", 255 },
    };
    QList<HeaderField> fields;
    for (const Row &row : rows)
        fields.append({ QString::fromLatin1(row.column), text(row.label), row.width });
    return fields;
}

} // namespace

const QList<HeaderField> &HeaderFields()
{
    static const QList<HeaderField> fields = buildFields();
    return fields;
}

HeaderField HeaderFieldOf(const QString &column)
{
    for (const HeaderField &field : HeaderFields())
        if (field.column == column)
            return field;
    return {};
}

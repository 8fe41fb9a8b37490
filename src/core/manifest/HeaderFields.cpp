/*
 * Defines the header editor's field table once and hands it out by reference. Each row is chained
 * from a Field builder and converted to an EditorField, so the list order is the order controls
 * are made and the required-field check runs. Group names and captions are UTF-8 literals
 * converted by Field, so Thai text survives; columns and control names stay ASCII and go through
 * fromLatin1. The table ties to other rules: HeaderCheckFailures compares idprocessind against the
 * list texts "22-Export" and "23-Import", and HeaderPermissions reads the first character of the
 * Message Function text.
 */
#include "manifest/HeaderFields.h"

namespace {

// List entries are QStrings, so the Thai Mode of Transport texts are converted here from UTF-8.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Defaults for a new record: branch "000000", Message Function index 1 ("9-Original"), Processing
// Indicator index 1 ("23-Import"), Mode of Transport index 0 and Container Type index 2 ("8-FCL").
// Message Function and Container Type load by stored index and also store it in idmsgfnindex and
// idcontainertypeindex, so StoredColumns places each index column right after its list column.
// Each lookup that names a name column fills a read-only field on the same line of the same group,
// at a wider width.
QList<EditorField> buildFields()
{
    const char *manifest = "Manifest";
    const char *freight = "Freight Forwarder";
    // Only the arrival date shows today when empty or unreadable; the departure date has no such
    // fallback, and these two columns' texts are the dates HeaderCheckFailures parses.
    const char *dates = "Dates";
    const char *car = "Car";
    // The two trailer groups use the column names HeaderCheckFailures reads, the plain trailer
    // columns and their 2-suffixed twins; renaming either side breaks the trailer check.
    const char *trailer1 = "Trailer(ส่วนพ่วง คันที่1)";
    const char *trailer2 = "Trailer(ส่วนพ่วง คันที่2)";
    // The hidden container columns at the table's end are still stored, since hidden() leaves
    // stored true, and HeaderCheckFailures checks idcontainertype when idcontainerno has text.
    // iddocnumber in contrast is shown only, so StoredColumns omits it.
    const char *ports = "Ports";
    // Copying leaves out the car type and its name, the job number and every second-trailer
    // column, while the received control number and document number are copied empty;
    // HeaderPermissions treats a non-empty received control number as controlled.
    const FieldCopy notCopied = FieldCopy::NotCopied;
    // The required fields first, in the order the required-field check visits them.
    return {
        Field("tbFreightBranch", "idfreightbranch", "สาขา", 6)
            .at(freight, 2, 8)
            .required()
            .input(FieldInput::Integers, "000000")
            .byDefault(QStringLiteral("000000")),
        Field("tbFreightTAX", "idfreighttaxid", "เลขประจำตัวผู้เสียภาษี", 17)
            .at(freight, 1, 19)
            .required()
            .input(FieldInput::CharNum),
        Field("cbbMessageFunction", "idmsgfn", "Message Function", 255)
            .at(manifest, 6, 16)
            .required()
            .list({ QStringLiteral("2-Pre Arrival"), QStringLiteral("9-Original") },
                { QStringLiteral("2"), QStringLiteral("9") }, 1, ListLoad::ByIndex, "idmsgfnindex"),
        Field("tbCarType", "idcartype", "ประเภทรถ", 4)
            .at(car, 2, 8)
            .required()
            .upperCase()
            .lookup(FieldLookup::CarType, "idcartypename")
            .copy(notCopied),
        Field("tbCarLicense", "idcarlicense", "เลขทะเบียนรถ", 10).at(car, 0, 14).required().lookup(FieldLookup::Car),
        Field("tbCarBrandName", "idcarbrandname", "ยี่ห้อรถ", 35).at(car, 1, 24).required(),
        Field("tbCarCountry", "idcarcountry", "ประเทศ", 2)
            .at(car, 4, 6)
            .required()
            .upperCase()
            .lookup(FieldLookup::Country, "idcarcountryname"),
        Field("tbPortDischarge", "idportdischarge", "ท่าที่ทำการขนถ่าย", 5)
            .at(ports, 1, 8)
            .required()
            .upperCase()
            .lookup(FieldLookup::Port, "idportdischargename"),
        Field("tbPortLoading", "idportloading", "ท่าต้นทางที่รับบรรทุก", 5)
            .at(ports, 0, 8)
            .required()
            .upperCase()
            .lookup(FieldLookup::Port, "idportloadingname"),
        Field("tbShedNumber", "idshednumber", "สถานที่เก็บของ", 4)
            .at(ports, 3, 8)
            .required()
            .upperCase()
            .lookup(FieldLookup::Area, "idshednumbername"),
        Field("cbbProcessind", "idprocessind", "Processing Indicator", 255)
            .at(manifest, 4, 16)
            .required()
            .list({ QStringLiteral("22-Export"), QStringLiteral("23-Import") },
                { QStringLiteral("22"), QStringLiteral("23") }, 1),
        Field("cbbModetrans", "idmodetrans", "Mode of Transport", 255)
            .at(manifest, 5, 40)
            .required()
            .list({ text("3-ทางรถยนต์, คนเดินทางบก"), text("7-ทางท่อขนส่งทางบก, ทางสายส่งไฟฟ้า"),
                      text("8-ทางเรือที่เข้าออกด่านศุลกากรทางบก, เรือเล็กทางทะเล") },
                { QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("8") }, 0),
        Field("tbMBL", "idmbl", "Master Bill of Lading", 35).at(manifest, 7, 30).required(),

        Field("tbReferenceNo", "idrefno", "Reference No", 13).at(manifest, 0, 17).readOnly(),
        Field("tbReceivedControlNo", "idreceivedcontrol", "เลขที่ใบศบ.1", 17)
            .at(manifest, 1, 19)
            .readOnly()
            .copy(FieldCopy::Cleared),
        Field("tbDOCNumber", "iddocnumber", "เลขที่เอกสาร", 35)
            .at(manifest, 2, 30)
            .readOnly()
            .shownOnly()
            .copy(FieldCopy::Cleared),
        Field("tbJobNo", "idjobno", "Job No", 128).at(manifest, 3, 30).copy(notCopied),
        Field("tbFreightName", "idfreightname", "ชื่อ", 255).at(freight, 0, 40).readOnly().lookup(FieldLookup::Freight),
        Field("dtecararrival", "idcararrivaldate", "วันที่รถมาถึง", 30).at(dates, 0, 14).kind(FieldKind::Date).today(),
        Field("dteDeparture", "iddeparturedate", "วันที่รถออก", 30).at(dates, 1, 14).kind(FieldKind::Date),
        Field("tbCarTypeTxt", "idcartypename", "ประเภทรถ", 255).at(car, 2, 24).readOnly().copy(notCopied),
        Field("tbCarProvince", "idcarprovince", "ทะเบียนรถจังหวัด", 2)
            .at(car, 3, 6)
            .upperCase()
            .lookup(FieldLookup::Province, "idcarprovincename"),
        Field("tbCarProvinceName", "idcarprovincename", "ทะเบียนรถจังหวัด", 70).at(car, 3, 24).readOnly(),
        Field("tbCarCountryTxt", "idcarcountryname", "ประเทศ", 70).at(car, 4, 24).readOnly(),
        Field("tbGpsId", "idgpsid", "GPS ID", 35).at(car, 5, 24),
        Field("tbDriverName", "iddrivername", "ชื่อคนขับรถ", 70).at(car, 6, 32).lookup(FieldLookup::Driver),
        Field("tbDriverID", "iddriverid", "เลขบัตรประชาชน", 17).at(car, 7, 19).input(FieldInput::CharNum),

        Field("tbTBrandName1", "idtrailerbrandname", "ยี่ห้อรถ", 35).at(trailer1, 0, 24),
        Field("tbTLicense1", "idtrailerlicense", "เลขทะเบียนรถ", 10).at(trailer1, 1, 14).lookup(FieldLookup::Trailer1),
        Field("tbTProvince1", "idtrailerprovince", "ทะเบียนรถจังหวัด", 2)
            .at(trailer1, 2, 6)
            .upperCase()
            .lookup(FieldLookup::Province, "idtrailerprovincename"),
        Field("tbTProvinceName1", "idtrailerprovincename", "ทะเบียนรถจังหวัด", 70).at(trailer1, 2, 20).readOnly(),
        Field("tbTCountry1", "idtrailercountry", "ประเทศ", 2)
            .at(trailer1, 3, 6)
            .upperCase()
            .lookup(FieldLookup::Country, "idtrailercountryname"),
        Field("tbTCountryTxt1", "idtrailercountryname", "ประเทศ", 70).at(trailer1, 3, 20).readOnly(),
        Field("tbTBrandName2", "idtrailerbrandname2", "ยี่ห้อรถ", 35).at(trailer2, 0, 24).copy(notCopied),
        Field("tbTLicense2", "idtrailerlicense2", "เลขทะเบียนรถ", 10)
            .at(trailer2, 1, 14)
            .lookup(FieldLookup::Trailer2)
            .copy(notCopied),
        Field("tbTProvince2", "idtrailerprovince2", "ทะเบียนรถจังหวัด", 2)
            .at(trailer2, 2, 6)
            .upperCase()
            .lookup(FieldLookup::Province, "idtrailerprovincename2")
            .copy(notCopied),
        Field("tbTProvinceName2", "idtrailerprovincename2", "ทะเบียนรถจังหวัด", 70)
            .at(trailer2, 2, 20)
            .readOnly()
            .copy(notCopied),
        Field("tbTCountry2", "idtrailercountry2", "ประเทศ", 2)
            .at(trailer2, 3, 6)
            .upperCase()
            .lookup(FieldLookup::Country, "idtrailercountryname2")
            .copy(notCopied),
        Field("tbTCountryTxt2", "idtrailercountryname2", "ประเทศ", 70).at(trailer2, 3, 20).readOnly().copy(notCopied),

        Field("tbPortLoadingName", "idportloadingname", "ท่าต้นทางที่รับบรรทุก", 255).at(ports, 0, 40).readOnly(),
        Field("tbPortDischargeName", "idportdischargename", "ท่าที่ทำการขนถ่าย", 255).at(ports, 1, 40).readOnly(),
        Field("tbPlaceDelivery", "idportdelivery", "สถานที่ส่งสินค้า", 5)
            .at(ports, 2, 8)
            .upperCase()
            .lookup(FieldLookup::Port, "idportdeliveryname"),
        Field("tbPlaceDeliveryName", "idportdeliveryname", "สถานที่ส่งสินค้า", 255).at(ports, 2, 40).readOnly(),
        Field("tbShedNumberName", "idshednumbername", "สถานที่เก็บของ", 255).at(ports, 3, 40).readOnly(),
        Field("tbTaxInc", "idtaxinc", "Tax Incentives ID", 17).at(ports, 4, 19).input(FieldInput::CharNum),
        Field("tbPortBonded", "idportbonded", "คลังสินค้าฑัณท์บน", 4)
            .at(ports, 5, 8)
            .upperCase()
            .lookup(FieldLookup::Area, "idportbondedname"),
        Field("tbPortBondedTxt", "idportbondedname", "คลังสินค้าฑัณท์บน", 255).at(ports, 5, 40).readOnly(),
        Field("tbEseal", "ideseal", "Seal Number (Car)", 35).at(ports, 6, 30),

        // Kept from an earlier layout; shown nowhere, stored as they are.
        Field("tbContainerNo", "idcontainerno", "Container No", 17).hidden(),
        Field("tbContainerCode", "idcontainercode", "Container Code", 4)
            .hidden()
            .upperCase()
            .lookup(FieldLookup::ContainerCode),
        Field("cbbContainerType", "idcontainertype", "Container Type", 255)
            .hidden()
            .list({ QStringLiteral("4-MTY"), QStringLiteral("7-LCL"), QStringLiteral("8-FCL"),
                      QStringLiteral("9-LCL/CFS") },
                { QStringLiteral("4"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9") }, 2,
                ListLoad::ByIndex, "idcontainertypeindex"),
    };
}

} // namespace

// Built on the first call and kept for the program's life, so the returned reference never
// dangles; the static local's initialisation runs once even with concurrent first callers.
const QList<EditorField> &HeaderFields()
{
    static const QList<EditorField> fields = buildFields();
    return fields;
}

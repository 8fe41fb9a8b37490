/*
 * Describes the item editor's fields and builds the list once, on first use. The cargo fields come
 * first, then one page of fields per party from addParty, then the remaining cargo fields.
 * ItemParties supplies the four party records, in the same order as the control-name prefixes in
 * buildFields. PartyOfItem and ItemValuesOfParty use the same partyColumns table, so a party
 * record and an item's values map onto each other through identical column names.
 */
#include "manifest/ItemFields.h"

namespace {

// Width given to every memo field built here; the non-applicant company name uses the same number
// as its own literal.
constexpr int memoWidth = 512;
// Page name shared by every cargo field; ItemCargoGroup hands the same text to callers as a
// QString.
const char *cargo = "Cargo";

// Both weight-unit combo boxes, gross and net, take this list with no separate value list and
// index -1.
QStringList weightUnits()
{
    return { QStringLiteral("KGM"), QStringLiteral("TNE"), QStringLiteral("GRM"), QStringLiteral("CTM") };
}

// A party's page: control names prefix + "Country" ..., columns column + "country" ...
void addParty(QList<EditorField> &fields, const ItemParty &party, const QString &prefix)
{
    // page points into pageName's buffer, so pageName has to stay alive until the last field of
    // this party is built.
    const QByteArray pageName = party.group.toUtf8();
    const char *page = pageName.constData();
    const QString &column = party.column;
    const bool isApplicant = party.applicant;
    // Builds one field of the party page from the control name prefix + suffix and the column name
    // column + columnSuffix, placed on the party's page at the given line with an empty hint. For
    // example, prefix "tbShipper", column "idsp", suffix "Name" and column suffix "name" give
    // control "tbShipperName" over column "idspname".
    const auto field = [&](const char *suffix, const char *columnSuffix, const char *caption, int width, int line) {
        const QByteArray control = (prefix + QString::fromLatin1(suffix)).toLatin1();
        const QByteArray name = (column + QString::fromLatin1(columnSuffix)).toLatin1();
        Field f(control.constData(), name.constData(), caption, width);
        f.at(page, line).hint("");
        return f;
    };
    // Target of the country lookup. It is the same column as the read-only country text field
    // built below, e.g. "idspcountrytxt" for the shipper.
    const QByteArray countryName = (column + QStringLiteral("countrytxt")).toLatin1();
    // Country, name, postcode and company name first: the order the required-field check visits them.
    Field country = field("Country", "country", "ประเทศ", 2, 10);
    country.hint("ประเทศ").upperCase().lookup(FieldLookup::Country, countryName.constData());
    // The applicant page swaps captions: its name field gets the English caption and its company
    // field the Thai one used for other parties' names. The company width also differs, 120
    // against 512.
    Field name = field("Name", "name", isApplicant ? "Name" : "ชื่อ", 70, 3);
    name.hint(isApplicant ? "Name" : "ชื่อ");
    Field postcode = field("Postcode", "postcode", "รหัสไปรษณีย์", 9, 9);
    postcode.hint("รหัสไปรษณีย์");
    Field company = field("CPName", "cp", isApplicant ? "ชื่อ" : "ชื่อบริษัท", isApplicant ? 120 : 512, 4);
    company.hint(isApplicant ? "ชื่อ" : "ชื่อบริษัท");
    // Only parties whose record has required set get these four checks; in ItemParties these are
    // the shipper and the consignee.
    if (party.required) {
        country.required();
        name.required();
        postcode.required();
        company.required();
    }
    Field code = field("Code", "code", "รหัสอ้างอิง", 255, 0);
    code.lookup(FieldLookup::Party);
    Field tax = field("Tax", "tax", "เลขผู้เสียภาษี", 17, 1);
    tax.input(FieldInput::CharNum);
    Field branch = field("Branch", "branch", "สาขา", 6, 2);
    // Branch accepts digits only, with a six-zero mask, and starts as "000000" when nothing is
    // entered.
    branch.input(FieldInput::Integers, "000000").byDefault(QStringLiteral("000000"));
    // The shipper's country name keeps the control name it always had.
    const char *countryTxt = prefix == u"tbShipper" ? "CountryTXT" : "CountryTxt";
    Field countryText = field(countryTxt, "countrytxt", "ประเทศ", 35, 10);
    countryText.readOnly();
    fields << country << name << postcode << company << code << tax << branch << field("Street", "street", "ที่อยู่", 35, 5)
           << field("District", "district", "ตำบล", 35, 6) << field("SubProvince", "subprovince", "อำเภอ", 35, 7)
           << field("Province", "province", "จังหวัด", 35, 8) << countryText;
}

// Builds the full list in three parts: the required cargo fields, each party's page in ItemParties
// order, then the optional cargo fields and the hidden declaration number.
QList<EditorField> buildFields()
{
    // Each value field and its unit field get identical position arguments, e.g. gross weight and
    // its unit both at (cargo, 2, 0, 1). Combo boxes with a second list store the code in the same
    // position as the text, e.g. "2-Dangerous" goes with "2", and also name a column for the
    // chosen index.
    QList<EditorField> fields {
        Field("ibGross", "idgross", "Gross Weight")
            .at(cargo, 2, 0, 1)
            .kind(FieldKind::Real)
            .input(FieldInput::Real, "#,##0.000")
            .required(),
        Field("cbbGrossUnit", "idgrossunit", "Gross Weight", 255)
            .at(cargo, 2, 0, 1)
            .hint("Gross Weight Unit")
            .required()
            .list(weightUnits(), {}, -1),
        Field("ibPackage", "idpackage", "Package")
            .at(cargo, 3, 0, 1)
            .kind(FieldKind::Integer)
            .input(FieldInput::Integers, "#,##0")
            .byDefault(0)
            .required(),
        Field("tbPackageUnit", "idpackageunit", "Package", 2)
            .at(cargo, 3, 0, 1)
            .hint("Package Unit")
            .required()
            .upperCase()
            .lookup(FieldLookup::Package),
        Field("mmShippingMark", "idshippingmark", "Shipping Mark", memoWidth)
            .at(cargo, 5)
            .kind(FieldKind::Memo)
            .required(),
        Field("mmDSCGoods", "iddscgoods", "รายละเอียดของสินค้า", memoWidth).at(cargo, 6).kind(FieldKind::Memo).required(),
        Field("cbbCargoType", "idcargotype", "Cargo Type", 255)
            .at(cargo, 3)
            .required()
            .list({ QStringLiteral("1-General"), QStringLiteral("2-Dangerous"), QString::fromUtf8("7-ของสดของเสียง่าย") },
                { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("7") }, 0, ListLoad::ByTextThenIndex,
                "idcargotypeindex"),
        Field("cbbCargoMovement", "idcargomove", "Cargo Movement", 255)
            .at(cargo, 4)
            .required()
            .list(
                { QStringLiteral("3-Transhipment"), QStringLiteral("4-Over side"), QStringLiteral("5-Consolidate"),
                    QStringLiteral("6-Through Cargo"), QStringLiteral("7-Transit"), QString::fromUtf8("L-ผ่านแดนไปลาว"),
                    QString::fromUtf8("C-ผ่านแดนไปกัมพูชา"), QString::fromUtf8("M-ผ่านแดนไปมาเลเซีย"),
                    QString::fromUtf8("B-ผ่านแดนไปพม่า"), QStringLiteral("O-Other") },
                { QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                    QStringLiteral("7"), QStringLiteral("L"), QStringLiteral("C"), QStringLiteral("M"),
                    QStringLiteral("B"), QStringLiteral("O") },
                0, ListLoad::ByTextThenIndex, "idcargomoveindex"),
    };
    // Indexed by party position: entry i is the prefix of ItemParties().at(i). The two lists must
    // keep the same length and order.
    const char *prefixes[] = { "tbShipper", "tbConsignee", "tbNotify", "tbTA" };
    for (qsizetype i = 0; i < ItemParties().size(); ++i)
        addParty(fields, ItemParties().at(i), QString::fromLatin1(prefixes[i]));
    // Fields after the parties are optional, except the house bill of lading. Several of them
    // start at 0 through byDefault.
    fields
        << Field("tbHbl", "idhbl", "House Bill of Lading", 35).at(cargo, 1).required()
        << Field("tbUcr", "iducr", "UCR", 35).at(cargo, 2).hint("หมายเลขเฉพาะที่กำหนดให้กับสินค้า ทั้งการนำเข้า/ส่งออก/ผ่านแดน")
        << Field("tbPortRP", "idportplace", "ท่าต้นทางที่รับบรรทุก", 5)
               .at(cargo, 0)
               .hint("")
               .upperCase()
               .lookup(FieldLookup::Port, "idportplacetxt")
        << Field("tbPortRPTxt", "idportplacetxt", "ท่าต้นทางที่รับบรรทุก", 255).at(cargo, 0).hint("").readOnly()
        << Field("ibNet", "idnet", "Net Weight")
               .at(cargo, 0, 0, 1)
               .hint("")
               .kind(FieldKind::Real)
               .input(FieldInput::Real, "#,##0.000")
               .byDefault(0)
        << Field("cbbNetUnit", "idnetunit", "Net Weight", 255).at(cargo, 0, 0, 1).hint("").list(weightUnits(), {}, -1)
        << Field("ibQty", "idqty", "Quantity")
               .at(cargo, 1, 0, 1)
               .hint("")
               .kind(FieldKind::Real)
               .input(FieldInput::Real, "#,##0.000")
        << Field("tbQtyUnit", "idqtyunit", "Quantity", 3)
               .at(cargo, 1, 0, 1)
               .hint("")
               .upperCase()
               .lookup(FieldLookup::Unit)
        << Field("ibTFreVal", "idtotalfreval", "Total Freight Value")
               .at(cargo, 4, 0, 1)
               .hint("มูลค่าระวางสินค้ารวม")
               .kind(FieldKind::Real)
               .input(FieldInput::Real, "#,##0.00")
               .byDefault(0)
        << Field("tbTFreCuc", "idtotalfrevalunit", "Total Freight Value", 3)
               .at(cargo, 4, 0, 1)
               .hint("")
               .upperCase()
               .lookup(FieldLookup::Currency)
        << Field("ibBFreVal", "idbasefreval", "Basic Freight Value")
               .at(cargo, 5, 0, 1)
               .hint("มูลค่าระวางพื้นฐานค่าระวางสินค้าที่ไม่รวมค่าธรรมเนียมพิเศษอื่นๆ")
               .kind(FieldKind::Real)
               .input(FieldInput::Real, "#,##0.00")
               .byDefault(0)
        << Field("tbBFreCuc", "idbasefrevalunit", "Basic Freight Value", 3)
               .at(cargo, 5, 0, 1)
               .hint("")
               .upperCase()
               .lookup(FieldLookup::Currency)
        << Field("mmInvNo", "idinv", "Invoice No", memoWidth).at(cargo, 6, 0, 1).hint("").kind(FieldKind::Memo)
        << Field("cbbCorN", "idcorn", "ผู้ซื้อสินค้า", 255)
               .at(cargo, 7, 0, 1)
               .hint("")
               .list({ QStringLiteral("C : Consignee"), QStringLiteral("N : Notify Party") },
                   { QStringLiteral("C"), QStringLiteral("N") }, 0, ListLoad::ByTextThenIndex, "idcornindex")
        // The declaration an imported item came from: kept, never shown, not copied.
        << Field("tbDeclNo", "iddecl", "", 35).hidden().copy(FieldCopy::NotCopied);
    return fields;
}

} // namespace

// Built by the first call and kept for the program's life. C++ guarantees that initialisation
// happens once even when threads race for it. buildFields reads ItemParties, whose own static is
// set up on demand.
const QList<EditorField> &ItemFields()
{
    static const QList<EditorField> fields = buildFields();
    return fields;
}

QString ItemCargoGroup()
{
    return QString::fromUtf8(cargo);
}

const QList<ItemParty> &ItemParties()
{
    // Each entry holds the page caption (leading and trailing spaces as shown), the column prefix,
    // the master-data table, required and applicant. Shipper and consignee are required; only the
    // transhipment applicant is marked as applicant.
    static const QList<ItemParty> parties {
        { QString::fromUtf8(" Shipper ผู้ส่งสินค้า"), QStringLiteral("idsp"), QStringLiteral("shipper"), true, false },
        { QString::fromUtf8(" Consignee ผู้รับสินค้า"), QStringLiteral("idcn"), QStringLiteral("consignee"), true, false },
        { QString::fromUtf8(" Notify Party ผู้ที่ต้องแจ้งให้ทราบ"), QStringLiteral("idnp"), QStringLiteral("notifyparty"),
            false, false },
        { QString::fromUtf8(" Transhipment  Applicants ผู้ได้รับอำนาจทำการถ่ายของถ่ายลำ/ผ่านแดน  "), QStringLiteral("idta"),
            QStringLiteral("transhipmentapplicant"), false, true },
    };
    return parties;
}

namespace {

// The party record's members and the column suffix each travels in.
const std::pair<QString TADDParam::*, const char *> partyColumns[] = {
    { &TADDParam::code, "code" },
    { &TADDParam::taxno, "tax" },
    { &TADDParam::branch, "branch" },
    { &TADDParam::name, "name" },
    { &TADDParam::cpname, "cp" },
    { &TADDParam::street, "street" },
    { &TADDParam::district, "district" },
    { &TADDParam::subprovince, "subprovince" },
    { &TADDParam::province, "province" },
    { &TADDParam::postcode, "postcode" },
    { &TADDParam::country, "country" },
    { &TADDParam::countrytxt, "countrytxt" },
};

} // namespace

// Fills each listed member from column + suffix. A key that is absent yields an empty string,
// because an invalid QVariant converts to an empty QString. For example, column "idcn" sets
// party.name from values["idcnname"].
TADDParam PartyOfItem(const QVariantMap &values, const QString &column)
{
    TADDParam party;
    for (const auto &[member, suffix] : partyColumns)
        party.*member = values.value(column + QString::fromLatin1(suffix)).toString();
    return party;
}

QVariantMap ItemValuesOfParty(const TADDParam &party, const QString &column)
{
    QVariantMap values;
    // All twelve keys are written, the empty ones as well, so merging the result into an item's
    // values overwrites every party column.
    for (const auto &[member, suffix] : partyColumns)
        values.insert(column + QString::fromLatin1(suffix), party.*member);
    return values;
}

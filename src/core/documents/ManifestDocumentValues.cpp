/*
 * Turns rows of the manifest tables into the value structs the customs documents are written from.
 * Each table has a fixed array of Column entries, each naming a column, the rule that prepares its
 * text and the member it fills. columnIndexes looks the names up in a record once; fill walks the
 * array by position, turning each value into text and applying the rule. The single-row functions
 * build the indexes and number format on each call, while RowValues builds them once in its
 * constructor and reuses them for every row of a query, read through Qt or through
 * NativeStatement.
 */
#include "documents/ManifestDocumentValues.h"

#include "CoreError.h"
#include "db/NativeStatement.h"
#include "documents/ValuePreparation.h"

#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <array>
#include <vector>

namespace {

using Rule = QString (*)(const QString &);

// The rule for columns passed on unchanged, so every entry has a rule to call.
QString asStored(const QString &stored)
{
    return stored;
}

// One column: its name in the row, the rule preparing its text, and a pointer to the member of
// Values that receives the result.
template <typename Values> struct Column
{
    const char *name;
    Rule rule;
    QString Values::*member;
};

// A null gives empty text. Double and float go through the locale in fixed notation with the
// fewest digits that read back to the same value, e.g. 0.1 gives "0.1", never an exponent. Other
// types use QVariant's text conversion.
QString columnText(const QVariant &value, const QLocale &numbers)
{
    if (value.isNull())
        return QString();
    const int type = value.typeId();
    if (type == QMetaType::Double || type == QMetaType::Float)
        return numbers.toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    return value.toString();
}

// The column's value prepared by rule. A floating-point value, written in the
// workstation's format, reads back as a number: the number rule passes it as
// it is.
QString prepared(const QVariant &value, Rule rule, const QLocale &numbers)
{
    const int type = value.typeId();
    // Only the number rule is bypassed; a floating value under any other rule, and a null under
    // every rule, still go through the rule.
    if (rule == PrepNumber && !value.isNull() && (type == QMetaType::Double || type == QMetaType::Float))
        return columnText(value, numbers);
    return rule(columnText(value, numbers));
}

// The workstation's number format as floating-point columns are written in.
QLocale numberFormat()
{
    QLocale locale = NumberFormat();
    // Without group separators, 1234.5 is written "1234.5" rather than "1,234.5" in a locale that
    // groups digits.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

template <typename Values, std::size_t N>
std::vector<int> columnIndexes(const QSqlRecord &layout, const std::array<Column<Values>, N> &columns)
{
    // indexes[i] belongs to columns[i], so fill can read by position; the first name the record
    // lacks throws before anything is filled.
    std::vector<int> indexes(N);
    for (std::size_t i = 0; i < N; ++i) {
        indexes[i] = layout.indexOf(QString::fromLatin1(columns[i].name));
        if (indexes[i] < 0)
            throw InputError(QStringLiteral("The row has no column %1.").arg(QLatin1String(columns[i].name)));
    }
    return indexes;
}

// row: a QSqlRecord or a QSqlQuery on its row.
template <typename Values, std::size_t N, typename Row>
void fill(const Row &row, const std::array<Column<Values>, N> &columns, const std::vector<int> &indexes,
    const QLocale &numbers, Values &values)
{
    // The indexes must come from the same array, or members would be read from the wrong
    // positions.
    for (std::size_t i = 0; i < N; ++i) {
        const int index = indexes[i];
        // A null needs no value built.
        values.*(columns[i].member)
            = prepared(row.isNull(index) ? QVariant() : row.value(index), columns[i].rule, numbers);
    }
}

// The same for a row read through the client library, without a QVariant per value.
template <typename Values, std::size_t N>
void fill(const NativeStatement &row, const std::array<Column<Values>, N> &columns, const std::vector<int> &indexes,
    const QLocale &numbers, Values &values)
{
    for (std::size_t i = 0; i < N; ++i) {
        const int index = indexes[i];
        const Rule rule = columns[i].rule;
        QString &value = values.*(columns[i].member);
        // A null still goes through the rule with empty text, as on the QVariant path.
        if (row.isNull(index)) {
            value = rule(QString());
        } else if (row.isFloating(index)) {
            const QString text = numbers.toString(row.number(index), 'f', QLocale::FloatingPointShortest);
            value = rule == PrepNumber ? text : rule(text);
        } else {
            // Any other column is taken as text and prepared by its rule.
            value = rule(row.text(index));
        }
    }
}

using H = DocumentControlValues;
// The 32 entries fill every member of DocumentControlValues except vRegistrationID, which
// DocumentControlFromHeader sets; the two dates go through the date rule and the mode, indicator
// and function through the code rule.
const std::array<Column<H>, 32> headerColumns { {
    { "idrefno", asStored, &H::vReferenceNumber },
    { "idmodetrans", PrepCode, &H::vTransportMode },
    { "idprocessind", PrepCode, &H::vProcessingIndicator },
    { "idmsgfn", PrepCode, &H::vMessageFunction },
    { "idmbl", asStored, &H::vMasterBillofLading },
    { "idfreighttaxid", asStored, &H::vFreightForwarderTaxNumber },
    { "idfreightbranch", asStored, &H::vFreightForwarderBranch },
    { "iddriverid", asStored, &H::vDriverID },
    { "iddrivername", asStored, &H::vDriverName },
    { "idcarlicense", asStored, &H::vCarInfoLicense },
    { "idcartype", asStored, &H::vCarInfoType },
    { "idcarprovince", asStored, &H::vCarInfoProvinceCode },
    { "idcarcountry", asStored, &H::vCarInfoCountryCode },
    { "idcarbrandname", asStored, &H::vCarInfoBrandName },
    { "idtrailerlicense", asStored, &H::vTrailerInfoLicense1 },
    { "idtrailerprovince", asStored, &H::vTrailerInfoProvinceCode1 },
    { "idtrailercountry", asStored, &H::vTrailerInfoCountryCode1 },
    { "idtrailerbrandname", asStored, &H::vTrailerInfoBrandName1 },
    { "idtrailerlicense2", asStored, &H::vTrailerInfoLicense2 },
    { "idtrailerprovince2", asStored, &H::vTrailerInfoProvinceCode2 },
    { "idtrailercountry2", asStored, &H::vTrailerInfoCountryCode2 },
    { "idtrailerbrandname2", asStored, &H::vTrailerInfoBrandName2 },
    { "idcararrivaldate", PrepDate, &H::vArrivalDate },
    { "iddeparturedate", PrepDate, &H::vDepartureDate },
    { "idportloading", asStored, &H::vLoadPort },
    { "idportdischarge", asStored, &H::vDischargePort },
    { "idshednumber", asStored, &H::vShedNumber },
    { "idportdelivery", asStored, &H::vDeliveryPlace },
    { "idtaxinc", asStored, &H::vTaxIncentivesID },
    { "idportbonded", asStored, &H::vBondPort },
    { "ideseal", asStored, &H::vSealNumber },
    { "idgpsid", asStored, &H::vGPSID },
} };

using G = GoodsShipmentValues;
// One entry for each of the 61 members of GoodsShipmentValues; net and gross weight, quantity and
// both freight values use the number rule, the shipping mark and goods description the text rule.
const std::array<Column<G>, 61> itemColumns { {
    { "iditem", asStored, &G::vItemNumber },
    { "idhbl", asStored, &G::vHouseBillofLading },
    { "idspname", asStored, &G::vShipperName },
    { "idsptax", asStored, &G::vShipperTaxNumber },
    { "idspbranch", asStored, &G::vShipperBranch },
    { "idspcp", asStored, &G::vShipperNameAndAddress },
    { "idspstreet", asStored, &G::vShipperStreetAndNumber },
    { "idspdistrict", asStored, &G::vShipperDistrict },
    { "idspsubprovince", asStored, &G::vShipperSubProvince },
    { "idspprovince", asStored, &G::vShipperProvince },
    { "idsppostcode", asStored, &G::vShipperPostcode },
    { "idspcountry", asStored, &G::vShipperCountryCode },
    { "idportplace", asStored, &G::vReceiptPlace },
    { "iducr", asStored, &G::vUCR },
    { "idcnname", asStored, &G::vConsigneeName },
    { "idcntax", asStored, &G::vConsigneeTaxNumber },
    { "idcnbranch", asStored, &G::vConsigneeBranch },
    { "idcncp", asStored, &G::vConsigneeNameAndAddress },
    { "idcnstreet", asStored, &G::vConsigneeStreetAndNumber },
    { "idcndistrict", asStored, &G::vConsigneeDistrict },
    { "idcnsubprovince", asStored, &G::vConsigneeSubProvince },
    { "idcnprovince", asStored, &G::vConsigneeProvince },
    { "idcnpostcode", asStored, &G::vConsigneePostcode },
    { "idcncountry", asStored, &G::vConsigneeCountryCode },
    { "idnpname", asStored, &G::vNotifyPartyName },
    { "idnptax", asStored, &G::vNotifyPartyTaxNumber },
    { "idnpbranch", asStored, &G::vNotifyPartyBranch },
    { "idnpcp", asStored, &G::vNotifyPartyNameAndAddress },
    { "idnpstreet", asStored, &G::vNotifyPartyStreetAndNumber },
    { "idnpdistrict", asStored, &G::vNotifyPartyDistrict },
    { "idnpsubprovince", asStored, &G::vNotifyPartySubProvince },
    { "idnpprovince", asStored, &G::vNotifyPartyProvince },
    { "idnppostcode", asStored, &G::vNotifyPartyPostcode },
    { "idnpcountry", asStored, &G::vNotifyPartyCountryCode },
    { "idtatax", asStored, &G::vTranshipmentApplicantTaxNumber },
    { "idtabranch", asStored, &G::vTranshipmentApplicantBranch },
    { "idtaname", asStored, &G::vTranshipmentApplicantEnglishName },
    { "idtacp", asStored, &G::vTranshipmentApplicantThaiName },
    { "idtastreet", asStored, &G::vTranshipmentApplicantStreetAndNumber },
    { "idtadistrict", asStored, &G::vTranshipmentApplicantDistrict },
    { "idtasubprovince", asStored, &G::vTranshipmentApplicantSubProvince },
    { "idtaprovince", asStored, &G::vTranshipmentApplicantProvince },
    { "idtapostcode", asStored, &G::vTranshipmentApplicantPostcode },
    { "idtacountry", asStored, &G::vTranshipmentApplicantCountryCode },
    { "idnet", PrepNumber, &G::vTotalNetWeightWeight },
    { "idnetunit", asStored, &G::vTotalNetWeightUnitCode },
    { "idgross", PrepNumber, &G::vTotalGrossWeightWeight },
    { "idgrossunit", asStored, &G::vTotalGrossWeightUnitCode },
    { "idqty", PrepNumber, &G::vTotalQuantityQuantity },
    { "idqtyunit", asStored, &G::vTotalQuantityUnitCode },
    { "idpackage", asStored, &G::vTotalPackageAmount },
    { "idpackageunit", asStored, &G::vTotalPackageUnitCode },
    { "idshippingmark", PrepText, &G::vTotalPackageShippingMark },
    { "iddscgoods", PrepText, &G::vGoodsDescription },
    { "idcargomove", PrepCode, &G::vCargoMovement },
    { "idcargotype", PrepCode, &G::vGoodsCargoType },
    { "idtotalfreval", PrepNumber, &G::vTotalFreightValue },
    { "idtotalfrevalunit", asStored, &G::vTotalFreightCurrencyCode },
    { "idbasefreval", PrepNumber, &G::vBasicFreightValue },
    { "idbasefrevalunit", asStored, &G::vBasicFreightCurrencyCode },
    { "idlastitem", PrepMark, &G::vLastEntry },
} };

using C = ContainerValues;
// Fills all five members of ContainerValues; idlast gives the last-entry mark.
const std::array<Column<C>, 5> containerColumns { {
    { "idconno", asStored, &C::vNumber },
    { "idconsize", asStored, &C::vSizeAndTypeCode },
    { "idcontype", PrepCode, &C::vStatusCode },
    { "idsealno", asStored, &C::vSealNumber },
    { "idlast", PrepMark, &C::vLastEntry },
} };

using D = DangerousGoodsValues;
// Fills all four members of DangerousGoodsValues.
const std::array<Column<D>, 4> dangerousGoodsColumns { {
    { "idcode", asStored, &D::vCode },
    { "idimo", asStored, &D::vIMOClass },
    { "idundg", asStored, &D::vUNDGNumber },
    { "idlast", PrepMark, &D::vLastEntry },
} };

using K = CancelValues;
// Fills five members; CancelFromHeader sets the agent and registration members, and the container
// operator, container number and bill of lading stay empty.
const std::array<Column<K>, 5> cancelColumns { {
    { "idrefno", asStored, &K::vReferenceNumber },
    { "idfreighttaxid", asStored, &K::vCpTaxNumber },
    { "idfreightbranch", asStored, &K::vCpBranch },
    { "idreceivedcontrol", asStored, &K::vRCNumber },
    { "idportdischarge", asStored, &K::vPortOfDischarge },
} };

// Ties each value type RowValues is made for to its array, so the constructor and the call
// operators find it from Values alone; the header and cancel arrays are read only through
// fromRecord and have no entry here.
template <typename Values> const auto &columnsOf();
template <> const auto &columnsOf<GoodsShipmentValues>()
{
    return itemColumns;
}
template <> const auto &columnsOf<ContainerValues>()
{
    return containerColumns;
}
template <> const auto &columnsOf<DangerousGoodsValues>()
{
    return dangerousGoodsColumns;
}

template <typename Values, std::size_t N>
Values fromRecord(const QSqlRecord &record, const std::array<Column<Values>, N> &columns)
{
    Values values;
    // Indexes and number format are built again on each call; RowValues builds them once for many
    // rows.
    fill(record, columns, columnIndexes(record, columns), numberFormat(), values);
    return values;
}

} // namespace

// The layout must be the record of the query whose rows are read later; the indexes are positions
// in it.
template <typename Values>
RowValues<Values>::RowValues(const QSqlRecord &layout)
    : m_indexes(columnIndexes(layout, columnsOf<Values>()))
    , m_numbers(numberFormat())
{
}

template <typename Values> Values RowValues<Values>::operator()(const QSqlQuery &query) const
{
    Values values;
    fill(query, columnsOf<Values>(), m_indexes, m_numbers, values);
    return values;
}

// Uses the NativeStatement overload of fill, which reads without a QVariant per value.
template <typename Values> Values RowValues<Values>::operator()(const NativeStatement &query) const
{
    Values values;
    fill(query, columnsOf<Values>(), m_indexes, m_numbers, values);
    return values;
}

// The member templates are defined only in this file, so these three are the only Values types
// RowValues can be used with.
template class RowValues<GoodsShipmentValues>;
template class RowValues<ContainerValues>;
template class RowValues<DangerousGoodsValues>;

DocumentControlValues DocumentControlFromHeader(const QSqlRecord &cmanhead, const QString &registrationId)
{
    DocumentControlValues values = fromRecord(cmanhead, headerColumns);
    // The registration id is not a column of the row; it is set after the columns are filled.
    values.vRegistrationID = registrationId;
    return values;
}

GoodsShipmentValues GoodsShipmentFromItem(const QSqlRecord &cmandetail)
{
    return fromRecord(cmandetail, itemColumns);
}

ContainerValues ContainerFromLine(const QSqlRecord &ctndtail)
{
    return fromRecord(ctndtail, containerColumns);
}

DangerousGoodsValues DangerousGoodsFromLine(const QSqlRecord &dgdtail)
{
    return fromRecord(dgdtail, dangerousGoodsColumns);
}

CancelValues CancelFromHeader(const QSqlRecord &cmanhead, const QString &registrationId)
{
    CancelValues values = fromRecord(cmanhead, cancelColumns);
    // The freight forwarder's tax number and branch are copied to the agent, so both carry the
    // same party.
    values.vAgTaxNumber = values.vCpTaxNumber;
    values.vAgBranch = values.vCpBranch;
    values.vRegistrationID = registrationId;
    return values;
}

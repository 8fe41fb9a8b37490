#include "documents/ManifestDocumentValues.h"

#include "CoreError.h"
#include "documents/ValuePreparation.h"

#include <QLocale>
#include <QSqlRecord>
#include <QVariant>
#include <array>

namespace {

using Rule = QString (*)(const QString &);

QString asStored(const QString &stored)
{
    return stored;
}

template <typename Values> struct Column
{
    const char *name;
    Rule rule;
    QString Values::*member;
};

QString columnText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    const int type = value.typeId();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        QLocale locale;
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
        return locale.toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    }
    return value.toString();
}

// The column indexes of one record layout: found by name for the first row
// and checked by name on every further row, so rows of one query cost no search.
template <typename Values, std::size_t N> class Layout
{
public:
    explicit Layout(const std::array<Column<Values>, N> &columns)
        : m_columns(columns)
    {
    }

    void fill(const QSqlRecord &record, Values &values)
    {
        if (!matches(record))
            resolve(record);
        for (std::size_t i = 0; i < N; ++i)
            values.*(m_columns[i].member) = m_columns[i].rule(columnText(record.value(m_index[i])));
    }

private:
    bool matches(const QSqlRecord &record) const
    {
        if (!m_resolved)
            return false;
        for (std::size_t i = 0; i < N; ++i)
            if (record.fieldName(m_index[i]).compare(QLatin1String(m_columns[i].name), Qt::CaseInsensitive) != 0)
                return false;
        return true;
    }

    void resolve(const QSqlRecord &record)
    {
        m_resolved = false;
        for (std::size_t i = 0; i < N; ++i) {
            m_index[i] = record.indexOf(QString::fromLatin1(m_columns[i].name));
            if (m_index[i] < 0)
                throw InputError(QStringLiteral("The row has no column %1.").arg(QLatin1String(m_columns[i].name)));
        }
        m_resolved = true;
    }

    const std::array<Column<Values>, N> &m_columns;
    std::array<int, N> m_index {};
    bool m_resolved = false;
};

template <typename Values, std::size_t N>
void fillFrom(const QSqlRecord &record, const std::array<Column<Values>, N> &columns, Values &values)
{
    thread_local Layout<Values, N> layout(columns);
    layout.fill(record, values);
}

using H = DocumentControlValues;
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
const std::array<Column<C>, 5> containerColumns { {
    { "idconno", asStored, &C::vNumber },
    { "idconsize", asStored, &C::vSizeAndTypeCode },
    { "idcontype", PrepCode, &C::vStatusCode },
    { "idsealno", asStored, &C::vSealNumber },
    { "idlast", PrepMark, &C::vLastEntry },
} };

using D = DangerousGoodsValues;
const std::array<Column<D>, 4> dangerousGoodsColumns { {
    { "idcode", asStored, &D::vCode },
    { "idimo", asStored, &D::vIMOClass },
    { "idundg", asStored, &D::vUNDGNumber },
    { "idlast", PrepMark, &D::vLastEntry },
} };

using K = CancelValues;
const std::array<Column<K>, 5> cancelColumns { {
    { "idrefno", asStored, &K::vReferenceNumber },
    { "idfreighttaxid", asStored, &K::vCpTaxNumber },
    { "idfreightbranch", asStored, &K::vCpBranch },
    { "idreceivedcontrol", asStored, &K::vRCNumber },
    { "idportdischarge", asStored, &K::vPortOfDischarge },
} };

} // namespace

DocumentControlValues DocumentControlFromHeader(const QSqlRecord &cmanhead, const QString &registrationId)
{
    DocumentControlValues values;
    fillFrom(cmanhead, headerColumns, values);
    values.vRegistrationID = registrationId;
    return values;
}

GoodsShipmentValues GoodsShipmentFromItem(const QSqlRecord &cmandetail)
{
    GoodsShipmentValues values;
    fillFrom(cmandetail, itemColumns, values);
    return values;
}

ContainerValues ContainerFromLine(const QSqlRecord &ctndtail)
{
    ContainerValues values;
    fillFrom(ctndtail, containerColumns, values);
    return values;
}

DangerousGoodsValues DangerousGoodsFromLine(const QSqlRecord &dgdtail)
{
    DangerousGoodsValues values;
    fillFrom(dgdtail, dangerousGoodsColumns, values);
    return values;
}

CancelValues CancelFromHeader(const QSqlRecord &cmanhead, const QString &registrationId)
{
    CancelValues values;
    fillFrom(cmanhead, cancelColumns, values);
    values.vAgTaxNumber = values.vCpTaxNumber;
    values.vAgBranch = values.vCpBranch;
    values.vRegistrationID = registrationId;
    return values;
}

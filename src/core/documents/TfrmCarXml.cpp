#include "documents/TfrmCarXml.h"

#include "CoreError.h"
#include "db/QueryHelpers.h"
#include "documents/ValuePreparation.h"
#include "settings/SiteSettings.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>
#include <functional>
#include <pugixml.hpp>
#include <utility>

namespace {

const unsigned int printFlags
    = pugi::format_indent | pugi::format_no_empty_element_tags | pugi::format_skip_control_chars;

pugi::xml_node add(pugi::xml_node parent, const char *name, const QString &value)
{
    pugi::xml_node element = parent.append_child(name);
    if (!value.isEmpty()) {
        const QByteArray utf8 = value.toUtf8();
        element.append_child(pugi::node_pcdata).set_value(utf8.constData(), static_cast<size_t>(utf8.size()));
    }
    return element;
}

void addIfPresent(pugi::xml_node parent, const char *name, const QString &value)
{
    if (ValueIsNotEmpty(value))
        add(parent, name, value);
}

void moveChildren(pugi::xml_node from, pugi::xml_node to)
{
    while (pugi::xml_node child = from.first_child())
        to.append_move(child);
}

struct Party
{
    const QString &name;
    const QString &taxNumber;
    const QString &branch;
    const QString &nameAndAddress;
    const QString &street;
    const QString &district;
    const QString &subProvince;
    const QString &province;
    const QString &postcode;
    const QString &countryCode;
};

void addParty(pugi::xml_node parent, const char *block, const Party &party)
{
    pugi::xml_node info = parent.append_child(block);
    add(info, "Name", party.name);
    if (ValueIsNotEmpty(party.taxNumber)) {
        add(info, "TaxNumber", party.taxNumber);
        add(info, "Branch", party.branch);
    }
    add(info, "NameAndAddress", party.nameAndAddress);
    addIfPresent(info, "StreetAndNumber", party.street);
    addIfPresent(info, "District", party.district);
    addIfPresent(info, "SubProvince", party.subProvince);
    addIfPresent(info, "Province", party.province);
    add(info, "Postcode", party.postcode);
    add(info, "CountryCode", party.countryCode);
}

// Whether a freight block is written: its value read as a decimal number in
// the workstation's format is above zero. The caller's number rule decides
// what reads as a number, so anything it would turn into "0" is refused here.
bool freightAboveZero(const QString &value, const char *block)
{
    if (StrNullToZero(value) != value)
        throw InputError(QStringLiteral("The value \"%1\" of %2 is not a number.").arg(value, QLatin1String(block)));
    return QLocale().toDouble(value.trimmed()) > 0;
}

void addFreight(pugi::xml_node parent, const char *block, const QString &value, const QString &currency)
{
    pugi::xml_node info = parent.append_child(block);
    add(info, "Value", value);
    add(info, "CurrencyCode", currency);
}

class DeviceWriter : public pugi::xml_writer
{
public:
    explicit DeviceWriter(QIODevice &device)
        : m_device(device)
    {
    }
    void write(const void *data, size_t size) override
    {
        const auto length = static_cast<qint64>(size);
        if (m_ok && m_device.write(static_cast<const char *>(data), length) != length)
            m_ok = false;
    }
    void write(const QByteArray &data) { write(data.constData(), static_cast<size_t>(data.size())); }
    bool ok() const { return m_ok; }

private:
    QIODevice &m_device;
    bool m_ok = true;
};

class BufferWriter : public pugi::xml_writer
{
public:
    explicit BufferWriter(QByteArray &buffer)
        : m_buffer(buffer)
    {
    }
    void write(const void *data, size_t size) override
    {
        m_buffer.append(static_cast<const char *>(data), static_cast<qsizetype>(size));
    }

private:
    QByteArray &m_buffer;
};

// Appends the element's layout, indented as a child of the root.
void printBelowRoot(pugi::xml_node element, QByteArray &buffer)
{
    BufferWriter writer(buffer);
    element.print(writer, "\t", printFlags, pugi::encoding_utf8, 1);
}

QByteArray escapedAttribute(const QString &value)
{
    QByteArray text = value.toUtf8();
    text.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
    return text;
}

const QByteArray declaration = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

// Writes a file beside the target and renames it into place, so that no
// half-written document stands under the target's name.
void saveDocument(const QString &fileName, const std::function<void(DeviceWriter &)> &body)
{
    const auto failure = [&](const QString &reason) {
        return FileError(
            QStringLiteral("Cannot write the file %1: %2").arg(QDir::toNativeSeparators(fileName), reason));
    };
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw failure(file.errorString());
    DeviceWriter writer(file);
    writer.write(declaration);
    body(writer);
    if (!writer.ok()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw failure(reason);
    }
    if (!file.commit())
        throw failure(file.errorString());
}

} // namespace

// What is waiting for the assembly. Each item is built as a tree together with
// its lines, then kept only as its printed text, so memory stays small for
// manifests with thousands of items.
struct TfrmCarXml::Parts
{
    Parts() { clearScratch(); }

    void clearScratch()
    {
        scratch.reset();
        dangerousGoods = scratch.append_child("DangerousGoodsLines");
        containers = scratch.append_child("ContainerLines");
    }

    pugi::xml_document scratch; // lines of the current item, and the item while it is built
    pugi::xml_node dangerousGoods;
    pugi::xml_node containers;
    QByteArray documentControl; // printed
    QByteArray goodsShipments; // printed, in call order
    qsizetype items = 0;
};

TfrmCarXml::TfrmCarXml(const QString &namespaceHost)
    : m_namespaceUri(QStringLiteral("http://%1/schema/CustomsCarManifest_9_00").arg(namespaceHost))
{
}

TfrmCarXml::~TfrmCarXml()
{
    ClearOnClose();
}

QString TfrmCarXml::defaultNamespaceHost()
{
    return SiteSettings().namespaceHost;
}

QString TfrmCarXml::namespaceUri() const
{
    return m_namespaceUri;
}

TfrmCarXml::Parts &TfrmCarXml::parts()
{
    if (!d)
        d = std::make_unique<Parts>();
    return *d;
}

void TfrmCarXml::ClearOnClose()
{
    d.reset();
}

bool TfrmCarXml::ValueIsNotEmpty(const QString &v)
{
    return ::ValueIsNotEmpty(v);
}

void TfrmCarXml::GenCMANContainerDetail(const ContainerValues &v)
{
    pugi::xml_node line = parts().containers.append_child("ContainerDetail");
    add(line, "Number", v.vNumber);
    add(line, "SizeAndTypeCode", v.vSizeAndTypeCode);
    add(line, "StatusCode", v.vStatusCode);
    addIfPresent(line, "SealNumber", v.vSealNumber);
    add(line, "LastEntry", v.vLastEntry);
}

void TfrmCarXml::GenCMANDangerousGoodsDetail(const DangerousGoodsValues &v)
{
    pugi::xml_node line = parts().dangerousGoods.append_child("DangerousGoodsDetail");
    addIfPresent(line, "Code", v.vCode);
    add(line, "IMOClass", v.vIMOClass);
    add(line, "UNDGNumber", v.vUNDGNumber);
    add(line, "LastEntry", v.vLastEntry);
}

void TfrmCarXml::GenCMANGoodsShipment(const GoodsShipmentValues &v)
{
    const bool totalFreight = freightAboveZero(v.vTotalFreightValue, "TotalFreightInfo");
    const bool basicFreight = freightAboveZero(v.vBasicFreightValue, "BasicFreightInfo");

    Parts &p = parts();
    pugi::xml_node item = p.scratch.append_child("GoodsShipment");
    add(item, "Item", v.vItemNumber);
    add(item, "HouseBL", v.vHouseBillofLading);
    addParty(item, "ShipperInfo",
        { v.vShipperName, v.vShipperTaxNumber, v.vShipperBranch, v.vShipperNameAndAddress, v.vShipperStreetAndNumber,
            v.vShipperDistrict, v.vShipperSubProvince, v.vShipperProvince, v.vShipperPostcode, v.vShipperCountryCode });
    addIfPresent(item, "PlaceOfReceipt", v.vReceiptPlace);
    addIfPresent(item, "UCR", v.vUCR);
    addParty(item, "ConsigneeInfo",
        { v.vConsigneeName, v.vConsigneeTaxNumber, v.vConsigneeBranch, v.vConsigneeNameAndAddress,
            v.vConsigneeStreetAndNumber, v.vConsigneeDistrict, v.vConsigneeSubProvince, v.vConsigneeProvince,
            v.vConsigneePostcode, v.vConsigneeCountryCode });
    if (ValueIsNotEmpty(v.vNotifyPartyName))
        addParty(item, "NotifyPartyInfo",
            { v.vNotifyPartyName, v.vNotifyPartyTaxNumber, v.vNotifyPartyBranch, v.vNotifyPartyNameAndAddress,
                v.vNotifyPartyStreetAndNumber, v.vNotifyPartyDistrict, v.vNotifyPartySubProvince,
                v.vNotifyPartyProvince, v.vNotifyPartyPostcode, v.vNotifyPartyCountryCode });
    if (ValueIsNotEmpty(v.vTranshipmentApplicantThaiName)) {
        pugi::xml_node info = item.append_child("TranshipmentApplicantInfo");
        add(info, "TaxNumber", v.vTranshipmentApplicantTaxNumber);
        add(info, "Branch", v.vTranshipmentApplicantBranch);
        add(info, "EnglishName", v.vTranshipmentApplicantEnglishName);
        add(info, "ThaiName", v.vTranshipmentApplicantThaiName);
        add(info, "StreetAndNumber", v.vTranshipmentApplicantStreetAndNumber);
        addIfPresent(info, "District", v.vTranshipmentApplicantDistrict);
        addIfPresent(info, "SubProvince", v.vTranshipmentApplicantSubProvince);
        addIfPresent(info, "Province", v.vTranshipmentApplicantProvince);
        add(info, "Postcode", v.vTranshipmentApplicantPostcode);
        add(info, "CountryCode", v.vTranshipmentApplicantCountryCode);
    }
    pugi::xml_node packages = item.append_child("TotalPackageInfo");
    add(packages, "Amount", v.vTotalPackageAmount);
    add(packages, "UnitCode", v.vTotalPackageUnitCode);
    if (ValueIsNotEmpty(v.vTotalNetWeightWeight)) {
        pugi::xml_node net = item.append_child("TotalNetWeightInfo");
        add(net, "Weight", v.vTotalNetWeightWeight);
        add(net, "UnitCode", v.vTotalNetWeightUnitCode);
    }
    pugi::xml_node gross = item.append_child("TotalGrossWeightInfo");
    add(gross, "Weight", v.vTotalGrossWeightWeight);
    add(gross, "UnitCode", v.vTotalGrossWeightUnitCode);
    if (ValueIsNotEmpty(v.vTotalQuantityQuantity)) {
        pugi::xml_node quantity = item.append_child("TotalQuantityInfo");
        add(quantity, "Quantity", v.vTotalQuantityQuantity);
        add(quantity, "UnitCode", v.vTotalQuantityUnitCode);
    }
    add(item, "ShippingMarks", v.vTotalPackageShippingMark);
    add(item, "DescriptionOfGoods", v.vGoodsDescription);
    add(item, "CargoMovement", v.vCargoMovement);
    add(item, "GoodsCargoType", v.vGoodsCargoType);
    if (totalFreight)
        addFreight(item, "TotalFreightInfo", v.vTotalFreightValue, v.vTotalFreightCurrencyCode);
    if (basicFreight)
        addFreight(item, "BasicFreightInfo", v.vBasicFreightValue, v.vBasicFreightCurrencyCode);
    add(item, "LastEntry", v.vLastEntry);
    moveChildren(p.dangerousGoods, item);
    moveChildren(p.containers, item);
    printBelowRoot(item, p.goodsShipments);
    p.clearScratch();
    ++p.items;
}

void TfrmCarXml::GenCMANDocumentControl(const DocumentControlValues &v)
{
    pugi::xml_document doc;
    pugi::xml_node control = doc.append_child("DocumentControl");

    add(control, "ReferenceNumber", v.vReferenceNumber);
    add(control, "ModeOfTransport", v.vTransportMode);
    add(control, "ProcessingIndicator", v.vProcessingIndicator);
    add(control, "MessageFunction", v.vMessageFunction);
    add(control, "MasterBL", v.vMasterBillofLading);
    pugi::xml_node forwarder = control.append_child("FreightForwarderInfo");
    add(forwarder, "TaxNumber", v.vFreightForwarderTaxNumber);
    add(forwarder, "Branch", v.vFreightForwarderBranch);
    if (ValueIsNotEmpty(v.vDriverID)) {
        pugi::xml_node driver = control.append_child("DriverInfo");
        add(driver, "ID", v.vDriverID);
        add(driver, "Name", v.vDriverName);
    }
    pugi::xml_node car = control.append_child("CarInfo");
    add(car, "License", v.vCarInfoLicense);
    add(car, "Type", v.vCarInfoType);
    addIfPresent(car, "ProvinceCode", v.vCarInfoProvinceCode);
    add(car, "CountryCode", v.vCarInfoCountryCode);
    add(car, "BrandName", v.vCarInfoBrandName);
    addIfPresent(control, "GpsID", v.vGPSID);
    const auto addTrailer = [&](const char *block, const QString &license, const QString &province,
                                const QString &country, const QString &brand) {
        if (!ValueIsNotEmpty(license))
            return;
        pugi::xml_node trailer = control.append_child(block);
        add(trailer, "License", license);
        add(trailer, "ProvinceCode", province);
        add(trailer, "CountryCode", country);
        add(trailer, "BrandName", brand);
    };
    addTrailer("TrailerInfo1", v.vTrailerInfoLicense1, v.vTrailerInfoProvinceCode1, v.vTrailerInfoCountryCode1,
        v.vTrailerInfoBrandName1);
    addTrailer("TrailerInfo2", v.vTrailerInfoLicense2, v.vTrailerInfoProvinceCode2, v.vTrailerInfoCountryCode2,
        v.vTrailerInfoBrandName2);
    if (ValueIsNotEmpty(v.vArrivalDate) || ValueIsNotEmpty(v.vDepartureDate)) {
        pugi::xml_node dates = control.append_child("DateInfo");
        addIfPresent(dates, "Arrival", v.vArrivalDate);
        addIfPresent(dates, "Departure", v.vDepartureDate);
    }
    pugi::xml_node ports = control.append_child("PortInfo");
    add(ports, "Loading", v.vLoadPort);
    add(ports, "Discharge", v.vDischargePort);
    addIfPresent(ports, "BondedPort", v.vBondPort);
    addIfPresent(control, "PlaceOfDelivery", v.vDeliveryPlace);
    add(control, "ShedNumber", v.vShedNumber);
    addIfPresent(control, "TaxIncentivesID", v.vTaxIncentivesID);
    addIfPresent(control, "SealNumber", v.vSealNumber);
    add(control, "RegistrationID", v.vRegistrationID);
    Parts &p = parts();
    p.documentControl.clear();
    printBelowRoot(control, p.documentControl);
}

void TfrmCarXml::GenCMANCustomsCarManifest(const QString &vFileName)
{
    Parts &p = parts();
    if (p.documentControl.isEmpty())
        throw InputError(QStringLiteral("The manifest document %1 cannot be written: its document control is missing.")
                             .arg(QDir::toNativeSeparators(vFileName)));
    if (p.items == 0)
        throw InputError(QStringLiteral("The manifest document %1 cannot be written: it has no item.")
                             .arg(QDir::toNativeSeparators(vFileName)));
    const QByteArray documentControl = std::exchange(p.documentControl, QByteArray());
    const QByteArray goodsShipments = std::exchange(p.goodsShipments, QByteArray());
    p.items = 0;
    saveDocument(vFileName, [&](DeviceWriter &writer) {
        writer.write("<CustomsCarManifest xmlns=\"" + escapedAttribute(m_namespaceUri) + "\">\n");
        writer.write(documentControl);
        writer.write(goodsShipments);
        writer.write(QByteArrayLiteral("</CustomsCarManifest>\n"));
    });
}

void TfrmCarXml::GenCancelCMANXML(const QString &vFileName, const CancelValues &v)
{
    pugi::xml_document doc;
    pugi::xml_node control = doc.append_child("CustomsCancelManifest").append_child("DocumentControl");
    add(control, "ReferenceNumber", v.vReferenceNumber);
    add(control, "DocumentType", QStringLiteral("CMAN"));
    pugi::xml_node company = control.append_child("CompanyInfo");
    add(company, "TaxNumber", v.vCpTaxNumber);
    add(company, "Branch", v.vCpBranch);
    add(control, "ReceivedControlNumber", v.vRCNumber);
    add(control, "PortOfDischarge", v.vPortOfDischarge);
    if (ValueIsNotEmpty(v.vAgTaxNumber)) {
        pugi::xml_node agent = control.append_child("AgentInfo");
        add(agent, "TaxNumber", v.vAgTaxNumber);
        add(agent, "Branch", v.vAgBranch);
    }
    if (ValueIsNotEmpty(v.vCoTaxNumber)) {
        pugi::xml_node operatorInfo = control.append_child("ContainerOperatorInfo");
        add(operatorInfo, "TaxNumber", v.vCoTaxNumber);
        add(operatorInfo, "Branch", v.vCoBranch);
    }
    addIfPresent(control, "ContainerNumber", v.vContainerNumber);
    addIfPresent(control, "BillOfLading", v.vBillOfLading);
    add(control, "RegistrationID", v.vRegistrationID);
    saveDocument(vFileName,
        [&](DeviceWriter &writer) { doc.document_element().print(writer, "\t", printFlags, pugi::encoding_utf8); });
}

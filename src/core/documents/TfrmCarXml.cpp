#include "documents/TfrmCarXml.h"

#include "CoreError.h"
#include "documents/ValuePreparation.h"
#include "settings/SiteSettings.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The length of value as writeText writes it (more for a lone surrogate).
std::size_t textLength(QStringView value)
{
    std::size_t length = 0;
    const char16_t *text = value.utf16();
    const qsizetype size = value.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i];
        if (c >= 0x80)
            length += c < 0x800 ? 2 : QChar::isSurrogate(c) ? 2 : 3; // a pair: 4 for two units, a lone one: "?"
        else if (c == u'&')
            length += 5;
        else if (c == u'<' || c == u'>')
            length += 4;
        else if (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
            ++length;
    }
    return length;
}

// Writes value as element text at o, answers the end: UTF-8, with &, < and >
// escaped and the control characters that XML 1.0 cannot hold (all but tab,
// LF and CR) left out. A lone surrogate becomes "?", as QString::toUtf8 makes
// it.
char *writeText(char *o, QStringView value)
{
    const char16_t *text = value.utf16();
    const qsizetype size = value.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            switch (c) {
            case u'&':
                o = std::copy_n("&amp;", 5, o);
                break;
            case u'<':
                o = std::copy_n("&lt;", 4, o);
                break;
            case u'>':
                o = std::copy_n("&gt;", 4, o);
                break;
            default:
                if (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
                    *o++ = static_cast<char>(c);
            }
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1])) {
            const char32_t u = QChar::surrogateToUcs4(c, text[++i]);
            *o++ = static_cast<char>(0xF0 | (u >> 18));
            *o++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            *o++ = '?';
        }
    }
    return o;
}

// Writes elements in the documents' layout: one per line, indented by one tab
// per level, LF line ends, an empty element as <Name></Name>.
class XmlOut
{
public:
    XmlOut(std::string &out, int depth)
        : m_out(out)
        , m_depth(depth)
    {
    }

    void element(std::string_view name, QStringView value)
    {
        const std::size_t start = m_out.size();
        m_out.resize(start + static_cast<std::size_t>(m_depth) + 2 * name.size() + 6 + textLength(value));
        char *o = std::fill_n(m_out.data() + start, m_depth, '\t');
        *o++ = '<';
        o = std::copy(name.begin(), name.end(), o);
        *o++ = '>';
        o = writeText(o, value);
        *o++ = '<';
        *o++ = '/';
        o = std::copy(name.begin(), name.end(), o);
        *o++ = '>';
        *o++ = '\n';
        m_out.resize(static_cast<std::size_t>(o - m_out.data()));
    }

    void elementIfPresent(std::string_view name, const QString &value)
    {
        if (ValueIsNotEmpty(value))
            element(name, value);
    }

    void open(std::string_view name)
    {
        m_out.append(static_cast<std::size_t>(m_depth), '\t');
        m_out += '<';
        m_out += name;
        m_out += ">\n";
        ++m_depth;
    }

    void close(std::string_view name)
    {
        --m_depth;
        m_out.append(static_cast<std::size_t>(m_depth), '\t');
        m_out += "</";
        m_out += name;
        m_out += ">\n";
    }

    void append(const std::string &printed) { m_out += printed; }

private:
    std::string &m_out;
    int m_depth;
};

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

void addParty(XmlOut &out, std::string_view block, const Party &party)
{
    out.open(block);
    out.element("Name", party.name);
    if (ValueIsNotEmpty(party.taxNumber)) {
        out.element("TaxNumber", party.taxNumber);
        out.element("Branch", party.branch);
    }
    out.element("NameAndAddress", party.nameAndAddress);
    out.elementIfPresent("StreetAndNumber", party.street);
    out.elementIfPresent("District", party.district);
    out.elementIfPresent("SubProvince", party.subProvince);
    out.elementIfPresent("Province", party.province);
    out.element("Postcode", party.postcode);
    out.element("CountryCode", party.countryCode);
    out.close(block);
}

// Whether a freight block is written: its value read as a decimal number in
// the workstation's format is above zero. The caller's number rule decides
// what reads as a number, so anything it would turn into "0" is refused here.
bool freightAboveZero(const QString &value, const char *block, const QLocale &numbers)
{
    if (value == u"0") // what the number rule passes for anything but a number
        return false;
    bool ok = false;
    const double number = numbers.toDouble(value.trimmed(), &ok);
    if (!ok || !std::isfinite(number)) // StrNullToZero would make it "0"
        throw InputError(QStringLiteral("The value \"%1\" of %2 is not a number.").arg(value, QLatin1String(block)));
    return number > 0;
}

void addFreight(XmlOut &out, std::string_view block, const QString &value, const QString &currency)
{
    out.open(block);
    out.element("Value", value);
    out.element("CurrencyCode", currency);
    out.close(block);
}

QByteArray escapedAttribute(const QString &value)
{
    QByteArray text = value.toUtf8();
    text.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
    return text;
}

// A document file written beside its target and renamed into place by
// commit(), so that no half-written document stands under the target's name.
// Dropped before, or after a failed write, it leaves nothing. Text is passed
// on in large pieces.
class DocumentFile
{
public:
    explicit DocumentFile(const QString &fileName)
        : m_file(fileName)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            throw failure(m_file.errorString());
        m_buffer.reserve(bufferSize);
        write(std::string_view("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    }

    void write(std::string_view text)
    {
        if (m_buffer.size() + text.size() > bufferSize)
            flush();
        if (text.size() >= bufferSize)
            put(text);
        else
            m_buffer += text;
    }
    void write(const QByteArray &text)
    {
        write(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    }

    void commit()
    {
        flush();
        if (!m_file.commit())
            throw failure(m_file.errorString());
    }

private:
    static constexpr std::size_t bufferSize = 1 << 18;

    void flush()
    {
        put(m_buffer);
        m_buffer.clear();
    }

    void put(std::string_view text)
    {
        const auto length = static_cast<qint64>(text.size());
        if (m_file.write(text.data(), length) != length) {
            const QString reason = m_file.errorString();
            m_file.cancelWriting();
            throw failure(reason);
        }
    }

    FileError failure(const QString &reason) const
    {
        return FileError(
            QStringLiteral("Cannot write the file %1: %2").arg(QDir::toNativeSeparators(m_file.fileName()), reason));
    }

    QSaveFile m_file;
    std::string m_buffer;
};

// Text kept in blocks of a fixed size, so that growing never copies it.
class TextBlocks
{
public:
    void append(const std::string &text)
    {
        if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < text.size()) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(std::max(blockSize, text.size()));
        }
        m_blocks.back() += text;
    }
    void writeTo(DocumentFile &file) const
    {
        for (const std::string &block : m_blocks)
            file.write(block);
    }

private:
    static constexpr std::size_t blockSize = 1 << 20;
    std::vector<std::string> m_blocks;
};

} // namespace

// What is waiting for the assembly, as printed text: the lines of the current
// item, the document control and the items, indented as children of the root.
// Once the file is named (streamTo) and the document control is there, the
// items go to the file as they are closed.
struct TfrmCarXml::Parts
{
    std::string dangerousGoods; // lines of the current item
    std::string containers;
    std::string item; // the item being printed
    std::string documentControl;
    TextBlocks goodsShipments; // in call order, not yet in the file
    QLocale numbers = NumberFormat(); // reads the freight values
    qsizetype items = 0;
    QString streamName;
    std::unique_ptr<DocumentFile> stream; // open from the first item out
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
    XmlOut out(parts().containers, 2);
    out.open("ContainerDetail");
    out.element("Number", v.vNumber);
    out.element("SizeAndTypeCode", v.vSizeAndTypeCode);
    out.element("StatusCode", v.vStatusCode);
    out.elementIfPresent("SealNumber", v.vSealNumber);
    out.element("LastEntry", v.vLastEntry);
    out.close("ContainerDetail");
}

void TfrmCarXml::GenCMANDangerousGoodsDetail(const DangerousGoodsValues &v)
{
    XmlOut out(parts().dangerousGoods, 2);
    out.open("DangerousGoodsDetail");
    out.elementIfPresent("Code", v.vCode);
    out.element("IMOClass", v.vIMOClass);
    out.element("UNDGNumber", v.vUNDGNumber);
    out.element("LastEntry", v.vLastEntry);
    out.close("DangerousGoodsDetail");
}

void TfrmCarXml::GenCMANGoodsShipment(const GoodsShipmentValues &v)
{
    Parts &p = parts();
    const bool totalFreight = freightAboveZero(v.vTotalFreightValue, "TotalFreightInfo", p.numbers);
    const bool basicFreight = freightAboveZero(v.vBasicFreightValue, "BasicFreightInfo", p.numbers);

    p.item.clear();
    XmlOut out(p.item, 1);
    out.open("GoodsShipment");
    out.element("Item", v.vItemNumber);
    out.element("HouseBL", v.vHouseBillofLading);
    addParty(out, "ShipperInfo",
        { v.vShipperName, v.vShipperTaxNumber, v.vShipperBranch, v.vShipperNameAndAddress, v.vShipperStreetAndNumber,
            v.vShipperDistrict, v.vShipperSubProvince, v.vShipperProvince, v.vShipperPostcode, v.vShipperCountryCode });
    out.elementIfPresent("PlaceOfReceipt", v.vReceiptPlace);
    out.elementIfPresent("UCR", v.vUCR);
    addParty(out, "ConsigneeInfo",
        { v.vConsigneeName, v.vConsigneeTaxNumber, v.vConsigneeBranch, v.vConsigneeNameAndAddress,
            v.vConsigneeStreetAndNumber, v.vConsigneeDistrict, v.vConsigneeSubProvince, v.vConsigneeProvince,
            v.vConsigneePostcode, v.vConsigneeCountryCode });
    if (ValueIsNotEmpty(v.vNotifyPartyName))
        addParty(out, "NotifyPartyInfo",
            { v.vNotifyPartyName, v.vNotifyPartyTaxNumber, v.vNotifyPartyBranch, v.vNotifyPartyNameAndAddress,
                v.vNotifyPartyStreetAndNumber, v.vNotifyPartyDistrict, v.vNotifyPartySubProvince,
                v.vNotifyPartyProvince, v.vNotifyPartyPostcode, v.vNotifyPartyCountryCode });
    if (ValueIsNotEmpty(v.vTranshipmentApplicantThaiName)) {
        out.open("TranshipmentApplicantInfo");
        out.element("TaxNumber", v.vTranshipmentApplicantTaxNumber);
        out.element("Branch", v.vTranshipmentApplicantBranch);
        out.element("EnglishName", v.vTranshipmentApplicantEnglishName);
        out.element("ThaiName", v.vTranshipmentApplicantThaiName);
        out.element("StreetAndNumber", v.vTranshipmentApplicantStreetAndNumber);
        out.elementIfPresent("District", v.vTranshipmentApplicantDistrict);
        out.elementIfPresent("SubProvince", v.vTranshipmentApplicantSubProvince);
        out.elementIfPresent("Province", v.vTranshipmentApplicantProvince);
        out.element("Postcode", v.vTranshipmentApplicantPostcode);
        out.element("CountryCode", v.vTranshipmentApplicantCountryCode);
        out.close("TranshipmentApplicantInfo");
    }
    out.open("TotalPackageInfo");
    out.element("Amount", v.vTotalPackageAmount);
    out.element("UnitCode", v.vTotalPackageUnitCode);
    out.close("TotalPackageInfo");
    if (ValueIsNotEmpty(v.vTotalNetWeightWeight)) {
        out.open("TotalNetWeightInfo");
        out.element("Weight", v.vTotalNetWeightWeight);
        out.element("UnitCode", v.vTotalNetWeightUnitCode);
        out.close("TotalNetWeightInfo");
    }
    out.open("TotalGrossWeightInfo");
    out.element("Weight", v.vTotalGrossWeightWeight);
    out.element("UnitCode", v.vTotalGrossWeightUnitCode);
    out.close("TotalGrossWeightInfo");
    if (ValueIsNotEmpty(v.vTotalQuantityQuantity)) {
        out.open("TotalQuantityInfo");
        out.element("Quantity", v.vTotalQuantityQuantity);
        out.element("UnitCode", v.vTotalQuantityUnitCode);
        out.close("TotalQuantityInfo");
    }
    out.element("ShippingMarks", v.vTotalPackageShippingMark);
    out.element("DescriptionOfGoods", v.vGoodsDescription);
    out.element("CargoMovement", v.vCargoMovement);
    out.element("GoodsCargoType", v.vGoodsCargoType);
    if (totalFreight)
        addFreight(out, "TotalFreightInfo", v.vTotalFreightValue, v.vTotalFreightCurrencyCode);
    if (basicFreight)
        addFreight(out, "BasicFreightInfo", v.vBasicFreightValue, v.vBasicFreightCurrencyCode);
    out.element("LastEntry", v.vLastEntry);
    out.append(p.dangerousGoods);
    out.append(p.containers);
    out.close("GoodsShipment");
    if (!p.streamName.isEmpty() && !p.documentControl.empty()) {
        if (!p.stream)
            startDocument(p, p.streamName);
        p.stream->write(p.item);
    } else {
        p.goodsShipments.append(p.item);
    }
    p.dangerousGoods.clear();
    p.containers.clear();
    ++p.items;
}

void TfrmCarXml::GenCMANDocumentControl(const DocumentControlValues &v)
{
    std::string control;
    XmlOut out(control, 1);
    out.open("DocumentControl");
    out.element("ReferenceNumber", v.vReferenceNumber);
    out.element("ModeOfTransport", v.vTransportMode);
    out.element("ProcessingIndicator", v.vProcessingIndicator);
    out.element("MessageFunction", v.vMessageFunction);
    out.element("MasterBL", v.vMasterBillofLading);
    out.open("FreightForwarderInfo");
    out.element("TaxNumber", v.vFreightForwarderTaxNumber);
    out.element("Branch", v.vFreightForwarderBranch);
    out.close("FreightForwarderInfo");
    if (ValueIsNotEmpty(v.vDriverID)) {
        out.open("DriverInfo");
        out.element("ID", v.vDriverID);
        out.element("Name", v.vDriverName);
        out.close("DriverInfo");
    }
    out.open("CarInfo");
    out.element("License", v.vCarInfoLicense);
    out.element("Type", v.vCarInfoType);
    out.elementIfPresent("ProvinceCode", v.vCarInfoProvinceCode);
    out.element("CountryCode", v.vCarInfoCountryCode);
    out.element("BrandName", v.vCarInfoBrandName);
    out.close("CarInfo");
    out.elementIfPresent("GpsID", v.vGPSID);
    const auto addTrailer = [&](std::string_view block, const QString &license, const QString &province,
                                const QString &country, const QString &brand) {
        if (!ValueIsNotEmpty(license))
            return;
        out.open(block);
        out.element("License", license);
        out.element("ProvinceCode", province);
        out.element("CountryCode", country);
        out.element("BrandName", brand);
        out.close(block);
    };
    addTrailer("TrailerInfo1", v.vTrailerInfoLicense1, v.vTrailerInfoProvinceCode1, v.vTrailerInfoCountryCode1,
        v.vTrailerInfoBrandName1);
    addTrailer("TrailerInfo2", v.vTrailerInfoLicense2, v.vTrailerInfoProvinceCode2, v.vTrailerInfoCountryCode2,
        v.vTrailerInfoBrandName2);
    if (ValueIsNotEmpty(v.vArrivalDate) || ValueIsNotEmpty(v.vDepartureDate)) {
        out.open("DateInfo");
        out.elementIfPresent("Arrival", v.vArrivalDate);
        out.elementIfPresent("Departure", v.vDepartureDate);
        out.close("DateInfo");
    }
    out.open("PortInfo");
    out.element("Loading", v.vLoadPort);
    out.element("Discharge", v.vDischargePort);
    out.elementIfPresent("BondedPort", v.vBondPort);
    out.close("PortInfo");
    out.elementIfPresent("PlaceOfDelivery", v.vDeliveryPlace);
    out.element("ShedNumber", v.vShedNumber);
    out.elementIfPresent("TaxIncentivesID", v.vTaxIncentivesID);
    out.elementIfPresent("SealNumber", v.vSealNumber);
    out.element("RegistrationID", v.vRegistrationID);
    out.close("DocumentControl");
    Parts &p = parts();
    if (p.stream)
        throw InputError(QStringLiteral("The document control of %1 is written already.")
                             .arg(QDir::toNativeSeparators(p.streamName)));
    p.documentControl = std::move(control);
}

void TfrmCarXml::streamTo(const QString &vFileName)
{
    Parts &p = parts();
    if (p.stream)
        throw InputError(
            QStringLiteral("The manifest document %1 is being written.").arg(QDir::toNativeSeparators(p.streamName)));
    p.streamName = vFileName;
}

void TfrmCarXml::startDocument(Parts &p, const QString &fileName) const
{
    p.stream = std::make_unique<DocumentFile>(fileName);
    p.stream->write("<CustomsCarManifest xmlns=\"" + escapedAttribute(m_namespaceUri) + "\">\n");
    p.stream->write(p.documentControl);
    p.goodsShipments.writeTo(*p.stream);
    p.goodsShipments = TextBlocks();
}

void TfrmCarXml::GenCMANCustomsCarManifest(const QString &vFileName)
{
    Parts &p = parts();
    if (p.documentControl.empty())
        throw InputError(QStringLiteral("The manifest document %1 cannot be written: its document control is missing.")
                             .arg(QDir::toNativeSeparators(vFileName)));
    if (p.items == 0)
        throw InputError(QStringLiteral("The manifest document %1 cannot be written: it has no item.")
                             .arg(QDir::toNativeSeparators(vFileName)));
    if (!p.streamName.isEmpty() && p.streamName != vFileName)
        throw InputError(QStringLiteral("The manifest document %1 is being written as %2.")
                             .arg(QDir::toNativeSeparators(vFileName), QDir::toNativeSeparators(p.streamName)));
    // The document control and the items are consumed, whether the file is written or not.
    Parts done;
    std::swap(done.documentControl, p.documentControl);
    std::swap(done.goodsShipments, p.goodsShipments);
    std::swap(done.stream, p.stream);
    p.items = 0;
    p.streamName.clear();
    if (!done.stream)
        startDocument(done, vFileName);
    done.stream->write(QByteArrayLiteral("</CustomsCarManifest>\n"));
    done.stream->commit();
}

void TfrmCarXml::GenCancelCMANXML(const QString &vFileName, const CancelValues &v)
{
    std::string document;
    XmlOut out(document, 0);
    out.open("CustomsCancelManifest");
    out.open("DocumentControl");
    out.element("ReferenceNumber", v.vReferenceNumber);
    out.element("DocumentType", u"CMAN");
    out.open("CompanyInfo");
    out.element("TaxNumber", v.vCpTaxNumber);
    out.element("Branch", v.vCpBranch);
    out.close("CompanyInfo");
    out.element("ReceivedControlNumber", v.vRCNumber);
    out.element("PortOfDischarge", v.vPortOfDischarge);
    if (ValueIsNotEmpty(v.vAgTaxNumber)) {
        out.open("AgentInfo");
        out.element("TaxNumber", v.vAgTaxNumber);
        out.element("Branch", v.vAgBranch);
        out.close("AgentInfo");
    }
    if (ValueIsNotEmpty(v.vCoTaxNumber)) {
        out.open("ContainerOperatorInfo");
        out.element("TaxNumber", v.vCoTaxNumber);
        out.element("Branch", v.vCoBranch);
        out.close("ContainerOperatorInfo");
    }
    out.elementIfPresent("ContainerNumber", v.vContainerNumber);
    out.elementIfPresent("BillOfLading", v.vBillOfLading);
    out.element("RegistrationID", v.vRegistrationID);
    out.close("DocumentControl");
    out.close("CustomsCancelManifest");
    DocumentFile file(vFileName);
    file.write(document);
    file.commit();
}

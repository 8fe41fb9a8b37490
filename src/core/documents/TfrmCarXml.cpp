/*
 * Prints customs car manifest and cancel documents as UTF-8 XML. XmlOut writes elements from
 * tables of Field entries, each naming an element, the member that holds its value and when it is
 * written. Container and dangerous-goods details collect in Parts until the next
 * GenCMANGoodsShipment folds them into that item. Items wait in TextBlocks until both the document
 * control and a file name from streamTo exist; after that they go straight to a DocumentFile.
 * GenCMANCustomsCarManifest needs a control and at least one item, then closes the root and
 * commits the file, while GenCancelCMANXML writes its whole document at once.
 */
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
    // Each count must match the bytes writeText emits for the same unit, because XmlOut::element
    // sizes its buffer from this total before writing.
    std::size_t length = 0;
    const char16_t *text = value.utf16();
    const qsizetype size = value.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i];
        // A Thai letter such as U+0E01 is below 0x800 neither, so it counts 3. Each half of a
        // valid surrogate pair counts 2, giving the 4 bytes of the pair.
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
// Straight from UTF-16, sized beforehand by textLength: bench_xml_escape
// writes a 66 MB manifest of 20 000 items in 0.53 to 0.68 of the time that
// pugixml takes to convert the same values to UTF-8, escape and save them.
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
                // Control characters below 0x20 other than tab, LF and CR are written as nothing,
                // matching textLength, which does not count them.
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
            // Reads the low half and steps past it. For example, U+1F600 becomes F0 9F 98 80.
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

// Decides, for each table entry, whether XmlOut::fields writes the element.
enum class When {
    Always,
    Present, // the value is not empty
    // Looks only at the entry directly before in the same table. For example, Branch after an
    // empty TaxNumber is skipped even when Branch holds a value.
    WithPrevious, // the field before was written
};

// One element of a block: its name, the member holding its value and when it is written.
template <typename Values, typename Text = QString> struct Field
{
    std::string_view name;
    // Text is QString for value structs and const QString * for Party; the text overloads below
    // read both alike.
    Text Values::*value;
    When when = When::Always;
};

const QString &text(const QString &value)
{
    return value;
}

const QString &text(const QString *value)
{
    return *value;
}

// Writes elements in the documents' layout: one per line, indented by one tab
// per level, LF line ends, an empty element as <Name></Name>.
class XmlOut
{
public:
    // Appends to the caller's string; depth is the number of tabs before each line written.
    XmlOut(std::string &out, int depth)
        : m_out(out)
        , m_depth(depth)
    {
    }

    void element(std::string_view name, QStringView value)
    {
        const std::size_t start = m_out.size();
        // Reserves depth tabs, the name twice, six bytes for "<", ">", "</", ">" and "\n", and the
        // text length. For depth 2, "Code" and "A&B", that is 2+8+6+7=23 bytes, exactly
        // "\t\t<Code>A&amp;B</Code>\n".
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
        // Shrinks to what was actually written, which is shorter when textLength counted a lone
        // surrogate as 2.
        m_out.resize(static_cast<std::size_t>(o - m_out.data()));
    }

    // The fields' elements in table order.
    template <typename Values, typename Text, std::size_t N>
    void fields(const Values &values, const Field<Values, Text> (&table)[N])
    {
        // Reset for each call, so the first entry of a table never counts as having a written
        // predecessor.
        bool written = false;
        for (const Field<Values, Text> &field : table) {
            const QString &value = text(values.*field.value);
            if (field.when == When::Always || (field.when == When::Present && ValueIsNotEmpty(value))
                || (field.when == When::WithPrevious && written)) {
                element(field.name, value);
                written = true;
            } else {
                // Cleared on a skip, so WithPrevious never reaches past a skipped entry.
                written = false;
            }
        }
    }

    // The block element holding the fields' elements.
    template <typename Values, typename Text, std::size_t N>
    void block(std::string_view name, const Values &values, const Field<Values, Text> (&table)[N])
    {
        open(name);
        fields(values, table);
        close(name);
    }

    void open(std::string_view name)
    {
        m_out.append(static_cast<std::size_t>(m_depth), '\t');
        m_out += '<';
        m_out += name;
        m_out += ">\n";
        // Children of this element are indented one tab deeper. Every open needs a matching close
        // with the same name, or later lines and tags go wrong.
        ++m_depth;
    }

    void close(std::string_view name)
    {
        // Steps back out before writing, so the end tag lines up with its start tag.
        --m_depth;
        m_out.append(static_cast<std::size_t>(m_depth), '\t');
        m_out += "</";
        m_out += name;
        m_out += ">\n";
    }

    // Adds text printed at its own depth; the caller must have printed it at the depth it belongs.
    void append(const std::string &printed) { m_out += printed; }

private:
    std::string &m_out;
    int m_depth;
};

// The fields of a shipper, consignee or notify party.
struct Party
{
    const QString *name;
    const QString *taxNumber;
    const QString *branch;
    const QString *nameAndAddress;
    const QString *street;
    const QString *district;
    const QString *subProvince;
    const QString *province;
    const QString *postcode;
    const QString *countryCode;
};

using V = GoodsShipmentValues;
using C = DocumentControlValues;
using P = Party;

const Field<P, const QString *> partyFields[] = {
    { "Name", &P::name },
    { "TaxNumber", &P::taxNumber, When::Present },
    { "Branch", &P::branch, When::WithPrevious },
    { "NameAndAddress", &P::nameAndAddress },
    { "StreetAndNumber", &P::street, When::Present },
    { "District", &P::district, When::Present },
    { "SubProvince", &P::subProvince, When::Present },
    { "Province", &P::province, When::Present },
    { "Postcode", &P::postcode },
    { "CountryCode", &P::countryCode },
};

const Field<ContainerValues> containerFields[] = {
    { "Number", &ContainerValues::vNumber },
    { "SizeAndTypeCode", &ContainerValues::vSizeAndTypeCode },
    { "StatusCode", &ContainerValues::vStatusCode },
    { "SealNumber", &ContainerValues::vSealNumber, When::Present },
    { "LastEntry", &ContainerValues::vLastEntry },
};

const Field<DangerousGoodsValues> dangerousGoodsFields[] = {
    { "Code", &DangerousGoodsValues::vCode, When::Present },
    { "IMOClass", &DangerousGoodsValues::vIMOClass },
    { "UNDGNumber", &DangerousGoodsValues::vUNDGNumber },
    { "LastEntry", &DangerousGoodsValues::vLastEntry },
};

const Field<V> itemHead[] = { { "Item", &V::vItemNumber }, { "HouseBL", &V::vHouseBillofLading } };
const Field<V> itemPlaces[]
    = { { "PlaceOfReceipt", &V::vReceiptPlace, When::Present }, { "UCR", &V::vUCR, When::Present } };
const Field<V> applicantFields[] = {
    { "TaxNumber", &V::vTranshipmentApplicantTaxNumber },
    { "Branch", &V::vTranshipmentApplicantBranch },
    { "EnglishName", &V::vTranshipmentApplicantEnglishName },
    { "ThaiName", &V::vTranshipmentApplicantThaiName },
    { "StreetAndNumber", &V::vTranshipmentApplicantStreetAndNumber },
    { "District", &V::vTranshipmentApplicantDistrict, When::Present },
    { "SubProvince", &V::vTranshipmentApplicantSubProvince, When::Present },
    { "Province", &V::vTranshipmentApplicantProvince, When::Present },
    { "Postcode", &V::vTranshipmentApplicantPostcode },
    { "CountryCode", &V::vTranshipmentApplicantCountryCode },
};
const Field<V> packageFields[] = { { "Amount", &V::vTotalPackageAmount }, { "UnitCode", &V::vTotalPackageUnitCode } };
const Field<V> netWeightFields[]
    = { { "Weight", &V::vTotalNetWeightWeight }, { "UnitCode", &V::vTotalNetWeightUnitCode } };
const Field<V> grossWeightFields[]
    = { { "Weight", &V::vTotalGrossWeightWeight }, { "UnitCode", &V::vTotalGrossWeightUnitCode } };
const Field<V> quantityFields[]
    = { { "Quantity", &V::vTotalQuantityQuantity }, { "UnitCode", &V::vTotalQuantityUnitCode } };
const Field<V> goodsFields[] = {
    { "ShippingMarks", &V::vTotalPackageShippingMark },
    { "DescriptionOfGoods", &V::vGoodsDescription },
    { "CargoMovement", &V::vCargoMovement },
    { "GoodsCargoType", &V::vGoodsCargoType },
};
const Field<V> totalFreightFields[]
    = { { "Value", &V::vTotalFreightValue }, { "CurrencyCode", &V::vTotalFreightCurrencyCode } };
const Field<V> basicFreightFields[]
    = { { "Value", &V::vBasicFreightValue }, { "CurrencyCode", &V::vBasicFreightCurrencyCode } };

const Field<C> controlHead[] = {
    { "ReferenceNumber", &C::vReferenceNumber },
    { "ModeOfTransport", &C::vTransportMode },
    { "ProcessingIndicator", &C::vProcessingIndicator },
    { "MessageFunction", &C::vMessageFunction },
    { "MasterBL", &C::vMasterBillofLading },
};
const Field<C> freightForwarderFields[]
    = { { "TaxNumber", &C::vFreightForwarderTaxNumber }, { "Branch", &C::vFreightForwarderBranch } };
const Field<C> driverFields[] = { { "ID", &C::vDriverID }, { "Name", &C::vDriverName } };
const Field<C> carFields[] = {
    { "License", &C::vCarInfoLicense },
    { "Type", &C::vCarInfoType },
    { "ProvinceCode", &C::vCarInfoProvinceCode, When::Present },
    { "CountryCode", &C::vCarInfoCountryCode },
    { "BrandName", &C::vCarInfoBrandName },
};
const Field<C> gpsField[] = { { "GpsID", &C::vGPSID, When::Present } };
const Field<C> trailer1Fields[] = {
    { "License", &C::vTrailerInfoLicense1 },
    { "ProvinceCode", &C::vTrailerInfoProvinceCode1 },
    { "CountryCode", &C::vTrailerInfoCountryCode1 },
    { "BrandName", &C::vTrailerInfoBrandName1 },
};
const Field<C> trailer2Fields[] = {
    { "License", &C::vTrailerInfoLicense2 },
    { "ProvinceCode", &C::vTrailerInfoProvinceCode2 },
    { "CountryCode", &C::vTrailerInfoCountryCode2 },
    { "BrandName", &C::vTrailerInfoBrandName2 },
};
const Field<C> dateFields[]
    = { { "Arrival", &C::vArrivalDate, When::Present }, { "Departure", &C::vDepartureDate, When::Present } };
const Field<C> portFields[] = {
    { "Loading", &C::vLoadPort },
    { "Discharge", &C::vDischargePort },
    { "BondedPort", &C::vBondPort, When::Present },
};
const Field<C> controlTail[] = {
    { "PlaceOfDelivery", &C::vDeliveryPlace, When::Present },
    { "ShedNumber", &C::vShedNumber },
    { "TaxIncentivesID", &C::vTaxIncentivesID, When::Present },
    { "SealNumber", &C::vSealNumber, When::Present },
    { "RegistrationID", &C::vRegistrationID },
};

const Field<CancelValues> cancelHead[] = { { "ReferenceNumber", &CancelValues::vReferenceNumber } };
const Field<CancelValues> companyFields[]
    = { { "TaxNumber", &CancelValues::vCpTaxNumber }, { "Branch", &CancelValues::vCpBranch } };
const Field<CancelValues> cancelControlFields[] = {
    { "ReceivedControlNumber", &CancelValues::vRCNumber },
    { "PortOfDischarge", &CancelValues::vPortOfDischarge },
};
const Field<CancelValues> agentFields[]
    = { { "TaxNumber", &CancelValues::vAgTaxNumber }, { "Branch", &CancelValues::vAgBranch } };
const Field<CancelValues> containerOperatorFields[]
    = { { "TaxNumber", &CancelValues::vCoTaxNumber }, { "Branch", &CancelValues::vCoBranch } };
const Field<CancelValues> cancelTail[] = {
    { "ContainerNumber", &CancelValues::vContainerNumber, When::Present },
    { "BillOfLading", &CancelValues::vBillOfLading, When::Present },
    { "RegistrationID", &CancelValues::vRegistrationID },
};

// Whether a freight block is written: its value read as a decimal number in
// the workstation's format is above zero. The caller's number rule decides
// what reads as a number, so anything it would turn into "0" is refused here.
bool freightAboveZero(const QString &value, const char *block, const QLocale &numbers)
{
    // "0" is refused without parsing.
    if (value == u"0") // what the number rule passes for anything but a number
        return false;
    bool ok = false;
    // Parsed with the workstation number format after trimming. With "." as decimal point, "12.50"
    // gives 12.5 and is written, "-1" is skipped, and "abc" throws.
    const double number = numbers.toDouble(value.trimmed(), &ok);
    // Also throws for an infinite or NaN result.
    if (!ok || !std::isfinite(number)) // StrNullToZero would make it "0"
        throw InputError(QStringLiteral("The value \"%1\" of %2 is not a number.").arg(value, QLatin1String(block)));
    return number > 0;
}

QByteArray escapedAttribute(const QString &value)
{
    QByteArray text = value.toUtf8();
    // "&" is replaced first so the entities added afterwards are not escaped again. Quotes are
    // escaped because the value goes inside a double-quoted attribute.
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
        // QSaveFile writes to a separate file that only commit moves onto fileName.
        if (!m_file.open(QIODevice::WriteOnly))
            throw failure(m_file.errorString());
        m_buffer.reserve(bufferSize);
        // The XML declaration is always the first text of every document.
        write(std::string_view("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    }

    void write(std::string_view text)
    {
        // The buffer holds 262 144 bytes. With 200 000 buffered and 100 000 more, the buffer is
        // flushed first; a piece of at least the buffer size bypasses it and is written directly.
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
        // Buffered text must reach the file before commit renames it.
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
            // The reason is read before cancelWriting, which makes a later commit fail so that no
            // target file appears.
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
        // Starts a new block when the last one lacks room. Because text is never added past a
        // block's reserved capacity, no string reallocates and no earlier text is copied.
        if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < text.size()) {
            m_blocks.emplace_back();
            // A single text larger than 1 MiB gets a block of its own size.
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
    // Fixed when Parts is created, so every freight value of one manifest is read alike.
    QLocale numbers = NumberFormat(); // reads the freight values
    // Counts items of every path, buffered or streamed; GenCMANCustomsCarManifest refuses zero.
    qsizetype items = 0;
    QString streamName;
    // Only set by startDocument, which needs both streamName and a document control.
    std::unique_ptr<DocumentFile> stream; // open from the first item out
};

// The host is inserted as given; escapedAttribute escapes it only when the root element is
// written.
TfrmCarXml::TfrmCarXml(const QString &namespaceHost)
    : m_namespaceUri(QStringLiteral("http://%1/schema/CustomsCarManifest_9_00").arg(namespaceHost))
{
}

TfrmCarXml::~TfrmCarXml()
{
    // Drops any open DocumentFile uncommitted, so an unfinished manifest leaves no file.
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
    // Created on first use, so calls after ClearOnClose start a new, empty manifest.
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
    // Depth 2 places the block inside a GoodsShipment. It is held until the next
    // GenCMANGoodsShipment, so details must be given before their item.
    XmlOut(parts().containers, 2).block("ContainerDetail", v, containerFields);
}

void TfrmCarXml::GenCMANDangerousGoodsDetail(const DangerousGoodsValues &v)
{
    XmlOut(parts().dangerousGoods, 2).block("DangerousGoodsDetail", v, dangerousGoodsFields);
}

void TfrmCarXml::GenCMANGoodsShipment(const GoodsShipmentValues &v)
{
    Parts &p = parts();
    // Freight values are checked before anything is printed, so a value that throws leaves the
    // item, the pending details and the buffered items unchanged.
    const bool totalFreight = freightAboveZero(v.vTotalFreightValue, "TotalFreightInfo", p.numbers);
    const bool basicFreight = freightAboveZero(v.vBasicFreightValue, "BasicFreightInfo", p.numbers);

    p.item.clear();
    XmlOut out(p.item, 1);
    out.open("GoodsShipment");
    out.fields(v, itemHead);
    out.block("ShipperInfo",
        Party { &v.vShipperName, &v.vShipperTaxNumber, &v.vShipperBranch, &v.vShipperNameAndAddress,
            &v.vShipperStreetAndNumber, &v.vShipperDistrict, &v.vShipperSubProvince, &v.vShipperProvince,
            &v.vShipperPostcode, &v.vShipperCountryCode },
        partyFields);
    out.fields(v, itemPlaces);
    out.block("ConsigneeInfo",
        Party { &v.vConsigneeName, &v.vConsigneeTaxNumber, &v.vConsigneeBranch, &v.vConsigneeNameAndAddress,
            &v.vConsigneeStreetAndNumber, &v.vConsigneeDistrict, &v.vConsigneeSubProvince, &v.vConsigneeProvince,
            &v.vConsigneePostcode, &v.vConsigneeCountryCode },
        partyFields);
    // The notify party is written only when its name is present, and the applicant only when its
    // Thai name is.
    if (ValueIsNotEmpty(v.vNotifyPartyName))
        out.block("NotifyPartyInfo",
            Party { &v.vNotifyPartyName, &v.vNotifyPartyTaxNumber, &v.vNotifyPartyBranch, &v.vNotifyPartyNameAndAddress,
                &v.vNotifyPartyStreetAndNumber, &v.vNotifyPartyDistrict, &v.vNotifyPartySubProvince,
                &v.vNotifyPartyProvince, &v.vNotifyPartyPostcode, &v.vNotifyPartyCountryCode },
            partyFields);
    if (ValueIsNotEmpty(v.vTranshipmentApplicantThaiName))
        out.block("TranshipmentApplicantInfo", v, applicantFields);
    out.block("TotalPackageInfo", v, packageFields);
    if (ValueIsNotEmpty(v.vTotalNetWeightWeight))
        out.block("TotalNetWeightInfo", v, netWeightFields);
    out.block("TotalGrossWeightInfo", v, grossWeightFields);
    if (ValueIsNotEmpty(v.vTotalQuantityQuantity))
        out.block("TotalQuantityInfo", v, quantityFields);
    out.fields(v, goodsFields);
    if (totalFreight)
        out.block("TotalFreightInfo", v, totalFreightFields);
    if (basicFreight)
        out.block("BasicFreightInfo", v, basicFreightFields);
    out.element("LastEntry", v.vLastEntry);
    // Dangerous goods come before containers whatever order their Gen calls came in.
    out.append(p.dangerousGoods);
    out.append(p.containers);
    out.close("GoodsShipment");
    // Streams once a file name and a document control exist; the first streamed item opens the
    // file and writes everything buffered before it.
    if (!p.streamName.isEmpty() && !p.documentControl.empty()) {
        if (!p.stream)
            startDocument(p, p.streamName);
        p.stream->write(p.item);
    } else {
        p.goodsShipments.append(p.item);
    }
    // The details belong to this item only; the next item starts without any.
    p.dangerousGoods.clear();
    p.containers.clear();
    ++p.items;
}

void TfrmCarXml::GenCMANDocumentControl(const DocumentControlValues &v)
{
    std::string control;
    XmlOut out(control, 1);
    out.open("DocumentControl");
    out.fields(v, controlHead);
    out.block("FreightForwarderInfo", v, freightForwarderFields);
    if (ValueIsNotEmpty(v.vDriverID))
        out.block("DriverInfo", v, driverFields);
    out.block("CarInfo", v, carFields);
    out.fields(v, gpsField);
    if (ValueIsNotEmpty(v.vTrailerInfoLicense1))
        out.block("TrailerInfo1", v, trailer1Fields);
    if (ValueIsNotEmpty(v.vTrailerInfoLicense2))
        out.block("TrailerInfo2", v, trailer2Fields);
    if (ValueIsNotEmpty(v.vArrivalDate) || ValueIsNotEmpty(v.vDepartureDate))
        out.block("DateInfo", v, dateFields);
    out.block("PortInfo", v, portFields);
    out.fields(v, controlTail);
    out.close("DocumentControl");
    Parts &p = parts();
    // Once the file is open the earlier control is already in it, so a second one is refused;
    // before that, a later call replaces the earlier one.
    if (p.stream)
        throw InputError(QStringLiteral("The document control of %1 is written already.")
                             .arg(QDir::toNativeSeparators(p.streamName)));
    p.documentControl = std::move(control);
}

void TfrmCarXml::streamTo(const QString &vFileName)
{
    Parts &p = parts();
    // Only names the file; nothing is opened until an item arrives with a document control
    // present. The name can change until then.
    if (p.stream)
        throw InputError(
            QStringLiteral("The manifest document %1 is being written.").arg(QDir::toNativeSeparators(p.streamName)));
    p.streamName = vFileName;
}

void TfrmCarXml::startDocument(Parts &p, const QString &fileName) const
{
    p.stream = std::make_unique<DocumentFile>(fileName);
    // Writes the root start, the control and the buffered items in document order, then frees the
    // buffered blocks.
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
    // With streamTo called, only the same name can finish the manifest.
    if (!p.streamName.isEmpty() && p.streamName != vFileName)
        throw InputError(QStringLiteral("The manifest document %1 is being written as %2.")
                             .arg(QDir::toNativeSeparators(vFileName), QDir::toNativeSeparators(p.streamName)));
    // The document control and the items are consumed, whether the file is written or not.
    Parts done;
    // Moved into a local Parts so the manifest state is empty even if writing throws. An
    // uncommitted stream is then destroyed with done, leaving no file.
    std::swap(done.documentControl, p.documentControl);
    std::swap(done.goodsShipments, p.goodsShipments);
    std::swap(done.stream, p.stream);
    p.items = 0;
    p.streamName.clear();
    // Without streaming, the whole document is written here in one pass.
    if (!done.stream)
        startDocument(done, vFileName);
    done.stream->write(QByteArrayLiteral("</CustomsCarManifest>\n"));
    done.stream->commit();
}

void TfrmCarXml::GenCancelCMANXML(const QString &vFileName, const CancelValues &v)
{
    std::string document;
    // The whole cancel document is printed in memory at depth 0, with DocumentType always "CMAN",
    // and then written and committed. It does not touch Parts.
    XmlOut out(document, 0);
    out.open("CustomsCancelManifest");
    out.open("DocumentControl");
    out.fields(v, cancelHead);
    out.element("DocumentType", u"CMAN");
    out.block("CompanyInfo", v, companyFields);
    out.fields(v, cancelControlFields);
    if (ValueIsNotEmpty(v.vAgTaxNumber))
        out.block("AgentInfo", v, agentFields);
    if (ValueIsNotEmpty(v.vCoTaxNumber))
        out.block("ContainerOperatorInfo", v, containerOperatorFields);
    out.fields(v, cancelTail);
    out.close("DocumentControl");
    out.close("CustomsCancelManifest");
    DocumentFile file(vFileName);
    file.write(document);
    file.commit();
}

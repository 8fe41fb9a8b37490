/*
 * Tests the writer that builds customs car manifest and cancellation XML files. Each test feeds
 * container lines, dangerous-goods lines, goods shipments and a document control into a writer,
 * assembles a file in a per-test temporary home, and parses it back with pugixml to compare
 * element names and text. The fixture's write helper follows the batch order, with each item's
 * lines before the item and the control last. Other tests call the writer directly to check
 * streaming, reuse after ClearOnClose, refusal of bad input with InputError, and FileError on
 * unwritable targets. Expectations are ordered child-name lists, so both presence and order are
 * checked.
 */
#include "CoreError.h"
#include "documents/TfrmCarXml.h"
#include "settings/SiteSettings.h"
#include "support/DocumentValuesFixture.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// Readable failure output.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Removes the first occurrence of each name in left from the by-value copy. Names not in the list
// are ignored. For example, without(allControl, {"DriverInfo"}) gives the other 17 control names
// in their original order.
QStringList without(QStringList names, const QStringList &left)
{
    for (const QString &name : left)
        names.removeOne(name);
    return names;
}

// Only element children are counted, so indentation text between elements never enters a
// comparison. A null node, which is what a path that was not found gives, yields an empty list, so
// a missing block fails as a mismatch instead of crashing.
QStringList childNames(pugi::xml_node node)
{
    QStringList names;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            names << QString::fromUtf8(child.name());
    return names;
}

// child_value answers an empty string both for an element without text and for a null node. An
// absent element and an empty one therefore read the same here, so tests that need presence check
// the node itself.
QString text(pugi::xml_node node)
{
    return QString::fromUtf8(node.child_value());
}

// Full ordered child list of DocumentControl when every value is filled. Cases build their
// expectations by removing names from it, so this order is the order the writer must emit.
const QStringList allControl = { u8("ReferenceNumber"), u8("ModeOfTransport"), u8("ProcessingIndicator"),
    u8("MessageFunction"), u8("MasterBL"), u8("FreightForwarderInfo"), u8("DriverInfo"), u8("CarInfo"), u8("GpsID"),
    u8("TrailerInfo1"), u8("TrailerInfo2"), u8("DateInfo"), u8("PortInfo"), u8("PlaceOfDelivery"), u8("ShedNumber"),
    u8("TaxIncentivesID"), u8("SealNumber"), u8("RegistrationID") };

// Full ordered child list of GoodsShipment. Any DangerousGoodsDetail or ContainerDetail lines are
// appended after LastEntry, and tests add them to this list.
const QStringList allItem
    = { u8("Item"), u8("HouseBL"), u8("ShipperInfo"), u8("PlaceOfReceipt"), u8("UCR"), u8("ConsigneeInfo"),
          u8("NotifyPartyInfo"), u8("TranshipmentApplicantInfo"), u8("TotalPackageInfo"), u8("TotalNetWeightInfo"),
          u8("TotalGrossWeightInfo"), u8("TotalQuantityInfo"), u8("ShippingMarks"), u8("DescriptionOfGoods"),
          u8("CargoMovement"), u8("GoodsCargoType"), u8("TotalFreightInfo"), u8("BasicFreightInfo"), u8("LastEntry") };

// Children of a filled ShipperInfo, ConsigneeInfo or NotifyPartyInfo block. All three party blocks
// are checked against this one list.
const QStringList allParty = { u8("Name"), u8("TaxNumber"), u8("Branch"), u8("NameAndAddress"), u8("StreetAndNumber"),
    u8("District"), u8("SubProvince"), u8("Province"), u8("Postcode"), u8("CountryCode") };

// Children of a filled TranshipmentApplicantInfo block. It has EnglishName and ThaiName where the
// party blocks have Name, and it has no NameAndAddress.
const QStringList allApplicant = { u8("TaxNumber"), u8("Branch"), u8("EnglishName"), u8("ThaiName"),
    u8("StreetAndNumber"), u8("District"), u8("SubProvince"), u8("Province"), u8("Postcode"), u8("CountryCode") };

// Each test gets a fresh TempHome, so files from one test never show in another test's
// folderEntries. doc holds the last loaded file, and any node taken from load, write or at is only
// valid until the next load replaces it.
class CarXmlWriterTest : public ::testing::Test
{
protected:
    QString path(const char *name) const { return home.file(QString::fromLatin1(name)); }

    // Lines attach to the next GenCMANGoodsShipment call, so each item's containers and dangerous
    // goods are fed just before that item. The control comes after all items, which is the batch
    // order.
    static void feed(TfrmCarXml &writer, const DocumentControlValues &control, const std::vector<ItemValues> &items)
    {
        for (const ItemValues &item : items) {
            for (const ContainerValues &line : item.containers)
                writer.GenCMANContainerDetail(line);
            for (const DangerousGoodsValues &line : item.dangerousGoods)
                writer.GenCMANDangerousGoodsDetail(line);
            writer.GenCMANGoodsShipment(item.values);
        }
        writer.GenCMANDocumentControl(control);
    }

    // Writes the manifest with a fresh writer and loads it; answers its root.
    pugi::xml_node write(const DocumentControlValues &control, const std::vector<ItemValues> &items)
    {
        // A new writer per call keeps the lines, items or control of an earlier case from leaking
        // into this one.
        TfrmCarXml writer;
        feed(writer, control, items);
        // Every call overwrites the same CMAN.xml and parses it back, so assertions read the file
        // the writer produced rather than any in-memory state.
        writer.GenCMANCustomsCarManifest(path("CMAN.xml"));
        return load(path("CMAN.xml"));
    }

    pugi::xml_node load(const QString &file)
    {
        // encodeName converts the path to the local 8-bit encoding that pugixml's char-based
        // load_file expects.
        const pugi::xml_parse_result parsed = doc.load_file(QFile::encodeName(file).constData());
        // EXPECT rather than ASSERT, so the test keeps running. After a parse failure the root is
        // null, and later lookups give null nodes and empty name lists.
        EXPECT_TRUE(parsed) << parsed.description();
        return doc.document_element();
    }

    // Slash-separated element path from the document root; only the first match is returned. For
    // example, "CustomsCarManifest/GoodsShipment" always names the first item.
    pugi::xml_node at(const char *path) const { return doc.first_element_by_path(path); }

    // Hidden entries are included so that a leftover dot-named file would also show up. The result
    // is compared as an ordered list of names.
    QStringList folderEntries() const
    {
        return QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    TempHome home;
    pugi::xml_document doc;
};

// Each case starts from the full control, applies one change, writes, and checks the child list at
// one path. Across the cases, an empty value, a whitespace-only value and "N/A" all count as
// absent for an optional element.
TEST_F(CarXmlWriterTest, DocumentControlWritesOptionalElementsOnlyWhenPresent)
{
    struct Case
    {
        const char *what;
        std::function<void(DocumentControlValues &)> change;
        const char *path;
        QStringList children;
    };
    // A value with only spaces and a tab; the cases show it counts as absent, just like an empty
    // value or "N/A".
    const QString blank = u8(" \t ");
    const QString notAvailable = u8("N/A");
    // The driver ID alone decides DriverInfo: without an ID the block is dropped even though the
    // name is kept, and with an ID but an empty name the Name element is still written. The last
    // two cases show that fully empty values drop eight optional elements while
    // FreightForwarderInfo still appears with TaxNumber and Branch.
    const Case cases[] = {
        { "all present", [](DocumentControlValues &) {}, "CustomsCarManifest/DocumentControl", allControl },
        { "no driver id, driver name kept", [&](DocumentControlValues &v) { v.vDriverID = notAvailable; },
            "CustomsCarManifest/DocumentControl", without(allControl, { u8("DriverInfo") }) },
        { "driver id without name", [](DocumentControlValues &v) { v.vDriverName.clear(); },
            "CustomsCarManifest/DocumentControl/DriverInfo", { u8("ID"), u8("Name") } },
        { "car without province", [&](DocumentControlValues &v) { v.vCarInfoProvinceCode = blank; },
            "CustomsCarManifest/DocumentControl/CarInfo",
            { u8("License"), u8("Type"), u8("CountryCode"), u8("BrandName") } },
        { "car with province", [](DocumentControlValues &) {}, "CustomsCarManifest/DocumentControl/CarInfo",
            { u8("License"), u8("Type"), u8("ProvinceCode"), u8("CountryCode"), u8("BrandName") } },
        { "no gps id", [&](DocumentControlValues &v) { v.vGPSID = blank; }, "CustomsCarManifest/DocumentControl",
            without(allControl, { u8("GpsID") }) },
        { "no first trailer", [&](DocumentControlValues &v) { v.vTrailerInfoLicense1 = notAvailable; },
            "CustomsCarManifest/DocumentControl", without(allControl, { u8("TrailerInfo1") }) },
        { "no second trailer", [](DocumentControlValues &v) { v.vTrailerInfoLicense2.clear(); },
            "CustomsCarManifest/DocumentControl", without(allControl, { u8("TrailerInfo2") }) },
        { "trailer with blank details",
            [](DocumentControlValues &v) {
                // Inside TrailerInfo2, an empty province and an "N/A" brand still leave
                // ProvinceCode and BrandName written. Only the trailer license decides here,
                // unlike CarInfo, where a blank province drops ProvinceCode.
                v.vTrailerInfoProvinceCode2.clear();
                v.vTrailerInfoBrandName2 = u8("N/A");
            },
            "CustomsCarManifest/DocumentControl/TrailerInfo2",
            { u8("License"), u8("ProvinceCode"), u8("CountryCode"), u8("BrandName") } },
        { "both dates", [](DocumentControlValues &) {}, "CustomsCarManifest/DocumentControl/DateInfo",
            { u8("Arrival"), u8("Departure") } },
        { "departure only", [](DocumentControlValues &v) { v.vArrivalDate.clear(); },
            "CustomsCarManifest/DocumentControl/DateInfo", { u8("Departure") } },
        { "arrival only", [](DocumentControlValues &v) { v.vDepartureDate.clear(); },
            "CustomsCarManifest/DocumentControl/DateInfo", { u8("Arrival") } },
        { "no dates",
            [](DocumentControlValues &v) {
                // Clearing both dates drops the whole DateInfo block. The two cases before this
                // one show that with one date set, the block stays with only that child.
                v.vArrivalDate.clear();
                v.vDepartureDate.clear();
            },
            "CustomsCarManifest/DocumentControl", without(allControl, { u8("DateInfo") }) },
        { "bonded port third", [](DocumentControlValues &) {}, "CustomsCarManifest/DocumentControl/PortInfo",
            { u8("Loading"), u8("Discharge"), u8("BondedPort") } },
        { "no bonded port", [&](DocumentControlValues &v) { v.vBondPort = notAvailable; },
            "CustomsCarManifest/DocumentControl/PortInfo", { u8("Loading"), u8("Discharge") } },
        { "no place of delivery, incentives, seal",
            [&](DocumentControlValues &v) {
                // Three independent optional elements, each made absent in a different way: "N/A",
                // blank and empty.
                v.vDeliveryPlace = notAvailable;
                v.vTaxIncentivesID = blank;
                v.vSealNumber.clear();
            },
            "CustomsCarManifest/DocumentControl",
            without(allControl, { u8("PlaceOfDelivery"), u8("TaxIncentivesID"), u8("SealNumber") }) },
        { "every value empty", [](DocumentControlValues &v) { v = DocumentControlValues(); },
            "CustomsCarManifest/DocumentControl",
            without(allControl,
                { u8("DriverInfo"), u8("GpsID"), u8("TrailerInfo1"), u8("TrailerInfo2"), u8("DateInfo"),
                    u8("PlaceOfDelivery"), u8("TaxIncentivesID"), u8("SealNumber") }) },
        { "mandatory children of empty blocks", [](DocumentControlValues &v) { v = DocumentControlValues(); },
            "CustomsCarManifest/DocumentControl/FreightForwarderInfo", { u8("TaxNumber"), u8("Branch") } },
    };
    // Each case rewrites CMAN.xml and reloads doc, so at() only sees this case's file. c.what
    // names the failing case in the output.
    for (const Case &c : cases) {
        DocumentControlValues control = fullControl();
        c.change(control);
        // A single full item without lines is enough, because only the control part is checked.
        write(control, { { fullItem(), {}, {} } });
        EXPECT_EQ(childNames(at(c.path)), c.children) << c.what;
    }
}

// Same case-table pattern for the goods shipment. For a party block, the tax number decides both
// TaxNumber and Branch: an "N/A" tax number drops both, while an empty branch with a tax number
// present keeps both.
TEST_F(CarXmlWriterTest, GoodsShipmentWritesOptionalElementsOnlyWhenPresent)
{
    struct Case
    {
        const char *what;
        std::function<void(GoodsShipmentValues &)> change;
        const char *path;
        QStringList children;
    };
    const QString notAvailable = u8("N/A");
    const Case cases[] = {
        { "all present", [](GoodsShipmentValues &) {}, "CustomsCarManifest/GoodsShipment", allItem },
        { "full shipper", [](GoodsShipmentValues &) {}, "CustomsCarManifest/GoodsShipment/ShipperInfo", allParty },
        { "shipper tax number decides the pair", [&](GoodsShipmentValues &v) { v.vShipperTaxNumber = notAvailable; },
            "CustomsCarManifest/GoodsShipment/ShipperInfo", without(allParty, { u8("TaxNumber"), u8("Branch") }) },
        { "shipper branch follows the tax number", [](GoodsShipmentValues &v) { v.vShipperBranch.clear(); },
            "CustomsCarManifest/GoodsShipment/ShipperInfo", allParty },
        { "shipper without address details",
            [](GoodsShipmentValues &v) {
                // The four address fields are dropped one by one, each made absent in a different
                // way. Name, NameAndAddress, Postcode and CountryCode stay in the block.
                v.vShipperStreetAndNumber.clear();
                v.vShipperDistrict = u8("N/A");
                v.vShipperSubProvince = u8("  ");
                v.vShipperProvince.clear();
            },
            "CustomsCarManifest/GoodsShipment/ShipperInfo",
            without(allParty, { u8("StreetAndNumber"), u8("District"), u8("SubProvince"), u8("Province") }) },
        { "empty shipper still written", [](GoodsShipmentValues &v) { v = emptyItem(); },
            "CustomsCarManifest/GoodsShipment/ShipperInfo",
            { u8("Name"), u8("NameAndAddress"), u8("Postcode"), u8("CountryCode") } },
        { "consignee follows the same rules",
            [](GoodsShipmentValues &v) {
                // Clearing the consignee's tax number drops the TaxNumber and Branch pair, exactly
                // as for the shipper.
                v.vConsigneeTaxNumber.clear();
                v.vConsigneeDistrict.clear();
            },
            "CustomsCarManifest/GoodsShipment/ConsigneeInfo",
            without(allParty, { u8("TaxNumber"), u8("Branch"), u8("District") }) },
        { "notify party follows the same rules", [](GoodsShipmentValues &v) { v.vNotifyPartyProvince.clear(); },
            "CustomsCarManifest/GoodsShipment/NotifyPartyInfo", without(allParty, { u8("Province") }) },
        { "no notify party name", [&](GoodsShipmentValues &v) { v.vNotifyPartyName = notAvailable; },
            "CustomsCarManifest/GoodsShipment", without(allItem, { u8("NotifyPartyInfo") }) },
        { "no receipt place, no ucr",
            [](GoodsShipmentValues &v) {
                // PlaceOfReceipt and UCR are each optional; a single space counts as absent.
                v.vReceiptPlace.clear();
                v.vUCR = u8(" ");
            },
            "CustomsCarManifest/GoodsShipment", without(allItem, { u8("PlaceOfReceipt"), u8("UCR") }) },
        { "applicant decided by the Thai name",
            [](GoodsShipmentValues &v) { v.vTranshipmentApplicantThaiName.clear(); },
            "CustomsCarManifest/GoodsShipment", without(allItem, { u8("TranshipmentApplicantInfo") }) },
        { "full applicant", [](GoodsShipmentValues &) {}, "CustomsCarManifest/GoodsShipment/TranshipmentApplicantInfo",
            allApplicant },
        { "applicant with only the Thai name",
            [](GoodsShipmentValues &v) {
                // Keeps only the Thai name from the full item. The block is then written with
                // every applicant element except District, SubProvince and Province, so only those
                // three are optional inside it.
                const QString thai = v.vTranshipmentApplicantThaiName;
                v = emptyItem();
                v.vTranshipmentApplicantThaiName = thai;
            },
            "CustomsCarManifest/GoodsShipment/TranshipmentApplicantInfo",
            without(allApplicant, { u8("District"), u8("SubProvince"), u8("Province") }) },
        { "no net weight, no quantity",
            [](GoodsShipmentValues &v) {
                // Empty and "N/A" drop the net weight and quantity blocks.
                v.vTotalNetWeightWeight.clear();
                v.vTotalQuantityQuantity = u8("N/A");
            },
            "CustomsCarManifest/GoodsShipment",
            without(allItem, { u8("TotalNetWeightInfo"), u8("TotalQuantityInfo") }) },
        { "zero net weight and quantity are present",
            [](GoodsShipmentValues &v) {
                // Unlike freight, "0" counts as present for net weight and quantity, and their
                // blocks are kept.
                v.vTotalNetWeightWeight = u8("0");
                v.vTotalQuantityQuantity = u8("0");
            },
            "CustomsCarManifest/GoodsShipment", allItem },
        { "no freight",
            [](GoodsShipmentValues &v) {
                // Freight values of "0" and "0.00" drop both freight blocks.
                v.vTotalFreightValue = u8("0");
                v.vBasicFreightValue = u8("0.00");
            },
            "CustomsCarManifest/GoodsShipment", without(allItem, { u8("TotalFreightInfo"), u8("BasicFreightInfo") }) },
        { "every value empty but the freight numbers", [](GoodsShipmentValues &v) { v = emptyItem(); },
            "CustomsCarManifest/GoodsShipment",
            without(allItem,
                { u8("PlaceOfReceipt"), u8("UCR"), u8("NotifyPartyInfo"), u8("TranshipmentApplicantInfo"),
                    u8("TotalNetWeightInfo"), u8("TotalQuantityInfo"), u8("TotalFreightInfo"),
                    u8("BasicFreightInfo") }) },
    };
    // Each case starts from the full item and the full control, and only the GoodsShipment part is
    // checked.
    for (const Case &c : cases) {
        GoodsShipmentValues item = fullItem();
        c.change(item);
        write(fullControl(), { { item, {}, {} } });
        EXPECT_EQ(childNames(at(c.path)), c.children) << c.what;
    }
}

TEST_F(CarXmlWriterTest, FreightBlockNeedsAValueAboveZero)
{
    // The value is read as a number: surrounding spaces are accepted, as " 3 " shows, and a block
    // is written only above zero. For example, 0.01 is written, while 0, 0.00 and -5 are not.
    const std::pair<QString, bool> cases[] = {
        { u8("2500.75"), true },
        { u8(" 3 "), true },
        { u8("0.01"), true },
        { u8("0"), false },
        { u8("0.00"), false },
        { u8("-5"), false },
    };
    // Both freight fields get the same value, so each case checks both blocks against one
    // expectation.
    for (const auto &[value, written] : cases) {
        GoodsShipmentValues item = fullItem();
        item.vTotalFreightValue = value;
        item.vBasicFreightValue = value;
        write(fullControl(), { { item, {}, {} } });
        for (const char *block : { "TotalFreightInfo", "BasicFreightInfo" }) {
            const pugi::xml_node info = at("CustomsCarManifest/GoodsShipment").child(block);
            EXPECT_EQ(bool(info), written) << block << " " << value.toStdString();
            if (written) {
                // The Value text is the string as received, not a reformatted number: " 3 " is
                // written with its spaces.
                EXPECT_EQ(text(info.child("Value")), value) << block;
            }
        }
    }
    // With the full item, the total freight carries THB and the basic freight carries USD.
    write(fullControl(), { { fullItem(), {}, {} } });
    EXPECT_EQ(text(at("CustomsCarManifest/GoodsShipment/TotalFreightInfo/CurrencyCode")), u8("THB"));
    EXPECT_EQ(text(at("CustomsCarManifest/GoodsShipment/BasicFreightInfo/CurrencyCode")), u8("USD"));
}

// For freight, an empty string and "N/A" are not treated as absent. Like any non-number, they make
// GenCMANGoodsShipment throw InputError.
TEST_F(CarXmlWriterTest, FreightThatIsNoNumberIsRefusedWithoutAddingTheItem)
{
    for (const QString &value : { u8("abc"), QString(), u8("N/A") }) {
        TfrmCarXml writer;
        // A container line is queued before the refused item, so the test can check that the
        // refusal did not consume it.
        writer.GenCMANContainerDetail(container("C1"));
        GoodsShipmentValues item = fullItem();
        item.vBasicFreightValue = value;
        EXPECT_THROW(writer.GenCMANGoodsShipment(item), InputError) << value.toStdString();

        // The refused item left nothing behind; its lines still wait for the item.
        writer.GenCMANGoodsShipment(fullItem());
        // Output holds exactly one GoodsShipment, with one ContainerDetail. So the refused call
        // neither added an item nor took the pending C1 line, which went to the next accepted
        // item.
        writer.GenCMANDocumentControl(fullControl());
        writer.GenCMANCustomsCarManifest(path("CMAN.xml"));
        load(path("CMAN.xml"));
        EXPECT_EQ(childNames(at("CustomsCarManifest")), QStringList({ u8("DocumentControl"), u8("GoodsShipment") }));
        EXPECT_EQ(
            childNames(at("CustomsCarManifest/GoodsShipment")), (allItem + QStringList { u8("ContainerDetail") }));
    }
}

// Required elements keep "N/A" as written. Lower-case "n/a", with or without padding, is not
// treated as the absent marker, so UCR and GpsID are written. An empty Postcode still yields an
// empty Postcode element.
TEST_F(CarXmlWriterTest, ValuesAreWrittenAsReceived)
{
    GoodsShipmentValues item = fullItem();
    item.vHouseBillofLading = u8("N/A");
    // Leading and trailing spaces, Thai text, markup characters and quotes must all survive
    // unchanged after a parse round trip.
    item.vShipperNameAndAddress = u8("  บริษัท <A&B> \"ไทย\"  ");
    item.vShipperPostcode.clear();
    item.vUCR = u8("n/a");
    DocumentControlValues control = fullControl();
    control.vMasterBillofLading = u8("N/A");
    control.vGPSID = u8(" n/a ");
    write(control, { { item, {}, {} } });

    EXPECT_EQ(text(at("CustomsCarManifest/GoodsShipment/HouseBL")), u8("N/A"));
    EXPECT_EQ(text(at("CustomsCarManifest/GoodsShipment/ShipperInfo/NameAndAddress")), u8("  บริษัท <A&B> \"ไทย\"  "));
    // The element must exist, and the next line checks that it is empty.
    EXPECT_TRUE(at("CustomsCarManifest/GoodsShipment/ShipperInfo/Postcode"));
    EXPECT_EQ(text(at("CustomsCarManifest/GoodsShipment/ShipperInfo/Postcode")), QString());
    EXPECT_EQ(text(at("CustomsCarManifest/GoodsShipment/UCR")), u8("n/a"));
    EXPECT_EQ(text(at("CustomsCarManifest/DocumentControl/MasterBL")), u8("N/A"));
    EXPECT_EQ(text(at("CustomsCarManifest/DocumentControl/GpsID")), u8(" n/a "));
    EXPECT_EQ(text(at("CustomsCarManifest/DocumentControl/DriverInfo/Name")), u8("สมชาย ใจดี"));
}

// The text of an element as it stands in the file.
TEST_F(CarXmlWriterTest, TextIsEscapedAndCharactersXmlCannotHoldAreLeftOut)
{
    // Compares raw file bytes between the opening and closing tags. &, < and > are escaped, while
    // both quote characters stay literal. Tab, CR and LF are kept, and other control characters,
    // including NUL, are removed. A character above the basic plane becomes a four-byte UTF-8
    // sequence, and a lone surrogate becomes "?".
    const struct
    {
        const char *what;
        QString value;
        QByteArray written;
    } cases[] = {
        { "markup characters", u8("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d\"e'f" },
        { "tab, carriage return and line feed kept", u8("a\tb\r\nc"), "a\tb\r\nc" },
        { "other control characters left out", QString::fromUtf16(u"a\u0001b\u001fc\u0000d", 7), "abcd" },
        { "only control characters", QString::fromUtf16(u"\u0002\u0003", 2), "" },
        { "Thai", u8("ข้าว"), "ข้าว" },
        { "outside the basic plane", QString::fromUtf16(u"x\U0001F600y"), "x\xF0\x9F\x98\x80y" },
        { "lone surrogate", QString::fromUtf16(u"x\xD800y", 3), "x?y" },
    };
    for (const auto &c : cases) {
        GoodsShipmentValues item = fullItem();
        item.vHouseBillofLading = c.value;
        // The same value goes into the cancellation's RC number, so the manifest and cancellation
        // writers are checked for the same escaping.
        CancelValues cancel;
        cancel.vRCNumber = c.value;
        {
            TfrmCarXml writer;
            feed(writer, fullControl(), { { item, {}, {} } });
            writer.GenCMANCustomsCarManifest(path("CMAN.xml"));
            writer.GenCancelCMANXML(path("CANMAN.xml"), cancel);
        }
        // Each marker includes the newline and two tabs, so it matches the element at the second
        // indentation level and pins the file's layout as well.
        for (const auto &[file, line] : { std::pair { "CMAN.xml", QByteArray("\n\t\t<HouseBL>") },
                 std::pair { "CANMAN.xml", QByteArray("\n\t\t<ReceivedControlNumber>") } }) {
            QFile written(path(file));
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            const QByteArray contents = written.readAll();
            // mid(4) drops the newline, two tabs and "<". For example, "\n\t\t<HouseBL>" becomes
            // "HouseBL>", and the result is "</HouseBL>".
            const QByteArray end = "</" + line.mid(4);
            const qsizetype from = contents.indexOf(line);
            ASSERT_GE(from, 0) << c.what;
            const qsizetype start = from + line.size();
            // The closing tag is searched for from start onward, so the mid length is exactly the
            // element's text.
            EXPECT_EQ(contents.mid(start, contents.indexOf(end, start) - start), c.written) << c.what << ' ' << file;
        }
    }
}

// A writer told the file first writes each item out as it comes; the file is
// the one the assembly writes.
TEST_F(CarXmlWriterTest, StreamedDocumentEqualsAssembledOne)
{
    // Three items covering containers, a dangerous-goods line, an empty item and an item without
    // lines. The streamed bytes must match the batch-assembled file for all of them.
    const std::vector<ItemValues> items = { { fullItem(), { container("A1"), container("A2", "", "Y") }, {} },
        { emptyItem(), {}, { dangerousGoods("B1") } }, { fullItem(), {}, {} } };
    const auto contents = [&](const char *name) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    };
    // The reference file CMAN.xml, assembled in batch order with the control last.
    write(fullControl(), items);

    TfrmCarXml writer;
    // Here the control is given before streamTo, so items can go out as they arrive.
    writer.GenCMANDocumentControl(fullControl());
    writer.streamTo(path("streamed.xml"));
    for (const ItemValues &item : items) {
        for (const ContainerValues &line : item.containers)
            writer.GenCMANContainerDetail(line);
        for (const DangerousGoodsValues &line : item.dangerousGoods)
            writer.GenCMANDangerousGoodsDetail(line);
        writer.GenCMANGoodsShipment(item.values);
        // Once streaming has taken an item, a new control is refused with InputError. Compare the
        // non-streaming case, where a later control replaces the earlier one.
        EXPECT_THROW(writer.GenCMANDocumentControl(fullControl()), InputError);
    }
    // Nothing appears at the target path until assembly, even after three items.
    EXPECT_FALSE(QFile::exists(path("streamed.xml")));
    // Assembling to a path other than the one given to streamTo is refused.
    EXPECT_THROW(writer.GenCMANCustomsCarManifest(path("other.xml")), InputError);
    writer.GenCMANCustomsCarManifest(path("streamed.xml"));
    // Byte-for-byte equal to the batch file. The folder check that follows also shows no hidden or
    // temporary file is left behind.
    EXPECT_EQ(contents("streamed.xml"), contents("CMAN.xml"));
    EXPECT_EQ(folderEntries(), QStringList({ u8("CMAN.xml"), u8("streamed.xml") }));
}

// Items closed before the document control wait in memory; a writer closed
// before the assembly, or failing to write, leaves no file.
TEST_F(CarXmlWriterTest, StreamedDocumentLeavesNothingUnfinished)
{
    {
        TfrmCarXml writer;
        writer.streamTo(path("early.xml"));
        // An item given before any control is accepted; the output still puts DocumentControl
        // first, followed by both items in order.
        writer.GenCMANGoodsShipment(fullItem());
        writer.GenCMANDocumentControl(fullControl());
        writer.GenCMANGoodsShipment(fullItem());
        writer.GenCMANCustomsCarManifest(path("early.xml"));
        load(path("early.xml"));
        EXPECT_EQ(childNames(at("CustomsCarManifest")),
            QStringList({ u8("DocumentControl"), u8("GoodsShipment"), u8("GoodsShipment") }));
    }
    {
        TfrmCarXml writer;
        writer.GenCMANDocumentControl(fullControl());
        writer.streamTo(path("closed.xml"));
        writer.GenCMANGoodsShipment(fullItem());
        // ClearOnClose drops the stream and the queued state, so the following assembly throws
        // InputError and closed.xml never appears.
        writer.ClearOnClose();
        EXPECT_THROW(writer.GenCMANCustomsCarManifest(path("closed.xml")), InputError);
    }
    {
        TfrmCarXml writer;
        writer.GenCMANDocumentControl(fullControl());
        writer.streamTo(path("missing/CMAN.xml"));
        // A missing folder is only reported when the first item is written out, as FileError;
        // streamTo itself does not fail.
        EXPECT_THROW(writer.GenCMANGoodsShipment(fullItem()), FileError);
    }
    EXPECT_EQ(folderEntries(), QStringList({ u8("early.xml") }));
}

TEST_F(CarXmlWriterTest, LinesFollowLastEntryDangerousGoodsFirst)
{
    // Containers are fed before the dangerous goods, as the batch does.
    write(fullControl(),
        { { fullItem(), { container("C1"), container("C2", "", "Y") },
            { dangerousGoods("", "N"), dangerousGoods("D2") } } });
    const pugi::xml_node item = at("CustomsCarManifest/GoodsShipment");
    EXPECT_EQ(childNames(item),
        (allItem
            + QStringList { u8("DangerousGoodsDetail"), u8("DangerousGoodsDetail"), u8("ContainerDetail"),
                u8("ContainerDetail") }));

    const pugi::xml_node firstDg = item.child("DangerousGoodsDetail");
    EXPECT_EQ(childNames(firstDg), QStringList({ u8("IMOClass"), u8("UNDGNumber"), u8("LastEntry") }));
    EXPECT_EQ(childNames(firstDg.next_sibling("DangerousGoodsDetail")),
        QStringList({ u8("Code"), u8("IMOClass"), u8("UNDGNumber"), u8("LastEntry") }));
    EXPECT_EQ(text(firstDg.next_sibling("DangerousGoodsDetail").child("Code")), u8("D2"));

    const pugi::xml_node firstContainer = item.child("ContainerDetail");
    EXPECT_EQ(childNames(firstContainer),
        QStringList({ u8("Number"), u8("SizeAndTypeCode"), u8("StatusCode"), u8("SealNumber"), u8("LastEntry") }));
    EXPECT_EQ(text(firstContainer.child("Number")), u8("C1"));
    const pugi::xml_node secondContainer = firstContainer.next_sibling("ContainerDetail");
    EXPECT_EQ(childNames(secondContainer),
        QStringList({ u8("Number"), u8("SizeAndTypeCode"), u8("StatusCode"), u8("LastEntry") }));
    EXPECT_EQ(text(secondContainer.child("LastEntry")), u8("Y"));
}

// Each item receives only the lines fed since the previous item. The first item's LastEntry of "N"
// does not carry lines over, and the third item, fed no lines, ends with LastEntry.
TEST_F(CarXmlWriterTest, EachItemTakesOnlyItsOwnLines)
{
    GoodsShipmentValues first = fullItem();
    first.vLastEntry = u8("N");
    GoodsShipmentValues second = fullItem();
    second.vItemNumber = u8("0002");
    GoodsShipmentValues third = fullItem();
    third.vItemNumber = u8("0003");
    write(fullControl(),
        { { first, { container("A1"), container("A2", "S", "Y") }, {} }, { second, {}, { dangerousGoods("B1") } },
            { third, {}, {} } });

    const QStringList items = childNames(at("CustomsCarManifest"));
    EXPECT_EQ(
        items, QStringList({ u8("DocumentControl"), u8("GoodsShipment"), u8("GoodsShipment"), u8("GoodsShipment") }));
    pugi::xml_node item = at("CustomsCarManifest/GoodsShipment");
    // "0001" is the item number fullItem carries, which the first item keeps.
    EXPECT_EQ(text(item.child("Item")), u8("0001"));
    EXPECT_EQ(childNames(item), (allItem + QStringList { u8("ContainerDetail"), u8("ContainerDetail") }));
    item = item.next_sibling("GoodsShipment");
    EXPECT_EQ(text(item.child("Item")), u8("0002"));
    EXPECT_EQ(childNames(item), (allItem + QStringList { u8("DangerousGoodsDetail") }));
    item = item.next_sibling("GoodsShipment");
    EXPECT_EQ(text(item.child("Item")), u8("0003"));
    EXPECT_EQ(childNames(item).last(), u8("LastEntry"));
}

// One control given before the item and one after: the output holds a single DocumentControl,
// placed first, with the later values. "ABCD000000001" is fullControl's reference number, not
// "EARLY".
TEST_F(CarXmlWriterTest, DocumentControlComesFirstAndALaterOneReplacesIt)
{
    TfrmCarXml writer;
    DocumentControlValues early = fullControl();
    early.vReferenceNumber = u8("EARLY");
    writer.GenCMANDocumentControl(early);
    writer.GenCMANGoodsShipment(fullItem());
    writer.GenCMANDocumentControl(fullControl());
    writer.GenCMANCustomsCarManifest(path("CMAN.xml"));
    load(path("CMAN.xml"));
    EXPECT_EQ(childNames(at("CustomsCarManifest")), QStringList({ u8("DocumentControl"), u8("GoodsShipment") }));
    EXPECT_EQ(text(at("CustomsCarManifest/DocumentControl/ReferenceNumber")), u8("ABCD000000001"));
}

// Assembly needs both a control and at least one item; a pending container line is not an item.
// Failed assemblies write no file.
TEST_F(CarXmlWriterTest, AssemblyNeedsDocumentControlAndItemsAndConsumesThem)
{
    {
        TfrmCarXml writer;
        writer.GenCMANGoodsShipment(fullItem());
        EXPECT_THROW(writer.GenCMANCustomsCarManifest(path("CMAN.xml")), InputError);
    }
    {
        TfrmCarXml writer;
        writer.GenCMANContainerDetail(container("C1"));
        writer.GenCMANDocumentControl(fullControl());
        EXPECT_THROW(writer.GenCMANCustomsCarManifest(path("CMAN.xml")), InputError);
    }
    EXPECT_TRUE(folderEntries().isEmpty());

    TfrmCarXml writer;
    feed(writer, fullControl(), { { fullItem(), {}, {} } });
    writer.GenCMANCustomsCarManifest(path("CMAN.xml"));
    // A successful assembly consumes the control and the items, so a second assembly fails. Adding
    // an item alone is still not enough, because the control is gone too.
    EXPECT_THROW(writer.GenCMANCustomsCarManifest(path("CMAN2.xml")), InputError);
    writer.GenCMANGoodsShipment(fullItem());
    EXPECT_THROW(writer.GenCMANCustomsCarManifest(path("CMAN2.xml")), InputError);
    EXPECT_EQ(folderEntries(), QStringList({ u8("CMAN.xml") }));
}

TEST_F(CarXmlWriterTest, WriterReusedAfterClearOnCloseHasNothingLeftOver)
{
    TfrmCarXml writer;
    GoodsShipmentValues stale = fullItem();
    stale.vItemNumber = u8("0099");
    feed(writer, fullControl(), { { stale, { container("OLD1") }, {} } });
    writer.GenCMANContainerDetail(container("OLD2"));
    writer.GenCMANDangerousGoodsDetail(dangerousGoods("OLD3"));
    // Drops the queued control, the item 0099 with its OLD1 line, and the pending OLD2 and OLD3
    // lines.
    writer.ClearOnClose();

    EXPECT_THROW(writer.GenCMANCustomsCarManifest(path("CMAN.xml")), InputError);
    writer.GenCMANGoodsShipment(fullItem());
    writer.GenCMANDocumentControl(fullControl());
    writer.GenCMANCustomsCarManifest(path("CMAN.xml"));
    load(path("CMAN.xml"));
    EXPECT_EQ(childNames(at("CustomsCarManifest")), QStringList({ u8("DocumentControl"), u8("GoodsShipment") }));
    // The new item has no detail lines, so none of the cleared lines survived.
    EXPECT_EQ(childNames(at("CustomsCarManifest/GoodsShipment")), allItem);
    EXPECT_EQ(text(at("CustomsCarManifest/GoodsShipment/Item")), u8("0001"));
}

// Interleaved calls on two writers keep their pending lines apart: each file gets only its own
// line.
TEST_F(CarXmlWriterTest, TwoWritersWorkAtTheSameTime)
{
    TfrmCarXml first;
    TfrmCarXml second;
    first.GenCMANContainerDetail(container("FIRST"));
    second.GenCMANDangerousGoodsDetail(dangerousGoods("SEC"));
    first.GenCMANGoodsShipment(fullItem());
    second.GenCMANGoodsShipment(fullItem());
    first.GenCMANDocumentControl(fullControl());
    second.GenCMANDocumentControl(fullControl());
    first.GenCMANCustomsCarManifest(path("first.xml"));
    second.GenCMANCustomsCarManifest(path("second.xml"));
    load(path("first.xml"));
    EXPECT_EQ(childNames(at("CustomsCarManifest/GoodsShipment")), (allItem + QStringList { u8("ContainerDetail") }));
    load(path("second.xml"));
    EXPECT_EQ(
        childNames(at("CustomsCarManifest/GoodsShipment")), (allItem + QStringList { u8("DangerousGoodsDetail") }));
}

TEST_F(CarXmlWriterTest, NamespaceHostComesFromTheSiteSettings)
{
    const QString ini = home.file(QStringLiteral("cman.ini"));
    // The ini file does not exist yet, so read falls back to the built-in default host, and a
    // default-constructed writer uses that host.
    EXPECT_EQ(SiteSettings::read(ini).namespaceHost, u8("www.customs.go.th"));
    EXPECT_EQ(TfrmCarXml().namespaceUri(), u8("http://www.customs.go.th/schema/CustomsCarManifest_9_00"));

    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Site]\nNamespaceHost=schema.test.example\n");
    file.close();
    const QString host = SiteSettings::read(ini).namespaceHost;
    EXPECT_EQ(host, u8("schema.test.example"));

    // The host passed to the constructor is placed between the scheme and the fixed schema path,
    // and written as the root's xmlns.
    TfrmCarXml writer(host);
    feed(writer, fullControl(), { { fullItem(), {}, {} } });
    writer.GenCMANCustomsCarManifest(path("CMAN.xml"));
    const pugi::xml_node root = load(path("CMAN.xml"));
    EXPECT_EQ(QString::fromUtf8(root.attribute("xmlns").value()),
        u8("http://schema.test.example/schema/CustomsCarManifest_9_00"));
}

// The root is CustomsCancelManifest with no attributes, so unlike the manifest it has no
// namespace, and its only child is DocumentControl. CompanyInfo always holds TaxNumber and Branch,
// and DocumentType is always "CMAN".
TEST_F(CarXmlWriterTest, CancellationWritesOptionalBlocksOnlyWhenPresent)
{
    const QStringList always = { u8("ReferenceNumber"), u8("DocumentType"), u8("CompanyInfo"),
        u8("ReceivedControlNumber"), u8("PortOfDischarge"), u8("RegistrationID") };
    const QStringList all = { u8("ReferenceNumber"), u8("DocumentType"), u8("CompanyInfo"), u8("ReceivedControlNumber"),
        u8("PortOfDischarge"), u8("AgentInfo"), u8("ContainerOperatorInfo"), u8("ContainerNumber"), u8("BillOfLading"),
        u8("RegistrationID") };
    const CancelValues full = fullCancel();
    struct Case
    {
        const char *what;
        std::function<void(CancelValues &)> change;
        QStringList children;
    };
    const Case cases[] = {
        { "all present", [](CancelValues &) {}, all },
        { "none of the optional ones",
            [](CancelValues &v) {
                v.vAgTaxNumber.clear();
                v.vCoTaxNumber = u8("N/A");
                v.vContainerNumber = u8(" ");
                v.vBillOfLading = u8("N/A");
            },
            always },
        { "agent branch alone writes no agent", [](CancelValues &v) { v.vAgTaxNumber.clear(); },
            without(all, { u8("AgentInfo") }) },
        { "every value empty", [](CancelValues &v) { v = CancelValues(); }, always },
    };
    for (const Case &c : cases) {
        CancelValues values = full;
        c.change(values);
        // A temporary writer per case, so no cancellation state is shared between cases.
        TfrmCarXml().GenCancelCMANXML(path("CANMAN.xml"), values);
        const pugi::xml_node root = load(path("CANMAN.xml"));
        EXPECT_STREQ(root.name(), "CustomsCancelManifest") << c.what;
        EXPECT_FALSE(root.first_attribute()) << c.what;
        EXPECT_EQ(childNames(root), QStringList({ u8("DocumentControl") })) << c.what;
        EXPECT_EQ(childNames(root.child("DocumentControl")), c.children) << c.what;
        EXPECT_EQ(childNames(root.child("DocumentControl").child("CompanyInfo")),
            QStringList({ u8("TaxNumber"), u8("Branch") }))
            << c.what;
        EXPECT_EQ(text(root.child("DocumentControl").child("DocumentType")), u8("CMAN")) << c.what;
    }
}

TEST_F(CarXmlWriterTest, UnwritableTargetLeavesNoFileBehind)
{
    // A regular file; using it as a folder in the second target makes that path unwritable.
    QFile blocker(path("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QStringList before = folderEntries();
    const QString targets[] = {
        path("missing/CMAN.xml"),
        path("not-a-folder/CMAN.xml"),
    };
    for (const QString &target : targets) {
        TfrmCarXml writer;
        feed(writer, fullControl(), { { fullItem(), {}, {} } });
        try {
            writer.GenCMANCustomsCarManifest(target);
            // Reached only if no exception was thrown.
            ADD_FAILURE() << "written to " << target.toStdString();
        } catch (const FileError &error) {
            // The message names the target in native separators, so the user sees the path that
            // failed.
            EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(target))) << error.message().toStdString();
        }
        // The cancellation writer reports the same targets as FileError too.
        EXPECT_THROW(writer.GenCancelCMANXML(target, CancelValues()), FileError);
    }
    EXPECT_EQ(folderEntries(), before);
}

#ifdef Q_OS_UNIX
// A write that fails halfway (file size limit) keeps the old file and leaves no temporary file.
TEST_F(CarXmlWriterTest, FailedWriteKeepsTheOldFileAndNoTemporary)
{
    QFile old(path("CMAN.xml"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    TfrmCarXml writer;
    // 200 items, each with a container, which is enough output to go past the 16 KiB limit set
    // below.
    feed(writer, fullControl(), std::vector<ItemValues>(200, ItemValues { fullItem(), { container("C1") }, {} }));

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going over the file size limit makes the write fail with an error
    // instead of ending the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        writer.GenCMANCustomsCarManifest(path("CMAN.xml"));
    } catch (const FileError &) {
        failed = true;
    }
    // The limit and the signal handler are restored before any check, so the rest of the run
    // writes without the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(failed);
    // Only the old file remains; no temporary file is left next to it.
    EXPECT_EQ(folderEntries(), QStringList({ u8("CMAN.xml") }));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}
#endif

} // namespace

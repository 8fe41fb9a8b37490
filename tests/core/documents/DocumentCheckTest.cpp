/*
 * Tests DocumentCheck, which inspects manifest (CMAN_) and cancellation (CANMAN_) XML files and
 * their JSON envelopes and returns DocumentProblem entries made of file, element path and reason.
 * Some inputs are golden documents from the test data, changed by text replacement and written
 * under a chosen file name. Others are produced by TfrmCarXml from the fixture's value sets, so
 * that the check is held to agree with the writer. The lines helper flattens problems into "file
 * name | element | reason" strings, so whole lists can be compared in order.
 */
#include "documents/DocumentCheck.h"
#include "documents/TfrmCarXml.h"
#include "support/DocumentValuesFixture.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>

namespace {

QString golden(const char *name)
{
    // Reads the golden file as UTF-8. A missing file throws std::runtime_error, which ends the
    // test with an exception rather than a plain assertion.
    QFile file(QStringLiteral(CMAN_TEST_DATA_DIR "/documents/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("cannot read ") + name);
    return QString::fromUtf8(file.readAll());
}

std::vector<std::string> lines(const QList<DocumentProblem> &problems)
{
    std::vector<std::string> result;
    for (const DocumentProblem &p : problems)
        result.push_back(
            str(QDir(p.file).dirName() + QStringLiteral(" | ") + p.element + QStringLiteral(" | ") + p.reason));
    return result;
}

// A golden document, changed in one place, under a file name.
struct Case
{
    // A label that is also turned into the test name by the generator below.
    const char *what;
    const char *golden;
    const char *fileName;
    const char *from; // text of the golden document replaced by to
    const char *to;
    const char *element; // of the one problem expected
    const char *reason; // part of its reason
    // An empty from2 is contained in any text, so the ASSERT passes and no second replacement
    // happens.
    const char *from2 = ""; // a second replacement
    const char *to2 = "";
};

// Golden sources paired with the names they are written under. The reference number ABCD000000001
// in each name must match the reference inside the document.
const char *const manifest = "CMAN_all_blocks.xml";
const char *const cancel = "CANMAN_with_agent.xml";
const char *const manifestName = "CMAN_ABCD000000001.xml";
const char *const cancelName = "CANMAN_ABCD000000001.xml";

// Each case must produce exactly one problem; an element of "" marks a problem of the whole file.
// QString::replace changes every occurrence, so from strings carry surrounding tags and tab
// indentation to hit one place. "unknown root" renames both tags so the XML stays well-formed, and
// "no item" turns every GoodsShipment into a comment. The line number in the first reason depends
// on the golden layout.
const Case faults[] = {
    { "not well-formed", manifest, manifestName, "</CarInfo>", "</Car>", "",
        "not well-formed XML: Start-end tags mismatch (line 23)" },
    { "unknown root", manifest, manifestName, "<CustomsCarManifest xmlns", "<CarManifest xmlns", "CarManifest",
        "is not the root of a customs manifest or cancellation", "</CustomsCarManifest>", "</CarManifest>" },
    { "other schema version", manifest, manifestName, "CustomsCarManifest_9_00", "CustomsCarManifest_8_00",
        "CustomsCarManifest", "has the namespace \"http://www.customs.go.th/schema/CustomsCarManifest_8_00\"" },
    { "manifest without namespace", manifest, manifestName,
        " xmlns=\"http://www.customs.go.th/schema/CustomsCarManifest_9_00\"", "", "CustomsCarManifest",
        "has no namespace" },
    { "cancellation with namespace", cancel, cancelName, "<CustomsCancelManifest>",
        "<CustomsCancelManifest xmlns=\"http://www.customs.go.th/schema/CustomsCarManifest_9_00\">",
        "CustomsCancelManifest", "carries the attribute xmlns" },
    { "reference number differs from the file name", manifest, "CMAN_ABCD000000009.xml", "", "",
        "CustomsCarManifest/DocumentControl/ReferenceNumber",
        "\"ABCD000000001\" differs from the reference number ABCD000000009 of the file name" },
    { "cancellation reference number differs", cancel, "CANMAN_ABCD000000002.xml", "", "",
        "CustomsCancelManifest/DocumentControl/ReferenceNumber", "differs from the reference number ABCD000000002" },
    { "manifest named as a cancellation", manifest, "CANMAN_ABCD000000001.xml", "", "", "",
        "the file name CANMAN_ABCD000000001.xml is not CMAN_<reference number>.xml" },
    { "cancellation named as a manifest", cancel, "CMAN_ABCD000000001.xml", "", "", "",
        "is not CANMAN_<reference number>.xml" },
    { "required element missing", manifest, manifestName, "<HouseBL>HBL-0002</HouseBL>", "",
        "CustomsCarManifest/GoodsShipment[2]/HouseBL", "is missing" },
    { "required block missing", manifest, manifestName,
        "<PortInfo>\n\t\t\t<Loading>THNKP</Loading>\n\t\t\t<Discharge>LATHK</Discharge>\n\t\t\t<BondedPort>2801</"
        "BondedPort>\n\t\t</PortInfo>",
        "", "CustomsCarManifest/DocumentControl/PortInfo", "is missing" },
    { "required element empty", manifest, manifestName, "<MasterBL>MBL-0001</MasterBL>", "<MasterBL> </MasterBL>",
        "CustomsCarManifest/DocumentControl/MasterBL", "is empty" },
    { "element of a written block empty", manifest, manifestName, "<UNDGNumber>1789</UNDGNumber>",
        "<UNDGNumber></UNDGNumber>", "CustomsCarManifest/GoodsShipment[2]/DangerousGoodsDetail[1]/UNDGNumber",
        "is empty" },
    { "optional element holding N/A", manifest, manifestName, "<GpsID>GPS-77</GpsID>", "<GpsID>N/A</GpsID>",
        "CustomsCarManifest/DocumentControl/GpsID", "holds \"N/A\", but is written only with a value" },
    { "date not a date", manifest, manifestName, "<Departure>2024-03-06</Departure>",
        "<Departure>2024-02-30</Departure>", "CustomsCarManifest/DocumentControl/DateInfo/Departure",
        "\"2024-02-30\" is not a date in the form yyyy-mm-dd" },
    { "date as entered", manifest, manifestName, "<Arrival>2024-03-05</Arrival>", "<Arrival>05/03/2024</Arrival>",
        "CustomsCarManifest/DocumentControl/DateInfo/Arrival", "is not a date in the form yyyy-mm-dd" },
    // An indicator that asks for no date, so that the empty block is the one fault.
    { "date block without dates", manifest, manifestName,
        "<Arrival>2024-03-05</Arrival>\n\t\t\t<Departure>2024-03-06</Departure>", "",
        "CustomsCarManifest/DocumentControl/DateInfo", "holds no elements",
        "<ProcessingIndicator>22</ProcessingIndicator>", "<ProcessingIndicator>24</ProcessingIndicator>" },
    { "text before the first element of a block", manifest, manifestName, "<CarInfo>", "<CarInfo>stray",
        "CustomsCarManifest/DocumentControl/CarInfo", "holds text beside its elements" },
    { "text between the elements of a block", manifest, manifestName, "<License>70-1234</License>",
        "<License>70-1234</License>stray", "CustomsCarManifest/DocumentControl/CarInfo",
        "holds text beside its elements" },
    { "weight not a number", manifest, manifestName, "<Weight>1200.5</Weight>", "<Weight>12OO</Weight>",
        "CustomsCarManifest/GoodsShipment[1]/TotalGrossWeightInfo/Weight", "\"12OO\" is not a number" },
    { "freight of zero", manifest, manifestName, "<Value>2000</Value>", "<Value>0</Value>",
        "CustomsCarManifest/GoodsShipment[1]/BasicFreightInfo/Value", "\"0\" is not a number above zero" },
    { "package amount not whole", manifest, manifestName, "<Amount>5</Amount>", "<Amount>5.5</Amount>",
        "CustomsCarManifest/GoodsShipment[1]/TotalPackageInfo/Amount", "is not a whole number" },
    { "list entry instead of its code", manifest, manifestName, "<ModeOfTransport>3</ModeOfTransport>",
        "<ModeOfTransport>3-Road</ModeOfTransport>", "CustomsCarManifest/DocumentControl/ModeOfTransport",
        "\"3-Road\" is not a code (letters and digits)" },
    { "container status not a code", manifest, manifestName, "<StatusCode>9</StatusCode>",
        "<StatusCode>9 LCL</StatusCode>", "CustomsCarManifest/GoodsShipment[1]/ContainerDetail[2]/StatusCode",
        "is not a code" },
    { "item number not four digits", manifest, manifestName, "<Item>0002</Item>", "<Item>2</Item>",
        "CustomsCarManifest/GoodsShipment[2]/Item", "\"2\" is not an item number of four digits" },
    { "last-entry mark", manifest, manifestName, "<LastEntry>N</LastEntry>\n\t\t<DangerousGoodsDetail>",
        "<LastEntry>y</LastEntry>\n\t\t<DangerousGoodsDetail>", "CustomsCarManifest/GoodsShipment[1]/LastEntry",
        "\"y\" is not the mark Y or N" },
    { "two items marked last", manifest, manifestName, "<LastEntry>N</LastEntry>\n\t\t<DangerousGoodsDetail>",
        "<LastEntry>Y</LastEntry>\n\t\t<DangerousGoodsDetail>", "CustomsCarManifest/GoodsShipment[1]/LastEntry",
        "is Y, but only the last GoodsShipment is marked Y" },
    { "last container not marked last", manifest, manifestName,
        "<StatusCode>9</StatusCode>\n\t\t\t<LastEntry>Y</LastEntry>",
        "<StatusCode>9</StatusCode>\n\t\t\t<LastEntry>N</LastEntry>",
        "CustomsCarManifest/GoodsShipment[1]/ContainerDetail[2]/LastEntry",
        "is N, but the last ContainerDetail is marked Y" },
    { "item numbers out of order", manifest, manifestName, "<Item>0002</Item>", "<Item>0001</Item>",
        "CustomsCarManifest/GoodsShipment[2]/Item", "\"0001\" does not follow the item number 0001 before it" },
    { "branch without tax number", manifest, manifestName, "<TaxNumber>0105550000011</TaxNumber>", "",
        "CustomsCarManifest/GoodsShipment[1]/ShipperInfo/Branch", "stands without TaxNumber" },
    { "tax number without branch", manifest, manifestName, "<Branch>000001</Branch>\n\t\t\t<NameAndAddress>Notify",
        "<NameAndAddress>Notify", "CustomsCarManifest/GoodsShipment[1]/NotifyPartyInfo/Branch",
        "is missing beside TaxNumber" },
    { "out of the writer's order", manifest, manifestName,
        "<PlaceOfReceipt>THBKK</PlaceOfReceipt>\n\t\t<UCR>UCR-0001</UCR>",
        "<UCR>UCR-0001</UCR>\n\t\t<PlaceOfReceipt>THBKK</PlaceOfReceipt>",
        "CustomsCarManifest/GoodsShipment[1]/PlaceOfReceipt", "stands after UCR" },
    { "element twice", manifest, manifestName, "<ShedNumber>2802</ShedNumber>",
        "<ShedNumber>2802</ShedNumber><ShedNumber>2802</ShedNumber>", "CustomsCarManifest/DocumentControl/ShedNumber",
        "appears more than once" },
    { "element the writer does not write", manifest, manifestName, "<GpsID>GPS-77</GpsID>",
        "<GpsID>GPS-77</GpsID><Remark>x</Remark>", "CustomsCarManifest/DocumentControl/Remark",
        "is not an element of this document here" },
    { "value element holding elements", manifest, manifestName, "<ShedNumber>2802</ShedNumber>",
        "<ShedNumber><Number>2802</Number></ShedNumber>", "CustomsCarManifest/DocumentControl/ShedNumber",
        "holds elements instead of a value" },
    { "attribute on an element", manifest, manifestName, "<MasterBL>", "<MasterBL kind=\"x\">",
        "CustomsCarManifest/DocumentControl/MasterBL", "carries the attribute kind" },
    { "no item", manifest, manifestName, "<GoodsShipment>", "<!--", "CustomsCarManifest/GoodsShipment", "is missing",
        "</GoodsShipment>", "-->" },
    { "cancellation of another document type", cancel, cancelName, "<DocumentType>CMAN</DocumentType>",
        "<DocumentType>CANMAN</DocumentType>", "CustomsCancelManifest/DocumentControl/DocumentType",
        "\"CANMAN\" is not the document type CMAN" },
    { "cancellation without control number", cancel, cancelName,
        "<ReceivedControlNumber>A0012345678</ReceivedControlNumber>", "",
        "CustomsCancelManifest/DocumentControl/ReceivedControlNumber", "is missing" },
    { "cancellation agent without branch", cancel, cancelName,
        "<TaxNumber>0105551234567</TaxNumber>\n\t\t\t<Branch>000000</Branch>\n\t\t</AgentInfo>",
        "<TaxNumber>0105551234567</TaxNumber>\n\t\t</AgentInfo>",
        "CustomsCancelManifest/DocumentControl/AgentInfo/Branch", "is missing" },
};

class DocumentCheckTest : public ::testing::TestWithParam<Case>
{
protected:
    // Each parameterised run gets its own temporary folder for the changed document.
    TempHome home;
};

TEST(DocumentCheck, WrittenDocumentsAreSound)
{
    TempHome home;
    const DocumentCheck check;
    // Both golden documents, written under names that match their references, must give no
    // problems.
    for (const auto &[source, name] : { std::pair { manifest, manifestName }, std::pair { cancel, cancelName } }) {
        const QString path = home.write(QLatin1String(name), golden(source));
        EXPECT_EQ(lines(check.check(path)), std::vector<std::string>()) << source;
    }
    // Another schema host, as a mailbox may name it.
    const QString otherHost = home.write(QStringLiteral("CMAN_ABCD000000001.xml"),
        golden(manifest).replace(QStringLiteral("www.customs.go.th"), QStringLiteral("schema.test:8080")));
    EXPECT_EQ(lines(check.check(otherHost)), std::vector<std::string>());
}

TEST_P(DocumentCheckTest, FindsAndNamesTheFault)
{
    const Case &c = GetParam();
    QString text = golden(c.golden);
    const QString from = u8(c.from);
    // Fails the case if the golden text no longer contains from, so a changed golden file cannot
    // silently make a case a no-op.
    ASSERT_TRUE(text.contains(from)) << c.from;
    if (!from.isEmpty())
        text.replace(from, u8(c.to));
    const QString from2 = u8(c.from2);
    ASSERT_TRUE(text.contains(from2)) << c.from2;
    if (!from2.isEmpty())
        text.replace(from2, u8(c.to2));
    const QString path = home.write(QLatin1String(c.fileName), text);

    const QList<DocumentProblem> problems = DocumentCheck().check(path);
    ASSERT_EQ(problems.size(), 1) << c.what << '\n' << testing::PrintToString(lines(problems));
    // The problem must carry the full path that was checked, not just the file name.
    EXPECT_EQ(problems.first().file, path);
    EXPECT_EQ(str(problems.first().element), c.element) << c.what;
    EXPECT_TRUE(problems.first().reason.contains(u8(c.reason))) << c.what << ": " << str(problems.first().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DocumentCheckTest, ::testing::ValuesIn(faults), [](const testing::TestParamInfo<Case> &info) {
        // gtest names accept only letters, digits and underscores, so every other character
        // becomes '_'. Labels must stay distinct after this mapping.
        std::string name;
        for (const char *c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// Whatever the writer writes from complete values passes, in each shape the
// optional values give it.
TEST(DocumentCheck, AgreesWithTheWriter)
{
    // An import needs its arrival date, a Thai car its province and cargo
    // moving on its applicant: those stay.
    const auto absent = [](DocumentControlValues &c, GoodsShipmentValues &i) {
        // Country LA needs no province, and cargo movement 4 needs no transhipment applicant (see
        // "over side without applicant" below). This leaves every listed optional value free to be
        // absent.
        c.vCarInfoCountryCode = QStringLiteral("LA");
        i.vCargoMovement = QStringLiteral("4");
        // "N/A" marks each of these optional values as not given.
        for (QString *v :
            { &c.vDriverID, &c.vCarInfoProvinceCode, &c.vGPSID, &c.vTrailerInfoLicense1, &c.vTrailerInfoLicense2,
                &c.vDepartureDate, &c.vBondPort, &c.vDeliveryPlace, &c.vTaxIncentivesID, &c.vSealNumber,
                &i.vShipperTaxNumber, &i.vShipperStreetAndNumber, &i.vShipperDistrict, &i.vShipperSubProvince,
                &i.vShipperProvince, &i.vReceiptPlace, &i.vUCR, &i.vConsigneeTaxNumber, &i.vNotifyPartyName,
                &i.vTranshipmentApplicantThaiName, &i.vTotalNetWeightWeight, &i.vTotalQuantityQuantity })
            *v = QStringLiteral("N/A");
        // An empty consignee province and freights of zero are part of the absent shape as well.
        i.vConsigneeProvince = QString();
        i.vTotalFreightValue = QStringLiteral("0");
        i.vBasicFreightValue = QStringLiteral("0");
    };
    const struct
    {
        const char *what;
        std::function<void(DocumentControlValues &, GoodsShipmentValues &)> change;
    } shapes[] = {
        { "every block", [](DocumentControlValues &, GoodsShipmentValues &) {} },
        { "optional values absent", absent },
        { "departure date only",
            [](DocumentControlValues &c, GoodsShipmentValues &) {
                // Indicator 22 is export, which needs only the departure date, so the arrival date
                // can be cleared.
                c.vProcessingIndicator = QStringLiteral("22");
                c.vArrivalDate.clear();
            } },
        { "mandatory values N/A",
            [](DocumentControlValues &c, GoodsShipmentValues &i) {
                // A mandatory value holding "N/A" is accepted, as the later list test also shows.
                c.vMasterBillofLading = i.vTotalPackageShippingMark = i.vGoodsDescription = QStringLiteral("N/A");
            } },
    };
    TempHome home;
    const DocumentCheck check;
    for (const auto &shape : shapes) {
        DocumentControlValues control = fullControl();
        GoodsShipmentValues first = fullItem();
        // Two items: the first is marked N, and its copy becomes item 0002 marked Y, because the
        // check asks for increasing item numbers with only the last item marked Y.
        first.vLastEntry = QStringLiteral("N");
        shape.change(control, first);
        GoodsShipmentValues second = first;
        second.vItemNumber = QStringLiteral("0002");
        second.vLastEntry = QStringLiteral("Y");
        const QString path = home.file(QStringLiteral("CMAN_ABCD000000001.xml"));
        TfrmCarXml writer(QStringLiteral("schema.test"));
        writer.GenCMANDocumentControl(control);
        writer.GenCMANContainerDetail(container("TCLU1234567"));
        // The second container is marked Y as the last ContainerDetail, which the check requires.
        writer.GenCMANContainerDetail(container("TCLU7654321", "", "Y"));
        writer.GenCMANDangerousGoodsDetail(dangerousGoods("N/A"));
        writer.GenCMANGoodsShipment(first);
        writer.GenCMANGoodsShipment(second);
        writer.GenCMANCustomsCarManifest(path);
        EXPECT_EQ(lines(check.check(path)), std::vector<std::string>()) << shape.what;
    }
    CancelValues cancel = fullCancel();
    const QString cancelPath = home.file(QStringLiteral("CANMAN_ABCD000000001.xml"));
    // The cancellation is written twice to the same path, first complete and then with three
    // values set to "N/A". Both versions must pass.
    TfrmCarXml().GenCancelCMANXML(cancelPath, cancel);
    EXPECT_EQ(lines(check.check(cancelPath)), std::vector<std::string>());
    cancel.vCoTaxNumber = cancel.vContainerNumber = cancel.vBillOfLading = QStringLiteral("N/A");
    TfrmCarXml().GenCancelCMANXML(cancelPath, cancel);
    EXPECT_EQ(lines(check.check(cancelPath)), std::vector<std::string>());
}

// A manifest of the most items a manifest can have, each with every block
// written, is within the limit and sound.
TEST(DocumentCheck, TheLargestManifestIsWithinTheLimit)
{
    TempHome home;
    const QString path = home.file(QStringLiteral("CMAN_ABCD000000001.xml"));
    TfrmCarXml writer(QStringLiteral("schema.test"));
    writer.GenCMANDocumentControl(fullControl());
    writer.streamTo(path);
    // Item numbers 0001 to 9999 are zero-padded to four digits by arg(i, 4, 10, '0'), and only
    // item 9999 is marked Y.
    for (int i = 1; i <= 9999; ++i) {
        GoodsShipmentValues item = fullItem();
        item.vItemNumber = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        item.vLastEntry = i == 9999 ? QStringLiteral("Y") : QStringLiteral("N");
        writer.GenCMANContainerDetail(container("TCLU1234567", "SL-1", "Y"));
        writer.GenCMANGoodsShipment(item);
    }
    writer.GenCMANCustomsCarManifest(path);
    // The file exceeds 8 × 1024 × 1024 bytes, yet the check with its default limit reports
    // nothing, so that default lies above this size.
    EXPECT_GT(QFileInfo(path).size(), 8 * 1024 * 1024);
    EXPECT_EQ(lines(DocumentCheck().check(path)), std::vector<std::string>());
}

// What the editors leave optional may stand empty inside a block that is
// written; what they ask only in combination is asked on the values as
// written.
TEST(DocumentCheck, FollowsTheEditorsOptionalFieldsAndConditions)
{
    using Change = std::function<void(DocumentControlValues &, GoodsShipmentValues &)>;
    const std::string control = "CustomsCarManifest/DocumentControl/";
    const std::string item = "CustomsCarManifest/GoodsShipment[1]/";
    // Each case changes the complete values once and lists the exact problems expected, or none.
    // dangerousGoodsLine says whether the dangerous-goods line is written; it defaults to true
    // because the loop marks the item as cargo type 2. A net weight or quantity of zero may lack
    // its unit, while values above zero may not.
    const struct
    {
        const char *what;
        Change change;
        std::vector<std::string> problems; // element | reason
        bool dangerousGoodsLine = true;
    } cases[] = {
        { "empty driver name", [](auto &c, auto &) { c.vDriverName.clear(); }, {} },
        { "empty party branches",
            [](auto &, auto &i) { i.vShipperBranch = i.vConsigneeBranch = i.vNotifyPartyBranch = QString(); }, {} },
        { "notify party with its name only",
            [](auto &, auto &i) {
                i.vNotifyPartyNameAndAddress = i.vNotifyPartyPostcode = i.vNotifyPartyCountryCode = QString();
            },
            {} },
        { "net weight and quantity of zero without units",
            [](auto &, auto &i) {
                i.vTotalNetWeightWeight = i.vTotalQuantityQuantity = QStringLiteral("0");
                i.vTotalNetWeightUnitCode = i.vTotalQuantityUnitCode = QString();
            },
            {} },
        { "net weight above zero without unit", [](auto &, auto &i) { i.vTotalNetWeightUnitCode.clear(); },
            { item + "TotalNetWeightInfo/UnitCode | is empty, but the weight is above zero" } },
        { "quantity above zero without unit", [](auto &, auto &i) { i.vTotalQuantityUnitCode.clear(); },
            { item + "TotalQuantityInfo/UnitCode | is empty, but the quantity is above zero" } },
        { "gross weight without unit", [](auto &, auto &i) { i.vTotalGrossWeightUnitCode.clear(); },
            { item + "TotalGrossWeightInfo/UnitCode | is empty" } },
        { "consignee without postcode", [](auto &, auto &i) { i.vConsigneePostcode.clear(); },
            { item + "ConsigneeInfo/Postcode | is empty" } },
        { "car type 1200 without seal",
            [](auto &c, auto &) {
                // Car type 1200 needs a seal number, and "N/A" leaves it out.
                c.vCarInfoType = QStringLiteral("1200");
                c.vSealNumber = QStringLiteral("N/A");
            },
            { control + "SealNumber | is missing: car type 1200 needs it" } },
        { "Thai car without province",
            [](auto &c, auto &) {
                // A lower-case country code still triggers the rule for TH.
                c.vCarInfoCountryCode = QStringLiteral("th");
                c.vCarInfoProvinceCode.clear();
            },
            { control + "CarInfo/ProvinceCode | is missing: a car of country TH needs its province" } },
        { "import without arrival date", [](auto &c, auto &) { c.vArrivalDate.clear(); },
            { control + "DateInfo/Arrival | is missing: processing indicator 23 (import) needs the arrival date" } },
        { "export without departure date",
            [](auto &c, auto &) {
                c.vProcessingIndicator = QStringLiteral("22");
                c.vDepartureDate.clear();
            },
            { control
                + "DateInfo/Departure | is missing: processing indicator 22 (export) needs the departure date" } },
        { "tax incentive without bonded warehouse", [](auto &c, auto &) { c.vBondPort.clear(); },
            { control + "PortInfo/BondedPort | is missing: a tax incentives ID needs the bonded warehouse" } },
        { "dangerous cargo without its line", [](auto &, auto &i) { i.vGoodsCargoType = QStringLiteral("2"); },
            { item + "DangerousGoodsDetail | is missing: cargo type 2 (dangerous) needs a dangerous-goods line" },
            false },
        { "transit without applicant", [](auto &, auto &i) { i.vTranshipmentApplicantThaiName.clear(); },
            { item
                + "TranshipmentApplicantInfo | is missing: cargo movement 7 needs the transhipment applicant, "
                  "written when its Thai name is given" } },
        { "over side without applicant",
            [](auto &, auto &i) {
                // Cargo movement 4 does not need the applicant, unlike the movement 7 of the full
                // item.
                i.vCargoMovement = QStringLiteral("4");
                i.vTranshipmentApplicantThaiName.clear();
            },
            {} },
    };
    TempHome home;
    const QString path = home.file(QStringLiteral("CMAN_ABCD000000001.xml"));
    for (const auto &c : cases) {
        DocumentControlValues values = fullControl();
        GoodsShipmentValues first = fullItem();
        // Cargo type 2 (dangerous) requires the dangerous-goods line that the loop writes unless a
        // case turns it off.
        first.vGoodsCargoType = QStringLiteral("2");
        c.change(values, first);
        TfrmCarXml writer(QStringLiteral("schema.test"));
        writer.GenCMANDocumentControl(values);
        if (c.dangerousGoodsLine)
            writer.GenCMANDangerousGoodsDetail(dangerousGoods("F1"));
        writer.GenCMANGoodsShipment(first);
        writer.GenCMANCustomsCarManifest(path);
        std::vector<std::string> expected;
        // Prefixes each expected problem with the file name, as lines produces it.
        for (const std::string &problem : c.problems)
            expected.push_back("CMAN_ABCD000000001.xml | " + problem);
        EXPECT_EQ(lines(DocumentCheck().check(path)), expected) << c.what;
    }
}

// The writer writes a mandatory element also when its value is empty; the
// check lists each of them, in document order, and nothing for the blocks
// left out, a mandatory "N/A", an optional lower-case "n/a" or the units of
// a net weight and quantity of zero; then what the editors ask beyond single
// fields.
TEST(DocumentCheck, ListsEveryEmptyElementTheWriterWroteInDocumentOrder)
{
    TempHome home;
    // The reference ABCD000000002 in the name agrees with the document, since no mismatch is
    // expected in the list below.
    const QString path = home.write(QStringLiteral("CMAN_ABCD000000002.xml"), golden("CMAN_no_optional_blocks.xml"));
    const std::string control = "CMAN_ABCD000000002.xml | CustomsCarManifest/DocumentControl/";
    const std::string item = "CMAN_ABCD000000002.xml | CustomsCarManifest/GoodsShipment[1]/";
    // The single-field problems come first, control before item. The conditions that span several
    // fields follow after all of them.
    EXPECT_EQ(lines(DocumentCheck().check(path)),
        (std::vector<std::string> {
            control + "MessageFunction | is empty",
            control + "FreightForwarderInfo/TaxNumber | is empty",
            control + "CarInfo/Type | is empty",
            control + "CarInfo/BrandName | is empty",
            item + "ShipperInfo/Postcode | is empty",
            item + "ConsigneeInfo/Postcode | is empty",
            item + "TotalPackageInfo/Amount | is empty",
            item + "TotalPackageInfo/UnitCode | is empty",
            item + "TotalGrossWeightInfo/UnitCode | is empty",
            control + "CarInfo/ProvinceCode | is missing: a car of country TH needs its province",
            control + "DateInfo/Arrival | is missing: processing indicator 23 (import) needs the arrival date",
            item
                + "TranshipmentApplicantInfo | is missing: cargo movement 3 needs the transhipment applicant, written "
                  "when its Thai name is given",
        }));
}

TEST(DocumentCheck, FilesThatCannotBeReadAreProblemsOfTheFile)
{
    TempHome home;
    const QString sound = home.write(QStringLiteral("CMAN_ABCD000000001.xml"), golden(manifest));
    const QString invalidUtf8 = home.file(QStringLiteral("CANMAN_ABCD000000001.xml"));
    {
        QFile file(invalidUtf8);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Replaces text in the golden cancellation with bytes that the check must report as
        // invalid UTF-8.
        file.write(golden(cancel).toUtf8().replace("LATHK", "LA\xE0\x80HK"));
    }
    // A folder with an .xml name, to be refused as not a regular file.
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("CMAN_FOLDER.xml")));
    const QString empty = home.write(QStringLiteral("CMAN_EMPTY.xml"), QString());

    // Each unreadable file yields exactly one problem, with an empty element and a reason of its
    // own. The first case sets the limit to 1024 bytes, below the size of the sound file.
    const struct
    {
        QString path;
        qint64 maxBytes;
        const char *reason;
    } cases[] = {
        { sound, 1024, "it is larger than the limit of 1024 bytes" },
        { home.file(QStringLiteral("CMAN_MISSING.xml")), DocumentCheck::defaultMaxBytes, "it does not exist" },
        { home.file(QStringLiteral("CMAN_FOLDER.xml")), DocumentCheck::defaultMaxBytes, "it is not a regular file" },
        { invalidUtf8, DocumentCheck::defaultMaxBytes, "the text is not valid UTF-8" },
        { empty, DocumentCheck::defaultMaxBytes, "it is not well-formed XML: No document element found (line 1)" },
    };
    for (const auto &c : cases) {
        const QList<DocumentProblem> problems = DocumentCheck(c.maxBytes).check(c.path);
        EXPECT_EQ(problems, (QList<DocumentProblem> { { c.path, QString(), QString::fromUtf8(c.reason) } }))
            << c.reason << ": " << testing::PrintToString(lines(problems));
    }
    // The limit is inclusive.
    EXPECT_TRUE(DocumentCheck(QFileInfo(sound).size()).check(sound).isEmpty());
}

// The JSON envelope beside a document, as the generation writes it.
TEST(DocumentCheck, EnvelopeAgreesWithItsFileName)
{
    // The envelope refers to the signed document (.xml.sign). Its action, refNo and fileName must
    // agree with the envelope's own file name.
    const char *const manifestEnvelope = R"({
  "fromId": "DEMO01",
  "toId": "CUSTOMS",
  "action": "CMAN",
  "refNo": "ABCD000000001",
  "fileName": "CMAN_ABCD000000001.xml.sign"
}
)";
    // An empty problem list means the envelope is accepted. A manifest envelope under
    // CANMAN_ABCD000000002.json gets one problem per member: action, refNo and fileName. The
    // fourth case inserts an extra "sign" member first, blanks fromId, removes toId and makes
    // refNo a number. Its problems come in member order, with the missing toId at its usual place.
    const struct
    {
        const char *fileName;
        QString text;
        std::vector<std::string> problems;
    } cases[] = {
        { "CMAN_ABCD000000001.json", u8(manifestEnvelope), {} },
        { "CANMAN_ABCD000000001.json",
            u8(manifestEnvelope)
                .replace(QStringLiteral("\"CMAN"), QStringLiteral("\"CANMAN"))
                .replace(QStringLiteral("\"CMAN_"), QStringLiteral("\"CANMAN_")),
            {} },
        { "CANMAN_ABCD000000002.json", u8(manifestEnvelope),
            {
                "CANMAN_ABCD000000002.json | action | \"CMAN\" differs from \"CANMAN\" of the file name",
                "CANMAN_ABCD000000002.json | refNo | \"ABCD000000001\" differs from \"ABCD000000002\" of the file name",
                "CANMAN_ABCD000000002.json | fileName | \"CMAN_ABCD000000001.xml.sign\" differs from "
                "\"CANMAN_ABCD000000002.xml.sign\" of the file name",
            } },
        { "CMAN_ABCD000000001.json",
            u8(manifestEnvelope)
                .replace(QStringLiteral("  \"toId\": \"CUSTOMS\",\n"), QString())
                .replace(QStringLiteral("\"DEMO01\""), QStringLiteral("\" \""))
                .replace(QStringLiteral("\"ABCD000000001\""), QStringLiteral("1"))
                .replace(QStringLiteral("{"), QStringLiteral("{\"sign\": true,")),
            {
                "CMAN_ABCD000000001.json | sign | is not a member of the envelope",
                "CMAN_ABCD000000001.json | fromId | is empty",
                "CMAN_ABCD000000001.json | toId | is missing",
                "CMAN_ABCD000000001.json | refNo | is not text",
            } },
        { "CMAN_ABCD000000001.json", u8("[]"), { "CMAN_ABCD000000001.json |  | it is not a JSON object" } },
        { "ENVELOPE_1.json", u8(manifestEnvelope),
            { "ENVELOPE_1.json |  | the file name ENVELOPE_1.json is not CMAN_ or CANMAN_<reference number>.json" } },
    };
    TempHome home;
    for (const auto &c : cases) {
        const QString path = home.write(QLatin1String(c.fileName), c.text);
        EXPECT_EQ(lines(DocumentCheck().check(path)), c.problems) << c.fileName << '\n' << str(c.text);
    }
    const struct
    {
        QString text;
        const char *reason;
    } unreadable[] = {
        { u8(manifestEnvelope).chopped(3), "it is not well-formed JSON: " },
        { u8(manifestEnvelope).replace(QStringLiteral("\"DEMO01\""), QStringLiteral("5E5555555")),
            "it cannot be read as JSON: " },
    };
    for (const auto &u : unreadable) {
        const QString path = home.write(QStringLiteral("CMAN_ABCD000000001.json"), u.text);
        const QList<DocumentProblem> problems = DocumentCheck().check(path);
        ASSERT_EQ(problems.size(), 1) << str(u.text);
        // Only the start of the reason is fixed. The parser's own detail follows it.
        EXPECT_TRUE(problems.first().reason.startsWith(QLatin1String(u.reason))) << str(problems.first().reason);
    }
}

} // namespace

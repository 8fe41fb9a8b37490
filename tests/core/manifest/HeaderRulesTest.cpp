/*
 * Tests the manifest header rules. HeaderPermissions::decide turns user, status, control number,
 * message function and reference number into the allowed actions. HeaderCheckFailures returns the
 * failing field names, in check order, for a map of entered texts. ParseEnteredDate reads
 * day/month/year text, and VehicleFill copies a looked-up vehicle record into car, driver or
 * trailer fields. The table tests start from known inputs and vary a few values per case.
 */
#include "manifest/HeaderCheck.h"
#include "manifest/HeaderPermissions.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

namespace {

// The maintenance user name. The last permission case shows it must match exactly, including case.
const QString maintenance = QStringLiteral("brenvalix");
const QString clerk = QStringLiteral("somchai");
const QString control = QStringLiteral("A0012345678901234");
const QString original = QStringLiteral("9-Original");
const QString preArrival = QStringLiteral("2-Pre Arrival");
const QString refno = QStringLiteral("ABCD000000001");

TEST(HeaderPermissionsTest, FollowStatusControlNumberMessageFunctionAndUser)
{
    struct Case
    {
        QString user, status, controlNo, msgfn, refno;
        bool save, newItem, deleteItem, deleteManifest, copy;
    };
    // The flags after the inputs are save, newItem, deleteItem, deleteManifest and copy. A
    // manifest with no status and no reference number can be saved but not copied or deleted, and
    // gets no new item.
    const Case cases[] = {
        // New and stored manifests in status N.
        { clerk, QString(), QString(), original, QString(), true, false, true, false, false },
        { clerk, "N", QString(), original, refno, true, true, true, true, true },
        // Generated, waiting for the answer: only the maintenance user saves.
        { clerk, "W", QString(), original, refno, false, false, false, false, true },
        { maintenance, "W", QString(), original, refno, true, false, false, false, true },
        // Accepted with a control number: locked unless pre-arrival.
        { clerk, "A", control, original, refno, false, false, false, false, true },
        { maintenance, "A", control, original, refno, true, true, false, false, true },
        { clerk, "A", control, preArrival, refno, true, true, false, false, true },
        // Accepted without a control number is not locked; a blank number is none.
        { clerk, "A", QStringLiteral("   "), original, refno, true, true, false, false, true },
        // Controlled but not accepted: everything but Delete.
        { clerk, "E", control, original, refno, true, true, true, false, true },
        // The maintenance name is exact.
        { QStringLiteral("Brenvalix"), "W", QString(), original, refno, false, false, false, false, true },
    };
    for (const Case &c : cases) {
        const HeaderPermissions p = HeaderPermissions::decide({ c.user, c.status, c.controlNo, c.msgfn, c.refno });
        // Joins the inputs into a label so a failing expectation names its case.
        const std::string where = str(c.user + u' ' + c.status + u' ' + c.controlNo + u' ' + c.msgfn + u' ' + c.refno);
        EXPECT_EQ(p.save, c.save) << where;
        EXPECT_EQ(p.newItem, c.newItem) << where;
        EXPECT_EQ(p.deleteItem, c.deleteItem) << where;
        EXPECT_EQ(p.deleteManifest, c.deleteManifest) << where;
        EXPECT_EQ(p.copy, c.copy) << where;
    }
}

// A header that passes every check.
QVariantMap complete()
{
    // Optional fields are empty. Car type 1100 needs no seal, an LA car needs no province, and the
    // import has a valid arrival date with no tax incentive or container number.
    return { { "idcartype", "1100" }, { "ideseal", "" }, { "idcarcountry", "LA" }, { "idcarprovince", "" },
        { "idprocessind", "23-Import" }, { "idcararrivaldate", "09/05/2026" }, { "iddeparturedate", "" },
        { "idtaxinc", "" }, { "idportbonded", "" }, { "idcontainerno", "" }, { "idcontainertype", "8-FCL" } };
}

TEST(HeaderCheckTest, AnswersTheFailingFieldsInTheirOrder)
{
    struct Case
    {
        const char *name;
        QVariantMap changes;
        QStringList failed;
    };
    // Values are trimmed and country codes compared regardless of case: " 1200 " still needs a
    // seal, and "th" needs a province. Once anything has failed and a trailer licence is given, no
    // later check runs. Otherwise the warehouse and container checks run only if nothing failed
    // before them.
    const Case cases[] = {
        { "complete", {}, {} },
        { "car type 1200 needs a seal", { { "idcartype", "1200" }, { "ideseal", "  " } }, { "ideseal" } },
        { "car type 1200 with a seal", { { "idcartype", " 1200 " }, { "ideseal", "S1" } }, {} },
        { "a Thai car needs its province", { { "idcarcountry", "th" } }, { "idcarprovince" } },
        { "seal and province, in order",
            { { "idcartype", "1200" }, { "idcarcountry", "TH" }, { "idcarprovince", " " } },
            { "ideseal", "idcarprovince" } },
        { "trailer 1: the first missing of brand, province, country",
            { { "idtrailerlicense", "70-1234" }, { "idtrailerbrandname", "HINO" } }, { "idtrailerprovince" } },
        { "trailer 2 checked alike",
            { { "idtrailerlicense2", "70-9" }, { "idtrailerbrandname2", "" }, { "idtrailerprovince2", "10" } },
            { "idtrailerbrandname2" } },
        { "a failed trailer ends the checks before the dates",
            { { "idtrailerlicense", "70-1" }, { "idcararrivaldate", "" }, { "idtaxinc", "123" } },
            { "idtrailerbrandname" } },
        { "an earlier failure with a trailer licence also ends them",
            { { "idcarcountry", "TH" }, { "idtrailerlicense", "70-1" }, { "idtrailerbrandname", "A" },
                { "idtrailerprovince", "10" }, { "idtrailercountry", "TH" }, { "idcararrivaldate", "" } },
            { "idcarprovince" } },
        { "import needs an arrival date", { { "idcararrivaldate", "31/02/2026" } }, { "idcararrivaldate" } },
        { "export accepts no arrival date but needs a departure date",
            { { "idprocessind", "22-Export" }, { "idcararrivaldate", "" }, { "iddeparturedate", "" } },
            { "iddeparturedate" } },
        { "export with a departure date", { { "idprocessind", "22-Export" }, { "iddeparturedate", "1/6/2026" } }, {} },
        { "a tax incentive needs the bonded warehouse", { { "idtaxinc", "1234" } }, { "idportbonded" } },
        { "a container number needs its type", { { "idcontainerno", "C1" }, { "idcontainertype", "" } },
            { "idcontainertype" } },
        { "warehouse and container only when nothing failed before",
            { { "idcararrivaldate", "" }, { "idtaxinc", "1" }, { "idcontainerno", "C1" }, { "idcontainertype", "" } },
            { "idcararrivaldate" } },
    };
    for (const Case &c : cases) {
        QVariantMap texts = complete();
        // Overlays the case's changes on the complete header, adding any trailer fields it lacks.
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it)
            texts[it.key()] = it.value();
        EXPECT_EQ(strs(HeaderCheckFailures(texts)), strs(c.failed)) << c.name;
    }
}

TEST(HeaderCheckTest, EnteredDatesReadAsDayMonthYear)
{
    EXPECT_EQ(ParseEnteredDate(QStringLiteral("09/05/2026")), QDate(2026, 5, 9));
    // Single-digit day and month are accepted.
    EXPECT_EQ(ParseEnteredDate(QStringLiteral("9/5/2026")), QDate(2026, 5, 9));
    // Rejected: year-first order, 31 April (April has 30 days), dashes, a two-digit year and
    // letters.
    for (const char *bad : { "", "2026/05/09", "31/04/2026", "09-05-2026", "09/05/26", "aa/bb/cccc" })
        EXPECT_FALSE(ParseEnteredDate(QString::fromLatin1(bad))) << bad;
}

} // namespace

#include "manifest/VehicleFill.h"

namespace {

TEST(VehicleFillTest, CarAndDriverFillEachOtherOnlyWhenEmpty)
{
    const QVariantMap record { { "idcarlicense", "70-1" }, { "idcarbrandname", "HINO" }, { "idcartype", "1200" },
        { "idcartypename", "TRUCK" }, { "idcarprovince", "10" }, { "idcarprovincename", u8("กรุงเทพ") },
        { "idcarcountry", "TH" }, { "idcarcountryname", "THAILAND" }, { "iddrivername", u8("สมชาย") },
        { "iddriverid", "1234" } };
    const auto keys = [](const QVariantMap &m) { return strs(m.keys()); };
    const std::vector<std::string> car { "idcarbrandname", "idcarcountry", "idcarcountryname", "idcarlicense",
        "idcarprovince", "idcarprovincename", "idcartype", "idcartypename" };
    std::vector<std::string> carAndDriver = car;
    // The driver keys go after the eight car keys, matching the sorted order QVariantMap::keys
    // returns.
    carAndDriver.insert(carAndDriver.begin() + 8, { "iddriverid", "iddrivername" });

    // Filling the car also fills the driver while both are empty. A driver name already present
    // keeps the driver fields out, and an entered car licence keeps the car fields out of a driver
    // fill.
    EXPECT_EQ(keys(VehicleFill(VehicleTarget::Car, record, {})), carAndDriver);
    EXPECT_EQ(keys(VehicleFill(VehicleTarget::Car, record, { { "iddrivername", "X" } })), car);
    EXPECT_EQ(keys(VehicleFill(VehicleTarget::Driver, record, {})), carAndDriver);
    EXPECT_EQ(keys(VehicleFill(VehicleTarget::Driver, record, { { "idcarlicense", "X" } })),
        (std::vector<std::string> { "iddriverid", "iddrivername" }));

    // Trailer2 receives licence, brand, province and country under names ending in 2. It takes no
    // type or driver fields.
    const QVariantMap trailer = VehicleFill(VehicleTarget::Trailer2, record, {});
    EXPECT_EQ(keys(trailer),
        (std::vector<std::string> { "idtrailerbrandname2", "idtrailercountry2", "idtrailercountryname2",
            "idtrailerlicense2", "idtrailerprovince2", "idtrailerprovincename2" }));
    EXPECT_EQ(trailer.value("idtrailerprovincename2").toString(), u8("กรุงเทพ"));
    // Trailer1 uses the trailer names without a suffix.
    EXPECT_EQ(VehicleFill(VehicleTarget::Trailer1, record, {}).value("idtrailerlicense").toString(), u"70-1");
}

} // namespace

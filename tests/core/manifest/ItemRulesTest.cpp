/*
 * Table-driven tests of the item editor's rules. ItemPermissions is built from the header status,
 * the control number, the item status and the item number, and each case checks which commands it
 * allows. The expected canDelete and lineWaitsForSave follow from canSave and from whether the
 * number is empty. CheckItem is run on a passing input that one lambda per case changes, and the
 * first failing rule must name its field, its warning and its page. CheckContainerLine and
 * CheckDangerousGoodsLine are checked for each missing entry in turn.
 */
#include "manifest/ItemCheck.h"
#include "manifest/ItemPermissions.h"
#include "support/TestText.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(ItemPermissionsTest, CommandsByStatusesAndControlNumber)
{
    // Each case gives the header status, control number, item status and item number, then the
    // expected results of canSave, canAddLine, canCopy and saveAndDeleteEnabled.
    const struct
    {
        const char *header;
        const char *control;
        const char *item;
        const char *number;
        bool save, addLine, copy, saveEnabled;
    } cases[] = {
        { "N", "", "N", "0001", true, true, true, true },
        { "", "", "", "", true, false, false, true }, // new item: no number for lines or copies
        { "E", "  ", "N", "0001", true, true, true, true }, // a blank control number counts as none
        { "W", "", "N", "0001", false, false, false, true },
        { "N", "A0001", "N", "0001", false, false, false, true },
        { "A", "", "N", "0001", true, true, true, false },
        { "N", "", "A", "0001", false, false, true, true }, // an accepted item may still be copied
        { "A", "A0001", "A", "0001", false, false, false, false },
    };
    // Across the cases, a header status W or a non-blank control number stops saving, new lines
    // and copies. An item status A stops saving and new lines but still allows a copy. A header
    // status A leaves saving allowed but disables the save and delete buttons.
    for (const auto &c : cases) {
        const ItemPermissions p(u8(c.header), u8(c.control), u8(c.item), u8(c.number));
        // Label for failure messages, e.g. "N//N/0001" for the first case.
        const std::string at = std::string(c.header) + "/" + c.control + "/" + c.item + "/" + c.number;
        EXPECT_EQ(p.canSave(), c.save) << at;
        // Deleting needs saving to be allowed and a stored number; c.number[0] is false only when
        // the number is empty.
        EXPECT_EQ(p.canDelete(), c.save && c.number[0]) << at;
        EXPECT_EQ(p.canAddLine(), c.addLine) << at;
        // A new line waits for a save exactly when saving is allowed but the item has no number
        // yet.
        EXPECT_EQ(p.lineWaitsForSave(), c.save && !c.number[0]) << at;
        EXPECT_EQ(p.canCopy(), c.copy) << at;
        EXPECT_EQ(p.saveAndDeleteEnabled(), c.saveEnabled) << at;
    }
    // The static canDeleteLine refuses 0 and accepts 1.
    EXPECT_FALSE(ItemPermissions::canDeleteLine(0));
    EXPECT_TRUE(ItemPermissions::canDeleteLine(1));
}

// Baseline input that CheckItem passes: the container list is open, the cargo is general and the
// movement is consolidated, with no applicant entered. Each case changes only what it tests.
ItemCheckInput passing()
{
    ItemCheckInput item;
    item.containerListOpen = true;
    item.cargoType = u8("1-General");
    item.cargoMovement = u8("5-Consolidate");
    return item;
}

TEST(ItemCheckTest, FirstFailureInOrder)
{
    // Fills every applicant field, so a case can clear one or two fields and see which one is
    // reported first.
    const auto withApplicant = [](ItemCheckInput item) {
        item.applicantTax = u8("0105560000021");
        item.applicantBranch = u8("000000");
        item.applicantName = u8("บริษัท ผ่านแดน จำกัด");
        item.applicantStreet = u8("1 ถนนมิตรภาพ");
        item.applicantPostcode = u8("43000");
        item.applicantCountry = u8("TH");
        return item;
    };
    // Expected outcome for each case; an empty field means CheckItem must return no failure.
    const struct
    {
        const char *name;
        std::function<void(ItemCheckInput &)> change;
        // Where the failure is expected, applicantPage is true for the tbTA fields and false for
        // the rest.
        const char *field; // empty: passes
        const char *warning;
        bool applicantPage;
    } cases[] = {
        { "passes", [](ItemCheckInput &) {}, "", "", false },
        { "container list closed comes first",
            [](ItemCheckInput &i) {
                // Three faults at once, and only the closed container list is reported: that check
                // runs before the dangerous-goods check and the applicant check.
                i.containerListOpen = false;
                i.cargoType = u8("2-Dangerous");
                i.cargoMovement = u8("L-ผ่านแดนไปลาว");
            },
            "tbContainerNo", "Container Details ต้องบันทึกค่า", false },
        { "dangerous cargo without lines",
            [](ItemCheckInput &i) {
                // Transhipment alone would fail at tbTATax, but dangerous cargo without lines is
                // reported first, at tbIMOClass.
                i.cargoType = u8("2-Dangerous");
                i.cargoMovement = u8("3-Transhipment");
            },
            "tbIMOClass", "Dangerous Goods ต้องบันทึกค่า", false },
        { "dangerous cargo with a line",
            [](ItemCheckInput &i) {
                i.cargoType = u8("2-Dangerous");
                // A single dangerous-goods line is enough for dangerous cargo to pass.
                i.dangerousGoodsLines = 1;
            },
            "", "", false },
        { "transit to Laos needs the applicant's tax number",
            [](ItemCheckInput &i) { i.cargoMovement = u8("L-ผ่านแดนไปลาว"); }, "tbTATax", "กรอกข้อมูลไม่ครบ!!!", true },
        { "transhipment needs it", [](ItemCheckInput &i) { i.cargoMovement = u8("3-Transhipment"); }, "tbTATax",
            "กรอกข้อมูลไม่ครบ!!!", true },
        { "transit needs it", [](ItemCheckInput &i) { i.cargoMovement = u8("7-Transit"); }, "tbTATax",
            "กรอกข้อมูลไม่ครบ!!!", true },
        { "transit to Cambodia does not", [](ItemCheckInput &i) { i.cargoMovement = u8("C-ผ่านแดนไปกัมพูชา"); }, "", "",
            false },
        { "applicant complete", [&](ItemCheckInput &i) { i = withApplicant(i); }, "", "", false },
        { "applicant without branch and country: branch first",
            [&](ItemCheckInput &i) {
                // With both branch and country missing, the branch is reported, because it is
                // checked first.
                i = withApplicant(i);
                i.applicantBranch.clear();
                i.applicantCountry.clear();
            },
            "tbTABranch", "กรอกข้อมูลไม่ครบ!!!", true },
        { "applicant without street",
            [&](ItemCheckInput &i) {
                i = withApplicant(i);
                i.applicantStreet.clear();
            },
            "tbTAStreet", "กรอกข้อมูลไม่ครบ!!!", true },
        { "consolidated cargo with a tax number but no country",
            [&](ItemCheckInput &i) {
                // Consolidated cargo passes with no applicant at all, as passing() shows; once a
                // tax number is given, the other applicant fields are checked as well.
                i = withApplicant(i);
                i.applicantCountry.clear();
            },
            "tbTACountry", "กรอกข้อมูลไม่ครบ!!!", true },
        { "freight value 0 needs no currency", [](ItemCheckInput &i) { i.totalFreight = 0; }, "", "", false },
        { "total freight above 0 needs its currency, before the basic one",
            [](ItemCheckInput &i) {
                // Even 0.01 requires the total-freight currency, and that is checked before the
                // basic freight's currency.
                i.totalFreight = 0.01;
                i.basicFreight = 5;
            },
            "tbTFreCuc", "กรอกข้อมูลไม่ครบ!!!", false },
        { "basic freight above 0 needs its currency",
            [](ItemCheckInput &i) {
                // The total freight now has its currency, so the missing basic-freight currency is
                // reported.
                i.totalFreight = 10;
                i.totalFreightCurrency = u8("THB");
                i.basicFreight = 5;
            },
            "tbBFreCuc", "กรอกข้อมูลไม่ครบ!!!", false },
    };
    // Every case starts from passing() and applies its own change.
    for (const auto &c : cases) {
        ItemCheckInput item = passing();
        c.change(item);
        const auto failure = CheckItem(item);
        // An empty expected field means the check must pass.
        if (!*c.field) {
            EXPECT_FALSE(failure) << c.name << ": " << str(failure->field);
            continue;
        }
        // Stops the case before a missing failure is dereferenced below.
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(str(failure->field), c.field) << c.name;
        EXPECT_EQ(str(failure->warning), c.warning) << c.name;
        EXPECT_EQ(failure->applicantPage, c.applicantPage) << c.name;
    }
}

TEST(ItemCheckTest, LineEntries)
{
    // Container line cases: the number, the size code and the type, with the expected field and
    // message. A blank entry counts as missing, and the first missing entry in that order is
    // reported.
    const struct
    {
        const char *number, *size, *type;
        const char *field, *message;
    } containers[] = {
        { "ABCU1234567", "22G1", "8-FCL", "", "" },
        { " ", "", "", "tbContainerNo", "Container No:ยังไม่ได้กรอกข้อมูล" },
        { "ABCU1234567", "  ", "", "tbContainerCode", "Container Code:ยังไม่ได้กรอกข้อมูล" },
        { "ABCU1234567", "22G1", "", "cbbContainerType", "Container Type:ยังไม่ได้กรอกข้อมูล" },
    };
    for (const auto &c : containers) {
        const auto failure = CheckContainerLine(u8(c.number), u8(c.size), u8(c.type));
        EXPECT_EQ(failure ? str(failure->field) : "", c.field);
        EXPECT_EQ(failure ? str(failure->warning) : "", c.message);
    }
    // Dangerous-goods line cases: the IMO class is checked before the UNDG number, and a blank
    // UNDG counts as missing.
    const struct
    {
        const char *imo, *undg;
        const char *field, *message;
    } goods[] = {
        { "3", "1203", "", "" },
        { "", "", "tbIMOClass", "IMO Class:ยังไม่ได้กรอกข้อมูล" },
        { "3", " ", "tbUNNumber", "UNDG Number:ยังไม่ได้กรอกข้อมูล" },
    };
    for (const auto &c : goods) {
        const auto failure = CheckDangerousGoodsLine(u8(c.imo), u8(c.undg));
        EXPECT_EQ(failure ? str(failure->field) : "", c.field);
        EXPECT_EQ(failure ? str(failure->warning) : "", c.message);
    }
}

} // namespace

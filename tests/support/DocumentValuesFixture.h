/*
 * Builds the value sets that the manifest-document tests hand to the writer. There is a control
 * block and a goods item with every element set, and an item set only where the writer parses
 * numbers. Container and dangerous-goods lines keep their middle fields fixed, and a cancellation
 * fills every element. Each builder returns a fresh value, so a test can change its copy without
 * affecting another test. ItemValues keeps one goods item together with its own container and
 * dangerous-goods lines.
 */
#pragma once

// Values the document writer is fed with in the tests: every element filled
// (Thai text included), or nothing but what the writer needs.

#include "documents/ManifestDocumentValues.h"
#include "support/TestText.h"

#include <vector>

// The two trailers differ in licence, province, country and brand, so any output that swaps or
// merges the two trailer groups shows up in the values.
inline DocumentControlValues fullControl()
{
    DocumentControlValues v;
    v.vReferenceNumber = u8("ABCD000000001");
    v.vTransportMode = u8("3");
    v.vProcessingIndicator = u8("23");
    v.vMessageFunction = u8("9");
    v.vMasterBillofLading = u8("MBL-1");
    v.vFreightForwarderTaxNumber = u8("0105551234567");
    v.vFreightForwarderBranch = u8("000000");
    v.vDriverID = u8("3100500123456");
    v.vDriverName = u8("สมชาย ใจดี");
    v.vCarInfoLicense = u8("70-1234");
    v.vCarInfoType = u8("C1");
    v.vCarInfoProvinceCode = u8("10");
    v.vCarInfoCountryCode = u8("TH");
    v.vCarInfoBrandName = u8("HINO");
    v.vTrailerInfoLicense1 = u8("TR-1");
    v.vTrailerInfoProvinceCode1 = u8("11");
    v.vTrailerInfoCountryCode1 = u8("TH");
    v.vTrailerInfoBrandName1 = u8("TRL");
    v.vTrailerInfoLicense2 = u8("TR-2");
    v.vTrailerInfoProvinceCode2 = u8("12");
    v.vTrailerInfoCountryCode2 = u8("LA");
    v.vTrailerInfoBrandName2 = u8("TRX");
    v.vArrivalDate = u8("2024-03-05");
    v.vDepartureDate = u8("2024-03-06");
    v.vLoadPort = u8("THBKK");
    v.vDischargePort = u8("LAVTE");
    v.vShedNumber = u8("2801");
    v.vDeliveryPlace = u8("LAVTE");
    v.vTaxIncentivesID = u8("TI-9");
    v.vBondPort = u8("1234");
    v.vSealNumber = u8("SEAL-5");
    v.vGPSID = u8("GPS-77");
    v.vRegistrationID = u8("0105550000001");
    return v;
}

// Each party gets its own numbered road, district, sub-province and province (1 for the shipper up
// to 4 for the transhipment applicant). A value written into another party's element can therefore
// be traced back to its source.
inline GoodsShipmentValues fullItem()
{
    GoodsShipmentValues v;
    v.vItemNumber = u8("0001");
    v.vHouseBillofLading = u8("HBL-1");
    v.vShipperName = u8("Shipper Co.");
    v.vShipperTaxNumber = u8("0105550000011");
    v.vShipperBranch = u8("000001");
    v.vShipperNameAndAddress = u8("บริษัท ผู้ส่ง จำกัด");
    v.vShipperStreetAndNumber = u8("1 Road");
    v.vShipperDistrict = u8("D1");
    v.vShipperSubProvince = u8("S1");
    v.vShipperProvince = u8("P1");
    v.vShipperPostcode = u8("10110");
    v.vShipperCountryCode = u8("TH");
    v.vReceiptPlace = u8("THBKK");
    v.vUCR = u8("UCR-1");
    v.vConsigneeName = u8("Consignee Co.");
    v.vConsigneeTaxNumber = u8("LA123");
    v.vConsigneeBranch = u8("000002");
    v.vConsigneeNameAndAddress = u8("Consignee, Vientiane");
    v.vConsigneeStreetAndNumber = u8("2 Road");
    v.vConsigneeDistrict = u8("D2");
    v.vConsigneeSubProvince = u8("S2");
    v.vConsigneeProvince = u8("P2");
    v.vConsigneePostcode = u8("01000");
    v.vConsigneeCountryCode = u8("LA");
    v.vNotifyPartyName = u8("Notify Co.");
    v.vNotifyPartyTaxNumber = u8("LA456");
    v.vNotifyPartyBranch = u8("000003");
    v.vNotifyPartyNameAndAddress = u8("Notify, Vientiane");
    v.vNotifyPartyStreetAndNumber = u8("3 Road");
    v.vNotifyPartyDistrict = u8("D3");
    v.vNotifyPartySubProvince = u8("S3");
    v.vNotifyPartyProvince = u8("P3");
    v.vNotifyPartyPostcode = u8("01001");
    v.vNotifyPartyCountryCode = u8("LA");
    v.vTranshipmentApplicantTaxNumber = u8("0105550000044");
    v.vTranshipmentApplicantBranch = u8("000004");
    v.vTranshipmentApplicantEnglishName = u8("Applicant Co.");
    v.vTranshipmentApplicantThaiName = u8("บริษัท ผู้ขอ จำกัด");
    v.vTranshipmentApplicantStreetAndNumber = u8("4 Road");
    v.vTranshipmentApplicantDistrict = u8("D4");
    v.vTranshipmentApplicantSubProvince = u8("S4");
    v.vTranshipmentApplicantProvince = u8("P4");
    v.vTranshipmentApplicantPostcode = u8("10120");
    v.vTranshipmentApplicantCountryCode = u8("TH");
    // The weights and freight values mix fractional strings (100.5, 2500.75) with whole ones (120,
    // 2000). The two freight values also use different currencies (THB and USD).
    v.vTotalNetWeightWeight = u8("100.5");
    v.vTotalNetWeightUnitCode = u8("KGM");
    v.vTotalGrossWeightWeight = u8("120");
    v.vTotalGrossWeightUnitCode = u8("KGM");
    v.vTotalQuantityQuantity = u8("10");
    v.vTotalQuantityUnitCode = u8("C62");
    v.vTotalPackageAmount = u8("5");
    v.vTotalPackageUnitCode = u8("CT");
    v.vTotalPackageShippingMark = u8("MARKS");
    v.vGoodsDescription = u8("ผลไม้สด");
    v.vCargoMovement = u8("7");
    v.vGoodsCargoType = u8("1");
    v.vTotalFreightValue = u8("2500.75");
    v.vTotalFreightCurrencyCode = u8("THB");
    v.vBasicFreightValue = u8("2000");
    v.vBasicFreightCurrencyCode = u8("USD");
    v.vLastEntry = u8("Y");
    return v;
}

// No values but the freight values the writer needs to read as numbers.
inline GoodsShipmentValues emptyItem()
{
    // Every other field keeps its default value. The two freight values are the literal 0 rather
    // than left empty.
    GoodsShipmentValues v;
    v.vTotalFreightValue = u8("0");
    v.vBasicFreightValue = u8("0");
    return v;
}

// The fields are filled in order: number, the fixed 22G1 and 8, seal, then the last flag. For
// example, container("C1") gives number C1, seal SL-1 and last flag N.
inline ContainerValues container(const char *number, const char *seal = "SL-1", const char *last = "N")
{
    return { u8(number), u8("22G1"), u8("8"), u8(seal), u8(last) };
}

// Unlike container(), the last flag defaults to Y, so a line built from its code alone already
// carries it. The values 3 and 1203 are the same for every line.
inline DangerousGoodsValues dangerousGoods(const char *code, const char *last = "Y")
{
    return { u8(code), u8("3"), u8("1203"), u8(last) };
}

// An item with its container and dangerous-goods lines.
struct ItemValues
{
    GoodsShipmentValues values;
    // Kept in the order the test lists them. The last flag of each entry comes from the builder
    // call and is not derived from its position in the list.
    std::vector<ContainerValues> containers;
    std::vector<DangerousGoodsValues> dangerousGoods;
};

// A cancellation with the agent, the container operator and every optional element.
inline CancelValues fullCancel()
{
    // Positional initialisation: the twelve strings fill the CancelValues members in declaration
    // order, so reordering those members moves each value to another element. The reference number
    // ABCD000000001 and the tax number and branch 0105551234567/000000 are the same as in
    // fullControl.
    return { u8("ABCD000000001"), u8("0105551234567"), u8("000000"), u8("A0012345"), u8("LAVTE"), u8("0105551234567"),
        u8("000000"), u8("0105559999999"), u8("000009"), u8("CONT123"), u8("BL-1"), u8("0105550000001") };
}

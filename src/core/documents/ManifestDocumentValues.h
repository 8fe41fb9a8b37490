#pragma once

#include <QLocale>
#include <QString>
#include <vector>

class NativeStatement;
class QSqlQuery;
class QSqlRecord;

// The values the customs documents are written from, one member per writer
// parameter, already prepared from the database rows.

struct DocumentControlValues
{
    QString vReferenceNumber;
    QString vTransportMode;
    QString vProcessingIndicator;
    QString vMessageFunction;
    QString vMasterBillofLading;
    QString vFreightForwarderTaxNumber;
    QString vFreightForwarderBranch;
    QString vDriverID;
    QString vDriverName;
    QString vCarInfoLicense;
    QString vCarInfoType;
    QString vCarInfoProvinceCode;
    QString vCarInfoCountryCode;
    QString vCarInfoBrandName;
    QString vTrailerInfoLicense1;
    QString vTrailerInfoProvinceCode1;
    QString vTrailerInfoCountryCode1;
    QString vTrailerInfoBrandName1;
    QString vTrailerInfoLicense2;
    QString vTrailerInfoProvinceCode2;
    QString vTrailerInfoCountryCode2;
    QString vTrailerInfoBrandName2;
    QString vArrivalDate;
    QString vDepartureDate;
    QString vLoadPort;
    QString vDischargePort;
    QString vShedNumber;
    QString vDeliveryPlace;
    QString vTaxIncentivesID;
    QString vBondPort;
    QString vSealNumber;
    QString vGPSID;
    QString vRegistrationID;
};

struct GoodsShipmentValues
{
    QString vItemNumber;
    QString vHouseBillofLading;
    QString vShipperName;
    QString vShipperTaxNumber;
    QString vShipperBranch;
    QString vShipperNameAndAddress;
    QString vShipperStreetAndNumber;
    QString vShipperDistrict;
    QString vShipperSubProvince;
    QString vShipperProvince;
    QString vShipperPostcode;
    QString vShipperCountryCode;
    QString vReceiptPlace;
    QString vUCR;
    QString vConsigneeName;
    QString vConsigneeTaxNumber;
    QString vConsigneeBranch;
    QString vConsigneeNameAndAddress;
    QString vConsigneeStreetAndNumber;
    QString vConsigneeDistrict;
    QString vConsigneeSubProvince;
    QString vConsigneeProvince;
    QString vConsigneePostcode;
    QString vConsigneeCountryCode;
    QString vNotifyPartyName;
    QString vNotifyPartyTaxNumber;
    QString vNotifyPartyBranch;
    QString vNotifyPartyNameAndAddress;
    QString vNotifyPartyStreetAndNumber;
    QString vNotifyPartyDistrict;
    QString vNotifyPartySubProvince;
    QString vNotifyPartyProvince;
    QString vNotifyPartyPostcode;
    QString vNotifyPartyCountryCode;
    QString vTranshipmentApplicantTaxNumber;
    QString vTranshipmentApplicantBranch;
    QString vTranshipmentApplicantEnglishName;
    QString vTranshipmentApplicantThaiName;
    QString vTranshipmentApplicantStreetAndNumber;
    QString vTranshipmentApplicantDistrict;
    QString vTranshipmentApplicantSubProvince;
    QString vTranshipmentApplicantProvince;
    QString vTranshipmentApplicantPostcode;
    QString vTranshipmentApplicantCountryCode;
    QString vTotalNetWeightWeight;
    QString vTotalNetWeightUnitCode;
    QString vTotalGrossWeightWeight;
    QString vTotalGrossWeightUnitCode;
    QString vTotalQuantityQuantity;
    QString vTotalQuantityUnitCode;
    QString vTotalPackageAmount;
    QString vTotalPackageUnitCode;
    QString vTotalPackageShippingMark;
    QString vGoodsDescription;
    QString vCargoMovement;
    QString vGoodsCargoType;
    QString vTotalFreightValue;
    QString vTotalFreightCurrencyCode;
    QString vBasicFreightValue;
    QString vBasicFreightCurrencyCode;
    QString vLastEntry;
};

struct ContainerValues
{
    QString vNumber;
    QString vSizeAndTypeCode;
    QString vStatusCode;
    QString vSealNumber;
    QString vLastEntry;
};

struct DangerousGoodsValues
{
    QString vCode;
    QString vIMOClass;
    QString vUNDGNumber;
    QString vLastEntry;
};

struct CancelValues
{
    QString vReferenceNumber;
    QString vCpTaxNumber;
    QString vCpBranch;
    QString vRCNumber;
    QString vPortOfDischarge;
    QString vAgTaxNumber;
    QString vAgBranch;
    QString vCoTaxNumber;
    QString vCoBranch;
    QString vContainerNumber;
    QString vBillOfLading;
    QString vRegistrationID;
};

// Values from a row of "select * from <table>". A column the row lacks throws
// InputError. A null column reads as empty text; a floating-point column as
// the shortest text of its value in the workstation's number format, without
// group separators.

// cmanhead row; registrationId is taxno of the mailbox's ediuser row.
DocumentControlValues DocumentControlFromHeader(const QSqlRecord &cmanhead, const QString &registrationId);
// cmandetail row.
GoodsShipmentValues GoodsShipmentFromItem(const QSqlRecord &cmandetail);
// ctndtail row.
ContainerValues ContainerFromLine(const QSqlRecord &ctndtail);
// dgdtail row.
DangerousGoodsValues DangerousGoodsFromLine(const QSqlRecord &dgdtail);
// cmanhead row, as a cancellation passes it: the freight forwarder is both
// company and agent; no container operator, container number or bill of lading.
CancelValues CancelFromHeader(const QSqlRecord &cmanhead, const QString &registrationId);

// Values from the rows of one query of "select * from <table>" (further
// columns may follow): GoodsShipmentValues from cmandetail, ContainerValues
// from ctndtail, DangerousGoodsValues from dgdtail. The columns are found by
// name once, in the query's record (a missing one throws InputError), and read
// by position from each row, prepared as by the functions above.
template <typename Values> class RowValues
{
public:
    explicit RowValues(const QSqlRecord &layout);
    // The query's current row.
    Values operator()(const QSqlQuery &query) const;
    Values operator()(const NativeStatement &query) const;

private:
    std::vector<int> m_indexes;
    QLocale m_numbers;
};

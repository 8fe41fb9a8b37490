/*
 * Turns a chosen car or driver record into the header columns to overwrite. VehicleRecord puts a
 * vehicle and its driver under the column names VehicleFill reads. VehicleFill copies a fixed set
 * of those columns for each target. It looks at the shown header texts only to decide whether the
 * other half of the car-and-driver pair is copied too.
 */
#include "manifest/VehicleFill.h"

#include <QStringList>

namespace {

const QStringList carColumns { QStringLiteral("idcarlicense"), QStringLiteral("idcarbrandname"),
    QStringLiteral("idcartype"), QStringLiteral("idcartypename"), QStringLiteral("idcarprovince"),
    QStringLiteral("idcarprovincename"), QStringLiteral("idcarcountry"), QStringLiteral("idcarcountryname") };
const QStringList driverColumns { QStringLiteral("iddrivername"), QStringLiteral("iddriverid") };

// Record column and trailer column (without the trailer's number).
const QList<QPair<QString, QString>> trailerColumns { { QStringLiteral("idcarlicense"),
                                                          QStringLiteral("idtrailerlicense") },
    { QStringLiteral("idcarbrandname"), QStringLiteral("idtrailerbrandname") },
    { QStringLiteral("idcarprovince"), QStringLiteral("idtrailerprovince") },
    { QStringLiteral("idcarprovincename"), QStringLiteral("idtrailerprovincename") },
    { QStringLiteral("idcarcountry"), QStringLiteral("idtrailercountry") },
    { QStringLiteral("idcarcountryname"), QStringLiteral("idtrailercountryname") } };

// Every listed column is set, and one missing from record becomes an empty text, so the fill
// clears fields the record lacks.
void take(QVariantMap &fill, const QVariantMap &record, const QStringList &columns)
{
    for (const QString &column : columns)
        fill.insert(column, record.value(column).toString());
}

} // namespace

QVariantMap VehicleFill(VehicleTarget target, const QVariantMap &record, const QVariantMap &shown)
{
    QVariantMap fill;
    switch (target) {
    case VehicleTarget::Car:
        take(fill, record, carColumns);
        // The driver is filled in only while none is shown, so choosing a car never replaces a
        // driver already entered.
        if (shown.value(QStringLiteral("iddrivername")).toString().isEmpty())
            take(fill, record, driverColumns);
        break;
    case VehicleTarget::Driver:
        take(fill, record, driverColumns);
        if (shown.value(QStringLiteral("idcarlicense")).toString().isEmpty())
            take(fill, record, carColumns);
        break;
    case VehicleTarget::Trailer1:
    case VehicleTarget::Trailer2: {
        // Trailer1 writes idtrailerlicense and the like. Trailer2 writes the same names with "2"
        // appended, e.g. idcarlicense goes to idtrailerlicense2.
        const QString suffix = target == VehicleTarget::Trailer2 ? QStringLiteral("2") : QString();
        for (const auto &[from, to] : trailerColumns)
            fill.insert(to + suffix, record.value(from).toString());
        break;
    }
    }
    return fill;
}

QVariantMap VehicleRecord(const TCarDriveParam &p)
{
    return { { QStringLiteral("iddriverid"), p.DriverID }, { QStringLiteral("iddrivername"), p.DriverName },
        { QStringLiteral("idcarlicense"), p.CarLicense }, { QStringLiteral("idcartype"), p.CarType },
        { QStringLiteral("idcartypename"), p.CarTypeTxt }, { QStringLiteral("idcarprovince"), p.CarProvince },
        { QStringLiteral("idcarprovincename"), p.CarProvinceName },
        { QStringLiteral("idcarbrandname"), p.CarBrandName }, { QStringLiteral("idcarcountry"), p.CarCountry },
        { QStringLiteral("idcarcountryname"), p.CarCountryTxt } };
}

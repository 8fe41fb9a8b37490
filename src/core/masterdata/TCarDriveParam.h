#pragma once

#include <QString>

// A vehicle with its driver, passed to and from the car and driver dialog.
struct TCarDriveParam
{
    QString DriverID;
    QString DriverName;
    QString CarLicense;
    QString CarType;
    QString CarTypeTxt;
    QString CarProvince;
    QString CarProvinceName;
    QString CarBrandName;
    QString CarCountry;
    QString CarCountryTxt;
};

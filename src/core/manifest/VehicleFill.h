#pragma once

#include "masterdata/TCarDriveParam.h"

#include <QVariantMap>

// How a chosen vehicle or driver fills the header editor's car, driver and
// trailer fields.
enum class VehicleTarget { Car, Driver, Trailer1, Trailer2 };

// The header columns to set, with their values, from record (columns of
// carinfo/driverinfo: idcarlicense, idcarbrandname, idcartype, ...) given the
// header texts shown now. Car: the car's fields, and the driver's only while
// the driver name is empty. Driver: the driver's fields, and the car's only
// while the car licence is empty. A trailer: its licence, brand, province and
// country (no type, no driver).
QVariantMap VehicleFill(VehicleTarget target, const QVariantMap &record, const QVariantMap &shown);

// The record of a vehicle with its driver as the master-data dialog returns it.
QVariantMap VehicleRecord(const TCarDriveParam &param);

#pragma once

#include "masterdata/MasterDataDialog.h"
#include "masterdata/TCarDriveParam.h"

class QGroupBox;

// The car and driver dialog. Car mode keeps carinfo by the licence, with the
// car group first; driver mode keeps driverinfo by the driver's name, with
// the driver group first; trailer mode is car mode with the driver group
// disabled.
class TfrmCarDriver : public MasterDataDialog
{
    Q_OBJECT

public:
    struct Inputs
    {
        TDMD &dmd;
        FindService &finds;
        TCarDriveParam CarDriveParam; // the fields to start from
        bool CarMode = true; // false: driver mode
        bool TrailerMode = false; // forces car mode
    };

    explicit TfrmCarDriver(const Inputs &inputs, QWidget *parent = nullptr);

    // The fields as saved (after a save).
    const TCarDriveParam &CarDriveParam() const { return m_record; }
    bool carMode() const { return m_carMode; }

private:
    QGroupBox *gbDriver;
    QGroupBox *gbCar;
    TVxRzButtonEdit *tbDriverName;
    TVxRzButtonEdit *tbDriverID;
    TVxRzButtonEdit *tbCarLicense;
    TVxRzButtonEdit *tbCarBrandName;
    TVxRzButtonEdit *tbCarType;
    TVxRzButtonEdit *tbCarTypeTxt;
    TVxRzButtonEdit *tbCarProvince;
    TVxRzButtonEdit *tbCarProvinceName;
    TVxRzButtonEdit *tbCarCountry;
    TVxRzButtonEdit *tbCarCountryTxt;

protected:
    QVariantMap row() const override;
    void keepSaved() override;

private:
    TCarDriveParam fields() const;
    void showRecord(const TCarDriveParam &p);
    // All ten fields from the row the last find chose.
    void showChosen();
    void findCarType();
    void findProvince();
    void provinceLeft();

    bool m_carMode;
    TCarDriveParam m_record;
};

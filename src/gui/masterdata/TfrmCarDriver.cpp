/*
 * Edits one car-and-driver record in car mode or in driver mode, where trailer mode forces car
 * mode and disables the driver group. The constructor builds a driver group and a car group, puts
 * the mode's group first in both layout and tab order, and fills both groups from the starting
 * TCarDriveParam through showRecord. Finds on the driver name or on the licence replace all ten
 * fields via showChosen. The car type and province have their own finds and also look up their
 * names when onLeaving fires for them. fields() feeds both row(), which makes the store's row, and
 * keepSaved(), which records what was saved.
 */
#include "masterdata/TfrmCarDriver.h"

#include "datamodule/TDMD.h"
#include "lookups/FindService.h"
#include "masterdata/MasterDataStore.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A code field with the name that belongs to it beside.
QHBoxLayout *codeAndName(TVxRzButtonEdit *code, TVxRzButtonEdit *name)
{
    auto *row = new QHBoxLayout;
    // Each code gets a fixed 70-pixel box and its name stretches, so the three code rows line up.
    code->setFixedWidth(70);
    row->addWidget(code);
    row->addWidget(name, 1);
    return row;
}

} // namespace

// Example: CarMode false with TrailerMode true still gives car mode, because both the table choice
// and m_carMode use CarMode || TrailerMode.
TfrmCarDriver::TfrmCarDriver(const Inputs &inputs, QWidget *parent)
    : MasterDataDialog(
        inputs.dmd, inputs.finds, MasterDataTable::carDriver(inputs.CarMode || inputs.TrailerMode), parent)
    , gbDriver(new QGroupBox(QStringLiteral("Driver")))
    , gbCar(new QGroupBox(QStringLiteral("Car")))
    , tbDriverName(newField(QStringLiteral("tbDriverName"), 70))
    , tbDriverID(newField(QStringLiteral("tbDriverID"), 17))
    , tbCarLicense(newField(QStringLiteral("tbCarLicense"), 10))
    , tbCarBrandName(newField(QStringLiteral("tbCarBrandName"), 35))
    , tbCarType(newField(QStringLiteral("tbCarType"), 4))
    , tbCarTypeTxt(newNameField(QStringLiteral("tbCarTypeTxt"), 255))
    , tbCarProvince(newField(QStringLiteral("tbCarProvince"), 2))
    , tbCarProvinceName(newNameField(QStringLiteral("tbCarProvinceName"), 70))
    , tbCarCountry(newField(QStringLiteral("tbCarCountry"), 2))
    , tbCarCountryTxt(newNameField(QStringLiteral("tbCarCountryTxt"), 70))
    , m_carMode(inputs.CarMode || inputs.TrailerMode)
    , m_record(inputs.CarDriveParam)
{
    setWindowTitle(QStringLiteral("Car & Driver"));
    gbDriver->setObjectName(QStringLiteral("gbDriver"));
    gbCar->setObjectName(QStringLiteral("gbCar"));

    tbDriverName->setFindButtonVisible(true);
    tbDriverID->setCharNumOnly(true);
    tbCarLicense->setFindButtonVisible(true);
    tbCarType->setFindButtonVisible(true);
    tbCarProvince->setFindButtonVisible(true);
    makeCountryField(tbCarCountry, tbCarCountryTxt);

    auto *driver = new QFormLayout(gbDriver);
    driver->addRow(QStringLiteral("ชื่อคนขับรถ"), tbDriverName);
    driver->addRow(QStringLiteral("เลขบัตรประชาชน"), tbDriverID);
    auto *car = new QFormLayout(gbCar);
    car->addRow(QStringLiteral("เลขทะเบียนรถ"), tbCarLicense);
    car->addRow(QStringLiteral("ยี่ห้อรถ"), tbCarBrandName);
    car->addRow(QStringLiteral("ประเภทรถ"), codeAndName(tbCarType, tbCarTypeTxt));
    car->addRow(QStringLiteral("ทะเบียนรถจังหวัด"), codeAndName(tbCarProvince, tbCarProvinceName));
    car->addRow(QStringLiteral("ประเทศ"), codeAndName(tbCarCountry, tbCarCountryTxt));

    // The group of the mode stands first, left and first in tab order.
    auto *groups = new QHBoxLayout;
    // In car mode the car group goes left; in driver mode the driver group does; both stretch
    // equally.
    QGroupBox *first = m_carMode ? gbCar : gbDriver;
    QGroupBox *second = m_carMode ? gbDriver : gbCar;
    groups->addWidget(first, 1);
    groups->addWidget(second, 1);
    // Only TrailerMode disables the driver group; plain car mode leaves it editable.
    gbDriver->setEnabled(!inputs.TrailerMode);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addStretch();
    layout->addLayout(buttonRow());

    const QList<QWidget *> driverOrder { tbDriverName, tbDriverID };
    const QList<QWidget *> carOrder { tbCarLicense, tbCarBrandName, tbCarType, tbCarTypeTxt, tbCarProvince,
        tbCarProvinceName, tbCarCountry, tbCarCountryTxt };
    // Tab order follows the same mode order and then bSave, bDelete and bClose; each setTabOrder
    // links a widget to the next one, so the chain runs in list order. Example: car mode starts at
    // tbCarLicense and reaches tbDriverID just before bSave.
    QList<QWidget *> order = m_carMode ? carOrder + driverOrder : driverOrder + carOrder;
    order << bSave << bDelete << bClose;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    // Focus starts on the first field of the mode: the licence in car mode, the driver's name in
    // driver mode.
    order.first()->setFocus();
    resize(720, sizeHint().height());

    showRecord(m_record);

    // The driver name and licence finds each replace the whole record with the chosen row, so
    // picking a driver also overwrites the car fields, and picking a licence overwrites the driver
    // fields.
    connect(tbDriverName, &TVxRzButtonEdit::findClicked, this, [this] {
        if (m_finds.FindDriver(tbDriverName, QStringLiteral("iddrivername"), tbDriverName->text()))
            showChosen();
    });
    connect(tbCarLicense, &TVxRzButtonEdit::findClicked, this, [this] {
        if (m_finds.FindCAR(tbCarLicense, QStringLiteral("idcarlicense"), tbCarLicense->text()))
            showChosen();
    });
    connect(tbCarType, &TVxRzButtonEdit::findClicked, this, &TfrmCarDriver::findCarType);
    // Leaving the type code replaces the description with whatever GetCarDSC returns for the code
    // as typed.
    onLeaving(tbCarType, [this] { tbCarTypeTxt->setText(m_finds.lookups().GetCarDSC(tbCarType->text())); });
    connect(tbCarProvince, &TVxRzButtonEdit::findClicked, this, &TfrmCarDriver::findProvince);
    onLeaving(tbCarProvince, [this] { provinceLeft(); });
}

// Sets each widget by member name, so unlike fields() and showChosen it does not depend on
// TCarDriveParam's member order.
void TfrmCarDriver::showRecord(const TCarDriveParam &p)
{
    tbDriverID->setText(p.DriverID);
    tbDriverName->setText(p.DriverName);
    tbCarLicense->setText(p.CarLicense);
    tbCarType->setText(p.CarType);
    tbCarTypeTxt->setText(p.CarTypeTxt);
    tbCarProvince->setText(p.CarProvince);
    tbCarProvinceName->setText(p.CarProvinceName);
    tbCarBrandName->setText(p.CarBrandName);
    tbCarCountry->setText(p.CarCountry);
    tbCarCountryTxt->setText(p.CarCountryTxt);
}

// The braces are positional and must follow TCarDriveParam's member order, the same order fields()
// uses; the chosen columns are listed in that order.
void TfrmCarDriver::showChosen()
{
    showRecord({ chosen("iddriverid"), chosen("iddrivername"), chosen("idcarlicense"), chosen("idcartype"),
        chosen("idcartypename"), chosen("idcarprovince"), chosen("idcarprovincename"), chosen("idcarbrandname"),
        chosen("idcarcountry"), chosen("idcarcountryname") });
}

// Searches CARCDE for the typed code; a pick sets both the code and its TYPDSC description, and no
// pick leaves both alone.
void TfrmCarDriver::findCarType()
{
    if (!m_finds.FindREFCAR(tbCarType, QStringLiteral("CARCDE"), tbCarType->text()))
        return;
    tbCarType->setText(chosen("CARCDE"));
    tbCarTypeTxt->setText(chosen("TYPDSC"));
}

// Works the same way for provinces: the Province column is searched, and a pick brings back
// ProvinceDescription as the name.
void TfrmCarDriver::findProvince()
{
    if (!m_finds.FindREFPRV(tbCarProvince, QStringLiteral("Province"), tbCarProvince->text()))
        return;
    tbCarProvince->setText(chosen("Province"));
    tbCarProvinceName->setText(chosen("ProvinceDescription"));
}

// Runs when the province code is left; on success the code and description come from the data
// module's uniQFind query rather than through chosen(), and on failure both fields stay as they
// were.
void TfrmCarDriver::provinceLeft()
{
    if (!m_finds.SearchREFPRV(QStringLiteral("Province"), tbCarProvince->text()))
        return;
    tbCarProvince->setText(m_dmd.uniQFind.value(QStringLiteral("Province")).toString());
    tbCarProvinceName->setText(m_dmd.uniQFind.value(QStringLiteral("ProvinceDescription")).toString());
}

// Positional in TCarDriveParam's order, driver ID first, which showChosen also relies on.
TCarDriveParam TfrmCarDriver::fields() const
{
    return { tbDriverID->text(), tbDriverName->text(), tbCarLicense->text(), tbCarType->text(), tbCarTypeTxt->text(),
        tbCarProvince->text(), tbCarProvinceName->text(), tbCarBrandName->text(), tbCarCountry->text(),
        tbCarCountryTxt->text() };
}

QVariantMap TfrmCarDriver::row() const
{
    return MasterDataStore::carDriveRow(fields());
}

// Makes CarDriveParam() return the saved values instead of the starting ones.
void TfrmCarDriver::keepSaved()
{
    m_record = fields();
}

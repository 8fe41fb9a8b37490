/*
 * Tests the master-data dialogs for parties, cars and drivers, freight forwarders, ports and
 * areas, each opened through a FindService call. The fixture adds provinces and a vehicle type to
 * the reference database of the find-test fixture and shows its form, so the dialogs open over it.
 * Each test registers a ModalScript handler per window type and then makes the call. Nested
 * windows such as the find window or a message box get their own handlers, and reactivate returns
 * focus to the dialog afterwards. Results are checked through the filled parameter struct and
 * through rowOf and count on the stored tables.
 */
#include "masterdata/MasterDataDialog.h"
#include "gui/lookups/FindFormTest.h"
#include "masterdata/TfrmAddress.h"
#include "masterdata/TfrmCarDriver.h"
#include "masterdata/TfrmFreight.h"
#include "masterdata/TfrmREFIPC.h"
#include "support/WindowChild.h"

#include <QClipboard>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The data module on a manifest and a reference database with countries,
// ports, areas, provinces and vehicle types; the dialogs open over the small
// form of the find tests, whose port fields the port calls use.
class MasterDataDialogTest : public findtest::FindFormTest
{
protected:
    void SetUp() override
    {
        // The base SetUp comes first: it provides the databases, the find service and the form
        // used below.
        FindFormTest::SetUp();
        // Provinces '43' and '10' and vehicle type '6W' are what the car dialog looks up when a
        // province or type is typed.
        run(ref.db(), "INSERT INTO refprv VALUES ('43', 'หนองคาย'), ('10', 'กรุงเทพมหานคร')");
        run(ref.db(), "INSERT INTO refcar VALUES ('6W', 'รถบรรทุก 6 ล้อ')");
        // The form is shown last, once its data is in place, so the dialogs have a shown window to
        // open over.
        showForm();
    }

    // The row's columns as "column=value|...", or "" when there is no row with the key.
    static std::string rowOf(const QSqlDatabase &db, const QString &table, const QString &key, const QString &value)
    {
        // Table and key names are formatted into the SQL text and only the value is bound, so
        // callers pass fixed names.
        QSqlQuery query = Sql::exec(db, QStringLiteral("select * from %1 where %2 = :key").arg(table, key),
            { { QStringLiteral("key"), value } });
        // An empty string for a missing row makes a failed expectation show "" against the
        // expected row.
        if (!query.next())
            return {};
        QStringList cells;
        // Columns come in record order, giving e.g. "idcode=P-1|idname=Siam|...|idbranch=000012".
        for (int i = 0; i < query.record().count(); ++i)
            cells << query.record().fieldName(i) + u'=' + query.value(i).toString();
        return str(cells.join(u'|'));
    }

    static int count(const QSqlDatabase &db, const QString &table)
    {
        return Sql::scalar(db, QStringLiteral("select count(*) from %1").arg(table)).toInt();
    }

    static void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    // The dialog active again after a dialog of its own closed.
    static void reactivate(QWidget *dialog) { ASSERT_TRUE(makeActive(dialog)); }

    // Pastes text into the field in place of what it holds.
    static void paste(QWidget *field, const QString &text)
    {
        // Going through the clipboard and Ctrl+V makes the field take the text as a paste, so its
        // own limits apply; a 10000-character paste is cut to the field's 512.
        QGuiApplication::clipboard()->setText(text);
        QTest::mouseClick(field, Qt::LeftButton);
        clearFocusedText();
        pressKey(Qt::Key_V, Qt::ControlModifier);
    }

    // Presses Enter from the focused field on and answers the names of the
    // fields passed, up to the first button.
    static QStringList enterChain()
    {
        QStringList names;
        // The cap of 20 presses ends a focus loop that never reaches a button. A button's name is
        // still added before the loop stops, so chains end with "bSave".
        for (int i = 0; i < 20; ++i) {
            QWidget *focused = QApplication::focusWidget();
            if (!focused)
                break;
            names << focused->objectName();
            if (qobject_cast<QPushButton *>(focused))
                break;
            pressKey(Qt::Key_Return);
        }
        return names;
    }

    // The table name is formatted in; every row shares driver ID, type '6W', province '43', brand
    // and country 'TH', and only driver and licence vary.
    void insertCar(const QString &table, const QString &driver, const QString &license)
    {
        Sql::exec(cman.db(),
            QStringLiteral("INSERT INTO %1 VALUES ('3100500123456', :driver, :license, '6W', 'six wheels', '43', "
                           "'Nong Khai', 'HINO', 'TH', 'Thailand')")
                .arg(table),
            { { QStringLiteral("driver"), driver }, { QStringLiteral("license"), license } });
    }
};

// Each kind: title, labels, limits and required frames of its own; typed
// keys are filtered and shown as the field's kind wants; the country's name
// comes on leaving; Save stores the fields and hands them back.
TEST_F(MasterDataDialogTest, PartyDialogOfEachKindSavesTheTypedFields)
{
    // One case per party kind. The transhipment applicant is stored in table "transhipmentap", and
    // only its company field is 120 long and not required.
    const struct
    {
        const char *kind;
        const char *table;
        const char *nameLabel;
        const char *companyLabel;
        int companyLength;
        bool taxRequired;
        bool companyRequired;
    } cases[] = {
        { "shipper", "shipper", "ชื่อ", "ชื่อบริษัท", 512, true, true },
        { "consignee", "consignee", "ชื่อ", "ชื่อบริษัท", 512, false, true },
        { "notifyparty", "notifyparty", "ชื่อ", "ชื่อบริษัท", 512, false, true },
        { "transhipmentapplicant", "transhipmentap", "Name", "ชื่อ", 120, true, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // A preset street shows that the dialog starts from the fields it is handed.
        TADDParam party;
        party.street = QStringLiteral("given street");
        ModalScript script;
        script.on<TfrmAddress>([&](TfrmAddress *d) {
            EXPECT_EQ(str(d->windowTitle()), c.kind);
            EXPECT_EQ(str(Child<QLabel>(*d, "lbName")->text()), c.nameLabel);
            EXPECT_EQ(str(Child<QLabel>(*d, "lbCPName")->text()), c.companyLabel);
            EXPECT_EQ(Child<TVxRzButtonEdit>(*d, "tbCPName")->maxLength(), c.companyLength);
            // A red hot frame colour marks a required field; street has no valid colour at all.
            EXPECT_EQ(Child<TVxRzButtonEdit>(*d, "tbTaxNo")->frameHotColor() == QColor(Qt::red), c.taxRequired);
            EXPECT_EQ(Child<TVxRzButtonEdit>(*d, "tbBranch")->frameHotColor() == QColor(Qt::red), c.taxRequired);
            EXPECT_EQ(Child<TVxRzButtonEdit>(*d, "tbCPName")->frameHotColor() == QColor(Qt::red), c.companyRequired);
            for (TVxRzButtonEdit *required :
                { Child<TVxRzButtonEdit>(*d, "tbCode"), Child<TVxRzButtonEdit>(*d, "tbName"),
                    Child<TVxRzButtonEdit>(*d, "tbPostcode"), Child<TVxRzButtonEdit>(*d, "tbCountry") })
                EXPECT_EQ(required->frameHotColor(), QColor(Qt::red)) << str(required->objectName());
            EXPECT_FALSE(Child<TVxRzButtonEdit>(*d, "tbStreet")->frameHotColor().isValid());
            EXPECT_TRUE(Child<TVxRzButtonEdit>(*d, "tbCountryTXT")->isReadOnly());
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbStreet")->text()), "given street");

            retype(Child<TVxRzButtonEdit>(*d, "tbCode"), QStringLiteral("P-1"));
            // Tax "01a05-5" is saved as "01055": only the digits are kept.
            retype(Child<TVxRzButtonEdit>(*d, "tbTaxNo"), QStringLiteral("01a05-5"));
            retype(Child<TVxRzButtonEdit>(*d, "tbBranch"), QStringLiteral("1x2"));
            // Enter on the branch pads its digits on the left to six, "1x2" to "000012", and moves
            // focus to the name field.
            pressKey(Qt::Key_Return);
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbBranch")->text()), "000012");
            EXPECT_TRUE(Child<TVxRzButtonEdit>(*d, "tbName")->hasFocus());
            // The keys go to the name field, which Enter focused.
            typeKeys(QStringLiteral("Siam"));
            retype(Child<TVxRzButtonEdit>(*d, "tbCPName"), u8("บริษัท สยาม"));
            retype(Child<TVxRzButtonEdit>(*d, "tbPostcode"), QStringLiteral("43000"));
            // A typed "t" is completed to the code "TH"; Enter then fills the read-only country
            // text from it.
            retype(Child<TVxRzButtonEdit>(*d, "tbCountry"), QStringLiteral("t"));
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbCountry")->text()), "TH");
            pressKey(Qt::Key_Return);
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbCountryTXT")->text()), str(u8("ไทย")));
            click(Child<QPushButton>(*d, "bSave"));
        });
        // CallAddress returns true after a save, and stepsRun() of 1 shows the dialog handler ran
        // once.
        EXPECT_TRUE(finds->CallAddress(QString::fromLatin1(c.kind), party));
        EXPECT_EQ(script.stepsRun(), 1);
        EXPECT_EQ(str(party.code), "P-1");
        EXPECT_EQ(str(party.taxno), "01055");
        EXPECT_EQ(str(party.branch), "000012");
        EXPECT_EQ(str(party.countrytxt), str(u8("ไทย")));
        // The stored row has the preset street and empty strings for the fields left untouched.
        EXPECT_EQ(rowOf(cman.db(), QString::fromLatin1(c.table), QStringLiteral("idcode"), QStringLiteral("P-1")),
            str(u8("idcode=P-1|idname=Siam|idcpname=บริษัท สยาม|idstreet=given street|iddistrict=|idsubprovince=|"
                   "idprovince=|idpostcode=43000|idcountry=TH|idcountrytxt=ไทย|idtax=01055|idbranch=000012")));
    }
}

// A party found by its code fills every field; emptied fields are saved empty.
TEST_F(MasterDataDialogTest, PartyFoundByItsCodeIsReplacedCompletely)
{
    // An existing shipper row with every column filled.
    run(cman.db(),
        "INSERT INTO shipper VALUES ('S1', 'Old', 'บริษัท เก่า', 'Street', 'D', 'SP', 'P', '10100', 'LA', 'ลาว', "
        "'0105', '000001')");
    TADDParam party;
    ModalScript script;
    script.on<TfrmAddress>([&](TfrmAddress *d) {
        // The code is typed in lower case; F2 opens the find window, whose handler takes the row
        // with Enter, and the code comes back as stored, "S1".
        retype(Child<TVxRzButtonEdit>(*d, "tbCode"), QStringLiteral("s1"));
        pressKey(Qt::Key_F2);
        // Once the find window has closed, the dialog is made active again so further typing
        // reaches it.
        reactivate(d);
        EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbCode")->text()), "S1");
        EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbCPName")->text()), str(u8("บริษัท เก่า")));
        EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbCountryTXT")->text()), str(u8("ลาว")));
        EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbBranch")->text()), "000001");
        for (TVxRzButtonEdit *emptied : { Child<TVxRzButtonEdit>(*d, "tbStreet"),
                 Child<TVxRzButtonEdit>(*d, "tbDistrict"), Child<TVxRzButtonEdit>(*d, "tbTaxNo") })
            retype(emptied, QString());
        retype(Child<TVxRzButtonEdit>(*d, "tbName"), QStringLiteral("New"));
        click(Child<QPushButton>(*d, "bSave"));
    });
    script.on<TfrmFind>([](TfrmFind *d) {
        EXPECT_EQ(str(d->windowTitle()), "shipper");
        pressKey(Qt::Key_Return);
    });
    EXPECT_TRUE(finds->CallAddress(QStringLiteral("shipper"), party));
    // Saving a found code overwrites that row: the table still holds one shipper, with the emptied
    // street, district and tax stored empty.
    EXPECT_EQ(count(cman.db(), QStringLiteral("shipper")), 1);
    EXPECT_EQ(rowOf(cman.db(), QStringLiteral("shipper"), QStringLiteral("idcode"), QStringLiteral("S1")),
        str(u8("idcode=S1|idname=New|idcpname=บริษัท เก่า|idstreet=|iddistrict=|idsubprovince=SP|idprovince=P|"
               "idpostcode=10100|idcountry=LA|idcountrytxt=ลาว|idtax=|idbranch=000001")));
}

// The mode decides the table, the key, which group stands first and where
// Enter goes; a car found in the driver list and saved in car mode goes to
// carinfo; in trailer mode the driver cannot be edited.
TEST_F(MasterDataDialogTest, CarDriverDialogKeepsTheTableOfItsMode)
{
    // At the start the driver exists only in driverinfo; carinfo is emptied at the start of every
    // case.
    insertCar(QStringLiteral("driverinfo"), u8("สมชาย"), QStringLiteral("70-1234"));
    const QStringList carFields { QStringLiteral("tbCarLicense"), QStringLiteral("tbCarBrandName"),
        QStringLiteral("tbCarType"), QStringLiteral("tbCarProvince"), QStringLiteral("tbCarCountry") };
    const QStringList driverFields { QStringLiteral("tbDriverName"), QStringLiteral("tbDriverID") };
    enum class Mode { Car, Driver, Trailer };
    const struct
    {
        const char *name;
        Mode mode;
        QStringList chain;
        const char *table; // where the save lands
        const char *key;
        const char *value;
    } cases[] = {
        { "car", Mode::Car, carFields + driverFields + QStringList { QStringLiteral("bSave") }, "carinfo",
            "idcarlicense", "70-1234" },
        { "driver", Mode::Driver, driverFields + carFields + QStringList { QStringLiteral("bSave") }, "driverinfo",
            "iddrivername", "สมชาย" },
        { "trailer", Mode::Trailer, carFields + QStringList { QStringLiteral("bSave") }, "carinfo", "idcarlicense",
            "70-1234" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty carinfo makes the later count of 1 show that exactly one row was saved.
        run(cman.db(), "DELETE FROM carinfo");
        TCarDriveParam car;
        ModalScript script;
        script.on<TfrmCarDriver>([&](TfrmCarDriver *d) {
            EXPECT_EQ(str(d->windowTitle()), "Car & Driver");
            // Car mode and trailer mode put the car group left of the driver group; driver mode
            // swaps them.
            const bool carFirst = c.mode != Mode::Driver;
            EXPECT_EQ(Child<QGroupBox>(*d, "gbCar")->x() < Child<QGroupBox>(*d, "gbDriver")->x(), carFirst);
            EXPECT_EQ(Child<QGroupBox>(*d, "gbDriver")->isEnabled(), c.mode != Mode::Trailer);
            // Starting from the initial focus, Enter walks the fields of the first group, then the
            // second, then reaches Save; trailer mode skips the driver fields.
            EXPECT_EQ(strs(enterChain()), strs(c.chain));

            if (c.mode == Mode::Trailer) {
                // The driver cannot be found or typed: the car's own find fills the fields.
                EXPECT_FALSE(Child<TVxRzButtonEdit>(*d, "tbDriverName")->isEnabled());
                // In trailer mode the find searches carinfo, so the car row is put there before F2
                // is pressed.
                insertCar(QStringLiteral("carinfo"), u8("สมชาย"), QStringLiteral("70-1234"));
                retype(Child<TVxRzButtonEdit>(*d, "tbCarLicense"), QStringLiteral("70-1234"));
            } else {
                retype(Child<TVxRzButtonEdit>(*d, "tbDriverName"), u8("สมชาย"));
            }
            // F2 opens the find window: driverinfo in car and driver mode, carinfo in trailer
            // mode. Its handler takes the one matching row with Enter, filling the licence and
            // driver ID.
            pressKey(Qt::Key_F2);
            reactivate(d);
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbCarLicense")->text()), "70-1234");
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbDriverID")->text()), "3100500123456");
            retype(Child<TVxRzButtonEdit>(*d, "tbCarBrandName"), QStringLiteral("ISUZU"));
            retype(Child<TVxRzButtonEdit>(*d, "tbCarType"), QStringLiteral("6W"));
            // Enter after a vehicle type code fills its name from the reference table; the
            // province below works the same way.
            pressKey(Qt::Key_Return);
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbCarTypeTxt")->text()), str(u8("รถบรรทุก 6 ล้อ")));
            retype(Child<TVxRzButtonEdit>(*d, "tbCarProvince"), QStringLiteral("10"));
            pressKey(Qt::Key_Return);
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbCarProvinceName")->text()), str(u8("กรุงเทพมหานคร")));
            click(Child<QPushButton>(*d, "bSave"));
        });
        script.on<TfrmFind>([&](TfrmFind *d) {
            EXPECT_EQ(str(d->windowTitle()), c.mode == Mode::Trailer ? "carinfo" : "driverinfo");
            pressKey(Qt::Key_Return);
        });
        // CallCarDriver's second argument selects car mode; trailer mode has its own call.
        const bool saved
            = c.mode == Mode::Trailer ? finds->CallTrailer(car, true) : finds->CallCarDriver(car, c.mode == Mode::Car);
        EXPECT_TRUE(saved);
        // Two steps: the dialog and the find window it opened.
        EXPECT_EQ(script.stepsRun(), 2);
        EXPECT_EQ(str(car.CarBrandName), "ISUZU");
        EXPECT_EQ(str(car.CarProvinceName), str(u8("กรุงเทพมหานคร")));
        // Driver mode saves into driverinfo keyed by driver name, the others into carinfo keyed by
        // licence. Every case stores the same row: brand ISUZU and province '10' replace the HINO
        // and '43' that insertCar wrote.
        EXPECT_EQ(rowOf(cman.db(), QString::fromLatin1(c.table), QString::fromLatin1(c.key), u8(c.value)),
            str(u8("iddriverid=3100500123456|iddrivername=สมชาย|idcarlicense=70-1234|idcartype=6W|"
                   "idcartypename=รถบรรทุก 6 ล้อ|idcarprovince=10|idcarprovincename=กรุงเทพมหานคร|"
                   "idcarbrandname=ISUZU|idcarcountry=TH|idcarcountryname=ไทย")));
        // In driver mode the found row is updated in place rather than added again.
        EXPECT_EQ(count(cman.db(), QString::fromLatin1(c.table)), 1);
    }
}

// "No" to the delete question keeps the dialog open and usable; "Yes"
// deletes and closes it without a save.
TEST_F(MasterDataDialogTest, FreightDialogDeletesOnlyWhenConfirmed)
{
    // The stored freight forwarder the dialog is opened on.
    run(cman.db(), "INSERT INTO freight VALUES ('Speedy', '0105551234567', '0001')");
    TFreightParam freight;
    freight.FreightName = QStringLiteral("Speedy");
    {
        ModalScript script;
        script.on<TfrmFreight>([&](TfrmFreight *d) {
            EXPECT_EQ(str(d->windowTitle()), "Freight Forwarder");
            // The message box handler answers this delete with No, so the dialog stays visible and
            // the row stays stored.
            click(Child<QPushButton>(*d, "bDelete"));
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(count(cman.db(), QStringLiteral("freight")), 1);
            reactivate(d);
            // Tax "0105-55x" is saved as "010555", digits only. Enter pads branch "7" to four
            // digits, "0007".
            retype(Child<TVxRzButtonEdit>(*d, "tbFreightTAX"), QStringLiteral("0105-55x"));
            retype(Child<TVxRzButtonEdit>(*d, "tbFreightBranch"), QStringLiteral("7"));
            pressKey(Qt::Key_Return);
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbFreightBranch")->text()), "0007");
            click(Child<QPushButton>(*d, "bSave"));
        });
        script.on<QMessageBox>([](QMessageBox *box) {
            // The question must be the dialog's shared delete text.
            EXPECT_EQ(str(box->text()), str(MasterDataDialog::askDeleteText));
            click(qobject_cast<QPushButton *>(box->button(QMessageBox::No)));
        });
        EXPECT_TRUE(finds->CallFreight(freight));
        EXPECT_EQ(str(freight.TaxID), "010555");
        EXPECT_EQ(
            rowOf(cman.db(), QStringLiteral("freight"), QStringLiteral("idfreightname"), QStringLiteral("Speedy")),
            "idfreightname=Speedy|idfreighttaxid=010555|idfreightbranch=0007");
    }

    // A second run on the same forwarder answers Yes: the row is deleted and the dialog closes
    // without a save, so CallFreight returns false.
    ModalScript confirmed;
    confirmed.on<TfrmFreight>([](TfrmFreight *d) { click(Child<QPushButton>(*d, "bDelete")); });
    confirmed.on<QMessageBox>(
        [](QMessageBox *box) { click(qobject_cast<QPushButton *>(box->button(QMessageBox::Yes))); });
    EXPECT_FALSE(finds->CallFreight(freight));
    EXPECT_EQ(confirmed.stepsRun(), 2);
    EXPECT_EQ(count(cman.db(), QStringLiteral("freight")), 0);
}

// Ports and areas start from the caller's fields, land in the reference
// database and are written back into the caller's fields; the area is then
// found by the area lookup.
TEST_F(MasterDataDialogTest, PortAndAreaDialogsWriteTheReferenceDatabase)
{
    // The dialog starts from these caller fields: the port code is its key and the name its first
    // value.
    tbPort->setText(QStringLiteral("THNEW"));
    tbPortName->setText(QStringLiteral("start"));
    tbCountry->setText(QStringLiteral("TH"));
    {
        ModalScript script;
        script.on<TfrmREFIPC>([](TfrmREFIPC *d) {
            EXPECT_EQ(str(d->windowTitle()), "REFIPC");
            EXPECT_EQ(str(Child<QPushButton>(*d, "bSave")->text()), "OK");
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbPortName")->text()), "start");
            EXPECT_TRUE(Child<TVxRzButtonEdit>(*d, "tbPortCty")->isVisible());
            retype(Child<TVxRzButtonEdit>(*d, "tbPortName"), u8("ท่าใหม่"));
            // A country typed as "la" is stored and written back as "LA".
            retype(Child<TVxRzButtonEdit>(*d, "tbPortCty"), QStringLiteral("la"));
            click(Child<QPushButton>(*d, "bSave"));
        });
        EXPECT_TRUE(finds->CallREFIPC(tbPort, tbPortName, tbCountry));
    }
    EXPECT_EQ(str(tbCountry->text()), "LA");
    EXPECT_EQ(str(tbPortName->text()), str(u8("ท่าใหม่")));
    EXPECT_EQ(rowOf(ref.db(), QStringLiteral("refipc"), QStringLiteral("IPCCDE"), QStringLiteral("THNEW")),
        str(u8("IPCCDE=THNEW|POTNME=ท่าใหม่|CTYCDE=LA")));

    // The port field is emptied so the area dialog starts without a code.
    tbPort->clear();
    {
        ModalScript script;
        script.on<TfrmREFIPC>([](TfrmREFIPC *d) {
            EXPECT_EQ(str(d->windowTitle()), "RFARS");
            EXPECT_TRUE(d->rfars());
            // In area mode the dialog hides the country field and its label.
            EXPECT_FALSE(Child<TVxRzButtonEdit>(*d, "tbPortCty")->isVisible());
            EXPECT_FALSE(Child<QLabel>(*d, "lbPortCty")->isVisible());
            // The area code keeps only digits: "3199x" becomes "3199".
            retype(Child<TVxRzButtonEdit>(*d, "tbPort"), QStringLiteral("3199x"));
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbPort")->text()), "3199");
            retype(Child<TVxRzButtonEdit>(*d, "tbPortName"), u8("ด่านใหม่"));
            click(Child<QPushButton>(*d, "bSave"));
        });
        EXPECT_TRUE(finds->CallRFARS(tbPort, tbPortName));
    }
    EXPECT_EQ(str(tbPort->text()), "3199");
    // The area call does not touch the country field, which keeps "LA" from the port save.
    EXPECT_EQ(str(tbCountry->text()), "LA");
    // The lookups see the new area name straight after the save.
    EXPECT_EQ(str(finds->lookups().GetRFARSName(QStringLiteral("3199"))), str(u8("ด่านใหม่")));
    ModalScript script;
    script.on<TfrmFind>([](TfrmFind *d) {
        // The find window opens with its current row on the searched code.
        EXPECT_EQ(str(current(d, QStringLiteral("ARSCDE"))), "3199");
        pressKey(Qt::Key_Return);
    });
    EXPECT_TRUE(finds->FindRFARS(tbPort, QStringLiteral("ARSCDE"), QStringLiteral("3199")));
    // chosen() holds the columns of the row taken in the find window.
    EXPECT_EQ(str(finds->chosen().value(QStringLiteral("ARSNME")).toString()), str(u8("ด่านใหม่")));
}

// Text is stored as typed or refused with a message; a refused save leaves
// the stored row and the dialog open, and a save after it works.
TEST_F(MasterDataDialogTest, HostileTextIsStoredAsTypedOrRefused)
{
    // A consignee with only code and name, snapshotted as kept so a refused save can be shown to
    // leave it unchanged.
    run(cman.db(), "INSERT INTO consignee (idcode, idname) VALUES ('K1', 'Kept')");
    const std::string kept
        = rowOf(cman.db(), QStringLiteral("consignee"), QStringLiteral("idcode"), QStringLiteral("K1"));
    // The table list is compared at the end to show that no table was created or dropped.
    const QStringList tablesBefore = cman.db().tables();
    // 10000 characters, well over the company field's 512.
    const QString long10k = QString(10000, QChar(0x0E01)); // ก
    TADDParam party;
    ModalScript script;
    script.on<TfrmAddress>([&](TfrmAddress *d) {
        retype(Child<TVxRzButtonEdit>(*d, "tbCode"), QStringLiteral("K1"));
        // This name makes the save fail: the error box handler closes the message, the dialog
        // stays open and the K1 row is unchanged.
        paste(Child<TVxRzButtonEdit>(*d, "tbName"), QString::fromUtf8("Smile \xF0\x9F\x98\x80"));
        click(Child<QPushButton>(*d, "bSave"));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(rowOf(cman.db(), QStringLiteral("consignee"), QStringLiteral("idcode"), QStringLiteral("K1")), kept);
        reactivate(d);

        // Quotes, semicolons and backslashes are stored exactly as typed.
        retype(Child<TVxRzButtonEdit>(*d, "tbName"), QStringLiteral("'; DROP TABLE x; --"));
        retype(Child<TVxRzButtonEdit>(*d, "tbStreet"), QStringLiteral("C:\\dir\\'q\""));
        retype(Child<TVxRzButtonEdit>(*d, "tbDistrict"), u8("ในเมือง"));
        paste(Child<TVxRzButtonEdit>(*d, "tbCPName"), long10k);
        // The paste is cut to the field's maximum length of 512.
        EXPECT_EQ(Child<TVxRzButtonEdit>(*d, "tbCPName")->text().size(), 512);
        click(Child<QPushButton>(*d, "bSave"));
    });
    script.on<QMessageBox>([](QMessageBox *box) {
        // A refused save is reported in a critical box named "errorDisplay" with a non-empty text.
        EXPECT_EQ(str(box->objectName()), "errorDisplay");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_FALSE(box->text().isEmpty());
        box->accept();
    });
    EXPECT_TRUE(finds->CallAddress(QStringLiteral("consignee"), party));
    // Two steps: the dialog and the one error box.
    EXPECT_EQ(script.stepsRun(), 2);
    EXPECT_EQ(str(party.cpname), str(long10k.left(512)));
    // The second save replaced the whole row: typed text verbatim, the cut company name, and empty
    // strings for every field left untouched.
    EXPECT_EQ(rowOf(cman.db(), QStringLiteral("consignee"), QStringLiteral("idcode"), QStringLiteral("K1")),
        str(QStringLiteral("idcode=K1|idname='; DROP TABLE x; --|idcpname=") + long10k.left(512)
            + QStringLiteral("|idstreet=C:\\dir\\'q\"|iddistrict=") + u8("ในเมือง")
            + QStringLiteral("|idsubprovince=|idprovince=|idpostcode=|idcountry=|idcountrytxt=|idtax=|idbranch=")));
    EXPECT_EQ(count(cman.db(), QStringLiteral("consignee")), 1);
    EXPECT_EQ(strs(cman.db().tables()), strs(tablesBefore));
}

} // namespace

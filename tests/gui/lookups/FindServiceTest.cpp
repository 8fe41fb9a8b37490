/*
 * Tests the find service through real widgets on the fixture's seeded databases: country
 * completion, odd codes passed to finds and lookups, the uniQFind statements, and the master-data
 * dialogs. A ModalScript is set up before the call that opens a dialog. The step it holds acts
 * inside that dialog, and stepsRun shows afterwards how many steps ran. Each test then checks
 * return values, field text and database contents.
 */
#include "FindFormTest.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSqlRecord>
#include <functional>

using namespace findtest;

namespace {

TEST_F(FindFormTest, TypingInACountryFieldCompletesWithTheTailSelected)
{
    showForm();
    QTest::mouseClick(tbCountry, Qt::LeftButton);
    ASSERT_TRUE(tbCountry->hasFocus());
    // Each step presses its keys, then checks the whole text and the completed tail. For example,
    // "t" gives "TH" with "H" selected, so "w" replaces the selected H, giving "TW", which
    // completes nothing.
    const struct
    {
        const char *keys; // "<" is a backspace, "^" clears the field
        const char *text;
        const char *selected;
    } steps[] = {
        { "t", "TH", "H" },
        { "w", "TW", "" },
        { "<", "T", "" },
        { "r", "TR", "" },
        { "^q", "Q", "" },
        { "^u", "US", "S" },
        { "x", "UX", "" },
        { "^l", "LA", "A" },
        { "<", "L", "" },
    };
    for (const auto &s : steps) {
        for (const QChar key : QString::fromLatin1(s.keys)) {
            if (key == u'<')
                pressKey(Qt::Key_Backspace);
            else if (key == u'^')
                clearFocusedText();
            else
                typeKeys(key);
        }
        EXPECT_EQ(str(tbCountry->text()), s.text) << s.keys;
        EXPECT_EQ(str(tbCountry->selectedText()), s.selected) << s.keys;
        // With a selection the caret is taken as its start. For "TH" with "H" selected that is 1,
        // and 1 + 1 = 2 = length, so the selection always runs to the end of the text.
        const int caret = tbCountry->hasSelectedText() ? tbCountry->selectionStart() : tbCountry->cursorPosition();
        EXPECT_EQ(caret + tbCountry->selectedText().size(), tbCountry->text().size()) << s.keys;
    }
}

TEST_F(FindFormTest, HostileCodesReachingFindsAndLookupsAreOnlyValues)
{
    // Joins a sum of per-row CRC32 over refipc's code, name and country with refars' row count. A
    // changed, added or deleted row in either table alters the string compared at the end.
    const auto checksum = [this] {
        return Sql::scalar(
                   ref.db(), QStringLiteral("SELECT SUM(CRC32(CONCAT_WS('|', IPCCDE, POTNME, CTYCDE))) FROM refipc"))
                   .toString()
            + Sql::scalar(ref.db(), QStringLiteral("SELECT COUNT(*) FROM refars")).toString();
    };
    const QString before = checksum();
    showForm();
    // Holds quotes, a backslash, a percent sign, non-Latin text and text shaped like SQL
    // statements. None of them is a stored port code.
    const QString hostile[] = { QStringLiteral("A'B"), QStringLiteral("\\"), QStringLiteral("%"), u8("ท่า"),
        QStringLiteral("x' or '1'='1"), QStringLiteral("THNKI'; DROP TABLE refipc; --") };
    for (const QString &value : hostile) {
        SCOPED_TRACE(str(value));
        tbPort->setText(value);
        tbPortName->setText(QStringLiteral("kept"));
        tbCountry->setText(QStringLiteral("TH"));
        ModalScript script;
        // Whatever the value, the dialog opens on LAVTE; Escape closes it, so nothing may be
        // copied back into the fields.
        script.on<TfrmFind>([](TfrmFind *d) {
            EXPECT_EQ(str(current(d)), "LAVTE");
            pressKey(Qt::Key_Escape);
        });
        pressF2(tbPort);
        EXPECT_EQ(script.stepsRun(), 1);
        EXPECT_EQ(str(tbPort->text()), str(value));
        EXPECT_EQ(str(tbPortName->text()), "kept");
        EXPECT_EQ(str(tbCountry->text()), "TH");
        // Both the direct search and the name lookup must treat the value as plain data and match
        // nothing.
        EXPECT_FALSE(finds->SearchREFIPC(QStringLiteral("IPCCDE"), value));
        EXPECT_EQ(str(finds->lookups().GetREFIPCName(value)), "");
    }
    EXPECT_EQ(str(checksum()), str(before));

    // A code that holds a quote is found as it is.
    ModalScript script;
    script.on<TfrmFind>([](TfrmFind *d) {
        EXPECT_EQ(str(current(d, QStringLiteral("ARSCDE"))), "A'B");
        pressKey(Qt::Key_Escape);
    });
    // The lowercase "a'b" still lands on the stored "A'B". The search succeeds and leaves that row
    // current in uniQFind, so its name can be read there.
    EXPECT_FALSE(finds->FindRFARS(tbPort, QStringLiteral("ARSCDE"), QStringLiteral("a'b")));
    EXPECT_TRUE(finds->SearchRFARS(QStringLiteral("ARSCDE"), QStringLiteral("a'b")));
    EXPECT_EQ(str(dmd.uniQFind.value(QStringLiteral("ARSNME")).toString()), "Quoted");
}

// Each named twin runs its own table's statement into the data module's uniQFind.
TEST_F(FindFormTest, ActUniQFindTwinsFillUniQFindWithTheirTable)
{
    // Expected counts follow the seed: 6 countries, 1003 ports, 3 customs areas, and no shippers.
    const struct
    {
        const char *name;
        std::function<void()> run;
        const char *column;
        int rows;
    } cases[] = {
        { "RFICC", [&] { finds->ActUniQFindRFICC(); }, "CTYCDE", 6 },
        { "REFIPC", [&] { finds->ActUniQFindREFIPC(); }, "IPCCDE", 1003 },
        { "RFARS", [&] { finds->ActUniQFindRFARS(); }, "ARSCDE", 3 },
        { "Shipper", [&] { finds->ActUniQFindShipper(); }, "idcode", 0 },
    };
    for (const auto &c : cases) {
        c.run();
        int rows = 0;
        // Counts by stepping next() until it fails, so each case must leave the query freshly run.
        while (dmd.uniQFind.next())
            ++rows;
        EXPECT_EQ(rows, c.rows) << c.name;
        // indexOf gives -1 when the statement did not select the column.
        EXPECT_GE(dmd.uniQFind.record().indexOf(QString::fromLatin1(c.column)), 0) << c.name;
    }
}

// Each call opens its dialog on the caller's record; Cancel answers false and
// leaves the record as it was.
TEST_F(FindFormTest, MasterDataCallsOpenTheirDialogAndCancelSavesNothing)
{
    showForm();
    // A hosted reference database is not edited: no dialog at all.
    dmd.F_RefCloud = true;
    tbPort->setText(QStringLiteral("THNKI"));
    {
        // A script with no steps; a count of 0 proves neither call opened a dialog.
        ModalScript none;
        EXPECT_FALSE(finds->CallREFIPC(tbPort, tbPortName, tbCountry));
        EXPECT_FALSE(finds->CallRFARS(tbPort, tbPortName));
        EXPECT_EQ(none.stepsRun(), 0);
    }

    dmd.F_RefCloud = false;
    TADDParam party;
    party.code = QStringLiteral("P1");
    TCarDriveParam car;
    car.CarLicense = QStringLiteral("70-1234");
    TFreightParam freight;
    freight.FreightName = QStringLiteral("Speedy");
    // Per call, the dialog's expected title, the object name of its key field and the text that
    // field must show. CallCarDriver and CallTrailer share one title.
    const struct
    {
        const char *title;
        const char *keyField;
        const char *key;
        std::function<bool()> call;
    } calls[] = {
        { "consignee", "tbCode", "P1", [&] { return finds->CallAddress(QStringLiteral("consignee"), party); } },
        { "Car & Driver", "tbCarLicense", "70-1234", [&] { return finds->CallCarDriver(car, true); } },
        { "Car & Driver", "tbCarLicense", "70-1234", [&] { return finds->CallTrailer(car, true); } },
        { "Freight Forwarder", "tbFreightName", "Speedy", [&] { return finds->CallFreight(freight); } },
        { "REFIPC", "tbPort", "THNKI", [&] { return finds->CallREFIPC(tbPort, tbPortName, tbCountry); } },
        { "RFARS", "tbPort", "3102",
            [&] {
                // Puts an area code in the port field for RFARS; after Cancel it must still read
                // 3102.
                tbPort->setText(QStringLiteral("3102"));
                return finds->CallRFARS(tbPort, tbPortName);
            } },
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.title);
        ModalScript script;
        // Edits the key field before clicking bClose, so the checks below prove that Cancel copies
        // no edit back.
        script.then([&c](QWidget *dialog) {
            EXPECT_EQ(str(dialog->windowTitle()), c.title);
            auto *key = dialog->findChild<TVxRzButtonEdit *>(QString::fromLatin1(c.keyField));
            ASSERT_TRUE(key);
            EXPECT_EQ(str(key->text()), c.key);
            key->setText(QStringLiteral("changed"));
            auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("bClose"));
            ASSERT_TRUE(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        EXPECT_FALSE(c.call());
        EXPECT_EQ(script.stepsRun(), 1);
    }
    // The caller's params are unchanged, and the manifest database gained no consignee row.
    EXPECT_EQ(str(party.code), "P1");
    EXPECT_EQ(str(car.CarLicense), "70-1234");
    EXPECT_EQ(str(freight.FreightName), "Speedy");
    EXPECT_EQ(str(tbPort->text()), "3102");
    EXPECT_EQ(Sql::scalar(cman.db(), QStringLiteral("SELECT COUNT(*) FROM consignee")).toInt(), 0);
}

} // namespace

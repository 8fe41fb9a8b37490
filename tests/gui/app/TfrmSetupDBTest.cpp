/*
 * Drives the database connection dialog and the startup connection sequence through real key
 * presses and clicks. ModalScript queues one handler per modal window that opens, in order, and
 * each handler checks the dialog and then answers it. typeSettings is the shared way to fill the
 * dialog, so each test also checks the Enter focus chain. Each StartupConnectionsTest test
 * inherits an ini file, a data module, and the `good` and `wrong` parameter sets from
 * ConnectionSettingsFixture.
 */
#include "app/TfrmSetupDB.h"
#include "ModalScript.h"
#include "app/StartupFlow.h"
#include "datamodule/TDMD.h"
#include "settings/DBConnectSettings.h"
#include "support/ConnectionSettingsFixture.h"
#include "support/TestText.h"
#include "support/WindowChild.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

QString focusName()
{
    // Returns an empty name when nothing has focus, so a comparison fails instead of crashing.
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// Types the five fields in order, moving on with Enter, and presses OK with
// Enter on the focused OK button.
void typeSettings(TfrmSetupDB *dialog, const TDBConnectParam &param)
{
    // The server field is filled directly because the dialog opens with focus already on it; the
    // loop below covers the other four fields.
    retype(Child<TVxRzButtonEdit>(*dialog, "tbxServerName"), param.ServerName);
    const struct
    {
        const char *next;
        QString keys;
    } fields[] = {
        { "ibxPort", QString::number(param.Port) },
        { "tbxUserName", param.UserName },
        { "tbxPassword", param.Password },
        { "tbxDBName", param.DBName },
    };
    for (const auto &field : fields) {
        // Each Enter must move focus to the next field in the table, which checks the tab order as
        // well as the typing.
        pressKey(Qt::Key_Return);
        EXPECT_EQ(str(focusName()), field.next);
        clearFocusedText();
        typeKeys(field.keys);
    }
    // After the database name field, Enter must land on OK, and a second Enter accepts the dialog.
    pressKey(Qt::Key_Return);
    EXPECT_EQ(str(focusName()), "bOK");
    pressKey(Qt::Key_Return);
}

TEST(TfrmSetupDB, ShowsTheSectionsSettingsAndReturnsWhatWasTyped)
{
    // DBName is empty in the stored set, but the dialog must show the section name instead (the
    // expected param() below has "REF").
    const TDBConnectParam stored { QStringLiteral("db1.example"), 3307, QStringLiteral("user1"), QStringLiteral("Pw1"),
        QString() };
    const TDBConnectParam typed { QStringLiteral("db2.example"), 3310, QStringLiteral("user2"), QStringLiteral("Pw2"),
        QStringLiteral("cman_2") };
    ModalScript script;
    script
        .on<TfrmSetupDB>([&](TfrmSetupDB *d) {
            EXPECT_EQ(str(d->windowTitle()), "Setup DBConnection : REF");
            EXPECT_EQ(str(d->property("DBName").toString()), "REF");
            EXPECT_EQ(d->minimumSize(), d->maximumSize());
            EXPECT_EQ(str(focusName()), "tbxServerName");
            EXPECT_EQ(d->param(),
                (TDBConnectParam {
                    stored.ServerName, stored.Port, stored.UserName, stored.Password, QStringLiteral("REF") }));
            // The stored password is there, but not shown.
            EXPECT_EQ(Child<TVxRzButtonEdit>(*d, "tbxPassword")->echoMode(), QLineEdit::Password);
            EXPECT_FALSE(Child<TVxRzButtonEdit>(*d, "tbxPassword")->displayText().contains(stored.Password));
            // The port takes digits only.
            retype(Child<TVxRzButtonEdit>(*d, "ibxPort"), QStringLiteral("3a3-1.0"));
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "ibxPort")->text()), "3310");
            typeSettings(d, typed);
        })
        .on<TfrmSetupDB>([&](TfrmSetupDB *d) {
            // The second run edits a field and then cancels, so the caller's parameters must stay
            // exactly as the first run left them.
            retype(Child<TVxRzButtonEdit>(*d, "tbxServerName"), QStringLiteral("elsewhere"));
            QTest::mouseClick(Child<QPushButton>(*d, "bCancel"), Qt::LeftButton);
        });

    TDBConnectParam param = stored;
    EXPECT_TRUE(SetupDBConnection(QStringLiteral("REF"), param));
    EXPECT_EQ(param, typed);

    EXPECT_FALSE(SetupDBConnection(QStringLiteral("REF"), param));
    EXPECT_EQ(param, typed);
    // Confirms that both dialogs actually appeared and were answered.
    EXPECT_EQ(script.stepsRun(), 2);
}

class StartupConnectionsTest : public ConnectionSettingsFixture
{
};

TEST_F(StartupConnectionsTest, WrongServerCorrectedInTheDialogConnectsOnceAndEnds)
{
    SaveDBConnectParam(ini, QStringLiteral("CMAN"), wrong);
    ModalScript script;
    script.on<TfrmSetupDB>([&](TfrmSetupDB *d) {
        // The dialog opens with the saved wrong settings, and once they are replaced with the good
        // ones the connection is retried a single time.
        EXPECT_EQ(d->param(), wrong);
        typeSettings(d, good);
    });

    EXPECT_TRUE(OpenDBConnection(dmd, QStringLiteral("CMAN"), false, true));
    EXPECT_TRUE(dmd.UniCNT_CMAN.isOpen());
    EXPECT_EQ(dmd.UniCNT_CMAN.param(), good);
    // The corrected settings are also written back to the ini section.
    EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("CMAN")), good);
}

TEST_F(StartupConnectionsTest, StartUpOpensTheSectionsInOrderAndStopsAtACancel)
{
    SaveDBConnectParam(ini, QStringLiteral("CMAN"), good);
    SaveDBConnectParam(ini, QStringLiteral("REF"), wrong);
    SaveDBConnectParam(ini, QStringLiteral("IMP"), good);
    SaveDBConnectParam(ini, QStringLiteral("EXP"), good);
    // The raw file bytes are kept so the test can prove that a cancel writes nothing at all.
    const QByteArray before = iniBytes();
    ModalScript script;
    script.on<TfrmSetupDB>([](TfrmSetupDB *d) {
        EXPECT_EQ(str(d->windowTitle()), "Setup DBConnection : REF");
        QTest::mouseClick(Child<QPushButton>(*d, "bCancel"), Qt::LeftButton);
    });

    // CMAN opens, REF fails and shows the dialog, and the cancel stops the sequence, so IMP and
    // EXP are never tried; the call returns true in this case.
    EXPECT_TRUE(OpenStartupConnections(dmd));
    EXPECT_TRUE(dmd.UniCNT_CMAN.isOpen());
    EXPECT_FALSE(dmd.UniCNT_REF.isOpen());
    EXPECT_FALSE(dmd.UniCNT_IMP.isOpen());
    EXPECT_FALSE(dmd.UniCNT_EXP.isOpen());
    EXPECT_EQ(iniBytes(), before);

    SaveDBConnectParam(ini, QStringLiteral("REF"), good);
    // With REF fixed, every section opens and the call now returns false.
    EXPECT_FALSE(OpenStartupConnections(dmd));
    for (const QString &section : TDMD::sectionNames())
        EXPECT_TRUE(dmd.connection(section)->isOpen()) << str(section);
}

TEST_F(StartupConnectionsTest, HostileTextIsStoredAsTypedAndTouchesNothingElse)
{
    SaveDBConnectParam(ini, QStringLiteral("CMAN"), good);
    SaveDBConnectParam(ini, QStringLiteral("REF"), good);
    // Quotes, backslashes, an ini-style section marker and Thai text must be stored and read back
    // unchanged, and must not leak into the REF section.
    const TDBConnectParam hostile { QStringLiteral("srv'\"\\x"), 3311, QStringLiteral("o'brien\\;--"),
        QStringLiteral("p'w\"=[REF]\\"), QStringLiteral("ฐานข้อมูล'\\") };
    ModalScript script;
    script
        .on<TfrmSetupDB>([&](TfrmSetupDB *d) {
            // A password the settings file cannot hold is refused with a
            // message that does not show it; the dialog stays.
            TDBConnectParam thai = hostile;
            thai.Password = QStringLiteral("รหัส'9");
            // Pressing OK here raises the warning box, which the second script step handles while
            // this step is still running.
            typeSettings(d, thai);
            EXPECT_TRUE(d->isVisible());
            // The warning took the active window away, so the dialog is made active again before
            // more keys are typed.
            ASSERT_TRUE(makeActive(d));
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbxPassword")->text()), "รหัส'9");
            typeSettings(d, hostile);
        })
        .on<QMessageBox>([](QMessageBox *box) {
            EXPECT_EQ(str(box->windowTitle()), "Setup DBConnection : CMAN");
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_TRUE(box->text().contains(QStringLiteral("password"))) << str(box->text());
            EXPECT_FALSE(box->text().contains(QStringLiteral("รหัส"))) << str(box->text());
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });

    // The flags used here store the settings without opening the connection, as the isOpen check
    // below confirms.
    EXPECT_TRUE(OpenDBConnection(dmd, QStringLiteral("CMAN"), true, false));
    EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("CMAN")), hostile);
    EXPECT_EQ(ReadDBConnectParam(ini, QStringLiteral("REF")), good);
    EXPECT_FALSE(dmd.UniCNT_CMAN.isOpen());
}

} // namespace

/*
 * Drives the main window's EDI User Setting menu command from end to end. SetUp installs a
 * manifest schema, writes the test connection into every datamodule section of a temporary ini,
 * and adds an admin login and a mail-settings row for BX01. It then logs in through a scripted
 * login dialog and waits for startupFinished. Each test registers its dialog steps with
 * ModalScript before triggering the command. The checks then read the exchange job the datamodule
 * builds, the window's visibility and the stored rows, so they show what saving, deleting and
 * cancelling change outside the dialog.
 */
#include "app/TfrmCmanMain.h"
#include "app/TfrmLogin.h"
#include "datamodule/TDMD.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "exchange/EDIUserStore.h"
#include "exchange/TfrmEDIUser.h"
#include "gui/app/ModalScript.h"
#include "settings/DBConnectSettings.h"
#include "support/TestServer.h"
#include "support/TestText.h"
#include "support/WindowChild.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The main window logged in as admin of mailbox BX01, which has mail settings.
class EDIUserSettingCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSchema(db.param(), DatabaseKind::Manifest);
        const QString ini = home.file(QStringLiteral("cman.ini"));
        // Every section gets the same database, so whichever section the window opens reaches the
        // installed schema.
        for (const QString &section : TDMD::sectionNames())
            SaveDBConnectParam(ini, section, db.param());
        Sql::exec(db.db(),
            QStringLiteral(
                "INSERT INTO userlogin (iduser, idpassword, idbox, stadmin) VALUES ('admin', '', 'BX01', 'Y')"));
        // Only four fields are set; the SMTP port stays at its default of 25, which the first test
        // checks.
        EDIUserSettings box;
        box.idbox = QStringLiteral("BX01");
        box.taxno = QStringLiteral("0105599000019");
        box.pop3 = QStringLiteral("pop.example.test");
        box.toemail = QStringLiteral("customs@example.test");
        EDIUserStore(db.db()).save(box);

        // The spy exists before show(), so a startupFinished emitted during show() is still
        // counted.
        QSignalSpy finished(&window, &TfrmCmanMain::startupFinished);
        ModalScript script;
        // The login dialog opens during startup, so its step has to be registered before show().
        script.on<TfrmLogin>([](TfrmLogin *d) {
            retype(Child<TVxRzButtonEdit>(*d, "tbxUser"), QStringLiteral("admin"));
            retype(Child<TVxRzButtonEdit>(*d, "tbxPassword"), QString());
            pressKey(Qt::Key_Return);
        });
        window.show();
        // wait() returns false if the signal fired before waiting began; count() covers that case.
        ASSERT_TRUE(finished.wait(30000) || finished.count() > 0);
    }

    static void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    static void answer(ModalScript &script, QMessageBox::StandardButton button)
    {
        // The cast reaches the QPushButton behind the standard button, so the click lands on the
        // real widget.
        script.on<QMessageBox>([button](QMessageBox *box) { click(qobject_cast<QPushButton *>(box->button(button))); });
    }

    TestDatabase db;
    TempHome home;
    // Members are built in declaration order, so home and db exist before dmd takes home's path,
    // and dmd exists before window takes it.
    TDMD dmd { home.path() };
    TfrmCmanMain window { dmd };
};

TEST_F(EDIUserSettingCommandTest, OpensOnTheSessionMailboxAndRereadsTheMailSettings)
{
    // The mail settings a send or receive run of the session takes.
    const auto job = [&] { return dmd.exchangeJob(QStringLiteral("admin"), QStringLiteral("BX01")); };
    // Before the dialog runs, the job carries what SetUp stored.
    EXPECT_EQ(str(job().pop3.ServerName), "pop.example.test");
    EXPECT_EQ(str(job().pop3.TaxNo), "0105599000019");
    EXPECT_EQ(str(job().smtp.Mail), "customs@example.test");
    EXPECT_EQ(job().smtp.Port, 25);

    // The status item's caption is no input of the window.
    Child<QLabel>(window, "stBox")->setText(QStringLiteral("ZZZZ"));
    ModalScript script;
    // The dialog must open on the session's BX01 even though the status label now reads ZZZZ.
    script.on<TfrmEDIUser>([](TfrmEDIUser *d) {
        EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbIdBox")->text()), "BX01");
        EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbPopServer")->text()), "pop.example.test");
        // Tab 2 holds the SMTP fields, so tbSmtpServer can take the typing.
        Child<QTabWidget>(*d, "pcEDIUser")->setCurrentIndex(2);
        retype(Child<TVxRzButtonEdit>(*d, "tbSmtpServer"), QStringLiteral("smtp.changed.test"));
        // Saving an existing box raises an overwrite question; this nested script answers it with
        // Ok.
        ModalScript ask;
        answer(ask, QMessageBox::Ok);
        click(Child<QPushButton>(*d, "bSave"));
    });
    window.command(QStringLiteral("&EDI User Setting"))->trigger();
    EXPECT_EQ(script.stepsRun(), 1);
    EXPECT_TRUE(window.isVisible());
    // The job is rebuilt after the dialog: the new SMTP server shows the datamodule reread the
    // row, and the unchanged POP3 server shows the rest was kept.
    EXPECT_EQ(str(job().smtp.ServerName), "smtp.changed.test");
    EXPECT_EQ(str(job().pop3.ServerName), "pop.example.test");
}

TEST_F(EDIUserSettingCommandTest, DeletingTheMailboxEndsTheProgram)
{
    // A second mailbox is added because deleting the only one is refused.
    EDIUserSettings other;
    other.idbox = QStringLiteral("ZZ02");
    EDIUserStore(db.db()).save(other);

    ModalScript script;
    script.on<TfrmEDIUser>([](TfrmEDIUser *d) {
        ModalScript ask;
        answer(ask, QMessageBox::Yes);
        click(Child<QPushButton>(*d, "bDelete"));
    });
    window.command(QStringLiteral("&EDI User Setting"))->trigger();
    // Deleting the session's own mailbox closes the main window.
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(EDIUserStore(db.db()).exists(QStringLiteral("BX01")));
}

TEST_F(EDIUserSettingCommandTest, CancelKeepsTheProgramAndTheSettings)
{
    ModalScript script;
    script.on<TfrmEDIUser>([](TfrmEDIUser *d) {
        // The changed id is never saved, so no QQ row may appear.
        retype(Child<TVxRzButtonEdit>(*d, "tbIdBox"), QStringLiteral("QQ"));
        click(Child<QPushButton>(*d, "bClose"));
    });
    window.command(QStringLiteral("&EDI User Setting"))->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(
        str(dmd.exchangeJob(QStringLiteral("admin"), QStringLiteral("BX01")).pop3.ServerName), "pop.example.test");
    EXPECT_FALSE(EDIUserStore(db.db()).exists(QStringLiteral("QQ")));
}

} // namespace

/*
 * Tests the signing and exchange window against the demo databases, a temporary program folder and
 * a test signer program. SetUp stores the demo connections, the XML and receive folders, and the
 * signer program, user and PIN in the ini. It then generates two manifests into the XML folder and
 * opens the CMAN section, so each window opens with two listed files. Tests open the window
 * through withWindow and drive its commands with runAndWait, because signing, sending and
 * receiving run in the background and report their end through runFinished. Mail and web API peers
 * and seeded answer rows play the customs side. The checks read files, database rows, the ini, the
 * log pane and the status label.
 */
#include "exchange/TfrmSign.h"
#include "datamodule/DemoData.h"
#include "datamodule/TDMD.h"
#include "db/PathSettings.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "documents/GenerationBatch.h"
#include "exchange/FileCheckList.h"
#include "exchange/FileSigner.h"
#include "exchange/OutgoingMail.h"
#include "exchange/SignSettings.h"
#include "gui/app/ModalScript.h"
#include "lookups/FindService.h"
#include "lookups/TfrmFind.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "support/DemoTestDatabases.h"
#include "support/MailPeers.h"
#include "support/TestScreenshot.h"
#include "support/TestServer.h"
#include "support/TestSigner.h"
#include "support/TestText.h"
#include "support/WebApiPeer.h"
#include "support/WindowChild.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The demo databases, a program folder whose XML folder holds two generated
// manifests, and a real signer.
class TfrmSignTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The connections have to be in the ini before the datamodule or the window reads it.
        demo.saveConnections(ini());
        // Both folders exist before they are stored, so the window opens on them rather than on a
        // fallback.
        ASSERT_TRUE(QDir().mkpath(xml()) && QDir().mkpath(rc()));
        IniFile settings(ini());
        settings.setValue(QStringLiteral("XML"), QStringLiteral("XMLFolder"), xml());
        settings.setValue(QStringLiteral("XML"), QStringLiteral("RCFolder"), rc());
        settings.setValue(QStringLiteral("Sign"), QStringLiteral("PG"), signer.switchSigner());
        settings.setValue(QStringLiteral("Sign"), QStringLiteral("USER"), QStringLiteral("demo signer"));
        settings.setValue(QStringLiteral("Sign"), QStringLiteral("PIN"), signer.pin(), true);
        settings.save();

        GenerationSettings generation;
        generation.iniPath = ini();
        generation.box = QStringLiteral("DEMO");
        generation.userLogin = QStringLiteral("somchai");
        generation.outputFolder = xml();
        // Writes CMAN_<refno>.xml for both reference numbers into the XML folder, the names
        // document() builds.
        GenerationBatch(cman.db(), generation).run({ first, second });
        // The window gets dmd through inputs(), so CMAN must already be open.
        ASSERT_TRUE(dmd.openSection(QStringLiteral("CMAN")));
    }

    QString ini() const { return home.file(QStringLiteral("cman.ini")); }
    QString xml() const { return home.file(QStringLiteral("xml")); }
    QString rc() const { return home.file(QStringLiteral("rc")); }
    QString document(const QString &refno) const
    {
        // For example, first gives CMAN_DEMO000000001.xml inside the XML folder.
        return QDir(xml()).filePath(QStringLiteral("CMAN_%1.xml").arg(refno));
    }
    // A new Inputs per window, with the same login and box the manifests were generated under.
    TfrmSign::Inputs inputs() { return { dmd, finds, ini(), QStringLiteral("somchai"), QStringLiteral("DEMO") }; }
    // Runs steps once the window is shown, then closes it.
    void withWindow(const std::function<void(TfrmSign &)> &steps)
    {
        // Shown without exec(), so the steps run directly; reject() afterwards closes the window,
        // which stores its settings on closing.
        TfrmSign window(inputs());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        steps(window);
        window.reject();
    }
    // Clicks a command: its buttons are disabled while the run goes on in
    // the background; waits for the end.
    static void runAndWait(TfrmSign &window, QPushButton *button)
    {
        // The spy exists before the click, so a run that ends at once is still caught.
        QSignalSpy finished(&window, &TfrmSign::runFinished);
        QTest::mouseClick(button, Qt::LeftButton);
        // Either the run is still going or it has already ended; while it goes on, the clicked
        // button must be disabled.
        EXPECT_TRUE(window.isBusy() || finished.count() > 0);
        if (window.isBusy()) {
            EXPECT_FALSE(button->isEnabled());
        }
        // count() covers a run that ended before wait() was called; otherwise wait up to a minute.
        EXPECT_TRUE(finished.count() > 0 || finished.wait(60000));
    }
    static void tick(FileCheckList *list, const QString &path)
    {
        // itemOf maps a full path to its row; the assert names the path if the row is missing.
        QListWidgetItem *row = list->itemOf(path);
        ASSERT_TRUE(row) << path.toStdString();
        list->setFocus();
        // NoUpdate makes the row current without selecting it, so Space ticks it the way a user
        // would, and selection stays a separate way of choosing a row.
        list->setCurrentItem(row, QItemSelectionModel::NoUpdate);
        pressKey(Qt::Key_Space);
        ASSERT_EQ(row->checkState(), Qt::Checked);
    }

    const QString first = QStringLiteral("DEMO000000001");
    const QString second = QStringLiteral("DEMO000000002");
    DemoTestDatabases demo;
    // A reference into demo, which is valid only because demo is declared first.
    TestDatabase &cman = demo.cman;
    TempHome home;
    TestSigner signer;
    TDMD dmd { home.path() };
    // Built from dmd, so it must follow dmd.
    FindService finds { dmd };
};

TEST_F(TfrmSignTest, OpensOnTheStoredSettingsAndStoresThemOnClosing)
{
    // A second existing folder, used to see a changed receive folder stored on closing.
    const QString otherRc = home.file(QStringLiteral("rc2"));
    ASSERT_TRUE(QDir().mkpath(otherRc));
    withWindow([&](TfrmSign &window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Sign"));
        // Folders are shown with native separators.
        EXPECT_EQ(Child<QLineEdit>(window, "tbXMLFolder")->text(), QDir::toNativeSeparators(xml()));
        EXPECT_EQ(Child<QLineEdit>(window, "tbReceiveFolder")->text(), QDir::toNativeSeparators(rc()));
        EXPECT_EQ(Child<QLineEdit>(window, "tbUSER")->text(), QStringLiteral("demo signer"));
        EXPECT_EQ(Child<QLineEdit>(window, "tbPIN")->echoMode(), QLineEdit::Password);
        EXPECT_EQ(window.signerProgram(), signer.switchSigner());
        EXPECT_EQ(Child<QLabel>(window, "stUserLogin")->text(), QStringLiteral("somchai"));
        EXPECT_EQ(Child<QLabel>(window, "stBox")->text(), QStringLiteral("DEMO"));
        EXPECT_EQ(dmd.exchangeJob(QStringLiteral("somchai"), QStringLiteral("DEMO")).smtp.Mail,
            QStringLiteral("customs@localhost"));
        QStringList listed;
        // Only file names are compared; the rows hold full paths. Both manifests are listed in
        // order.
        for (const FileCheckList::Row &row : Child<FileCheckList>(window, "shlXML")->rows())
            listed << QFileInfo(row.path).fileName();
        EXPECT_EQ(listed,
            (QStringList { QStringLiteral("CMAN_DEMO000000001.xml"), QStringLiteral("CMAN_DEMO000000002.xml") }));
        // Nothing has been signed yet.
        EXPECT_TRUE(Child<FileCheckList>(window, "shlSign")->rows().isEmpty());

        // The receiving party: the highest ticked one counts.
        EXPECT_EQ(window.receiverIndex(), 0);
        Child<QCheckBox>(window, "chgSubJM2")->setChecked(true);
        // Ticking box 2 gives 2 even though box 0 is still ticked.
        EXPECT_EQ(window.receiverIndex(), 2);
        for (const char *party : { "chgSubJM0", "chgSubJM1", "chgSubJM2" })
            Child<QCheckBox>(window, party)->setChecked(false);
        // With nothing ticked the index is -1.
        EXPECT_EQ(window.receiverIndex(), -1);

        // These edits are expected in the ini once withWindow closes the window.
        Child<QLineEdit>(window, "tbReceiveFolder")->setText(QDir::toNativeSeparators(otherRc));
        Child<QLineEdit>(window, "tbUSER")->setText(QStringLiteral("another signer"));
        Child<QLineEdit>(window, "tbPIN")->setText(QStringLiteral("9876"));
    });
    // SignSettings returns the PIN as typed, although the raw file must not contain it.
    const SignSettings stored = SignSettings::stored(ini(), dmd.pathSettingsFile());
    EXPECT_EQ(stored.user, QStringLiteral("another signer"));
    EXPECT_EQ(stored.pin, QStringLiteral("9876"));
    // Stored as home.file gives the path, although it was typed with native separators.
    EXPECT_EQ(IniFile(ini()).value(QStringLiteral("XML"), QStringLiteral("RCFolder"), QString()), otherRc);
    QFile raw(ini());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("9876")); // the PIN is stored encrypted
}

TEST_F(TfrmSignTest, StatusGridAnswerDisplayAndPeriod)
{
    // Three answer rows: two for the DEMO manifests and one for another box. The last character of
    // each reference becomes the last digit of its timestamp, so 002 is the latest.
    for (const char *refno : { "DEMO000000001", "DEMO000000002", "ZZZZ000000001" })
        Sql::exec(cman.db(),
            QStringLiteral("INSERT INTO cusresrec (idmessagetype, idreferenceno, idtimestamp, idstatus) "
                           "VALUES ('CMAA', :r, CONCAT('2026-12-14T10:00:0', RIGHT(:r, 1)), 'A')"),
            { { QStringLiteral("r"), QString::fromLatin1(refno) } });
    withWindow([&](TfrmSign &window) {
        // The mailbox's answers, the latest first and current.
        ASSERT_EQ(Child<DataGrid>(window, "DBG")->proxyModel()->rowCount(), 2);
        EXPECT_TRUE(Child<DataGrid>(window, "DBG")->layoutError().isEmpty())
            << Child<DataGrid>(window, "DBG")->layoutError().toStdString();
        // The saved layout has eight columns and loads without error.
        EXPECT_EQ(Child<DataGrid>(window, "DBG")->columnLayout().size(), 8);
        // The current row is the latest answer, 002.
        const int current = Child<DataGrid>(window, "DBG")->currentRow();
        ASSERT_GE(current, 0);
        EXPECT_EQ(static_cast<ResultTable *>(Child<DataGrid>(window, "DBG")->sourceModel())
                      ->text(current, QStringLiteral("idreferenceno")),
            QStringLiteral("DEMO000000002"));

        TCusresMSG answer;
        answer.messageType = QStringLiteral("CMAR");
        answer.referenceNo = first;
        answer.ErrorCode = QStringLiteral("E9");
        // A CMAR answer built in code is shown as ManifestReject with its error code on the next
        // line.
        window.ShowCusres(answer, true);
        EXPECT_TRUE(Child<QTextEdit>(window, "redCusres")
                        ->toPlainText()
                        .startsWith(QStringLiteral("ManifestReject : DEMO000000001\nErrorCode : E9\n")));
        // The title's first character is in 16 point with its own colour; the error line below is
        // not in the title size.
        QTextCursor title(Child<QTextEdit>(window, "redCusres")->document());
        title.movePosition(QTextCursor::NextCharacter);
        EXPECT_EQ(title.charFormat().fontPointSize(), 16);
        EXPECT_EQ(title.charFormat().foreground().color(), QColor(166, 202, 240));
        QTextCursor errorLine(Child<QTextEdit>(window, "redCusres")->document()->findBlockByNumber(1));
        errorLine.movePosition(QTextCursor::NextCharacter);
        EXPECT_NE(errorLine.charFormat().fontPointSize(), 16);

        // A double-click on the progress bar asks for the period in seconds.
        const struct
        {
            const char *typed;
            bool cancel;
            int ticks;
        } periods[] = { { "7", false, 70 }, { "x", false, 70 }, { "", true, 50 }, { "", false, 0 } };
        for (const auto &p : periods) {
            ModalScript script;
            script.on<QInputDialog>([&](QInputDialog *input) {
                input->setTextValue(QString::fromLatin1(p.typed));
                p.cancel ? input->reject() : input->accept();
            });
            QTest::mouseDClick(Child<QProgressBar>(window, "PGS"), Qt::LeftButton);
            EXPECT_EQ(script.stepsRun(), 1);
            // -1 as the default makes a missing key fail the check.
            EXPECT_EQ(IniFile(ini()).value(QStringLiteral("Sign"), QStringLiteral("PGSTime"), -1), p.ticks) << p.typed;
        }
    });
}

// A double-click on a row of the status grid shows that answer in words again.
TEST_F(TfrmSignTest, AnAnswerOfTheGridIsReadAgainByDoubleClick)
{
    // A reject row with a document number and a non-Latin message, all to be shown again.
    Sql::exec(cman.db(),
        QStringLiteral("INSERT INTO cusresrec (idmessagetype, idreferenceno, idtimestamp, iddocnumber, idmessage, "
                       "iderrorcode, idstatus) VALUES ('CMAR', :r, '2026-12-14T10:00:01', 'DOC-9', :m, 'E104', 'E')"),
        { { QStringLiteral("r"), first }, { QStringLiteral("m"), u8("ทะเบียนรถไม่ถูกต้อง") } });
    withWindow([&](TfrmSign &window) {
        auto *answer = Child<QTextEdit>(window, "redCusres");
        auto *grid = Child<DataGrid>(window, "DBG");
        // Cleared first, so any text afterwards can only come from the double-click.
        answer->clear();
        ASSERT_EQ(grid->proxyModel()->rowCount(), 1);
        // The source column of idreferenceno is mapped through the proxy to find the cell as it is
        // shown.
        const QModelIndex cell = grid->proxyModel()->mapFromSource(
            grid->sourceModel()->index(0, grid->sourceColumn(QStringLiteral("idreferenceno"))));
        doubleClick(grid->viewport(), grid->visualRect(cell).center());
        const QString shown = answer->toPlainText();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("ManifestReject : DEMO000000001\nErrorCode : E104\n")))
            << str(shown);
        EXPECT_TRUE(shown.contains(QStringLiteral("DocumentNo : DOC-9"))) << str(shown);
        EXPECT_TRUE(shown.contains(u8("ทะเบียนรถไม่ถูกต้อง"))) << str(shown);
        SaveScreenshot(window, "sign-answer");
    });
}

TEST_F(TfrmSignTest, ThePeriodicCheckAppliesTheAnswersWaitingInTheReceiveFolder)
{
    // A short period, so the periodic check fires soon after the window opens, well inside the 10
    // second wait.
    Ini_Save_Value(ini(), QStringLiteral("Sign"), QStringLiteral("PGSTime"), 3);
    QFile model(QStringLiteral(CMAN_TEST_DATA_DIR "/answers/process-cmaa-no-control.xml"));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    QFile answer(QDir(rc()).filePath(QStringLiteral("CUSRES_1.xml")));
    ASSERT_TRUE(answer.open(QIODevice::WriteOnly));
    const QByteArray content = model.readAll();
    // The model's reference is replaced with first, so this answer matches a manifest in the
    // database.
    answer.write(QByteArray(content).replace("PROC000000001", first.toLatin1()));
    answer.close();
    // An answer for a manifest this database does not hold: nothing written, and the log says so.
    QFile stranger(QDir(rc()).filePath(QStringLiteral("CUSRES_0.xml")));
    ASSERT_TRUE(stranger.open(QIODevice::WriteOnly));
    // The same answer for a reference the database lacks.
    stranger.write(QByteArray(content).replace("PROC000000001", "DEMO000000099"));
    stranger.close();
    withWindow([&](TfrmSign &window) {
        QSignalSpy finished(&window, &TfrmSign::runFinished);
        // No command is clicked, so this runFinished comes from the periodic check.
        ASSERT_TRUE(finished.wait(10000));
        const QString log = Child<QPlainTextEdit>(window, "mmLog")->toPlainText();
        EXPECT_TRUE(log.contains(QStringLiteral("CUSRES_0.xml: CMAA for DEMO000000099 : no manifest here, nothing "
                                                "written")))
            << str(log);
        EXPECT_TRUE(log.contains(QStringLiteral("CUSRES_1.xml: CMAA for ") + first + QStringLiteral(" : status A")))
            << str(log);
        // The applied answer file has left the receive folder.
        EXPECT_FALSE(QFile::exists(answer.fileName()));
        // One answer row, for first; the unknown reference added none.
        EXPECT_EQ(Child<DataGrid>(window, "DBG")->proxyModel()->rowCount(), 1);
        EXPECT_TRUE(Child<QTextEdit>(window, "redCusres")
                        ->toPlainText()
                        .startsWith(QStringLiteral("ManifestAccept : ") + first));
        EXPECT_TRUE(Child<QLabel>(window, "stMail")->text().isEmpty());
        // After the run the mail status is empty and the progress bar is back at 0.
        EXPECT_EQ(Child<QProgressBar>(window, "PGS")->value(), 0);
    });
}

TEST_F(TfrmSignTest, SettingsThatCannotBeReadAreNotOverwrittenOnClosing)
{
    // The receive folder is gone and its fallback cannot be read: the opening
    // stops before any field is filled.
    Ini_Save_Value(ini(), QStringLiteral("XML"), QStringLiteral("RCFolder"), home.file(QStringLiteral("gone")));
    QFile paths(dmd.pathSettingsFile());
    ASSERT_TRUE(paths.open(QIODevice::WriteOnly));
    // The path settings file is filled with 4096 x bytes, so the fallback cannot be read either.
    paths.write(QByteArray(4096, 'x'));
    paths.close();
    ModalScript script;
    // Exactly one error box is expected, and it is accepted.
    script.on<QMessageBox>([](QMessageBox *box) { box->accept(); });
    TfrmSign window(inputs());
    window.show();
    EXPECT_EQ(script.stepsRun(), 1);
    // QTRY_VERIFY keeps processing events until the window has closed.
    QTRY_VERIFY(!window.isVisible()); // it closes after the error
    EXPECT_EQ(window.result(), QDialog::Rejected);
    const IniFile settings(ini());
    // The SetUp values are still in the ini, so closing after the failed opening stored nothing.
    EXPECT_EQ(settings.value(QStringLiteral("Sign"), QStringLiteral("USER"), QString()), QStringLiteral("demo signer"));
    EXPECT_EQ(settings.value(QStringLiteral("XML"), QStringLiteral("XMLFolder"), QString()), xml());
}

TEST_F(TfrmSignTest, SignsTickedAndHighlightedFilesOffTheWindowThread)
{
    withWindow([&](TfrmSign &window) {
        // One ticked, one only highlighted: both are signed, the last row first.
        tick(Child<FileCheckList>(window, "shlXML"), document(first));
        // Second is only selected, not ticked.
        Child<FileCheckList>(window, "shlXML")->itemOf(document(second))->setSelected(true);
        runAndWait(window, Child<QPushButton>(window, "bSign"));
        for (const QString &refno : { first, second }) {
            EXPECT_FALSE(QFile::exists(document(refno)));
            // Each signed file is replaced by a .sign file beside it.
            EXPECT_TRUE(QFile::exists(document(refno) + QStringLiteral(".sign")));
        }
        ASSERT_EQ(signer.calls().size(), 2);
        EXPECT_TRUE(signer.calls().at(0).contains(QStringLiteral("/infile:") + document(second)));
        // The signer was called twice, for second first, so the list is worked from its last row.
        EXPECT_TRUE(signer.calls().at(1).contains(QStringLiteral("/infile:") + document(first)));
        EXPECT_TRUE(Child<FileCheckList>(window, "shlXML")->rows().isEmpty());
        EXPECT_EQ(Child<FileCheckList>(window, "shlSign")->rows().size(), 2);
        // Both rows left the XML list for the sign list, and Sign is enabled again.
        EXPECT_TRUE(Child<QPushButton>(window, "bSign")->isEnabled());
    });
}

TEST_F(TfrmSignTest, TheTypedPinGoesWhereTheSettingsSay)
{
    IniFile settings(ini());
    // PinVia set to stdin: the PIN must not travel on the command line.
    settings.setValue(QStringLiteral("Sign"), QStringLiteral("PinVia"), QStringLiteral("stdin"));
    settings.save();
    withWindow([&](TfrmSign &window) {
        tick(Child<FileCheckList>(window, "shlXML"), document(first));
        runAndWait(window, Child<QPushButton>(window, "bSign"));
        EXPECT_TRUE(QFile::exists(document(first) + QStringLiteral(".sign")));
        ASSERT_EQ(signer.calls().size(), 1);
        // No argument of the call contains the PIN.
        EXPECT_FALSE(signer.calls().constFirst().join(u'\n').contains(signer.pin()));
    });
}

TEST_F(TfrmSignTest, AFileFailingTheCheckIsNotSignedAndTheReasonsAreShown)
{
    QFile broken(document(first));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A manifest cut off after its opening root tag, which fails the check.
    broken.write("<CustomsCarManifest>");
    broken.close();
    withWindow([&](TfrmSign &window) {
        tick(Child<FileCheckList>(window, "shlXML"), document(first));
        tick(Child<FileCheckList>(window, "shlXML"), document(second));
        QString text, details;
        ModalScript script;
        script.on<QMessageBox>([&](QMessageBox *box) {
            text = box->text();
            details = box->detailedText();
            box->accept();
        });
        runAndWait(window, Child<QPushButton>(window, "bSign"));
        EXPECT_EQ(script.stepsRun(), 1);
        // One file, however many problems it has.
        EXPECT_EQ(text, QStringLiteral("1 file(s) not signed."));
        EXPECT_TRUE(details.contains(QStringLiteral("CMAN_DEMO000000001.xml"))) << details.toStdString();
        // The broken file stays unsigned; the signer ran only for the good one.
        EXPECT_TRUE(QFile::exists(document(first)));
        EXPECT_TRUE(QFile::exists(document(second) + QStringLiteral(".sign")));
        EXPECT_EQ(signer.calls().size(), 1);
    });
}

// Without a signer program Sign asks for one, saying what for; cancelled, it
// says that nothing was signed and signs nothing.
TEST_F(TfrmSignTest, SignWithoutASignerSaysWhatItAsksForAndSignsNothing)
{
    // A signer path inside a folder that does not exist.
    Ini_Save_Value(ini(), QStringLiteral("Sign"), QStringLiteral("PG"), home.file(QStringLiteral("gone/sign.cmd")));
    withWindow([&](TfrmSign &window) {
        tick(Child<FileCheckList>(window, "shlXML"), document(first));
        ModalScript script;
        script
            .on<QFileDialog>([](QFileDialog *picker) {
                EXPECT_EQ(picker->windowTitle(), TfrmSign::signerPickerTitle());
                picker->reject();
            })
            .on<QMessageBox>([](QMessageBox *box) {
                EXPECT_EQ(box->text(), TfrmSign::noSignerText());
                box->accept();
            });
        QTest::mouseClick(Child<QPushButton>(window, "bSign"), Qt::LeftButton);
        EXPECT_EQ(script.stepsRun(), 2);
        // No run was started, so the window is not busy.
        EXPECT_FALSE(window.isBusy());
    });
    EXPECT_TRUE(QFile::exists(document(first)));
    EXPECT_TRUE(signer.calls().isEmpty());
}

TEST_F(TfrmSignTest, AHangingSignerIsEndedAndTheWindowStaysOpenMeanwhile)
{
    IniFile settings(ini());
    settings.setValue(QStringLiteral("Sign"), QStringLiteral("PG"), signer.hangingSigner());
    // A signer that does not finish, with a time limit of 2 for the run.
    settings.setValue(QStringLiteral("Sign"), QStringLiteral("TimeLimit"), 2);
    settings.save();
    withWindow([&](TfrmSign &window) {
        tick(Child<FileCheckList>(window, "shlXML"), document(first));
        QSignalSpy finished(&window, &TfrmSign::runFinished);
        QString details;
        ModalScript script;
        script.on<QMessageBox>([&](QMessageBox *box) {
            details = box->detailedText();
            box->accept();
        });
        QTest::mouseClick(Child<QPushButton>(window, "bSign"), Qt::LeftButton);
        // A close request during the run is ignored: the window stays visible and Send stays
        // disabled.
        window.reject();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(Child<QPushButton>(window, "bSend")->isEnabled());
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_EQ(script.stepsRun(), 1);
        EXPECT_TRUE(details.contains(QStringLiteral("CMAN_DEMO000000001.xml"))) << details.toStdString();
        EXPECT_FALSE(details.contains(signer.pin()));
        EXPECT_TRUE(QFile::exists(document(first)));
        // After the limit ends the signer, one box names the file without the PIN, the file stays
        // unsigned and Sign is enabled again.
        EXPECT_TRUE(Child<QPushButton>(window, "bSign")->isEnabled());
    });
}

TEST_F(TfrmSignTest, SendsAndReceivesThroughTheMailServers)
{
    TestCa ca;
    SmtpPeer smtp(ca);
    Pop3Peer pop3(ca);
    Ini_Save_Value(ini(), QStringLiteral("Site"), QStringLiteral("MailCAFile"), ca.caFile());
    // The ini names the test CA's file, so TLS to the peers it signed is accepted; the DEMO
    // mailbox is pointed at both peers.
    PointMailboxAt(cman.db(), QStringLiteral("DEMO"), smtp.endpoint(false), pop3.endpoint(false));
    SignSettings signing = SignSettings::stored(ini(), dmd.pathSettingsFile());
    const SignOutcome signedFirst = FileSigner(signing).sign(document(first));
    // first is signed before the window opens and so appears in the sign list.
    ASSERT_TRUE(signedFirst.signedOk) << signedFirst.message.toStdString();

    withWindow([&](TfrmSign &window) {
        Child<FileCheckList>(window, "shlSign")->refresh();
        tick(Child<FileCheckList>(window, "shlSign"), signedFirst.signedPath);
        runAndWait(window, Child<QPushButton>(window, "bSend"));
        ASSERT_EQ(smtp.received().size(), 1);
        EXPECT_EQ(Child<QLabel>(window, "stMail")->text(), first + QStringLiteral(" : Sending Completed"));
        EXPECT_FALSE(QFile::exists(signedFirst.signedPath));
        // The sent file has gone, and only the BAK folder row remains in the list.
        EXPECT_TRUE(Child<FileCheckList>(window, "shlSign")->rows().size() == 1
            && Child<FileCheckList>(window, "shlSign")->rows().first().isFolder); // BAK

        // The customs side accepts the manifest: the answer is received and applied at once.
        QFile model(QStringLiteral(CMAN_TEST_DATA_DIR "/answers/process-cmaa-no-control.xml"));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        const QString answer = home.write(QStringLiteral("CUSRES_1.xml"),
            QString::fromUtf8(model.readAll()).replace(QStringLiteral("PROC000000001"), first));
        // An answer mail from customs, with the subject naming first, carries the model answer as
        // an attachment.
        pop3.deliver(ComposeMail({ QStringLiteral("customs@localhost"), QStringLiteral("demo@localhost"),
            QStringLiteral("XML_DATA:CMAN:") + first + QStringLiteral(":CUSRES"), answer }));
        runAndWait(window, Child<QPushButton>(window, "bReceive"));
        // Receive takes the mail off the server.
        EXPECT_TRUE(pop3.messages().isEmpty());
        EXPECT_TRUE(QDir(rc()).entryList(QDir::Files).isEmpty()); // applied and backed up
        EXPECT_EQ(QDir(rc() + QStringLiteral("/BAK")).entryList(QDir::Files).size(), 1);
        EXPECT_EQ(Sql::scalar(cman.db(), QStringLiteral("SELECT idstatus FROM cmanhead WHERE idrefno = :r"),
                      { { QStringLiteral("r"), first } })
                      .toString(),
            QStringLiteral("A"));
        EXPECT_EQ(Child<DataGrid>(window, "DBG")->proxyModel()->rowCount(), 1);
        EXPECT_TRUE(Child<QTextEdit>(window, "redCusres")
                        ->toPlainText()
                        .startsWith(QStringLiteral("ManifestAccept : ") + first));
        EXPECT_TRUE(Child<QPushButton>(window, "bReceive")->isEnabled());
        EXPECT_TRUE(Child<QPushButton>(window, "bSend")->isEnabled());
        // Both commands are enabled again and the status is cleared after the run.
        EXPECT_TRUE(Child<QLabel>(window, "stMail")->text().isEmpty());

        // The log of the last 14 days: the sent file and both parts of the answer.
        int logged = -1;
        ModalScript script;
        script.on<TfrmFind>([&](TfrmFind *find) {
            logged = Child<DataGrid>(*find, "DBG")->proxyModel()->rowCount();
            pressKey(Qt::Key_Escape);
        });
        QTest::mouseClick(Child<QToolButton>(window, "tbXMLRecShow"), Qt::LeftButton);
        EXPECT_EQ(script.stepsRun(), 1);
        EXPECT_EQ(logged, 3);
    });
}

// A mail server without TLS: nothing is sent, no login travels, and the
// status pane says why after Send and after Receive.
TEST_F(TfrmSignTest, TheStatusSaysWhyAServerWithoutTlsGetsNoLogin)
{
    TestCa ca;
    SmtpPeer smtp(ca);
    HostilePop3Peer pop3(ca, { false });
    Ini_Save_Value(ini(), QStringLiteral("Site"), QStringLiteral("MailCAFile"), ca.caFile());
    // SMTP points at the peer's plain-text endpoint.
    PointMailboxAt(cman.db(), QStringLiteral("DEMO"), smtp.plainEndpoint(), pop3.endpoint());
    const SignOutcome signedFirst
        = FileSigner(SignSettings::stored(ini(), dmd.pathSettingsFile())).sign(document(first));
    ASSERT_TRUE(signedFirst.signedOk) << signedFirst.message.toStdString();

    withWindow([&](TfrmSign &window) {
        Child<FileCheckList>(window, "shlSign")->refresh();
        tick(Child<FileCheckList>(window, "shlSign"), signedFirst.signedPath);
        for (QPushButton *button : { Child<QPushButton>(window, "bSend"), Child<QPushButton>(window, "bReceive") }) {
            runAndWait(window, button);
            // Both Send and Receive must end with a status naming the MailPlainTextHosts setting.
            EXPECT_TRUE(Child<QLabel>(window, "stMail")->text().contains(QStringLiteral("MailPlainTextHosts")))
                << Child<QLabel>(window, "stMail")->text().toStdString();
        }
        // The signed file was not sent.
        EXPECT_TRUE(QFile::exists(signedFirst.signedPath));
    });
    EXPECT_TRUE(smtp.logins().isEmpty());
    // Neither server saw a login.
    EXPECT_FALSE(pop3.commands().contains(QStringLiteral("USER")));
}

// A mail server that cannot be reached: the status names the server and the
// reason, whole.
TEST_F(TfrmSignTest, AnUnreachableServerIsNamedWithTheReason)
{
    const int port = 1; // nothing listens there
    MailEndpoint nowhere;
    nowhere.host = QStringLiteral("127.0.0.1");
    nowhere.port = port;
    nowhere.user = QStringLiteral("demo");
    PointMailboxAt(cman.db(), QStringLiteral("DEMO"), nowhere, nowhere);
    withWindow([&](TfrmSign &window) {
        runAndWait(window, Child<QPushButton>(window, "bReceive"));
        const QString status = Child<QLabel>(window, "stMail")->text();
        EXPECT_TRUE(status.startsWith(QStringLiteral("POP3 Connect Fail!!!"))) << str(status);
        EXPECT_TRUE(status.contains(QStringLiteral("127.0.0.1"))) << str(status);
        EXPECT_TRUE(status.contains(QString::number(port))) << str(status);
        // The status has to fit the label when wrapped: its wrapped height at the label's width
        // must not exceed the label's height.
        const QRect needed
            = Child<QLabel>(window, "stMail")
                  ->fontMetrics()
                  .boundingRect(QRect(0, 0, Child<QLabel>(window, "stMail")->contentsRect().width(), 10000),
                      Qt::TextWordWrap, status);
        EXPECT_LE(needed.height(), Child<QLabel>(window, "stMail")->contentsRect().height()) << str(status);
    });
}

// An upload the web API service refuses is shown as the service said it,
// and the log keeps it with every other step, after the next run too.
TEST_F(TfrmSignTest, ARefusedUploadIsShownAndTheLogKeepsEveryStep)
{
    const QString account = QStringLiteral("dev.sender@broker.test");
    const QString accessCode = QStringLiteral("Kq3vN8xLr2TzW6pYb9HcM4sJd7GfA1eUoXi5QtVnR");
    TestCa ca;
    // The service peer accepts only the access code that the site settings also carry.
    WebApiPeer service(ca, accessCode);
    TestDatabase exchange;
    // A separate database with the web API schema, used by the exchange.
    InstallSchema(exchange.param(), DatabaseKind::WebApi);
    ConfigureWebApiSite(ini(), exchange.param(), account, accessCode, ca.caFile());
    Ini_Save_Value(ini(), QStringLiteral("EBMAIL"), QStringLiteral("NotCheckMail"), true);
    PointMailboxAtWebApi(cman.db(), QStringLiteral("DEMO"), service.baseUrl(), account);
    const SignOutcome signedFirst
        = FileSigner(SignSettings::stored(ini(), dmd.pathSettingsFile())).sign(document(first));
    ASSERT_TRUE(signedFirst.signedOk) << str(signedFirst.message);
    const QString name = QFileInfo(signedFirst.signedPath).fileName();

    withWindow([&](TfrmSign &window) {
        Child<FileCheckList>(window, "shlSign")->refresh();
        tick(Child<FileCheckList>(window, "shlSign"), signedFirst.signedPath);
        // The next upload is answered with a failing result code.
        service.failNext(WebApiFailure::ResCode, QStringLiteral("upload"));
        QString told;
        ModalScript script;
        script.on<QMessageBox>([&](QMessageBox *box) {
            told = box->text();
            SaveScreenshot(*box, "sign-refused");
            box->accept();
        });
        runAndWait(window, Child<QPushButton>(window, "bSend"));
        EXPECT_EQ(script.stepsRun(), 1);
        // The box gives the general error, the file name and the service's own words.
        EXPECT_TRUE(told.startsWith(QStringLiteral("Error sending the file to the server !!!\nFilename : ") + name))
            << str(told);
        EXPECT_TRUE(told.contains(QStringLiteral("service unavailable"), Qt::CaseInsensitive)) << str(told);
        // The refused file stays in the sign folder.
        EXPECT_TRUE(QFile::exists(signedFirst.signedPath));

        // A failed download: its steps follow in the log, which keeps the refusal before them.
        service.failNext(WebApiFailure::HttpError, QStringLiteral("download"));
        runAndWait(window, Child<QPushButton>(window, "bReceive"));
        SaveScreenshot(window, "sign-log");
        const QString log = Child<QPlainTextEdit>(window, "mmLog")->toPlainText();
        const QStringList lines = log.split(u'\n');
        // Whether any single log line contains the part.
        const auto has = [&lines](const QString &part) {
            return std::any_of(lines.begin(), lines.end(), [&part](const QString &l) { return l.contains(part); });
        };
        EXPECT_TRUE(has(QStringLiteral("Send  ") + name
            + QStringLiteral(" by web API : not sent: Error sending the "
                             "file to the server !!!")))
            << str(log);
        EXPECT_TRUE(has(QStringLiteral("Send  CMAN:Send File...Fail"))) << str(log);
        EXPECT_TRUE(has(QStringLiteral("Receive  web API: "))) << str(log);
        EXPECT_TRUE(has(QStringLiteral("HTTP 500"))) << str(log);
        // The log is trimmed to TfrmSign::logLines blocks.
        EXPECT_LE(Child<QPlainTextEdit>(window, "mmLog")->document()->blockCount(), TfrmSign::logLines);
        // Each line is a time as hh:mm:ss, two spaces, one word, two spaces and then text.
        static const QRegularExpression step(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  \\w+  \\S"));
        for (const QString &line : lines)
            EXPECT_TRUE(step.match(line).hasMatch()) << str(line); // time, what ran, and what happened
    });
}

// A forged answer received with a genuine one: the genuine one is applied,
// the forged one kept aside, and the status pane says so after the run.
TEST_F(TfrmSignTest, ReceiveSaysWhatItKeptAside)
{
    TestCa ca;
    SmtpPeer smtp(ca);
    Pop3Peer pop3(ca);
    Ini_Save_Value(ini(), QStringLiteral("Site"), QStringLiteral("MailCAFile"), ca.caFile());
    PointMailboxAt(cman.db(), QStringLiteral("DEMO"), smtp.endpoint(false), pop3.endpoint(false));
    // This model is the answer variant that carries a control part.
    QFile model(QStringLiteral(CMAN_TEST_DATA_DIR "/answers/process-cmaa-control.xml"));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    const QString acceptance = QString::fromUtf8(model.readAll());
    const QString genuine = home.write(
        QStringLiteral("CUSRES_1.xml"), QString(acceptance).replace(QStringLiteral("PROC000000001"), first));
    const QString forged = home.write(
        QStringLiteral("CUSRES_2.xml"), QString(acceptance).replace(QStringLiteral("PROC000000001"), second));
    const QString subject = QStringLiteral("XML_DATA:CMAN:") + first + QStringLiteral(":CUSRES");
    pop3.deliver(
        ComposeMail({ QStringLiteral("attacker@evil.test"), QStringLiteral("demo@localhost"), subject, forged }));
    pop3.deliver(
        ComposeMail({ QStringLiteral("customs@localhost"), QStringLiteral("demo@localhost"), subject, genuine }));

    withWindow([&](TfrmSign &window) {
        runAndWait(window, Child<QPushButton>(window, "bReceive"));
        // Both mails are taken from the server.
        EXPECT_TRUE(pop3.messages().isEmpty());
        const QString status = QStringLiteral("SELECT idstatus FROM cmanhead WHERE idrefno = :r");
        EXPECT_EQ(Sql::scalar(cman.db(), status, { { QStringLiteral("r"), first } }).toString(), QStringLiteral("A"));
        // first is accepted; second keeps W, so the forged answer changed nothing.
        EXPECT_EQ(Sql::scalar(cman.db(), status, { { QStringLiteral("r"), second } }).toString(), QStringLiteral("W"));
        EXPECT_TRUE(Child<QTextEdit>(window, "redCusres")
                        ->toPlainText()
                        .startsWith(QStringLiteral("ManifestAccept : ") + first));
        // The status gives the count, the folder in native form and the reason with the sender.
        EXPECT_EQ(Child<QLabel>(window, "stMail")->text(),
            QStringLiteral("1 mail(s) kept aside in %1: not from customs: attacker@evil.test")
                .arg(QDir::toNativeSeparators(home.file(QStringLiteral("QUARANTINE")))));
        // One file was kept in the QUARANTINE folder.
        EXPECT_EQ(QDir(home.file(QStringLiteral("QUARANTINE"))).entryList(QDir::Files).size(), 1);
    });
}

} // namespace

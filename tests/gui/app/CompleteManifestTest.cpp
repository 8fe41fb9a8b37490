/*
 * GUI end-to-end runs of the whole window application over the demo databases. SetUp writes their
 * connections and the XML output folder into cman.ini in a temporary home, and each case logs in
 * through the main window. Dialogs opened modally by a click or key are handled by ModalScript
 * steps, set up before that click or key. Small helpers type into fields, pick rows in the find
 * dialog with F2, choose list entries by keyboard, make a grid row current and answer message
 * boxes. One case builds a manifest and checks the XML written; the other checks that each mistake
 * is reported and nothing wrong is written.
 */
#include "ModalScript.h"
#include "app/TfrmCmanMain.h"
#include "app/TfrmLogin.h"
#include "datamodule/DemoData.h"
#include "datamodule/TDMD.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "documents/TfrmSelGen.h"
#include "exchange/TfrmSign.h"
#include "lookups/TfrmFind.h"
#include "manifest/EditorLook.h"
#include "manifest/TfrmCMAN.h"
#include "manifest/TfrmCMANDTL.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "support/DemoTestDatabases.h"
#include "support/TestServer.h"
#include "support/TestText.h"
#include "support/WindowChild.h"
#include "widgets/DataGrid.h"
#include "widgets/TVxRzButtonEdit.h"
#include "widgets/TVxRzComboBox.h"
#include "widgets/TVxRzMemo.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// The demo databases, the program folder and the XML folder of one run of
// the window application.
class CompleteManifestTest : public ::testing::Test
{
protected:
    // The program reads its database connections and XML folder from this ini, so the generated
    // documents land in out, where the cases look for them.
    void SetUp() override
    {
        const QString ini = home.file(QStringLiteral("cman.ini"));
        demo.saveConnections(ini);
        Ini_Save_Value(ini, QStringLiteral("XML"), QStringLiteral("XMLFolder"), out.path());
    }

    static TVxRzButtonEdit *edit(QWidget *window, const char *name) { return Child<TVxRzButtonEdit>(*window, name); }

    // F2 in a field whose code is typed: the find dialog opens on that row and Enter takes it.
    static void findInto(QWidget *field, const QString &code)
    {
        retype(field, code);
        // The script is set up before F2, because the find dialog runs modally inside the key
        // press and only the script can press Enter in it.
        ModalScript script;
        script.on<TfrmFind>([](TfrmFind *) { pressKey(Qt::Key_Return); });
        pressKey(Qt::Key_F2);
    }
    // A list item chosen with the keyboard.
    static void choose(TVxRzComboBox *list, const QString &text)
    {
        // Keys reach the list only when its window is active.
        ASSERT_TRUE(makeActive(list->window()));
        list->setFocus();
        // Starts at the first entry and steps down until the text matches or the last entry is
        // reached, so a missing entry ends the loop and the assertion reports it. For example,
        // with "1-General" then "2-Dangerous", one Down reaches "2-Dangerous".
        pressKey(Qt::Key_Home);
        while (list->currentText() != text && list->currentIndex() < list->count() - 1)
            pressKey(Qt::Key_Down);
        ASSERT_EQ(str(list->currentText()), str(text));
    }
    static void click(QWidget *window, const char *button)
    {
        // Activating the window first makes the click land where intended when several windows are
        // stacked.
        window->activateWindow();
        QTest::mouseClick(Child<QPushButton>(*window, button), Qt::LeftButton);
    }
    static void typeMemo(QWidget *window, const char *name, const QString &keys)
    {
        auto *memo = Child<TVxRzMemo>(*window, name);
        ASSERT_TRUE(makeActive(window));
        // The click goes to the memo's viewport, putting the text cursor in the memo before
        // typing.
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        typeKeys(keys);
    }

    // One item: shipper and consignee from the demo parties, cargo, one
    // container line and, for dangerous cargo, one dangerous-goods line.
    void enterItem(TfrmCMANDTL *item, const char *shipper, const char *consignee, bool dangerous, const char *container)
    {
        // The page holding each party field is made current before that field is looked up.
        auto *pages = Child<QTabWidget>(*item, "pgcAddress");
        pages->setCurrentIndex(0);
        findInto(edit(item, "tbShipperCode"), QString::fromLatin1(shipper));
        pages->setCurrentIndex(1);
        findInto(edit(item, "tbConsigneeCode"), QString::fromLatin1(consignee));
        retype(edit(item, "ibGross"), QStringLiteral("1500.5"));
        choose(Child<TVxRzComboBox>(*item, "cbbGrossUnit"), QStringLiteral("KGM"));
        retype(edit(item, "ibPackage"), QStringLiteral("20"));
        retype(edit(item, "tbPackageUnit"), QStringLiteral("CT"));
        typeMemo(item, "mmShippingMark", QStringLiteral("N/M"));
        typeMemo(item, "mmDSCGoods", dangerous ? QStringLiteral("PAINT") : QStringLiteral("DRIED FRUIT"));
        choose(Child<TVxRzComboBox>(*item, "cbbCargoType"), dangerous ? u8("2-Dangerous") : u8("1-General"));
        choose(Child<TVxRzComboBox>(*item, "cbbCargoMovement"), u8("5-Consolidate"));
        retype(edit(item, "tbHbl"), QStringLiteral("HBL-") + QString::fromLatin1(container));

        // The first save gives the number; the line lists open with it.
        {
            // The first save has no container line yet, so a message box is expected. Its text is
            // checked and it is closed with Ok.
            ModalScript script;
            script.on<QMessageBox>([](QMessageBox *box) {
                EXPECT_EQ(box->text(), u8("Container Details ต้องบันทึกค่า"));
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            });
            click(item, "bSave");
        }
        // These fields become one container line when bCTNADD is clicked, which is possible only
        // now that the item has been saved.
        retype(edit(item, "tbContainerNo"), QString::fromLatin1(container));
        retype(edit(item, "tbContainerCode"), QStringLiteral("22G1"));
        retype(edit(item, "tbEseal"), QStringLiteral("SEAL-") + QString::fromLatin1(container));
        click(item, "bCTNADD");
        // Only the dangerous item gets IMO class 3 and UN 1263; the XML check later expects
        // exactly one UNDGNumber.
        if (dangerous) {
            retype(edit(item, "tbIMOClass"), QStringLiteral("3"));
            retype(edit(item, "tbUNNumber"), QStringLiteral("1263"));
            click(item, "bDGADD");
        }
        // Complete now: saved without a warning.
        {
            ModalScript script;
            click(item, "bSave");
        }
        // Closing the item returns control to the header's handler, which then opens the next
        // item.
        item->close();
    }

    // Logs the clerk in as the program starts.
    static void logIn(TfrmCmanMain &mainWindow)
    {
        // The spy is created before show, so a startupFinished sent while the login dialog is
        // still running is counted.
        QSignalSpy started(&mainWindow, &TfrmCmanMain::startupFinished);
        ModalScript script;
        script.on<TfrmLogin>([](TfrmLogin *d) {
            retype(Child<TVxRzButtonEdit>(*d, "tbxUser"), QStringLiteral("somchai"));
            retype(Child<TVxRzButtonEdit>(*d, "tbxPassword"), QStringLiteral("demo"));
            pressKey(Qt::Key_Return);
        });
        mainWindow.show();
        // The count covers a signal already sent before wait began, which wait alone would miss.
        ASSERT_TRUE(started.wait(30000) || started.count() > 0);
    }

    // Makes a manifest current in a grid and presses key there.
    static void keyOnRow(DataGrid *grid, const QString &refno, Qt::Key key)
    {
        // The search runs over the source model's rows and makes the last matching row current;
        // the assertion confirms that the current row holds the manifest.
        auto *table = grid->sourceModel();
        const int column = grid->sourceColumn(QStringLiteral("idrefno"));
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->index(r, column).data().toString() == refno)
                grid->setCurrentRow(r);
        ASSERT_EQ(table->index(grid->currentRow(), column).data().toString(), refno);
        ASSERT_TRUE(makeActive(grid->window()));
        grid->setFocus();
        pressKey(key);
    }

    // The answer to a message box whose text is expected.
    static ModalScript::Step answer(const QString &expected, QMessageBox::StandardButton button)
    {
        // The step fails if the modal window is not a message box, checks its text and clicks the
        // given button. It is handed to ModalScript::then.
        return [expected, button](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_TRUE(box) << w->metaObject()->className();
            EXPECT_EQ(str(box->text()), str(expected));
            QTest::mouseClick(box->button(button), Qt::LeftButton);
        };
    }

    QString status(const QString &refno)
    {
        // IFNULL turns a missing status into an empty string, so a manifest never generated
        // compares equal to "".
        return Sql::scalar(demo.cman.db(),
            QStringLiteral("SELECT IFNULL(idstatus, '') FROM cmanhead WHERE idrefno = :r"),
            { { QStringLiteral("r"), refno } })
            .toString();
    }

    // demo gives the demo databases, home holds cman.ini and out receives the XML, all for this
    // case only.
    DemoTestDatabases demo;
    TempHome home;
    QTemporaryDir out;
};

// A clerk builds a manifest from nothing with the demo master data: header,
// two items with their parties, containers and dangerous goods, then writes
// its document with "Gen XML".
TEST_F(CompleteManifestTest, ClerkBuildsAManifestAndGeneratesItsDocument)
{
    // The data module works from the temporary home, where SetUp wrote cman.ini.
    TDMD dmd(home.path());
    TfrmCmanMain mainWindow(dmd);
    logIn(mainWindow);

    QString refno;
    {
        ModalScript script(120000);
        // The header editor opens modally from the menu command triggered at the end of this
        // block, so all its editing runs inside this handler.
        script.on<TfrmCMAN>([&](TfrmCMAN *header) {
            // The car with its driver, the forwarder and the places from their lists.
            findInto(Child<TVxRzButtonEdit>(*header, "tbCarLicense"), QStringLiteral("70-1234"));
            // Finding the car fills its brand and driver from the demo master data.
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*header, "tbCarBrandName")->text()), "HINO");
            EXPECT_EQ(Child<TVxRzButtonEdit>(*header, "tbDriverName")->text(), u8("นายสมชาย ใจดี"));
            findInto(Child<TVxRzButtonEdit>(*header, "tbTLicense1"), QStringLiteral("71-5678"));
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*header, "tbTBrandName1")->text()), "PANUS");
            {
                // Here nothing is typed: the field is clicked and F2 pressed, Enter takes the row
                // the find dialog opens on, and only a non-empty tax number is checked.
                ModalScript find;
                find.on<TfrmFind>([](TfrmFind *) { pressKey(Qt::Key_Return); });
                ASSERT_TRUE(makeActive(header));
                QTest::mouseClick(Child<TVxRzButtonEdit>(*header, "tbFreightName"), Qt::LeftButton);
                pressKey(Qt::Key_F2);
            }
            EXPECT_FALSE(Child<TVxRzButtonEdit>(*header, "tbFreightTAX")->text().isEmpty());
            findInto(Child<TVxRzButtonEdit>(*header, "tbPortLoading"), QStringLiteral("LAVTE"));
            findInto(Child<TVxRzButtonEdit>(*header, "tbPortDischarge"), QStringLiteral("THNKI"));
            EXPECT_EQ(Child<TVxRzButtonEdit>(*header, "tbPortDischargeName")->text(), u8("หนองคาย"));
            findInto(Child<TVxRzButtonEdit>(*header, "tbShedNumber"), QStringLiteral("3102"));
            retype(Child<TVxRzButtonEdit>(*header, "tbMBL"), QStringLiteral("MBL-E2E-1"));
            retype(Child<TVxRzButtonEdit>(*header, "tbJobNo"), QStringLiteral("JOB-E2E"));
            {
                ModalScript quiet; // a complete header saves without a warning
                click(header, "bSave");
            }
            refno = header->RefNO();
            // The demo box's next number is expected to be DEMO000000006.
            EXPECT_EQ(str(refno), "DEMO000000006");

            ModalScript items(120000);
            // The two item handlers run in order, one for each bItemNew click: first a dangerous
            // item with TCKU1000001, then a general one with TCKU1000002.
            items
                .on<TfrmCMANDTL>(
                    [this](TfrmCMANDTL *item) { enterItem(item, "MKAGRO", "DEMOFOODS", true, "TCKU1000001"); })
                .on<TfrmCMANDTL>(
                    [this](TfrmCMANDTL *item) { enterItem(item, "SVTIMBER", "MKDTRADE", false, "TCKU1000002"); });
            click(header, "bItemNew");
            click(header, "bItemNew");
            // The header grid's visible rows must show both saved items.
            EXPECT_EQ(Child<DataGrid>(*header, "DBG")->proxyModel()->rowCount(), 2);
            header->close();
        });
        mainWindow.command(QStringLiteral("&Car Manifest"))->trigger();
    }
    ASSERT_FALSE(refno.isEmpty());
    // The main window keeps the number of the manifest just edited.
    EXPECT_EQ(mainWindow.FRefno, refno);

    // "Gen XML": the new manifest chosen by a double-click, its document written.
    {
        ModalScript script(120000);
        script.on<TfrmSelGen>([&](TfrmSelGen *batch) {
            // The manifest is found in the unfiltered source model, then mapped into the proxy.
            // The grid draws the proxy's order, so the visual rectangle must come from the proxy
            // index.
            auto *table = Child<DataGrid>(*batch, "DBG")->sourceModel();
            int row = -1;
            for (int r = 0; r < table->rowCount(); ++r)
                if (table->index(r, Child<DataGrid>(*batch, "DBG")->sourceColumn(QStringLiteral("idrefno")))
                        .data()
                        .toString()
                    == refno)
                    row = r;
            ASSERT_GE(row, 0);
            const QModelIndex index = Child<DataGrid>(*batch, "DBG")
                                          ->proxyModel()
                                          ->mapFromSource(table->index(row,
                                              Child<DataGrid>(*batch, "DBG")->sourceColumn(QStringLiteral("idrefno"))));
            Child<DataGrid>(*batch, "DBG")->scrollTo(index);
            // A double-click on that row chooses it, and chosen() must then hold this manifest
            // alone.
            doubleClick(
                Child<DataGrid>(*batch, "DBG")->viewport(), Child<DataGrid>(*batch, "DBG")->visualRect(index).center());
            ASSERT_EQ(strs(batch->chosen()), strs({ refno }));
            // Created before the click, so the end of a quick run is not missed.
            QSignalSpy finished(batch, &TfrmSelGen::generationFinished);
            QTest::mouseClick(Child<QPushButton>(*batch, "bGenCMAN"), Qt::LeftButton);
            ASSERT_TRUE(finished.wait(60000));
            batch->close();
        });
        mainWindow.command(QStringLiteral("&Gen XML"))->trigger();
    }

    // The document is named CMAN_ followed by the number, in the XML folder SetUp set.
    QFile document(QDir(out.path()).filePath(QStringLiteral("CMAN_%1.xml").arg(refno)));
    ASSERT_TRUE(document.open(QIODevice::ReadOnly)) << str(document.fileName());
    const QByteArray bytes = document.readAll();
    QXmlStreamReader xml(bytes);
    QStringList references, items, containers, undg;
    QString parent;
    // parent records the last start element not taken as data, so a Number is counted only when it
    // follows ContainerDetail. readElementText moves to the element's end before the next read.
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        const QString name = xml.name().toString();
        if (name == u"ReferenceNumber")
            references << xml.readElementText();
        else if (name == u"Item")
            items << xml.readElementText();
        else if (name == u"Number" && parent == u"ContainerDetail")
            containers << xml.readElementText();
        else if (name == u"UNDGNumber")
            undg << xml.readElementText();
        else
            parent = name;
    }
    ASSERT_FALSE(xml.hasError()) << str(xml.errorString()) << "\n" << bytes.toStdString();
    EXPECT_EQ(strs(references), strs({ refno }));
    // One Item per item and one container number per item. UNDGNumber appears only once, from the
    // dangerous item.
    EXPECT_EQ(strs(items), strs({ QStringLiteral("0001"), QStringLiteral("0002") }));
    EXPECT_EQ(strs(containers), strs({ QStringLiteral("TCKU1000001"), QStringLiteral("TCKU1000002") }));
    EXPECT_EQ(strs(undg), strs({ QStringLiteral("1263") }));
    // Generation leaves the header at status W.
    EXPECT_EQ(str(Sql::scalar(demo.cman.db(), QStringLiteral("SELECT idstatus FROM cmanhead WHERE idrefno = :r"),
                  { { QStringLiteral("r"), refno } })
                      .toString()),
        "W");
}

// A tired clerk's day: each mistake is told as it happens and nothing goes
// out wrong. A manifest that would not pass and one without items are not
// generated and the window says why; an editor closed with changes asks; a
// line before its item is saved, a decimal in a whole number, Sign without a
// signer and an unreachable mail server are each said; once mended, the
// manifest is generated and the window says where.
TEST_F(CompleteManifestTest, TheDaysMistakesAreEachToldAndNothingGoesOutWrong)
{
    // Three faults are planted before start: item 0001 of mended loses its net-weight unit, so its
    // document fails the check; empty loses all its items; and the mail server points at a local
    // port with nothing on it.
    const QString mended = QStringLiteral("DEMO000000005");
    const QString empty = QStringLiteral("DEMO000000001");
    Sql::exec(demo.cman.db(),
        QStringLiteral("UPDATE cmandetail SET idnetunit = '' WHERE idrefno = 'DEMO000000005' AND iditem = '0001'"));
    Sql::exec(demo.cman.db(), QStringLiteral("DELETE FROM cmandetail WHERE idrefno = 'DEMO000000001'"));
    Sql::exec(
        demo.cman.db(), QStringLiteral("UPDATE ediuser SET pop3 = '127.0.0.1', pop3port = 1 WHERE idbox = 'DEMO'"));
    TDMD dmd(home.path());
    TfrmCmanMain mainWindow(dmd);
    logIn(mainWindow);
    const QString folder = QDir::toNativeSeparators(out.path());

    // Gen XML, manifests chosen with Enter and Space: neither is written, and the window says why.
    const auto generate
        = [&](const QStringList &refnos, bool refused, const std::function<void(TfrmSelGen *)> &afterRun) {
              // Rows are made current and keyed in turn, with Return at even positions and Space
              // at odd ones: for { mended, empty }, mended is taken with Return and empty with
              // Space.
              ModalScript script(120000);
              script.on<TfrmSelGen>([&](TfrmSelGen *batch) {
                  for (qsizetype i = 0; i < refnos.size(); ++i)
                      keyOnRow(Child<DataGrid>(*batch, "DBG"), refnos.at(i), i % 2 ? Qt::Key_Space : Qt::Key_Return);
                  ASSERT_EQ(strs(batch->chosen()), strs(refnos));
                  QSignalSpy finished(batch, &TfrmSelGen::generationFinished);
                  ModalScript asked; // a refusal asks whether to generate anyway: not today
                  if (refused)
                      asked.then(answer(TfrmSelGen::generateAnywayQuestion(1), QMessageBox::Cancel));
                  QTest::mouseClick(Child<QPushButton>(*batch, "bGenCMAN"), Qt::LeftButton);
                  ASSERT_TRUE(finished.wait(60000));
                  afterRun(batch);
                  batch->close();
              });
              mainWindow.command(QStringLiteral("&Gen XML"))->trigger();
          };
    // The report counts the written, refused and skipped manifests and names the folder with
    // native separators, then gives one reason per manifest.
    generate({ mended, empty }, true, [&](TfrmSelGen *batch) {
        const QString report = Child<QPlainTextEdit>(*batch, "mmReport")->toPlainText();
        EXPECT_EQ(str(report),
            str(QStringLiteral("0 manifest(s) written, 1 refused for problems, 1 without items skipped in ") + folder
                + QStringLiteral("\nDEMO000000005: not written, its document would not pass the check:\n"
                                 "    item 0001, Net Weight unit (TotalNetWeightInfo/UnitCode): is empty, but the "
                                 "weight is above zero\n"
                                 "DEMO000000001: not written, it has no items")));
    });
    // Nothing reached the output folder, and the refused manifest's status stays empty.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(str(status(mended)), "");

    // The manifest opened with Enter; a new item: a container before its save, a
    // decimal in the package count; closing with changes asks.
    {
        ModalScript script(120000);
        script.on<TfrmCMAN>([&](TfrmCMAN *header) {
            EXPECT_EQ(str(header->RefNO()), str(mended));
            // This job-number change is later discarded, so the database must still hold the demo
            // value.
            retype(Child<TVxRzButtonEdit>(*header, "tbJobNo"), QStringLiteral("JOB-TIRED"));
            {
                ModalScript items(60000);
                items.on<TfrmCMANDTL>([&](TfrmCMANDTL *item) {
                    // A container typed into an unsaved item is refused with a message, answered
                    // Ok.
                    retype(edit(item, "tbContainerNo"), QStringLiteral("TCKU3000003"));
                    {
                        ModalScript told;
                        told.then(answer(
                            QStringLiteral(
                                "Save the item first: containers and dangerous goods are added to a saved item."),
                            QMessageBox::Ok));
                        click(item, "bCTNADD");
                    }
                    TVxRzButtonEdit *package = edit(item, "ibPackage");
                    // Typing 7.5 must be refused exactly once, for the "." alone.
                    QSignalSpy refused(package, &TVxRzButtonEdit::inputRefused);
                    retype(package, QStringLiteral("7.5"));
                    ASSERT_EQ(refused.size(), 1);
                    EXPECT_EQ(str(refused.at(0).at(0).toString()), "Whole numbers only: \".\" was not taken.");
                    ModalScript ask;
                    // Escape with changes asks the unsaved question, and Discard drops the new
                    // item.
                    ask.then(answer(UnsavedQuestion(), QMessageBox::Discard));
                    ASSERT_TRUE(makeActive(item));
                    pressKey(Qt::Key_Escape);
                });
                click(header, "bItemNew");
            }
            ModalScript ask;
            ask.then(answer(UnsavedQuestion(), QMessageBox::Discard));
            ASSERT_TRUE(makeActive(header));
            pressKey(Qt::Key_Escape);
        });
        // Enter on the manifest's row in the main grid opens the header editor handled above.
        keyOnRow(Child<DataGrid>(mainWindow, "dbgM"), mended, Qt::Key_Return);
    }
    // The discarded edits left nothing behind: the demo job number and the two original items are
    // unchanged.
    EXPECT_EQ(str(Sql::scalar(demo.cman.db(), QStringLiteral("SELECT idjobno FROM cmanhead WHERE idrefno = :r"),
                  { { QStringLiteral("r"), mended } })
                      .toString()),
        "JOB-2503-005");
    EXPECT_EQ(Sql::scalar(demo.cman.db(), QStringLiteral("SELECT COUNT(*) FROM cmandetail WHERE idrefno = :r"),
                  { { QStringLiteral("r"), mended } })
                  .toInt(),
        2);

    // Sign without a signer says what it asks for; Receive names the server that cannot be reached.
    {
        ModalScript script(120000);
        script.on<TfrmSign>([&](TfrmSign *sign) {
            {
                ModalScript asks;
                // Sign with no signer first opens a file picker, which is rejected, then a
                // message; stepsRun must be 2, showing that both appeared.
                asks.on<QFileDialog>([](QFileDialog *picker) {
                        EXPECT_EQ(str(picker->windowTitle()), str(TfrmSign::signerPickerTitle()));
                        picker->reject();
                    })
                    .then(answer(TfrmSign::noSignerText(), QMessageBox::Ok));
                QTest::mouseClick(Child<QPushButton>(*sign, "bSign"), Qt::LeftButton);
                EXPECT_EQ(asks.stepsRun(), 2);
            }
            QSignalSpy finished(sign, &TfrmSign::runFinished);
            QTest::mouseClick(Child<QPushButton>(*sign, "bReceive"), Qt::LeftButton);
            // The count covers a run that finished before wait began.
            ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
            const QString told = Child<QLabel>(*sign, "stMail")->text();
            // The mail label starts with the connect failure and names the unreachable host.
            EXPECT_TRUE(told.startsWith(QStringLiteral("POP3 Connect Fail!!!"))) << str(told);
            EXPECT_TRUE(told.contains(QStringLiteral("127.0.0.1"))) << str(told);
            sign->close();
        });
        mainWindow.command(QStringLiteral("S&ign"))->trigger();
    }

    // Mended, the manifest is generated, and the window says where.
    Sql::exec(demo.cman.db(), QStringLiteral("UPDATE cmandetail SET idnetunit = 'KGM' WHERE idrefno = :r"),
        { { QStringLiteral("r"), mended } });
    // With the unit restored on every item, no refusal question is expected, and the report gives
    // one written manifest and the folder.
    generate({ mended }, false, [&](TfrmSelGen *batch) {
        EXPECT_EQ(str(Child<QPlainTextEdit>(*batch, "mmReport")->toPlainText()),
            str(QStringLiteral("1 manifest(s) written in ") + folder));
    });
    // The document exists under the manifest's number, and its status is now W.
    EXPECT_TRUE(QFile::exists(QDir(out.path()).filePath(QStringLiteral("CMAN_DEMO000000005.xml"))));
    EXPECT_EQ(str(status(mended)), "W");
}

} // namespace

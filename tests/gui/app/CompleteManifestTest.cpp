#include "ModalScript.h"
#include "app/TfrmCmanMain.h"
#include "app/TfrmLogin.h"
#include "db/DemoData.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "db/TDMD.h"
#include "documents/TfrmSelGen.h"
#include "lookups/TfrmFind.h"
#include "manifest/TfrmCMAN.h"
#include "manifest/TfrmCMANDTL.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "support/DemoTestDatabases.h"
#include "support/TestServer.h"
#include "support/TestText.h"
#include "widgets/DataGrid.h"
#include "widgets/TVxRzButtonEdit.h"
#include "widgets/TVxRzComboBox.h"
#include "widgets/TVxRzMemo.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMessageBox>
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
    void SetUp() override
    {
        const QString ini = home.file(QStringLiteral("cman.ini"));
        demo.saveConnections(ini);
        Ini_Save_Value(ini, QStringLiteral("XML"), QStringLiteral("XMLFolder"), out.path());
    }

    template <typename W> static W *child(QWidget *window, const char *name)
    {
        W *w = window->findChild<W *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    static TVxRzButtonEdit *edit(QWidget *window, const char *name) { return child<TVxRzButtonEdit>(window, name); }

    // F2 in a field whose code is typed: the find dialog opens on that row and Enter takes it.
    static void findInto(QWidget *field, const QString &code)
    {
        retype(field, code);
        ModalScript script;
        script.on<TfrmFind>([](TfrmFind *) { pressKey(Qt::Key_Return); });
        pressKey(Qt::Key_F2);
    }
    // A list item chosen with the keyboard.
    static void choose(TVxRzComboBox *list, const QString &text)
    {
        ASSERT_TRUE(makeActive(list->window()));
        list->setFocus();
        pressKey(Qt::Key_Home);
        while (list->currentText() != text && list->currentIndex() < list->count() - 1)
            pressKey(Qt::Key_Down);
        ASSERT_EQ(str(list->currentText()), str(text));
    }
    static void click(QWidget *window, const char *button)
    {
        window->activateWindow();
        QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
    }
    static void typeMemo(QWidget *window, const char *name, const QString &keys)
    {
        auto *memo = child<TVxRzMemo>(window, name);
        ASSERT_TRUE(makeActive(window));
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        typeKeys(keys);
    }

    // One item: shipper and consignee from the demo parties, cargo, one
    // container line and, for dangerous cargo, one dangerous-goods line.
    void enterItem(TfrmCMANDTL *item, const char *shipper, const char *consignee, bool dangerous, const char *container)
    {
        auto *pages = child<QTabWidget>(item, "pgcAddress");
        pages->setCurrentIndex(0);
        findInto(edit(item, "tbShipperCode"), QString::fromLatin1(shipper));
        pages->setCurrentIndex(1);
        findInto(edit(item, "tbConsigneeCode"), QString::fromLatin1(consignee));
        retype(edit(item, "ibGross"), QStringLiteral("1500.5"));
        choose(child<TVxRzComboBox>(item, "cbbGrossUnit"), QStringLiteral("KGM"));
        retype(edit(item, "ibPackage"), QStringLiteral("20"));
        retype(edit(item, "tbPackageUnit"), QStringLiteral("CT"));
        typeMemo(item, "mmShippingMark", QStringLiteral("N/M"));
        typeMemo(item, "mmDSCGoods", dangerous ? QStringLiteral("PAINT") : QStringLiteral("DRIED FRUIT"));
        choose(child<TVxRzComboBox>(item, "cbbCargoType"), dangerous ? u8("2-Dangerous") : u8("1-General"));
        choose(child<TVxRzComboBox>(item, "cbbCargoMovement"), u8("5-Consolidate"));
        retype(edit(item, "tbHbl"), QStringLiteral("HBL-") + QString::fromLatin1(container));

        // The first save gives the number; the line lists open with it.
        {
            ModalScript script;
            script.on<QMessageBox>([](QMessageBox *box) {
                EXPECT_EQ(box->text(), u8("Container Details ต้องบันทึกค่า"));
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            });
            click(item, "bSave");
        }
        retype(edit(item, "tbContainerNo"), QString::fromLatin1(container));
        retype(edit(item, "tbContainerCode"), QStringLiteral("22G1"));
        retype(edit(item, "tbEseal"), QStringLiteral("SEAL-") + QString::fromLatin1(container));
        click(item, "bCTNADD");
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
        item->close();
    }

    DemoTestDatabases demo;
    TempHome home;
    QTemporaryDir out;
};

// A clerk builds a manifest from nothing with the demo master data: header,
// two items with their parties, containers and dangerous goods, then writes
// its document with "Gen XML".
TEST_F(CompleteManifestTest, ClerkBuildsAManifestAndGeneratesItsDocument)
{
    TDMD dmd(home.path());
    TfrmCmanMain mainWindow(dmd);
    {
        QSignalSpy started(&mainWindow, &TfrmCmanMain::startupFinished);
        ModalScript script;
        script.on<TfrmLogin>([](TfrmLogin *d) {
            retype(d->tbxUser, QStringLiteral("somchai"));
            retype(d->tbxPassword, QStringLiteral("demo"));
            pressKey(Qt::Key_Return);
        });
        mainWindow.show();
        ASSERT_TRUE(started.wait(30000) || started.count() > 0);
    }

    QString refno;
    {
        ModalScript script(120000);
        script.on<TfrmCMAN>([&](TfrmCMAN *header) {
            // The car with its driver, the forwarder and the places from their lists.
            findInto(header->tbCarLicense, QStringLiteral("70-1234"));
            EXPECT_EQ(str(header->tbCarBrandName->text()), "HINO");
            EXPECT_EQ(header->tbDriverName->text(), u8("นายสมชาย ใจดี"));
            findInto(header->tbTLicense1, QStringLiteral("71-5678"));
            EXPECT_EQ(str(header->tbTBrandName1->text()), "PANUS");
            {
                ModalScript find;
                find.on<TfrmFind>([](TfrmFind *) { pressKey(Qt::Key_Return); });
                ASSERT_TRUE(makeActive(header));
                QTest::mouseClick(header->tbFreightName, Qt::LeftButton);
                pressKey(Qt::Key_F2);
            }
            EXPECT_FALSE(header->tbFreightTAX->text().isEmpty());
            findInto(header->tbPortLoading, QStringLiteral("LAVTE"));
            findInto(header->tbPortDischarge, QStringLiteral("THNKI"));
            EXPECT_EQ(header->tbPortDischargeName->text(), u8("หนองคาย"));
            findInto(header->tbShedNumber, QStringLiteral("3102"));
            retype(header->tbMBL, QStringLiteral("MBL-E2E-1"));
            retype(header->tbJobNo, QStringLiteral("JOB-E2E"));
            {
                ModalScript quiet; // a complete header saves without a warning
                click(header, "bSave");
            }
            refno = header->RefNO();
            EXPECT_EQ(str(refno), "DEMO000000006");

            ModalScript items(120000);
            items
                .on<TfrmCMANDTL>(
                    [this](TfrmCMANDTL *item) { enterItem(item, "MKAGRO", "DEMOFOODS", true, "TCKU1000001"); })
                .on<TfrmCMANDTL>(
                    [this](TfrmCMANDTL *item) { enterItem(item, "SVTIMBER", "MKDTRADE", false, "TCKU1000002"); });
            click(header, "bItemNew");
            click(header, "bItemNew");
            EXPECT_EQ(header->DBG->proxyModel()->rowCount(), 2);
            header->close();
        });
        mainWindow.command(QStringLiteral("&Car Manifest"))->trigger();
    }
    ASSERT_FALSE(refno.isEmpty());
    EXPECT_EQ(mainWindow.FRefno, refno);

    // "Gen XML": the new manifest chosen by a double-click, its document written.
    {
        ModalScript script(120000);
        script.on<TfrmSelGen>([&](TfrmSelGen *batch) {
            auto *table = batch->DBG->sourceModel();
            int row = -1;
            for (int r = 0; r < table->rowCount(); ++r)
                if (table->index(r, batch->DBG->sourceColumn(QStringLiteral("idrefno"))).data().toString() == refno)
                    row = r;
            ASSERT_GE(row, 0);
            const QModelIndex index = batch->DBG->proxyModel()->mapFromSource(
                table->index(row, batch->DBG->sourceColumn(QStringLiteral("idrefno"))));
            batch->DBG->scrollTo(index);
            doubleClick(batch->DBG->viewport(), batch->DBG->visualRect(index).center());
            ASSERT_EQ(strs(batch->chosen()), strs({ refno }));
            QSignalSpy finished(batch, &TfrmSelGen::generationFinished);
            QTest::mouseClick(batch->bGenCMAN, Qt::LeftButton);
            ASSERT_TRUE(finished.wait(60000));
            batch->close();
        });
        mainWindow.command(QStringLiteral("&Gen XML"))->trigger();
    }

    QFile document(QDir(out.path()).filePath(QStringLiteral("CMAN_%1.xml").arg(refno)));
    ASSERT_TRUE(document.open(QIODevice::ReadOnly)) << str(document.fileName());
    const QByteArray bytes = document.readAll();
    QXmlStreamReader xml(bytes);
    QStringList references, items, containers, undg;
    QString parent;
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
    EXPECT_EQ(strs(items), strs({ QStringLiteral("0001"), QStringLiteral("0002") }));
    EXPECT_EQ(strs(containers), strs({ QStringLiteral("TCKU1000001"), QStringLiteral("TCKU1000002") }));
    EXPECT_EQ(strs(undg), strs({ QStringLiteral("1263") }));
    EXPECT_EQ(str(Sql::scalar(demo.cman.db(), QStringLiteral("SELECT idstatus FROM cmanhead WHERE idrefno = :r"),
                  { { QStringLiteral("r"), refno } })
                      .toString()),
        "W");
}

} // namespace

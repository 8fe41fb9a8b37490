// The signing and exchange window stays answering while it works: the
// longest time its thread did not answer a 2 ms timer during "Sign" (the
// four generable demo manifests), "Send" (500 signed files) and "Receive"
// (500 answer mails), against real mail servers and a real signer,
// offscreen; medians of 3 runs. The bar is 100 ms.

#include "BenchSupport.h"
#include "datamodule/DemoData.h"
#include "datamodule/TDMD.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "documents/GenerationBatch.h"
#include "exchange/FileCheckList.h"
#include "exchange/OutgoingMail.h"
#include "exchange/TfrmSign.h"
#include "lookups/FindService.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "support/DemoTestDatabases.h"
#include "support/MailPeers.h"
#include "support/TestServer.h"
#include "support/TestSigner.h"
#include "support/WindowChild.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 3;
constexpr int mails = 500;

// Clicks the button and answers the longest gap between two ticks of a 2 ms
// timer on the window thread until the run has finished.
double longestStall(TfrmSign &window, QPushButton *button)
{
    // The spy exists before the click, so a runFinished emitted during or right after the click is
    // still caught.
    QSignalSpy finished(&window, &TfrmSign::runFinished);
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer heartbeat;
    // Each tick records the time since the previous tick and restarts the measurement. A tick that
    // arrives late because the thread was busy therefore records the stall.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    heartbeat.start(2);
    sinceTick.start();
    button->click();
    // The spy's wait also spins the event loop, so the heartbeat keeps ticking. If the run has not
    // finished after 300 000 ms, the program ends.
    if (!finished.wait(300000)) {
        std::fprintf(stderr, "the run did not finish\n");
        std::exit(1);
    }
    // The gap from the last tick to the finish is included too, so a stall that lasts until the
    // end still counts. The value is in milliseconds.
    return double(std::max(longest, sinceTick.elapsed()));
}

void tickAll(FileCheckList *list)
{
    // The list is refreshed first so that files written since it was last read become rows. Only
    // file rows are ticked, never folder rows.
    list->refresh();
    for (const FileCheckList::Row &row : list->rows())
        if (!row.isFolder)
            list->setTicked(row.path, true);
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen is chosen only when QT_QPA_PLATFORM is not already set, so a platform set from
    // outside still applies.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    DemoTestDatabases demo;
    TestDatabase &cman = demo.cman;
    TempHome home;
    const QString ini = home.file(QStringLiteral("cman.ini"));
    const QString xml = home.file(QStringLiteral("xml"));
    const QString rc = home.file(QStringLiteral("rc"));
    QDir().mkpath(xml);
    QDir().mkpath(rc);
    SaveDBConnectParam(ini, QStringLiteral("CMAN"), cman.param());
    TestCa ca;
    SmtpPeer smtp(ca);
    Pop3Peer pop3(ca);
    TestSigner signer;
    {
        // The settings are saved and the IniFile is released at the end of this block, before
        // anything else reads the ini.
        IniFile settings(ini);
        settings.setValue(QStringLiteral("XML"), QStringLiteral("XMLFolder"), xml);
        settings.setValue(QStringLiteral("XML"), QStringLiteral("RCFolder"), rc);
        settings.setValue(QStringLiteral("Sign"), QStringLiteral("PG"), signer.switchSigner());
        settings.setValue(QStringLiteral("Sign"), QStringLiteral("USER"), QStringLiteral("bench"));
        settings.setValue(QStringLiteral("Sign"), QStringLiteral("PIN"), signer.pin(), true);
        settings.setValue(QStringLiteral("Site"), QStringLiteral("MailCAFile"), ca.caFile());
        settings.save();
    }
    // Points the DEMO mailbox at the local SMTP and POP3 peers, which use the test certificate
    // authority written as MailCAFile.
    PointMailboxAt(cman.db(), QStringLiteral("DEMO"), smtp.endpoint(false), pop3.endpoint(false));
    // An answer of a kind the processing leaves in the receive folder.
    const QString answer = home.write(QStringLiteral("answer.xml"),
        QStringLiteral("<CUSRES><DocumentControl><MessageType>NOTE</MessageType>"
                       "<ReferenceNumber>DEMO000000001</ReferenceNumber></DocumentControl></CUSRES>"));
    // One composed mail is delivered 500 times per run. The receive folder is emptied at the end
    // of each run so that answers from earlier runs do not pile up.
    const QByteArray answerMail = ComposeMail({ QStringLiteral("customs@localhost"), QStringLiteral("demo@localhost"),
        QStringLiteral("XML_DATA:CMAN:DEMO000000001:bench"), answer });

    TDMD dmd(home.path());
    if (!dmd.openSection(QStringLiteral("CMAN"))) {
        std::fprintf(stderr, "cannot open the manifest database\n");
        return 1;
    }
    FindService finds(dmd);
    GenerationSettings generation;
    generation.iniPath = ini;
    generation.box = QStringLiteral("DEMO");
    generation.userLogin = QStringLiteral("somchai");
    generation.outputFolder = xml;

    std::vector<double> sign, send, receive;
    for (int run = 0; run < runs; ++run) {
        // Each run generates the same four demo manifests into the XML folder before the window
        // opens. Sign then has those four files to work on.
        GenerationBatch(cman.db(), generation)
            .run({ QStringLiteral("DEMO000000001"), QStringLiteral("DEMO000000002"), QStringLiteral("DEMO000000004"),
                QStringLiteral("DEMO000000005") });
        TfrmSign window({ dmd, finds, ini, QStringLiteral("somchai"), QStringLiteral("DEMO") });
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;

        // Sign acts on the ticked rows of shlXML, so every file row is ticked before the button is
        // pressed.
        tickAll(Child<FileCheckList>(window, "shlXML"));
        sign.push_back(longestStall(window, Child<QPushButton>(window, "bSign")));

        // The signed files many times over.
        const QString model = QDir(xml).filePath(QStringLiteral("CMAN_DEMO000000001.xml.sign"));
        // Copies of the first signed file get 8-digit numbers after CMAN_DEMO9. For example, i = 7
        // gives CMAN_DEMO900000007.xml.sign. Send therefore has these 500 copies and the 4 signed
        // files, which the Send line prints as 504.
        for (int i = 0; i < mails; ++i)
            QFile::copy(model, QDir(xml).filePath(QStringLiteral("CMAN_DEMO9%1.xml.sign").arg(i, 8, 10, QChar(u'0'))));
        tickAll(Child<FileCheckList>(window, "shlSign"));
        send.push_back(longestStall(window, Child<QPushButton>(window, "bSend")));

        for (int i = 0; i < mails; ++i)
            pop3.deliver(answerMail);
        receive.push_back(longestStall(window, Child<QPushButton>(window, "bReceive")));
        // The window is closed each run and a new one is built the next run.
        window.reject();
        QDir(rc).removeRecursively();
        QDir().mkpath(rc);
    }
    std::printf("longest stall of the window thread (median of %d runs; bar 100 ms):\n", runs);
    std::printf("  Sign    (4 files)       %6.0f ms\n", bench::median(sign));
    std::printf("  Send    (%d files)    %6.0f ms\n", mails + 4, bench::median(send));
    std::printf("  Receive (%d mails)    %6.0f ms\n", mails, bench::median(receive));
    return 0;
}

/*
 * Tests SignBatch and SignRunner. SignBatch checks each XML file and hands only the sound ones to
 * a signer program set up by TestSigner. SignRunner runs such a batch on another thread and
 * reports back in the caller's thread. The fixture copies golden documents into a TempHome: a
 * manifest and a cancellation whose reference numbers match their names, and the manifest again
 * under a name with another number. The tests show the order of callbacks, that the faulty file
 * never reaches the signer and stays untouched, that a stop flag ends the run between files, and
 * that a hanging signer is stopped by its timeout.
 */
#include "exchange/SignBatch.h"
#include "exchange/SignRunner.h"
#include "support/TestServer.h"
#include "support/TestSigner.h"
#include "support/TestText.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // Returns an empty array when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An XML folder with two sound golden documents under the names the
// generation gives them and one whose reference number differs from its name.
class SignBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        copy("CMAN_all_blocks.xml", manifest);
        copy("CANMAN_with_agent.xml", cancel);
        copy("CMAN_all_blocks.xml", faulty);
    }
    void copy(const char *golden, const QString &path) const
    {
        // QFile::copy does not overwrite an existing file, so the old copy is removed first; that
        // lets SetUp run again between signers.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(QStringLiteral(CMAN_TEST_DATA_DIR "/documents/") + QLatin1String(golden), path))
            << golden;
    }
    // Whether the signer was ever handed the file.
    bool signerSaw(const QString &xml) const
    {
        // Scans every argument of every recorded signer call for the path, so any mention of the
        // file counts as the signer having seen it.
        for (const QStringList &call : signer.calls())
            for (const QString &argument : call)
                if (argument.contains(xml))
                    return true;
        return false;
    }

    TestSigner signer;
    TempHome home;
    // Members are initialised in declaration order, so home exists before these paths are made
    // from it.
    QString manifest = home.file(QStringLiteral("CMAN_ABCD000000001.xml"));
    QString cancel = home.file(QStringLiteral("CANMAN_ABCD000000001.xml"));
    // The manifest copied here says ABCD000000001 inside while this name says ABCD000000009, which
    // is what makes it faulty.
    QString faulty = home.file(QStringLiteral("CMAN_ABCD000000009.xml"));
};

TEST_F(SignBatchTest, SoundFilesSignedAndAFaultyOneNeverReachesTheSigner)
{
    // Both signer programs run the same checks, each on freshly copied files.
    for (const QString &program : { signer.switchSigner(), signer.scriptSigner() }) {
        SCOPED_TRACE(str(program));
        SetUp(); // the files again for the second signer
        const QByteArray manifestContent = readBytes(manifest);
        const QByteArray cancelContent = readBytes(cancel);
        const QByteArray faultyContent = readBytes(faulty);
        QStringList started;
        QStringList done;
        // The started callback gets each path with its index counting from 0 and the total. The
        // done callback gets each outcome, and the outcomes come back in input order, the refused
        // file included.
        const QList<SignOutcome> outcomes
            = SignBatch(signer.settings(program))
                  .run(
                      { cancel, faulty, manifest },
                      [&started](const QString &path, int index, int count) {
                          started.append(
                              QStringLiteral("%1 %2/%3").arg(QFileInfo(path).fileName()).arg(index).arg(count));
                      },
                      [&done](const SignOutcome &outcome) { done.append(QFileInfo(outcome.xmlPath).fileName()); });
        EXPECT_EQ(strs(started),
            strs({ QStringLiteral("CANMAN_ABCD000000001.xml 0/3"), QStringLiteral("CMAN_ABCD000000009.xml 1/3"),
                QStringLiteral("CMAN_ABCD000000001.xml 2/3") }));
        EXPECT_EQ(strs(done),
            strs({ QStringLiteral("CANMAN_ABCD000000001.xml"), QStringLiteral("CMAN_ABCD000000009.xml"),
                QStringLiteral("CMAN_ABCD000000001.xml") }));
        ASSERT_EQ(outcomes.size(), 3);

        EXPECT_TRUE(outcomes[0].signedOk) << str(outcomes[0].message);
        // The signed file's verified content must equal the original bytes, so the signature
        // covers exactly the file that was read.
        EXPECT_EQ(signer.verifiedContent(cancel + QStringLiteral(".sign")), cancelContent);
        EXPECT_TRUE(outcomes[2].signedOk) << str(outcomes[2].message);
        EXPECT_EQ(signer.verifiedContent(manifest + QStringLiteral(".sign")), manifestContent);

        const SignOutcome &refused = outcomes[1];
        EXPECT_FALSE(refused.signedOk);
        ASSERT_EQ(refused.problems.size(), 1);
        EXPECT_EQ(str(refused.message),
            str(QDir::toNativeSeparators(faulty)
                + QStringLiteral(" was not signed: CustomsCarManifest/DocumentControl/ReferenceNumber: "
                                 "\"ABCD000000001\" differs from the reference number ABCD000000009 of the file "
                                 "name")));
        EXPECT_FALSE(signerSaw(faulty));
        EXPECT_EQ(readBytes(faulty), faultyContent);
        EXPECT_FALSE(QFileInfo::exists(faulty + QStringLiteral(".sign")));
        // No outcome message may contain the signer's PIN, refused or not.
        for (const SignOutcome &outcome : outcomes)
            EXPECT_FALSE(outcome.message.contains(signer.pin())) << str(outcome.message);
        // The signatures are removed so the folder holds only the copied XML files when SetUp runs
        // for the next signer.
        QFile::remove(cancel + QStringLiteral(".sign"));
        QFile::remove(manifest + QStringLiteral(".sign"));
    }
}

TEST_F(SignBatchTest, RaisedStopFlagEndsTheRunBeforeTheNextFile)
{
    // The done callback raises the flag after the first file, and the run checks it before the
    // next. The result is one outcome, and the cancellation is never handed to the signer.
    std::atomic_bool stop = false;
    const QList<SignOutcome> outcomes
        = SignBatch(signer.settings(signer.switchSigner()))
              .run(
                  { manifest, cancel }, {}, [&stop](const SignOutcome &) { stop = true; }, &stop);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0].signedOk) << str(outcomes[0].message);
    EXPECT_TRUE(QFileInfo::exists(cancel));
    EXPECT_FALSE(signerSaw(cancel));
}

// The runner signs on its own thread while this one keeps serving its events:
// a hanging signer (stopped at 1 s) holds the worker, never the caller.
TEST_F(SignBatchTest, RunnerReportsInTheCallersThreadWhileItStaysResponsive)
{
    SignRunner runner;
    QStringList events;
    int ticks = 0;
    bool inCallerThread = true;
    // Each handler checks that it runs in the application's main thread, even though the signing
    // happens elsewhere.
    QObject::connect(&runner, &SignRunner::fileStarted, [&](const QString &path, int index, int count) {
        inCallerThread = inCallerThread && QThread::currentThread() == qApp->thread();
        events.append(QStringLiteral("started %1 %2/%3").arg(QFileInfo(path).fileName()).arg(index).arg(count));
    });
    QObject::connect(&runner, &SignRunner::fileDone, [&](const SignOutcome &outcome) {
        inCallerThread = inCallerThread && QThread::currentThread() == qApp->thread();
        events.append(QStringLiteral("done %1 %2").arg(QFileInfo(outcome.xmlPath).fileName()).arg(outcome.signedOk));
    });
    QEventLoop loop;
    QObject::connect(&runner, &SignRunner::finished, &loop, &QEventLoop::quit);
    // Ticking every 50 ms counts turns of the event loop while the signer hangs; the 30-second
    // single shot keeps a run that never finishes from blocking the test.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(50);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);

    // The hanging signer is given a limit of 1 second. While this run is active a second start
    // returns false, so the manifest is never touched.
    ASSERT_TRUE(runner.start(signer.settings(signer.hangingSigner(), 1), { cancel }));
    EXPECT_TRUE(runner.isRunning());
    EXPECT_FALSE(runner.start(signer.settings(signer.hangingSigner(), 1), { manifest }));
    loop.exec();

    EXPECT_FALSE(runner.isRunning());
    EXPECT_TRUE(inCallerThread);
    // A done event shows 0 for signedOk, because the hanging signer was stopped at its limit.
    EXPECT_EQ(strs(events),
        strs({ QStringLiteral("started CANMAN_ABCD000000001.xml 0/1"),
            QStringLiteral("done CANMAN_ABCD000000001.xml 0") }));
    // About twenty ticks in the second the signer hung.
    EXPECT_GE(ticks, 10);
    ASSERT_EQ(runner.outcomes().size(), 1);
    EXPECT_TRUE(runner.outcomes()[0].message.contains(QStringLiteral("did not end within 1 s")));
    EXPECT_TRUE(QFileInfo::exists(cancel));

    // A second run after the first: the sound manifest gets signed.
    ASSERT_TRUE(runner.start(signer.settings(signer.switchSigner()), { manifest }));
    loop.exec();
    ASSERT_EQ(runner.outcomes().size(), 1);
    EXPECT_TRUE(runner.outcomes()[0].signedOk) << str(runner.outcomes()[0].message);
}

} // namespace

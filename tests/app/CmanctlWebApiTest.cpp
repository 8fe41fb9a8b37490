/*
 * Runs cmanctl send and receive against a local web API service with certificates from a test CA.
 * Each kind of service or connection failure must end the command with exit 1 and a matching
 * reason on stderr, and leave the files, the manifest database and the exchange database as they
 * were; the next good run must then do the work exactly once. A further test makes the service
 * reply with control characters and checks how they are printed. One trusted and one untrusted
 * service start once for the whole suite, while each test gets its own exchange database, site
 * settings and an AB01 manifest with one waiting item.
 */
#include "CtlMailboxTest.h"
#include "support/TestText.h"
#include "support/WebApiPeer.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The account and access code given both to the service and to the site settings, so requests are
// accepted until a case changes the code.
const QString account = QStringLiteral("dev.sender@broker.test");
const QString accessCode = QStringLiteral("Kq3vN8xLr2TzW6pYb9HcM4sJd7GfA1eUoXi5QtVnR");
// The one manifest inserted in SetUp: box AB01 followed by its refnum 000000001.
const QString refno = QStringLiteral("AB01000000001");

// One way the service or the way to it fails.
struct Failure
{
    const char *name;
    // Puts the failure in place just before a run.
    std::function<void()> arrange;
    // Undoes it right after the run; a no-op for the cases that only set up the service's next
    // reply.
    std::function<void()> restore;
    // Matched against stderr without regard to case.
    const char *error; // in stderr, any case
};

// cmanctl send and receive for mailbox AB01 (user "free" without password)
// on the web API route of the test service, its exchange database on the
// private server, requests limited to 2 seconds. Every failure ends the
// command with exit 1 and the reason on stderr, and leaves nothing half
// done: the next run after it does the work once.
class CmanctlWebApi : public CtlMailboxTest
{
protected:
    // Shared by every test in the suite; the static inline members keep them alive between
    // SetUpTestSuite and TearDownTestSuite.
    static void SetUpTestSuite()
    {
        // The CA must exist before both peers, which are built from it.
        ca = std::make_unique<TestCa>();
        service = std::make_unique<WebApiPeer>(*ca, accessCode);
        untrusted = std::make_unique<WebApiPeer>(*ca, accessCode, PeerCertificate::Untrusted);
    }
    static void TearDownTestSuite()
    {
        // Released in reverse order of creation, the CA last.
        untrusted.reset();
        service.reset();
        ca.reset();
    }

    void SetUp() override
    {
        CtlMailboxTest::SetUp();
        // True when an ASSERT in the base SetUp failed; returning leaves the rest unarranged.
        if (HasFatalFailure())
            return;
        // The exchange database gets the web API schema, as the base gave the manifest database
        // the manifest schema.
        InstallSchema(exchange.param(), DatabaseKind::WebApi);
        ConfigureWebApiSite(ini(), exchange.param(), account, accessCode, ca->caFile());
        // A limit of 2 for web API requests, which the slow-response case must exceed.
        Ini_Save_Value(ini(), QStringLiteral("Site"), QStringLiteral("WebApiTimeout"), 2);
        Ini_Save_Value(ini(), QStringLiteral("EBMAIL"), QStringLiteral("NotCheckMail"), true);
        // The ediuser row ties AB01 to its refnum and tax number; cmanhead and cmandetail give
        // manifest AB01000000001 one item, all in status W.
        exec(
            QStringLiteral("INSERT INTO ediuser (idbox, refnum, taxno) VALUES ('AB01', '000000001', '0105599000019')"));
        exec(QStringLiteral("INSERT INTO cmanhead (idrefno, idbox, idstatus, idmsgfnindex, idcancelitem) "
                            "VALUES ('AB01000000001', 'AB01', 'W', 1, '')"));
        exec(
            QStringLiteral("INSERT INTO cmandetail (idrefno, iditem, idstatus) VALUES ('AB01000000001', '0001', 'W')"));
        // Every test starts pointed at the trusted service; the untrusted-certificate case points
        // away and back.
        pointAt(*service);
    }

    void exec(const QString &sql) { Sql::exec(db.db(), sql); }
    int count(const QSqlDatabase &on, const QString &sql) { return Sql::scalar(on, sql).toInt(); }
    void pointAt(const WebApiPeer &peer)
    {
        PointMailboxAtWebApi(db.db(), QStringLiteral("AB01"), peer.baseUrl(), account);
    }

    // The failures, each put back by its restore.
    std::vector<Failure> failures()
    {
        // The restore for cases that change nothing in the settings or the route.
        const auto none = [] {};
        return {
            { "HTTP error", [] { service->failNext(WebApiFailure::HttpError); }, none, "HTTP 500" },
            { "res_code not 00", [] { service->failNext(WebApiFailure::ResCode); }, none, "service unavailable" },
            { "broken response", [] { service->failNext(WebApiFailure::Broken); }, none, "cannot be read" },
            { "slow response", [] { service->delayNext(4); }, none, "timed out" },
            { "wrong access code",
                [this] {
                    // Replaces the first five characters with the five of "Wrong", so only the
                    // content of the code is wrong, not its length.
                    Ini_Save_Value(ini(), QStringLiteral("Site"), QStringLiteral("WebApiDevAccessCode"),
                        QStringLiteral("Wrong") + accessCode.mid(5), true);
                },
                [this] {
                    Ini_Save_Value(
                        ini(), QStringLiteral("Site"), QStringLiteral("WebApiDevAccessCode"), accessCode, true);
                },
                "invalid access code" },
            { "untrusted certificate", [this] { pointAt(*untrusted); }, [this] { pointAt(*service); }, "certificate" },
        };
    }

    static inline std::unique_ptr<TestCa> ca;
    static inline std::unique_ptr<WebApiPeer> service;
    static inline std::unique_ptr<WebApiPeer> untrusted;
    TestDatabase exchange;
};

TEST_F(CmanctlWebApi, AFailedUploadLeavesTheFileUnsentAndUnlogged)
{
    // The signed upload, named CMAN_<refno>.xml.sign in the XML folder, here
    // CMAN_AB01000000001.xml.sign.
    const QString file = QDir(xml()).filePath(QStringLiteral("CMAN_%1.xml.sign").arg(refno));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<signed>" + refno.toLatin1() + "</signed>");
    }
    // A good send moves the file to BAK under the same name.
    const QString backup = QDir(xml()).filePath(QStringLiteral("BAK/CMAN_%1.xml.sign").arg(refno));
    const QString sendRows = QStringLiteral("SELECT COUNT(*) FROM xmlrec WHERE idstatus = 'send'");
    // Every failure is tried on the same file, so each case starts from the state the previous
    // failure had to leave unchanged.
    for (const Failure &failure : failures()) {
        SCOPED_TRACE(failure.name);
        failure.arrange();
        const CtlResult result = run({ QStringLiteral("send"), file });
        // Restored before the checks, so a failed expectation cannot leave the next case with the
        // wrong access code or route.
        failure.restore();
        EXPECT_EQ(result.exitCode, 1) << str(result.out);
        EXPECT_TRUE(result.err.contains(QString::fromLatin1(failure.error), Qt::CaseInsensitive)) << str(result.err);
        // Nothing counts as sent, the file stays in place, and no send row, send_webapi row or
        // file in the ZIP folder appears.
        EXPECT_TRUE(result.out.contains(QStringLiteral("0 of 1 sent"))) << str(result.out);
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_FALSE(QFile::exists(backup));
        EXPECT_EQ(count(db.db(), sendRows), 0);
        EXPECT_EQ(count(db.db(), QStringLiteral("SELECT COUNT(*) FROM send_webapi")), 0);
        EXPECT_TRUE(QDir(home.file(QStringLiteral("ZIP"))).entryList(QDir::Files).isEmpty());
    }

    // (The slow case's upload may reach the service after the client gave up.)
    const qsizetype uploadsBefore = service->uploads().size();
    const CtlResult result = run({ QStringLiteral("send"), file });
    ASSERT_EQ(result.exitCode, 0) << str(result.err);
    EXPECT_TRUE(result.err.isEmpty()) << str(result.err);
    EXPECT_GT(service->uploads().size(), uploadsBefore);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(backup));
    // One send row in xmlrec and one in send_webapi, after all the failed attempts before.
    EXPECT_EQ(count(db.db(), sendRows), 1);
    EXPECT_EQ(count(db.db(), QStringLiteral("SELECT COUNT(*) FROM send_webapi")), 1);
}

TEST_F(CmanctlWebApi, AFailedDownloadReportsNothingAndTheNextTakesItOnce)
{
    // The model answer has its placeholder reference replaced by refno and is queued under a
    // transaction id made from refno.
    QFile model(QStringLiteral(CMAN_TEST_DATA_DIR "/answers/process-cmaa-control.xml"));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    service->queueAnswer(QStringLiteral("TX-%1@msh").arg(refno), QStringLiteral("CMAN"),
        QStringLiteral("CMAA_%1.xml").arg(refno), model.readAll().replace("PROC000000001", refno.toLatin1()));
    const qsizetype updatesBefore = service->updates().size();
    // Answers go to the rc folder, which must stay empty after every failure.
    const QStringList receive { QStringLiteral("receive"), QStringLiteral("--folder"), rc() };
    const QString logged = QStringLiteral("SELECT COUNT(*) FROM cusres_webapi");

    std::vector<Failure> cases = failures();
    // Stored, but the service never heard it was taken: it stays queued and
    // comes again, and is stored once.
    cases.push_back({ "update refused", [] { service->failNext(WebApiFailure::HttpError, QStringLiteral("update")); },
        [] {}, "HTTP 500" });
    for (const Failure &failure : cases) {
        SCOPED_TRACE(failure.name);
        failure.arrange();
        const CtlResult result = run(receive);
        failure.restore();
        EXPECT_EQ(result.exitCode, 1) << str(result.out);
        EXPECT_TRUE(result.err.contains(QString::fromLatin1(failure.error), Qt::CaseInsensitive)) << str(result.err);
        EXPECT_FALSE(result.out.contains(QStringLiteral("web API answer"))) << str(result.out);
        EXPECT_TRUE(QDir(rc()).entryList(QDir::Files).isEmpty());
        // The answer is still queued after every failure, and no update has reached the service.
        EXPECT_EQ(service->queued(), 1);
        EXPECT_EQ(service->updates().size(), updatesBefore);
        // Only the last case, update refused, has stored the answer, so it alone leaves one logged
        // row; the address comparison works because the loop holds references into cases.
        EXPECT_EQ(count(exchange.db(), logged), &failure == &cases.back() ? 1 : 0);
    }

    CtlResult result = run(receive);
    ASSERT_EQ(result.exitCode, 0) << str(result.err);
    EXPECT_TRUE(result.out.contains(QStringLiteral("web API answer"))) << str(result.out);
    // One answer taken and one file processed, after which the queue is empty and exactly one
    // update reached the service.
    EXPECT_TRUE(result.out.contains(QStringLiteral("1 answer(s) from the web API service, 1 file(s) processed; ")))
        << str(result.out);
    EXPECT_EQ(service->queued(), 0);
    EXPECT_EQ(service->updates().size(), updatesBefore + 1);
    // Processed at once: applied, moved to BAK and marked accepted in the log.
    const auto applied = [&] {
        EXPECT_EQ(count(exchange.db(), logged), 1);
        EXPECT_EQ(count(exchange.db(), QStringLiteral("SELECT SUM(facceptfile) FROM cusres_webapi")), 1);
        EXPECT_EQ(count(db.db(), QStringLiteral("SELECT COUNT(*) FROM cusresrec")), 1);
        EXPECT_EQ(str(Sql::scalar(db.db(), QStringLiteral("SELECT idstatus FROM cmanhead")).toString()), "A");
        EXPECT_TRUE(QDir(rc()).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(QDir(QDir(rc()).filePath(QStringLiteral("BAK"))).entryList(QDir::Files).size(), 1);
    };
    applied();

    // Once more: nothing new comes or is recorded.
    result = run(receive);
    ASSERT_EQ(result.exitCode, 0) << str(result.err);
    EXPECT_FALSE(result.out.contains(QStringLiteral("web API answer"))) << str(result.out);
    // The counts are both zero on the run after the answer was taken.
    EXPECT_TRUE(result.out.contains(QStringLiteral("0 answer(s) from the web API service, 0 file(s) processed; ")))
        << str(result.out);
    applied();
}

// A reply whose description holds an escape sequence that would retitle and
// clear the terminal, a forged line, a written-out escape and C1 and DEL:
// send and receive print it, on stdout and stderr, with every control
// character written out and a backslash doubled.
TEST_F(CmanctlWebApi, TheServicesWordsArePrintedWithControlsEscaped)
{
    const QByteArray refusal
        = R"({"res_code":"99","res_desc":"\u001b]0;owned\u0007\u001b[2J\r\ncmanctl: fake\t\\x1b \u009b\u007f end","transactionId":""})";
    // The same signed file as in the upload test, so send has something to refuse.
    const QString file = QDir(xml()).filePath(QStringLiteral("CMAN_%1.xml.sign").arg(refno));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<signed>" + refno.toLatin1() + "</signed>");
    }
    const struct
    {
        const char *label;
        QStringList args;
        QString shown; // on stdout and stderr
    } cases[] = {
        { "receive", { QStringLiteral("receive"), QStringLiteral("--folder"), rc() },
            QStringLiteral("99 \\x1b]0;owned\\x07\\x1b[2J\\r\\ncmanctl: fake\\t\\x1b \\x9b\\x7f end") },
        // The upload's refusal is lowered and its white space simplified.
        { "send", { QStringLiteral("send"), file },
            QStringLiteral("\\x1b]0;owned\\x07\\x1b[2j cmanctl: fake \\x1b \\x9b\\x7f end") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The reply is set for one request in each run.
        service->answerNext(refusal);
        const CtlResult result = run(c.args);
        EXPECT_EQ(result.exitCode, 1) << str(result.err);
        // controlsIn returns an empty string when the only control characters are line feeds.
        EXPECT_EQ(str(controlsIn(result.out)), "") << str(result.out);
        EXPECT_EQ(str(controlsIn(result.err)), "") << str(result.err);
        // Every control character written out as \x followed by two hex digits, or as \r, \n or
        // \t, and the backslash in the text doubled, on both streams.
        EXPECT_TRUE(result.out.contains(c.shown)) << str(result.out);
        EXPECT_TRUE(result.err.contains(c.shown)) << str(result.err);
    }
    // The refused send leaves the file where it was.
    EXPECT_TRUE(QFile::exists(file));
}

} // namespace

/*
 * Tests WebApiRoute, which uploads signed XML files to a web API service and downloads its
 * answers, against a local WebApiPeer whose certificate comes from a TestCa shared by the suite.
 * The fixture gives each test a manifest database with mailbox A001 pointed at the peer under the
 * development account, a separate exchange database holding the download log, an ini file naming
 * both accounts, their access codes and the CA file, a fixed clock, and a program folder with XML
 * and RC subfolders. Tests queue answers or failures on the peer, call Webapi_SEND or
 * Webapi_RECEIVE, then check the route's lastUpload or lastReceipt, the files on disk, the rows of
 * send_webapi, xmlrec and cusres_webapi, and what the peer recorded. The fixed clock makes
 * transaction ids and purge cut-offs predictable.
 */
#include "exchange/WebApiRoute.h"
#include "Clock.h"
#include "CoreError.h"
#include "db/SchemaInstaller.h"
#include "exchange/AnswerProcessing.h"
#include "settings/IniFile.h"
#include "support/ManifestTestDb.h"
#include "support/WebApiPeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gmock/gmock.h>
#include <thread>

using namespace manifesttest;

namespace {

const QString box = QStringLiteral("A001");
const QString devAccount = QStringLiteral("dev.sender@broker.test");
const QString devCode = QStringLiteral("Dv7hQk2LmX9pRt4WzY6bNc3JfG8sAe5UoKi1MqHvT");
const QString prodAccount = QStringLiteral("prod.sender@broker.test");
const QString prodCode = QStringLiteral("Pr0dZx8CvBn5MlKj7HgFd2SaQw9ErTy4UiOp3LkJhGfDs");
// The upload test expects senderPartnerId and receiptPartnerId to be the fourth and fifth
// colon-separated fields of this subject, after XML_DATA, the document type and the reference
// number.
const QString subject = QStringLiteral("XML_DATA:CMAN:A001000000001:0105599000019:ES3770079843716227979529374F5");
// The 42 milliseconds show in transaction ids as the zero-padded digits 042.
const QDateTime fixedNow(QDate(2026, 12, 14), QTime(9, 30, 15, 42));

// CMAA_A001000000001.xml holding "<a/>", zipped by Python.
const QByteArray zipBase64
    = "UEsDBBQAAAAIAPEJjl3UHNEBBgAAAAQAAAAWAAAAQ01BQV9BMDAxMDAwMDAwMDAxLnhtbLNJ1LcDAFBLAQIUAxQAAAAIAPEJjl3UHNEBBgAA"
      "AAQAAAAWAAAAAAAAAAAAAACAAQAAAABDTUFBX0EwMDEwMDAwMDAwMDEueG1sUEsFBgAAAAABAAEARAAAADoAAAAAAA==";

// An unreadable or missing file gives empty bytes, so a file that is absent compares equal to
// empty content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from the helper; the calling test goes on after the
// recorded failure.
void writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << str(path);
    file.write(content);
}

// The CMAA answer of the fixture, accepting the manifest referenceNo.
QByteArray acceptance(const QString &referenceNo)
{
    // CMAN_TEST_DATA_DIR comes from the build; the placeholder reference number of the fixture
    // answer is swapped for the wanted one.
    return readAll(QStringLiteral(CMAN_TEST_DATA_DIR "/answers/process-cmaa-control.xml"))
        .replace("PROC000000001", referenceNo.toLatin1());
}

// Every file under a folder, relative to it.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    const QDir dir(folder);
    // Entries come sorted by name and folders are walked recursively, so an inner file appears as
    // folder/name; an empty folder adds nothing and a missing one gives an empty list, which lets
    // tests compare against QStringList().
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (info.isDir())
            for (const QString &inner : filesUnder(info.filePath()))
                files << info.fileName() + u'/' + inner;
        else
            files << info.fileName();
    }
    return files;
}

} // namespace

// A manifest database with mailbox A001 on the web API route (development
// account), the web API exchange database named in the Site section, the
// test service and a program folder with its XML and receive folders.
class WebApiRouteTest : public ManifestTestDb
{
protected:
    // Created once for the suite; the peer member below dereferences ca when each fixture object
    // is built, so the CA must already exist then.
    static void SetUpTestSuite() { ca = new TestCa; }
    static void TearDownTestSuite()
    {
        delete ca;
        ca = nullptr;
    }

    void SetUp() override
    {
        // The base fixture comes first, because the steps below use its database and ini path.
        ManifestTestDb::SetUp();
        InstallSchema(m_exchangeDb.param(), DatabaseKind::WebApi);
        // Fixed before the route runs, so transaction ids and the purge cut-off follow fixedNow.
        Clock::setFixed(fixedNow);
        ConfigureWebApiSite(ini, m_exchangeDb.param(), devAccount, devCode, ca->caFile());
        IniFile settings(ini);
        settings.setValue(QStringLiteral("Site"), QStringLiteral("WebApiProdAccount"), prodAccount, true);
        settings.setValue(QStringLiteral("Site"), QStringLiteral("WebApiProdAccessCode"), prodCode, true);
        // Saved so that each WebApiRoute, which is given only the ini path, sees both production
        // values.
        settings.save();

        insert(QStringLiteral("ediuser"), { { QStringLiteral("idbox"), box } });
        // The trailing slash and the blanks around the user are there on purpose: the upload test
        // expects the upload URL without a doubled slash, and the route must still match the
        // development account.
        PointMailboxAtWebApi(db(), box, peer.baseUrl() + u'/', u' ' + devAccount + u' ');
        QDir(home.path()).mkpath(QStringLiteral("XML"));
        QDir(home.path()).mkpath(QStringLiteral("RC"));
        job.iniPath = ini;
        job.programFolder = home.path();
        job.userLogin = QStringLiteral("somchai");
        job.box = box;
        job.receiveFolder = home.file(QStringLiteral("RC"));
        // Generous for normal tests; the slow-service test lowers it to 2.
        job.timeoutSeconds = 20;
    }
    // Clears the fixed time set in SetUp.
    void TearDown() override { Clock::setFixed({}); }

    QSqlDatabase exchangeDb() { return m_exchangeDb.db(); }

    // A signed file of the XML folder.
    QString signedFile(const QString &referenceNo, const QByteArray &content = "<signed>payload</signed>")
    {
        // The file name follows CMAN_<reference number>.xml.sign; an existing file of that name is
        // overwritten.
        const QString path = home.file(QStringLiteral("XML/CMAN_%1.xml.sign").arg(referenceNo));
        writeAll(path, content);
        return path;
    }

    int count(const QSqlDatabase &on, const QString &table)
    {
        // The table name is formatted into the SQL, so only fixed table names are passed.
        return Sql::scalar(on, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }

    static inline TestCa *ca = nullptr;
    TempHome home;
    // Members are initialised in declaration order, so home exists before this path is built from
    // it and ca is set before peer uses it.
    QString ini = home.file(QStringLiteral("cman.ini"));
    TestDatabase m_exchangeDb;
    WebApiPeer peer { *ca, devCode };
    WebApiJob job;
};

TEST_F(WebApiRouteTest, UploadIsAZipOfTheSignedFileInBase64AndAcceptedFileMovesToBak)
{
    // Slash, backslash, Thai text, an entity and a CRLF check that the exact bytes survive
    // zipping, base64 and JSON.
    const QByteArray content = "<?xml version=\"1.0\"?><signed>/ \\ ศบ.1 &amp;</signed>\r\n";
    const QString file = signedFile(QStringLiteral("A001000000001"), content);
    WebApiRoute route(db(), job);

    // Webapi_SEND returning true means the mailbox is on the web API route; whether the service
    // accepted the file is reported separately in lastUpload.
    ASSERT_TRUE(route.Webapi_SEND(file, subject, QStringLiteral("A001000000001"), QStringLiteral("CMAN")));
    EXPECT_TRUE(route.lastUpload().accepted) << str(route.lastUpload().message);
    EXPECT_TRUE(route.webApiMode());
    EXPECT_EQ(str(route.uploadUrl()), str(peer.baseUrl() + QStringLiteral("/cloudms/msh/rest/tx/upload")));

    const QList<QByteArray> uploads = peer.uploads();
    ASSERT_EQ(uploads.size(), 1);
    const QByteArray body = uploads.front();
    // A slash must not be escaped as backslash-slash in the request body.
    EXPECT_FALSE(body.contains("\\/"));
    // Members in the order the service expects.
    const QStringList order = { QStringLiteral("accessCode"), QStringLiteral("transactionId"),
        QStringLiteral("documentType"), QStringLiteral("senderPartnerId"), QStringLiteral("receiptPartnerId"),
        QStringLiteral("referenceNo"), QStringLiteral("description"), QStringLiteral("payloadContent"),
        QStringLiteral("contentType"), QStringLiteral("payloadFileName"), QStringLiteral("isPayloadCompress") };
    qsizetype last = -1;
    for (const QString &member : order) {
        // Each member's quoted name followed by a colon must come later in the body than the one
        // before; a missing member gives -1, which is never greater than the previous position, so
        // it fails too.
        const qsizetype at = body.indexOf('"' + member.toUtf8() + "\":");
        EXPECT_GT(at, last) << str(member);
        last = at;
    }
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    EXPECT_EQ(str(request.value(QStringLiteral("accessCode")).toString()), str(devCode));
    // The id is the document type, the reference number and the fixed time written as
    // yyyyMMddhhmmsszzz, joined by underscores.
    EXPECT_EQ(str(request.value(QStringLiteral("transactionId")).toString()), "CMAN_A001000000001_20261214093015042");
    EXPECT_EQ(str(request.value(QStringLiteral("documentType")).toString()), "CMAN");
    EXPECT_EQ(str(request.value(QStringLiteral("senderPartnerId")).toString()), "0105599000019");
    EXPECT_EQ(str(request.value(QStringLiteral("receiptPartnerId")).toString()), "ES3770079843716227979529374F5");
    EXPECT_EQ(str(request.value(QStringLiteral("referenceNo")).toString()), "A001000000001");
    EXPECT_EQ(str(request.value(QStringLiteral("description")).toString()), "A001000000001");
    EXPECT_EQ(str(request.value(QStringLiteral("contentType")).toString()), "text/xml");
    EXPECT_EQ(str(request.value(QStringLiteral("payloadFileName")).toString()), "CMAN_A001000000001.xml.sign");
    // A JSON boolean, not the string form the download payloads use.
    EXPECT_TRUE(request.value(QStringLiteral("isPayloadCompress")).isBool());
    EXPECT_TRUE(request.value(QStringLiteral("isPayloadCompress")).toBool());
    const QString payload = request.value(QStringLiteral("payloadContent")).toString();
    // The base64 must be one unbroken run, with no line breaks.
    EXPECT_FALSE(payload.contains(u'\n') || payload.contains(u'\r'));
    QString member;
    // The first archive member holds the signed file's bytes unchanged, under the signed file's
    // own name.
    EXPECT_EQ(UnzipFirstMember(QByteArray::fromBase64(payload.toLatin1()), &member), content);
    EXPECT_EQ(str(member), "CMAN_A001000000001.xml.sign");

    // Logged and moved once accepted; the archive is gone.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(readAll(home.file(QStringLiteral("XML/BAK/CMAN_A001000000001.xml.sign"))), content);
    EXPECT_EQ(
        str(route.lastUpload().backupPath), str(home.file(QStringLiteral("XML/BAK/CMAN_A001000000001.xml.sign"))));
    EXPECT_EQ(filesUnder(home.file(QStringLiteral("ZIP"))), QStringList());
    // The log keeps the same base64 that was sent and the compress flag as 1.
    const QList<QVariantMap> logged = rows(observer(),
        QStringLiteral("SELECT ftransactionid, fdocumenttype, freferenceno, fpayloadfilename, fispayloadcompress, "
                       "fpayloadcontent, ftimestamp FROM send_webapi"));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(
        str(logged[0].value(QStringLiteral("ftransactionid")).toString()), "CMAN_A001000000001_20261214093015042");
    EXPECT_EQ(str(logged[0].value(QStringLiteral("fpayloadcontent")).toString()), str(payload));
    EXPECT_EQ(str(logged[0].value(QStringLiteral("fispayloadcompress")).toString()), "1");
    EXPECT_EQ(column(observer(),
                  QStringLiteral("SELECT CONCAT(idxmltype, '/', idrefno, '/', idstatus, '/', idbox) "
                                 "FROM xmlrec")),
        QStringList { QStringLiteral("CMAN/A001000000001/send/A001") });
}

TEST_F(WebApiRouteTest, UploadThatIsNotAcceptedLeavesTheFileUnlogged)
{
    struct Case
    {
        const char *name;
        std::function<void(WebApiPeer &)> prepare;
        const char *message;
    };
    const std::vector<Case> cases = {
        { "res_code not 00", [](WebApiPeer &p) { p.failNext(WebApiFailure::ResCode); },
            "Error sending the file to the server !!!\nFilename : CMAN_A001000000001.xml.sign\nDescription : \n"
            "service unavailable" },
        { "HTTP error", [](WebApiPeer &p) { p.failNext(WebApiFailure::HttpError); }, "answered HTTP 500" },
        { "broken JSON", [](WebApiPeer &p) { p.failNext(WebApiFailure::Broken); }, "cannot be read" },
        { "empty answer", [](WebApiPeer &p) { p.answerNext(""); }, "gave no answer" },
        { "no object", [](WebApiPeer &p) { p.answerNext("OK"); }, "cannot be read" },
        { "second object refuses",
            [](WebApiPeer &p) {
                // Two objects back to back: the refusal in the first outweighs the acceptance in
                // the second.
                p.answerNext(R"({"res_code":"01","res_desc":"Duplicate","transactionId":"x"})"
                             R"({"res_code":"00","res_desc":"Success","transactionId":"x"})");
            },
            "duplicate" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten each pass, since the file must still be in place for every case.
        const QString file = signedFile(QStringLiteral("A001000000001"));
        c.prepare(peer);
        const qsizetype before = peer.uploads().size();
        WebApiRoute route(db(), job);
        // Still true: the route was taken, only the upload was not accepted.
        EXPECT_TRUE(route.Webapi_SEND(file, subject, QStringLiteral("A001000000001"), QStringLiteral("CMAN")));
        EXPECT_FALSE(route.lastUpload().accepted);
        EXPECT_THAT(str(route.lastUpload().message), ::testing::HasSubstr(c.message));
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("XML/BAK/CMAN_A001000000001.xml.sign"))));
        EXPECT_EQ(count(observer(), QStringLiteral("send_webapi")), 0);
        EXPECT_EQ(count(observer(), QStringLiteral("xmlrec")), 0);
        EXPECT_EQ(filesUnder(home.file(QStringLiteral("ZIP"))), QStringList());
        // At most one request reached the peer per case, so a failure is not retried.
        EXPECT_LE(peer.uploads().size(), before + 1);
    }
}

TEST_F(WebApiRouteTest, SeveralAcceptingObjectsLogTheUploadOnce)
{
    const QString file = signedFile(QStringLiteral("A001000000001"));
    // Two accepting objects separated by a comma and blanks still count as one accepted upload.
    peer.answerNext(R"( {"res_code":"00","res_desc":"Success","transactionId":"a"} ,
                        {"res_code":"00","res_desc":"Success","transactionId":"a"} )");
    WebApiRoute route(db(), job);
    ASSERT_TRUE(route.Webapi_SEND(file, subject, QStringLiteral("A001000000001"), QStringLiteral("CMAN")));
    EXPECT_TRUE(route.lastUpload().accepted) << str(route.lastUpload().message);
    EXPECT_EQ(count(observer(), QStringLiteral("send_webapi")), 1);
    EXPECT_EQ(count(observer(), QStringLiteral("xmlrec")), 1);
}

TEST_F(WebApiRouteTest, MailboxWithoutRouteUploadsNothing)
{
    struct Case
    {
        const char *name;
        QString server;
        QString user;
        QString documentType;
    };
    const std::vector<Case> cases = {
        { "no server", QStringLiteral("  "), devAccount, QStringLiteral("CMAN") },
        { "third user name", peer.baseUrl(), QStringLiteral("someone@broker.test"), QStringLiteral("CMAN") },
        { "user name in other case", peer.baseUrl(), devAccount.toUpper(), QStringLiteral("CMAN") },
        { "other document type", peer.baseUrl(), devAccount, QStringLiteral("CUSDEC") },
    };
    const QString file = signedFile(QStringLiteral("A001000000001"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The mailbox is repointed before each case, so each sees only its own server and user.
        PointMailboxAtWebApi(db(), box, c.server, c.user);
        WebApiRoute route(db(), job);
        // False from both calls and from webApiMode means the route was not taken at all, so
        // nothing was uploaded and the file stays.
        EXPECT_FALSE(route.Webapi_SEND(file, subject, QStringLiteral("A001000000001"), c.documentType));
        EXPECT_FALSE(route.Webapi_RECEIVE(c.documentType));
        EXPECT_FALSE(route.webApiMode());
    }
    EXPECT_TRUE(peer.uploads().isEmpty());
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(WebApiRouteTest, ProductionAccountWithACodeTheServiceRefuses)
{
    // The production account makes the route use the production code, which the peer, built with
    // the development code, refuses.
    PointMailboxAtWebApi(db(), box, peer.baseUrl(), prodAccount);
    peer.queueAnswer(QStringLiteral("20261214100000001@x"), QStringLiteral("CMAN"),
        QStringLiteral("CMAA_A001000000001.xml"), "<answer/>");
    const QString file = signedFile(QStringLiteral("A001000000001"));
    WebApiRoute route(db(), job);
    ASSERT_TRUE(route.Webapi_SEND(file, subject, QStringLiteral("A001000000001"), QStringLiteral("CMAN")));
    EXPECT_EQ(str(route.accessCode()), str(prodCode));
    EXPECT_FALSE(route.lastUpload().accepted);
    EXPECT_THAT(str(route.lastUpload().message), ::testing::HasSubstr("invalid access code"));
    EXPECT_THROW(route.Webapi_RECEIVE(QStringLiteral("CMAN")), NetworkError);
    EXPECT_EQ(count(exchangeDb(), QStringLiteral("cusres_webapi")), 0);
    // The queued answer was never handed out and nothing was logged.
    EXPECT_EQ(peer.queued(), 1);
}

TEST_F(WebApiRouteTest, ReceiveLogsExtractsMarksAndPurges)
{
    for (const char *refno : { "A001000000001", "A001000000002" })
        manifestseed::addManifest(db(), QString::fromLatin1(refno), box);
    // A second mailbox whose reference numbers have no manifest in this database.
    insert(QStringLiteral("ediuser"), { { QStringLiteral("idbox"), QStringLiteral("B002") } });
    peer.queueAnswer(QStringLiteral("20261214100000001@msh.test"), QStringLiteral("CMAN"),
        QStringLiteral("CMAA_A001000000001.xml"), "<accepted/>");
    peer.queueAnswer(QStringLiteral("20261214100000002@msh.test"), QStringLiteral("CMAN"),
        QStringLiteral("CMAR_A001000000002.xml"), "<rejected/>");
    peer.queueAnswer(QStringLiteral("20261214100000003@msh.test"), QStringLiteral("CMAN"),
        QStringLiteral("CMAA_A001000000099.xml"), "<later/>");
    peer.queueAnswer(QStringLiteral("20261214100000004@msh.test"), QStringLiteral("CMAN"),
        QStringLiteral("CMAA_B002000000001.xml"), "<other box, no manifest here/>");
    // A payload that is no zip archive, so it has no member name and no reference number.
    peer.queueRawPayload(QStringLiteral("20261214100000005@msh.test"), QStringLiteral("CMAN"), "no archive");
    peer.queueAnswer(QStringLiteral("20261201080000000@msh.test"), QStringLiteral("CMAN"),
        QStringLiteral("CMAA_A001000000001.xml"), "<old/>");
    peer.queueAnswer(QStringLiteral("20261214100000006@msh.test"), QStringLiteral("CANMAN"),
        QStringLiteral("CAMA_A001000000001.xml"), "<cancel/>");

    WebApiRoute route(db(), job);
    ASSERT_TRUE(route.Webapi_RECEIVE(QStringLiteral("CMAN")));
    EXPECT_TRUE(route.webApiMode());
    // All six CMAN payloads count, including those that are not extracted; the CANMAN one is left
    // for a receive of its own type.
    EXPECT_EQ(route.lastReceipt().downloaded, 6);
    EXPECT_EQ(peer.queued(), 1); // the cancellation answer waits for its own receive
    // Every downloaded payload is confirmed to the service with the DOWNLOADED status and the
    // development code.
    const QList<QJsonObject> updates = peer.updates();
    ASSERT_EQ(updates.size(), 6);
    for (const QJsonObject &update : updates) {
        EXPECT_EQ(str(update.value(QStringLiteral("transactionStatus")).toString()), "DOWNLOADED");
        EXPECT_EQ(str(update.value(QStringLiteral("accessCode")).toString()), str(devCode));
    }

    const QString rc = job.receiveFolder;
    EXPECT_EQ(filesUnder(rc),
        (QStringList { QStringLiteral("CMAA_A001000000001_20261201080000000.xml"),
            QStringLiteral("CMAA_A001000000001_20261214100000001.xml"),
            QStringLiteral("CMAR_A001000000002_20261214100000002.xml") }));
    EXPECT_EQ(readAll(rc + QStringLiteral("/CMAA_A001000000001_20261214100000001.xml")), "<accepted/>");
    EXPECT_EQ(readAll(rc + QStringLiteral("/CMAR_A001000000002_20261214100000002.xml")), "<rejected/>");
    EXPECT_EQ(route.lastReceipt().extracted.size(), 3);

    const QString log = QStringLiteral(
        "SELECT CONCAT(ftransactionid2, '|', fdocumenttype, '|', freferenceno, '|', fextractfilename, '|', "
        "facceptfile, '|', fispayloadcompress, '|', fres_code, '|', fpayloaditem) FROM cusres_webapi "
        "ORDER BY ftransactionid");
    // ftransactionid2 holds the first eight characters of the id, facceptfile is 0 after download,
    // and fpayloaditem is the six payloads of this download; the payload that was no archive keeps
    // an empty reference and file name.
    EXPECT_EQ(column(exchangeDb(), log),
        (QStringList { QStringLiteral("20261201|CMAN|A001000000001|CMAA_A001000000001_20261201080000000.xml|0|1|00|6"),
            QStringLiteral("20261214|CMAN|A001000000001|CMAA_A001000000001_20261214100000001.xml|0|1|00|6"),
            QStringLiteral("20261214|CMAN|A001000000002|CMAR_A001000000002_20261214100000002.xml|0|1|00|6"),
            QStringLiteral("20261214|CMAN|A001000000099|CMAA_A001000000099_20261214100000003.xml|0|1|00|6"),
            QStringLiteral("20261214|CMAN|B002000000001|CMAA_B002000000001_20261214100000004.xml|0|1|00|6"),
            QStringLiteral("20261214|CMAN|||0|1|00|6") }));

    // The accept mark of one processed file, then the purge of rows from before 7 December.
    route.Webapi_UpAcceptfile(QStringLiteral("CMAA_A001000000001_20261214100000001.xml"));
    EXPECT_EQ(column(exchangeDb(), QStringLiteral("SELECT ftransactionid FROM cusres_webapi WHERE facceptfile = 1")),
        QStringList { QStringLiteral("20261214100000001@msh.test") });
    // Only the oldest row falls before the cut-off, so one row is purged and five remain.
    EXPECT_EQ(route.Webapi_Updatestatus(), 1);
    EXPECT_EQ(count(exchangeDb(), QStringLiteral("cusres_webapi")), 5);
    EXPECT_EQ(Sql::scalar(
                  exchangeDb(), QStringLiteral("SELECT COUNT(*) FROM cusres_webapi WHERE ftransactionid2 = '20261201'"))
                  .toInt(),
        0);

    // The manifest created later is extracted at a receive that brings a new row.
    manifestseed::addManifest(db(), QStringLiteral("A001000000099"), box);
    // The receive folder is emptied, so what appears next comes from this receive alone.
    for (const QString &name : filesUnder(rc))
        QFile::remove(rc + u'/' + name);
    peer.queueAnswer(QStringLiteral("20261214110000000@msh.test"), QStringLiteral("CMAN"),
        QStringLiteral("CMAR_A001000000002.xml"), "<second/>");
    ASSERT_TRUE(route.Webapi_RECEIVE(QStringLiteral("CMAN")));
    EXPECT_EQ(route.lastReceipt().downloaded, 1);
    // Rows still at facceptfile 0 whose manifest now exists are extracted again: the new
    // manifest's answer and the second reference's earlier answer come back beside the new one.
    // The row marked accepted and the other mailbox's row do not.
    EXPECT_EQ(filesUnder(rc),
        (QStringList { QStringLiteral("CMAA_A001000000099_20261214100000003.xml"),
            QStringLiteral("CMAR_A001000000002_20261214100000002.xml"),
            QStringLiteral("CMAR_A001000000002_20261214110000000.xml") }));
}

TEST_F(WebApiRouteTest, MemberNamesThatWouldLeaveTheReceiveFolderAreRefused)
{
    manifestseed::addManifest(db(), QStringLiteral("A001000000001"), box);
    struct Case
    {
        QString transactionId;
        QString member;
    };
    // Parent references, a subfolder, a backslash, an absolute path, a drive-relative name, a bare
    // .. and a transaction id holding path parts.
    const std::vector<Case> cases = {
        { QStringLiteral("20261214100000001@x"), QStringLiteral("../CMAA_A001000000001.xml") },
        { QStringLiteral("20261214100000002@x"), QStringLiteral("../../CMAA_A001000000001.xml") },
        { QStringLiteral("20261214100000003@x"), QStringLiteral("sub/CMAA_A001000000001.xml") },
        { QStringLiteral("20261214100000004@x"), QStringLiteral("..\\CMAA_A001000000001.xml") },
        { QStringLiteral("20261214100000005@x"), home.file(QStringLiteral("CMAA_A001000000001.xml")) },
        { QStringLiteral("20261214100000006@x"), QStringLiteral("C:CMAA_A001000000001.xml") },
        { QStringLiteral("20261214100000007@x"), QStringLiteral("..") },
        { QStringLiteral("2026121410/../../x@x"), QStringLiteral("CMAA_A001000000001.xml") },
    };
    for (const Case &c : cases)
        peer.queueAnswer(c.transactionId, QStringLiteral("CMAN"), c.member, "<hostile/>");
    const QStringList homeBefore = filesUnder(home.path());

    WebApiRoute route(db(), job);
    ASSERT_TRUE(route.Webapi_RECEIVE(QStringLiteral("CMAN")));
    EXPECT_EQ(route.lastReceipt().downloaded, int(cases.size()));
    EXPECT_EQ(route.lastReceipt().refused.size(), qsizetype(cases.size()));
    EXPECT_TRUE(route.lastReceipt().extracted.isEmpty());
    // Nothing anywhere under the program folder was created or changed.
    EXPECT_EQ(filesUnder(home.path()), homeBefore);
    // Every refused payload is logged with facceptfile -1 and a status mentioning its name.
    EXPECT_EQ(column(exchangeDb(), QStringLiteral("SELECT DISTINCT facceptfile FROM cusres_webapi")),
        QStringList { QStringLiteral("-1") });
    EXPECT_EQ(Sql::scalar(observer(),
                  QStringLiteral("SELECT COUNT(*) FROM xmlrec WHERE idstatus LIKE 'refused payload: %name%'"))
                  .toInt(),
        int(cases.size()));

    // Refused once: a later receive leaves them alone.
    ASSERT_TRUE(route.Webapi_RECEIVE(QStringLiteral("CMAN")));
    // Rows at -1 are not picked up again by a later receive.
    EXPECT_TRUE(route.lastReceipt().refused.isEmpty());
}

TEST_F(WebApiRouteTest, DownloadThatFailsStoresNothing)
{
    struct Case
    {
        const char *name;
        std::function<void(WebApiPeer &)> prepare;
        const char *message;
    };
    const std::vector<Case> cases = {
        { "HTTP error", [](WebApiPeer &p) { p.failNext(WebApiFailure::HttpError); }, "answered HTTP 500" },
        { "res_code not 00", [](WebApiPeer &p) { p.failNext(WebApiFailure::ResCode); }, "refused the download" },
        { "broken JSON", [](WebApiPeer &p) { p.failNext(WebApiFailure::Broken); }, "cannot be read" },
        { "payloadItem no whole number",
            [](WebApiPeer &p) {
                p.answerNext(R"({"res_code":"00","res_desc":"ok","payloadItem":"2x","payloads":[]})");
            },
            "no whole number" },
        { "payloads missing", [](WebApiPeer &p) { p.answerNext(R"({"res_code":"00","payloadItem":1})"); },
            "sent none" },
        { "second payload broken",
            [](WebApiPeer &p) {
                // The first payload looks well formed, but the second element is a number, and the
                // whole download is refused with nothing stored.
                p.answerNext(R"({"res_code":"00","payloadItem":2,"payloads":[{"transactionId":"20261214@a",)"
                             R"("documentType":"CMAN","payloadContent":"","contentType":"text/xml",)"
                             R"("isPayloadCompress":"true"},7]})");
            },
            "cannot be read" },
    };
    // One real answer waits through every case, so each case shows that a failed download does not
    // take it.
    peer.queueAnswer(QStringLiteral("20261214100000001@x"), QStringLiteral("CMAN"),
        QStringLiteral("CMAA_A001000000001.xml"), "<a/>");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(peer);
        WebApiRoute route(db(), job);
        try {
            route.Webapi_RECEIVE(QStringLiteral("CMAN"));
            ADD_FAILURE() << "no error";
        } catch (const NetworkError &error) {
            EXPECT_THAT(str(error.message()), ::testing::HasSubstr(c.message));
        }
        EXPECT_EQ(count(exchangeDb(), QStringLiteral("cusres_webapi")), 0);
        EXPECT_TRUE(peer.updates().isEmpty());
        EXPECT_EQ(peer.queued(), 1);
    }
    // A download announcing nothing stores nothing and is no error.
    peer.answerNext(R"({"res_code":"00","res_desc":"ok","payloadItem":"0","payloads":[]})");
    WebApiRoute route(db(), job);
    EXPECT_TRUE(route.Webapi_RECEIVE(QStringLiteral("CMAN")));
    EXPECT_EQ(route.lastReceipt().downloaded, 0);
    EXPECT_EQ(count(exchangeDb(), QStringLiteral("cusres_webapi")), 0);
}

TEST_F(WebApiRouteTest, SlowServiceHitsTheTimeLimit)
{
    job.timeoutSeconds = 2;
    // The peer answers only after 6 seconds, well past the 2-second limit.
    peer.delayNext(6);
    const QString file = signedFile(QStringLiteral("A001000000001"));
    WebApiRoute route(db(), job);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(route.Webapi_SEND(file, subject, QStringLiteral("A001000000001"), QStringLiteral("CMAN")));
    // Under 5 seconds shows the request was given up at the limit, not after the peer's delay.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(route.lastUpload().accepted);
    EXPECT_THAT(str(route.lastUpload().message), ::testing::HasSubstr("timed out"));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(count(observer(), QStringLiteral("send_webapi")), 0);
}

TEST_F(WebApiRouteTest, CertificateThatIsNotTrustedIsRefused)
{
    for (const PeerCertificate certificate : { PeerCertificate::Untrusted, PeerCertificate::WrongName }) {
        // Each peer is built with a certificate the route must refuse: one not from a trusted CA,
        // one for another host name.
        WebApiPeer other(*ca, devCode, certificate);
        PointMailboxAtWebApi(db(), box, other.baseUrl(), devAccount);
        const QString file = signedFile(QStringLiteral("A001000000001"));
        WebApiRoute route(db(), job);
        ASSERT_TRUE(route.Webapi_SEND(file, subject, QStringLiteral("A001000000001"), QStringLiteral("CMAN")));
        EXPECT_FALSE(route.lastUpload().accepted);
        EXPECT_THAT(str(route.lastUpload().message), ::testing::HasSubstr("failed"));
        // The refusal happens before any upload reaches the peer.
        EXPECT_TRUE(other.uploads().isEmpty());
        EXPECT_THROW(route.Webapi_RECEIVE(QStringLiteral("CMAN")), NetworkError);
    }
    // Without the CA file the test CA is not trusted either.
    Ini_Save_Value(ini, QStringLiteral("Site"), QStringLiteral("WebApiCAFile"), QString());
    PointMailboxAtWebApi(db(), box, peer.baseUrl(), devAccount);
    WebApiRoute route(db(), job);
    EXPECT_THROW(route.Webapi_RECEIVE(QStringLiteral("CMAN")), NetworkError);
}

TEST_F(WebApiRouteTest, MailboxConditionBindsTheMailboxIds)
{
    // An id holding a quote and the LIKE wildcards percent and underscore.
    insert(QStringLiteral("ediuser"), { { QStringLiteral("idbox"), QStringLiteral("Z'%_") } });
    for (const char *refno : { "A001000000001", "Z'%_00000001", "Z'QQ00000001", "B002000000001", "" })
        Sql::exec(exchangeDb(), QStringLiteral("INSERT INTO cusres_webapi (freferenceno) VALUES (:r)"),
            { { QStringLiteral("r"), QString::fromLatin1(refno) } });
    WebApiRoute route(db(), job);
    const WebApiCondition condition = route.Webapi_GetMailBOX();
    // The id is bound as a parameter, never pasted into the SQL text.
    EXPECT_FALSE(condition.sql.contains(QStringLiteral("Z'")));
    // Rows starting with either mailbox id match, while Z'QQ... does not, so percent and
    // underscore are taken literally; B002 and the empty reference match neither.
    EXPECT_EQ(
        column(exchangeDb(),
            QStringLiteral("SELECT freferenceno FROM cusres_webapi WHERE %1 ORDER BY freferenceno").arg(condition.sql),
            condition.params),
        (QStringList { QStringLiteral("A001000000001"), QStringLiteral("Z'%_00000001") }));
}

TEST_F(WebApiRouteTest, CheckRefno)
{
    manifestseed::addManifest(db(), QStringLiteral("A001000000001"), box);
    WebApiRoute route(db(), job);
    EXPECT_TRUE(route.Webapi_CheckRefno(QStringLiteral("A001000000001")));
    EXPECT_FALSE(route.Webapi_CheckRefno(QStringLiteral("A001000000002")));
    // A blank reference number finds no manifest.
    EXPECT_FALSE(route.Webapi_CheckRefno(QStringLiteral("   ")));
}

TEST_F(WebApiRouteTest, PayloadServedAgainIsLoggedOnce)
{
    // The service did not hear of the first download, so it serves the payload again.
    const QByteArray body = R"({"res_code":"00","res_desc":"ok","payloadItem":1,"payloads":[{"transactionId":)"
                            R"("20261214100000001@x","documentType":"CMAN","payloadContent":")"
        + zipBase64 + R"(","contentType":"text/xml","isPayloadCompress":"true"}]})";
    // The same route serves both receives.
    WebApiRoute route(db(), job);
    for (int receive = 0; receive < 2; ++receive) {
        peer.answerNext(body);
        ASSERT_TRUE(route.Webapi_RECEIVE(QStringLiteral("CMAN")));
    }
    // One log row, whose reference number comes from the member name inside the archive.
    EXPECT_EQ(
        column(exchangeDb(), QStringLiteral("SELECT CONCAT(ftransactionid, '|', freferenceno) FROM cusres_webapi")),
        QStringList { QStringLiteral("20261214100000001@x|A001000000001") });
    // Each serving is confirmed to the service, even though only one row is logged.
    EXPECT_EQ(peer.updates().size(), 2);
}

TEST_F(WebApiRouteTest, AcceptedFileThatCannotMoveToBakWithoutALinkIsNotLogged)
{
    struct Case
    {
        const char *name;
        QString referenceNo;
        std::function<void(const QString &file)> prepare;
        bool uploaded;
        const char *message;
    };
    // A folder outside XML, used to check that nothing is written through a link.
    const QString elsewhere = home.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const std::vector<Case> cases = {
        { "a folder in the way", QStringLiteral("A001000000001"),
            [&](const QString &) {
                ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("XML/BAK/CMAN_A001000000001.xml.sign/inner")));
            },
            true, "no regular file" },
        { "the signed file is a link", QStringLiteral("A001000000002"),
            [&](const QString &file) {
                const QString real = home.file(QStringLiteral("elsewhere.sign"));
                ASSERT_TRUE(QFile::rename(file, real));
                ASSERT_TRUE(QFile::link(real, file));
            },
            false, "symbolic link" },
        { "BAK is a link", QStringLiteral("A001000000003"),
            [&](const QString &) {
                // BAK is replaced by a link to the outside folder; the folder left by the first
                // case is removed first.
                ASSERT_TRUE(QDir(home.file(QStringLiteral("XML/BAK"))).removeRecursively());
                ASSERT_TRUE(QFile::link(elsewhere, home.file(QStringLiteral("XML/BAK"))));
            },
            true, "symbolic link" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own reference number, so what an earlier case left cannot interfere.
        const QString file = signedFile(c.referenceNo);
        c.prepare(file);
        const qsizetype before = peer.uploads().size();
        WebApiRoute route(db(), job);
        ASSERT_TRUE(route.Webapi_SEND(file, subject, c.referenceNo, QStringLiteral("CMAN")));
        EXPECT_FALSE(route.lastUpload().accepted);
        EXPECT_THAT(str(route.lastUpload().message), ::testing::HasSubstr(c.message));
        // One request for the cases that got past the checks before the upload, none for the
        // linked signed file.
        EXPECT_EQ(peer.uploads().size(), before + (c.uploaded ? 1 : 0));
        // The signed file stays where it was, as the link or regular file it was.
        EXPECT_TRUE(QFileInfo(file).isSymLink() || QFileInfo(file).isFile());
        EXPECT_EQ(count(observer(), QStringLiteral("send_webapi")), 0);
        EXPECT_EQ(count(observer(), QStringLiteral("xmlrec")), 0);
    }
    // Nothing was written into the outside folder through any link.
    EXPECT_EQ(filesUnder(elsewhere), QStringList());
}

TEST_F(WebApiRouteTest, WorkerThreadsReceiveOnConnectionsOfTheirOwn)
{
    manifestseed::addManifest(db(), QStringLiteral("A001000000001"), box);
    peer.queueAnswer(QStringLiteral("20261214100000001@x"), QStringLiteral("CMAN"),
        QStringLiteral("CMAA_A001000000001.xml"), "<manifest answer/>");
    peer.queueAnswer(QStringLiteral("20261214100000002@x"), QStringLiteral("CANMAN"),
        QStringLiteral("CAMA_A001000000001.xml"), "<cancellation answer/>");
    // The connection parameters are copied so each thread can open its own connection; a Qt
    // database connection may only be used from the thread that made it.
    const TDBConnectParam param = m_db.param();
    QStringList extracted[2];
    // One slot per thread, written only by that thread and read after join, so no locking is
    // needed.
    QString errors[2];
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i)
        workers.emplace_back([&, i] {
            // A unique connection name per thread, since Qt connection names are global to the
            // process.
            DbConnection own(TestServer::uniqueName(QStringLiteral("worker")));
            if (!own.open(param)) {
                errors[i] = own.lastError();
                return;
            }
            try {
                WebApiRoute route(own.database(), job);
                route.Webapi_RECEIVE(i == 0 ? QStringLiteral("CMAN") : QStringLiteral("CANMAN"));
                extracted[i] = route.lastReceipt().extracted;
            } catch (const CoreError &error) {
                errors[i] = error.message();
            }
        });
    for (std::thread &worker : workers)
        worker.join();
    // Both slots empty: no thread failed to connect or receive.
    EXPECT_EQ(str(errors[0] + errors[1]), "");
    EXPECT_EQ(
        extracted[0], QStringList { job.receiveFolder + QStringLiteral("/CMAA_A001000000001_20261214100000001.xml") });
    EXPECT_EQ(
        extracted[1], QStringList { job.receiveFolder + QStringLiteral("/CAMA_A001000000001_20261214100000002.xml") });
    EXPECT_EQ(readAll(extracted[1].value(0)), "<cancellation answer/>");
    EXPECT_EQ(count(exchangeDb(), QStringLiteral("cusres_webapi")), 2);
}

TEST_F(WebApiRouteTest, DamagedArchiveIsRefusedAndHoldsUpNoOtherAnswer)
{
    manifestseed::addManifest(db(), QStringLiteral("A001000000001"), box);
    QByteArray damaged = QByteArray::fromBase64(zipBase64);
    // 30 is the size of a zip local file header and 22 the length of the member name, so this
    // offset assumes the member has no extra field.
    damaged[30 + 22] = char(damaged[30 + 22] ^ 0x5a); // the first byte of the member's data
    peer.queueRawPayload(QStringLiteral("20261214100000001@x"), QStringLiteral("CMAN"), damaged);
    peer.queueAnswer(QStringLiteral("20261214100000002@x"), QStringLiteral("CMAN"),
        QStringLiteral("CMAR_A001000000001.xml"), "<intact/>");
    WebApiRoute route(db(), job);
    ASSERT_TRUE(route.Webapi_RECEIVE(QStringLiteral("CMAN")));
    EXPECT_EQ(route.lastReceipt().refused, QStringList { QStringLiteral("20261214100000001@x") });
    EXPECT_EQ(
        filesUnder(job.receiveFolder), QStringList { QStringLiteral("CMAR_A001000000001_20261214100000002.xml") });
    EXPECT_EQ(column(exchangeDb(),
                  QStringLiteral("SELECT CONCAT(ftransactionid, '|', facceptfile) FROM cusres_webapi ORDER BY 1")),
        (QStringList { QStringLiteral("20261214100000001@x|-1"), QStringLiteral("20261214100000002@x|0") }));
}

TEST_F(WebApiRouteTest, OverlongMemberNameIsRefusedAndTheOtherAnswersAreApplied)
{
    for (const char *refno : { "A001000000001", "A001000000002" })
        manifestseed::addManifest(db(), QString::fromLatin1(refno), box, QStringLiteral("W"));
    // Its transaction id begins with no date.
    const QString hostile = QStringLiteral("MSH-7731@msh.test");
    peer.queueAnswer(QStringLiteral("20261214100000001@msh.test"), QStringLiteral("CMAN"),
        QStringLiteral("CMAA_A001000000001.xml"), acceptance(QStringLiteral("A001000000001")));
    // 240 characters before the rest of the name puts it well over the 100-character limit.
    peer.queueAnswer(hostile, QStringLiteral("CMAN"), QString(240, u'X') + QStringLiteral("_A001000000001.xml"),
        acceptance(QStringLiteral("A001000000001")));
    peer.queueAnswer(QStringLiteral("20261214100000003@msh.test"), QStringLiteral("CMAN"),
        QStringLiteral("CMAA_A001000000002.xml"), acceptance(QStringLiteral("A001000000002")));

    QStringList statuses;
    // The callback collects every status text the route reports.
    WebApiRoute route(db(), job, { [&statuses](const QString &text) { statuses << text; } });
    ASSERT_TRUE(route.Webapi_RECEIVE(QStringLiteral("CMAN")));
    EXPECT_EQ(route.lastReceipt().refused, QStringList { hostile });
    EXPECT_EQ(route.lastReceipt().extracted.size(), 2);
    // The status text is the document type, a colon, then the refusal with the transaction id and
    // the reason.
    EXPECT_THAT(strs(statuses),
        ::testing::Contains(
            std::string("CMAN:Refused payload MSH-7731@msh.test: member name is longer than 100 characters")));

    // Processed in the same run, as after every web API receive.
    AnswerProcessingJob processing;
    processing.receiveFolder = job.receiveFolder;
    processing.userLogin = job.userLogin;
    processing.box = box;
    processing.documentType = QStringLiteral("CMAN");
    AnswerProcessing::Callbacks callbacks;
    // AnswerProcessing marks each processed file through the route, turning facceptfile from 0 to
    // 1.
    callbacks.acceptMark = [&route](const QString &fileName) { route.Webapi_UpAcceptfile(fileName); };
    AnswerProcessing(db(), processing, callbacks).run();
    EXPECT_EQ(column(observer(), QStringLiteral("SELECT CONCAT(idrefno, '|', idstatus) FROM cmanhead ORDER BY 1")),
        (QStringList { QStringLiteral("A001000000001|A"), QStringLiteral("A001000000002|A") }));
    EXPECT_EQ(column(exchangeDb(),
                  QStringLiteral("SELECT CONCAT(ftransactionid, '|', facceptfile) FROM cusres_webapi ORDER BY 1")),
        (QStringList { QStringLiteral("20261214100000001@msh.test|1"), QStringLiteral("20261214100000003@msh.test|1"),
            QStringLiteral("MSH-7731@msh.test|-1") }));
    EXPECT_EQ(column(observer(), QStringLiteral("SELECT idstatus FROM xmlrec WHERE idstatus LIKE 'refused%'")),
        QStringList { QStringLiteral("refused payload: member name is longer than 100 characters") });

    // Refused once: a later receive leaves it alone, and a week after it came the purge takes it.
    ASSERT_TRUE(route.Webapi_RECEIVE(QStringLiteral("CMAN")));
    EXPECT_TRUE(route.lastReceipt().refused.isEmpty());
    // Six days on nothing is purged; eight days on all three rows go, including the refused one
    // whose id holds no date.
    Clock::setFixed(fixedNow.addDays(6));
    EXPECT_EQ(route.Webapi_Updatestatus(), 0);
    Clock::setFixed(fixedNow.addDays(8));
    EXPECT_EQ(route.Webapi_Updatestatus(), 3);
    EXPECT_EQ(count(exchangeDb(), QStringLiteral("cusres_webapi")), 0);
}

TEST_F(WebApiRouteTest, PayloadsThatNoFileNameOrLogCanTakeAreRefusedOnTheirOwn)
{
    manifestseed::addManifest(db(), QStringLiteral("A001000000001"), box);
    struct Case
    {
        const char *name;
        QString transactionId;
        QString member;
        // A payload refused before the log keeps no row at -1; the others do.
        bool stored; // false: refused before the download log
        const char *reason;
    };
    const QString answer = QStringLiteral("_A001000000001.xml");
    const QString transactionId = QStringLiteral("20261214100000001@x");
    const std::vector<Case> cases = {
        { "forbidden character", transactionId, QStringLiteral("CMAA<1>") + answer, true,
            "member name holds a character a file name cannot" },
        { "question mark", transactionId, QStringLiteral("CMAA?") + answer, true,
            "member name holds a character a file name cannot" },
        { "closing dot", transactionId, QStringLiteral("CMAA") + answer + u'.', true,
            "member name ends in a dot or blank" },
        { "closing blank", transactionId, QStringLiteral("CMAA") + answer + u' ', true,
            "member name ends in a dot or blank" },
        { "device name", transactionId, QStringLiteral("nul.CMAA") + answer, true, "member name is a device name" },
        { "character the log cannot take", transactionId, QStringLiteral("CMAA\u20ac") + answer, true,
            "member name holds a character the exchange log cannot take" },
        { "transaction id that makes the answer's name too long", QString(190, u'7') + QStringLiteral("@x"),
            QStringLiteral("CMAA") + answer, true, "answer file name is longer than 200 characters" },
        { "transaction id too long for the log", QString(300, u'7') + QStringLiteral("@x"),
            QStringLiteral("CMAA") + answer, false,
            "the download log cannot hold its transaction id, document type or content" },
        { "transaction id the log cannot take", QStringLiteral("2026\u20ac@x"), QStringLiteral("CMAA") + answer, false,
            "the download log cannot hold its transaction id, document type or content" },
    };
    int sound = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each next to a sound answer, whose transaction id comes later.
        const QString soundId = QStringLiteral("20261214200000%1@x").arg(++sound, 3, 10, QLatin1Char('0'));
        peer.queueAnswer(soundId, QStringLiteral("CMAN"), QStringLiteral("CMAR") + answer, "<sound/>");
        peer.queueAnswer(c.transactionId, QStringLiteral("CMAN"), c.member, "<hostile/>");
        // chopped(2) drops the trailing @x, as the extracted name keeps only the id before the @.
        const QString soundName = QStringLiteral("CMAR_A001000000001_%1.xml").arg(soundId.chopped(2));

        WebApiRoute route(db(), job);
        ASSERT_TRUE(route.Webapi_RECEIVE(QStringLiteral("CMAN")));
        // A refused id is reported cut to 255 characters, which matters only for the 300-character
        // case.
        EXPECT_EQ(route.lastReceipt().refused, QStringList { c.transactionId.left(255) });
        EXPECT_EQ(route.lastReceipt().extracted, QStringList { job.receiveFolder + u'/' + soundName });
        EXPECT_EQ(filesUnder(job.receiveFolder), QStringList { soundName });
        // Both queued payloads were handed out, the refused one as well.
        EXPECT_EQ(peer.queued(), 0);
        EXPECT_EQ(column(observer(), QStringLiteral("SELECT idstatus FROM xmlrec")),
            QStringList { QStringLiteral("refused payload: ") + QString::fromLatin1(c.reason) });
        EXPECT_EQ(Sql::scalar(exchangeDb(), QStringLiteral("SELECT COUNT(*) FROM cusres_webapi WHERE facceptfile = -1"))
                      .toInt(),
            c.stored ? 1 : 0);

        // As the processing of the answer would, so that the next case starts clean.
        route.Webapi_UpAcceptfile(soundName);
        QFile::remove(job.receiveFolder + u'/' + soundName);
        Sql::exec(exchangeDb(), QStringLiteral("DELETE FROM cusres_webapi WHERE facceptfile <> 0"));
        Sql::exec(db(), QStringLiteral("DELETE FROM xmlrec"));
    }
}

TEST_F(WebApiRouteTest, RepliesNestedTooDeeplyAreRefusedBeforeTheyAreRead)
{
    // nested(n) gives n opening brackets followed by n closing ones.
    const auto nested = [](int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); };
    struct Case
    {
        const char *name;
        QByteArray body;
        bool upload;
    };
    // Inside the outer object, nested(64) makes 65 levels, while nested(63) at the end makes 64,
    // which is still read.
    const std::vector<Case> cases = {
        { "download, 200 000 arrays as res_desc",
            R"({"res_code":"00","res_desc":)" + nested(200'000) + R"(,"payloadItem":"0"})", false },
        { "download, 200 000 arrays as payloadItem", R"({"res_code":"00","payloadItem":)" + nested(200'000) + "}",
            false },
        { "download, 65 levels", R"({"res_code":"00","payloadItem":"0","more":)" + nested(64) + "}", false },
        { "upload refused, 200 000 arrays as res_desc", R"({"res_code":"01","res_desc":)" + nested(200'000) + "}",
            true },
        { "upload, 65 levels", R"({"res_code":"00","res_desc":"Success","more":)" + nested(64) + "}", true },
    };
    const QString file = signedFile(QStringLiteral("A001000000001"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        peer.answerNext(c.body);
        WebApiRoute route(db(), job);
        // Stays empty if the receive throws nothing, and the substring check then fails.
        QString message;
        if (c.upload) {
            ASSERT_TRUE(route.Webapi_SEND(file, subject, QStringLiteral("A001000000001"), QStringLiteral("CMAN")));
            EXPECT_FALSE(route.lastUpload().accepted);
            message = route.lastUpload().message;
        } else {
            try {
                route.Webapi_RECEIVE(QStringLiteral("CMAN"));
            } catch (const NetworkError &error) {
                message = error.message();
            }
        }
        // Upload and download refuse too deep a reply with the same wording.
        EXPECT_THAT(str(message), ::testing::HasSubstr("is nested deeper than 64 levels"));
    }
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(count(observer(), QStringLiteral("send_webapi")), 0);

    // 64 levels are read.
    peer.answerNext(R"({"res_code":"00","payloadItem":"0","more":)" + nested(63) + "}");
    WebApiRoute route(db(), job);
    EXPECT_TRUE(route.Webapi_RECEIVE(QStringLiteral("CMAN")));
}

TEST_F(WebApiRouteTest, LogTablesKeepNoAccessCodeInClear)
{
    struct Case
    {
        QString code;
        const char *kept;
    };
    // A long code keeps its first four characters and four stars; the eight-character code keeps
    // only the stars.
    const std::vector<Case> cases = { { devCode, "Dv7h****" }, { QStringLiteral("Ab12Cd34"), "****" } };
    manifestseed::addManifest(db(), QStringLiteral("A001000000001"), box);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kept);
        WebApiPeer service(*ca, c.code);
        // The development code in the ini is changed to the one this case's service expects.
        Ini_Save_Value(ini, QStringLiteral("Site"), QStringLiteral("WebApiDevAccessCode"), c.code, true);
        PointMailboxAtWebApi(db(), box, service.baseUrl(), devAccount);
        const QString referenceNo = QStringLiteral("A00100000000%1").arg(++n);
        const QString transactionId = QStringLiteral("2026121410000000%1@x").arg(n);
        service.queueAnswer(
            transactionId, QStringLiteral("CMAN"), QStringLiteral("CMAA_A001000000001.xml"), "<accepted/>");
        WebApiRoute route(db(), job);
        ASSERT_TRUE(route.Webapi_SEND(signedFile(referenceNo), subject, referenceNo, QStringLiteral("CMAN")));
        ASSERT_TRUE(route.lastUpload().accepted) << str(route.lastUpload().message);
        ASSERT_TRUE(route.Webapi_RECEIVE(QStringLiteral("CMAN")));
        ASSERT_EQ(route.lastReceipt().downloaded, 1);

        // Both the upload log and the download log hold only the masked form.
        EXPECT_EQ(strs(column(observer(), QStringLiteral("SELECT faccesscode FROM send_webapi WHERE freferenceno = :r"),
                      { { QStringLiteral("r"), referenceNo } })),
            std::vector<std::string> { c.kept });
        EXPECT_EQ(
            strs(column(exchangeDb(), QStringLiteral("SELECT faccesscode FROM cusres_webapi WHERE ftransactionid = :t"),
                { { QStringLiteral("t"), transactionId } })),
            std::vector<std::string> { c.kept });
    }
}

TEST_F(WebApiRouteTest, LinkAtAnAnswersTemporaryNameIsNotWrittenThrough)
{
    manifestseed::addManifest(db(), QStringLiteral("A001000000001"), box);
    const QString rc = job.receiveFolder;
    const QString outside = home.file(QStringLiteral("outside.txt"));
    writeAll(outside, "keep");
    // A link where the first answer is written; a half file of a killed run where the second is.
    ASSERT_TRUE(QFile::link(outside, rc + QStringLiteral("/CMAA_A001000000001_20261214100000001.xml.part")));
    writeAll(rc + QStringLiteral("/CMAR_A001000000001_20261214100000002.xml.part"), "<half");
    peer.queueAnswer(QStringLiteral("20261214100000001@x"), QStringLiteral("CMAN"),
        QStringLiteral("CMAA_A001000000001.xml"), "<linked/>");
    peer.queueAnswer(QStringLiteral("20261214100000002@x"), QStringLiteral("CMAN"),
        QStringLiteral("CMAR_A001000000001.xml"), "<whole/>");

    WebApiRoute route(db(), job);
    ASSERT_TRUE(route.Webapi_RECEIVE(QStringLiteral("CMAN")));
    // The linked file was not written through, and that answer is refused.
    EXPECT_EQ(readAll(outside), "keep");
    EXPECT_EQ(route.lastReceipt().refused, QStringList { QStringLiteral("20261214100000001@x") });
    EXPECT_EQ(route.lastReceipt().extracted,
        QStringList { rc + QStringLiteral("/CMAR_A001000000001_20261214100000002.xml") });
    // The half file is replaced by the whole answer, and only the final name remains for it.
    EXPECT_EQ(readAll(rc + QStringLiteral("/CMAR_A001000000001_20261214100000002.xml")), "<whole/>");
    // The link is left as it was; the second answer's temporary file is gone.
    EXPECT_EQ(filesUnder(rc),
        (QStringList { QStringLiteral("CMAA_A001000000001_20261214100000001.xml.part"),
            QStringLiteral("CMAR_A001000000001_20261214100000002.xml") }));
    EXPECT_EQ(column(observer(), QStringLiteral("SELECT idstatus FROM xmlrec")),
        QStringList { QStringLiteral("refused payload: its answer cannot be written") });
}

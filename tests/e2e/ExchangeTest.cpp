/*
 * Runs the manifest exchange end to end against real peers. A CA, SMTP and POP3 peers and a signer
 * are started once for the suite and torn down in reverse order. Each test gets fresh demo
 * databases and a temporary home whose ini file names the CA file, with the xml and rc folders
 * created and mailbox DEMO pointed at the peers. Helpers generate and sign documents, build
 * ExchangeJob values from the stored mailbox settings, compose answer mails, and read back xmlrec
 * log rows and the cmanhead status. Because the peers live for the whole suite, tests count
 * deliveries before and after a call rather than expecting empty servers.
 */
#include "Clock.h"
#include "CoreError.h"
#include "datamodule/DemoData.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "documents/DocumentCheck.h"
#include "documents/GenerationBatch.h"
#include "documents/SubjectBuilder.h"
#include "exchange/ExchangeRunner.h"
#include "exchange/ExchangeSettings.h"
#include "exchange/FileSigner.h"
#include "exchange/MailExchange.h"
#include "exchange/MailSetting.h"
#include "exchange/OutgoingMail.h"
#include "exchange/ReceivedMail.h"
#include "settings/IniFile.h"
#include "support/DemoTestDatabases.h"
#include "support/MailPeers.h"
#include "support/TestServer.h"
#include "support/TestSigner.h"
#include "support/TestText.h"
#include "support/WebApiPeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The whole road of a manifest with real peers: generated, checked, signed by
// both signer forms, mailed to the SMTP server, answered through the POP3
// server and received. The servers and the signer are started once.
class ExchangeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The CA comes first because both mail peers are built from it.
        ca = std::make_unique<TestCa>();
        smtp = std::make_unique<SmtpPeer>(*ca);
        pop3 = std::make_unique<Pop3Peer>(*ca);
        signer = std::make_unique<TestSigner>();
    }
    static void TearDownTestSuite()
    {
        // Reset in reverse order of creation, so the peers go before the CA they were built from.
        signer.reset();
        pop3.reset();
        smtp.reset();
        ca.reset();
    }

    void SetUp() override
    {
        // Written in each test because the temporary home, and with it the ini file, is new every
        // time.
        Ini_Save_Value(ini(), QStringLiteral("Site"), QStringLiteral("MailCAFile"), ca->caFile());
        // Generation writes into xml() and receiving stores into rc(), so both must exist first.
        ASSERT_TRUE(QDir().mkpath(xml()) && QDir().mkpath(rc()));
        // The default is the peers' non-implicit-TLS endpoints; single tests repoint the mailbox
        // to other endpoints.
        pointMailboxAt(smtp->endpoint(false), pop3->endpoint(false));
    }

    QString ini() const { return home.file(QStringLiteral("cman.ini")); }
    QString xml() const { return home.file(QStringLiteral("xml")); }
    QString rc() const { return home.file(QStringLiteral("rc/")); }

    void pointMailboxAt(const MailEndpoint &out, const MailEndpoint &in)
    {
        PointMailboxAt(cman.db(), QStringLiteral("DEMO"), out, in);
        // Sets the mailbox's own and customs addresses after pointing it; the send and receive
        // checks depend on mail coming from and going to these addresses.
        Sql::exec(cman.db(),
            QStringLiteral("UPDATE ediuser SET youremail = 'demo@example.test', "
                           "toemail = 'customs@example.test' WHERE idbox = 'DEMO'"));
    }
    ExchangeJob job()
    {
        // Reads the mail settings from the database, so it must be called after pointMailboxAt for
        // a test to use the endpoints it just set.
        ExchangeJob job;
        job.iniPath = ini();
        job.userLogin = QStringLiteral("somchai");
        job.box = QStringLiteral("DEMO");
        GetMailSetting(cman.db(), job.box, job.pop3, job.smtp);
        job.receiveFolder = PrepareReceiveFolder(rc(), home.path());
        job.programFolder = home.path();
        return job;
    }
    QStringList generate(const QStringList &refnos)
    {
        GenerationSettings settings;
        settings.iniPath = ini();
        settings.box = QStringLiteral("DEMO");
        settings.userLogin = QStringLiteral("somchai");
        settings.outputFolder = xml();
        // The batch writes one XML file per reference number into xml(); the returned paths follow
        // batch.files().
        GenerationBatch batch(cman.db(), settings);
        batch.run(refnos);
        QStringList paths;
        for (const GeneratedFile &file : batch.files())
            paths << file.xmlPath;
        return paths;
    }
    QString signedWith(const QString &program, const QString &xmlPath)
    {
        SignSettings settings;
        settings.program = program;
        settings.user = QStringLiteral("demo signer");
        settings.pin = signer->pin();
        settings.timeLimitSeconds = 30;
        // Signing removes the unsigned file and returns the path of the signed one; the first test
        // checks both.
        const SignOutcome outcome = FileSigner(settings).sign(xmlPath);
        EXPECT_TRUE(outcome.signedOk) << outcome.message.toStdString();
        return outcome.signedPath;
    }
    QStringList logRows(const QString &refno)
    {
        QStringList rows;
        // Ordered by id, so the rows come in the order they were logged; each row reads "type
        // status user box".
        QSqlQuery query = Sql::exec(cman.db(),
            QStringLiteral("SELECT idxmltype, idstatus, iduserpg, idbox FROM xmlrec WHERE idrefno = :r ORDER BY id"),
            { { QStringLiteral("r"), refno } });
        while (query.next())
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                            query.value(3).toString());
        return rows;
    }
    QString status(const QString &refno)
    {
        return Sql::scalar(cman.db(), QStringLiteral("SELECT idstatus FROM cmanhead WHERE idrefno = :r"),
            { { QStringLiteral("r"), refno } })
            .toString();
    }
    // What a signed attachment holds, once its signature is verified.
    static QByteArray verifiedBytes(const QByteArray &signedBytes)
    {
        // verifiedContent takes a file path, so the attachment bytes go to a temporary file first.
        TempHome folder;
        QFile file(folder.file(QStringLiteral("attachment.sign")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(signedBytes);
        file.close();
        return signer->verifiedContent(file.fileName());
    }
    // A mail to the mailbox, by default from its customs address.
    static QByteArray answerMail(const QString &subject, const QString &name, const QByteArray &content,
        const QString &from = QStringLiteral("customs@example.test"))
    {
        // ComposeMail attaches the file at this path, so name becomes the attachment's file name
        // in the mail.
        TempHome folder;
        const QString path = folder.file(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        return ComposeMail({ from, QStringLiteral("demo@example.test"), subject, path });
    }

    // The job of a run on the web API route of mailbox DEMO.
    ExchangeJob webApiJob()
    {
        // this-> is needed because the local variable named job hides the member function inside
        // its own initializer.
        ExchangeJob job = this->job();
        // The web API route needs the database parameters passed in the job.
        job.dbParam = cman.param();
        job.programFolder = home.path();
        job.notCheckMail = true; // what the other cases left in the mailbox stays there
        return job;
    }
    // Puts mailbox DEMO on the web API route of service, its exchange log in a
    // database of its own.
    void useWebApi(const WebApiPeer &service, const TestDatabase &exchange)
    {
        // The web API exchange log lives in its own database with the WebApi schema, apart from
        // the demo database.
        InstallSchema(exchange.param(), DatabaseKind::WebApi);
        ConfigureWebApiSite(ini(), exchange.param(), webApiAccount, webApiCode, ca->caFile());
        // A '/' is appended to the service's base URL before it is stored for the mailbox.
        PointMailboxAtWebApi(cman.db(), QStringLiteral("DEMO"), service.baseUrl() + u'/', webApiAccount);
    }
    static void waitFor(ExchangeRunner &runner)
    {
        // A local event loop waits for finished; the 60-second single shot quits it anyway, and
        // the finished flag tells a real finish apart from that timeout.
        QEventLoop loop;
        bool finished = false;
        QObject::connect(&runner, &ExchangeRunner::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_TRUE(finished);
        // Only a CoreError is reported as a failure, with its message; any other stored exception
        // is rethrown out of the test.
        if (const std::exception_ptr error = runner.lastError()) {
            try {
                std::rethrow_exception(error);
            } catch (const CoreError &problem) {
                FAIL() << problem.message().toStdString();
            }
        }
    }
    static QByteArray answerFixture(const char *name, const QString &refno)
    {
        // Fixtures live under the CMAN_TEST_DATA_DIR folder; the placeholder reference number
        // inside them is replaced so the answer names the given manifest.
        QFile file(QStringLiteral(CMAN_TEST_DATA_DIR "/answers/") + QString::fromLatin1(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll().replace("PROC000000001", refno.toLatin1());
    }

    static inline const QString webApiAccount = QStringLiteral("dev.sender@broker.test");
    static inline const QString webApiCode = QStringLiteral("Dv7hQk2LmX9pRt4WzY6bNc3JfG8sAe5UoKi1MqHvT");
    static inline std::unique_ptr<TestCa> ca;
    static inline std::unique_ptr<SmtpPeer> smtp;
    static inline std::unique_ptr<Pop3Peer> pop3;
    static inline std::unique_ptr<TestSigner> signer;
    DemoTestDatabases demo;
    // demo is declared first, so its database exists when this reference is bound.
    TestDatabase &cman = demo.cman;
    TempHome home;
};

TEST_F(ExchangeTest, AManifestGoesOutSignedAndItsAnswersComeBack)
{
    const QStringList refnos { QStringLiteral("DEMO000000001"), QStringLiteral("DEMO000000002") };
    const QStringList documents = generate(refnos);
    ASSERT_EQ(documents.size(), 2);
    QList<QByteArray> originals;
    for (const QString &path : documents) {
        // An empty list from DocumentCheck means the generated document passed every check.
        EXPECT_TRUE(DocumentCheck().check(path).isEmpty()) << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        originals << file.readAll();
    }

    // One document by each signer form; both signatures verify.
    const QStringList signedFiles { signedWith(signer->switchSigner(), documents.at(0)),
        signedWith(signer->scriptSigner(), documents.at(1)) };
    // After signing, each unsigned file is gone and its signature verifies back to the exact
    // original bytes.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(QFile::exists(documents.at(i)));
        EXPECT_EQ(signer->verifiedContent(signedFiles.at(i)), originals.at(i));
    }

    // The SMTP peer lives for the whole suite, so only the deliveries after this count belong to
    // this test.
    const qsizetype before = smtp->received().size();
    ExchangeJob sending = job();
    // Receiver index 2 has to show up at the end of the subject through ReceiverIdentifier(2,
    // ...).
    sending.receiverIndex = 2;
    const QList<SentFile> sent = MailExchange(cman.db(), sending).send(signedFiles);
    ASSERT_EQ(sent.size(), 2);
    const QList<SmtpDelivery> mails = smtp->received().mid(before);
    ASSERT_EQ(mails.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(sent.at(i).sent) << sent.at(i).message.toStdString();
        EXPECT_FALSE(QFile::exists(signedFiles.at(i)));
        EXPECT_TRUE(QFile::exists(sent.at(i).backupPath));
        // A sent file is moved to a backup under xml()/BAK whose name begins with CMAN_ and the
        // reference number.
        EXPECT_TRUE(sent.at(i).backupPath.startsWith(xml() + QStringLiteral("/BAK/CMAN_") + refnos.at(i)));
        EXPECT_EQ(mails.at(i).from, QStringLiteral("demo@example.test"));
        EXPECT_EQ(mails.at(i).recipients, QStringList { QStringLiteral("customs@example.test") });
        const ReceivedMail mail = ReceivedMail::parse(mails.at(i).raw);
        EXPECT_EQ(mail.subject,
            QStringLiteral("XML_DATA:CMAN:") + refnos.at(i) + QStringLiteral(":")
                + ReceiverIdentifier(2, false, ini()));
        // Two parts: a body that is not an attachment, then the signed file named
        // CMAN_<refno>.xml.sign.
        ASSERT_EQ(mail.parts.size(), 2);
        EXPECT_FALSE(mail.parts.at(0).attachment);
        EXPECT_EQ(mail.parts.at(1).fileName, QStringLiteral("CMAN_%1.xml.sign").arg(refnos.at(i)));
        EXPECT_EQ(verifiedBytes(mail.parts.at(1).content), originals.at(i));
        // A successful send writes exactly one "send" log row per manifest.
        EXPECT_EQ(logRows(refnos.at(i)), QStringList { QStringLiteral("CMAN send somchai DEMO") });
    }

    // The answers: a receipt, an error answer, an acknowledgement, a mail of
    // no kind and one for a manifest this database does not have.
    const QByteArray answer = answerFixture("process-two-answers.xml", refnos.at(0));
    // The subject names a manifest the demo database lacks, so the receive must leave this mail
    // alone.
    const QByteArray stranger
        = answerMail(QStringLiteral("XML_DATA:CMAN:ZZZZ000000001:x"), QStringLiteral("ZZZZ.xml"), answer);
    const QByteArray noKind = answerMail(QStringLiteral("Hello"), QStringLiteral("note.xml"), answer);
    // Messages left by earlier tests in the suite-wide peer; onServer and the remaining list are
    // counted on top of them.
    const QList<QByteArray> already = pop3->messages();
    pop3->deliver(answerMail(QStringLiteral("XML_DATA:CMAN:DEMO000000001:ES"), QStringLiteral("CUSRES_1.xml"), answer));
    pop3->deliver(stranger);
    pop3->deliver(answerMail(QStringLiteral("ERR_RESP:CMAN:DEMO000000002:ES"), QStringLiteral("ERR_2.xml"),
        QByteArrayLiteral("<Answer>\n<ErrorMessage>Bad seal</ErrorMessage>\n</Answer>\n")));
    pop3->deliver(noKind);
    pop3->deliver(answerMail(QStringLiteral("ACK:CMAN:DEMO000000001:ES"), QStringLiteral("ACK_1.xml"), answer));

    const ReceiveReport report = MailExchange(cman.db(), job()).receive();
    ASSERT_TRUE(report.mailboxRead) << report.error.toStdString();
    // onServer counts every message on the server, including those left from earlier tests.
    EXPECT_EQ(report.onServer, already.size() + 5);
    EXPECT_TRUE(report.answersArrived);
    // What was not handled stays on the server, in order.
    EXPECT_EQ(pop3->messages(), (already + QList<QByteArray> { stranger, noKind }));
    const QStringList stored = QDir(rc()).entryList(QDir::Files);
    // Only the receipt is stored in rc(); the acknowledgement adds log rows but no file, and the
    // error answer goes to the ERR subfolder.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first().endsWith(QStringLiteral("CUSRES_1.xml")));
    QFile storedAnswer(QDir(rc()).filePath(stored.first()));
    ASSERT_TRUE(storedAnswer.open(QIODevice::ReadOnly));
    EXPECT_EQ(storedAnswer.readAll(), answer);
    const QStringList errors = QDir(rc() + QStringLiteral("ERR")).entryList(QDir::Files);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().endsWith(QStringLiteral("ERR_2.xml")));
    // The error answer sets the manifest's status to "E".
    EXPECT_EQ(status(QStringLiteral("DEMO000000002")), QStringLiteral("E"));
    // Manifest 1 gets its send row, one Receive row each for the receipt and the acknowledgement,
    // then a process row.
    EXPECT_EQ(logRows(QStringLiteral("DEMO000000001")),
        (QStringList { QStringLiteral("CMAN send somchai DEMO"), QStringLiteral("CMAN Receive somchai DEMO"),
            QStringLiteral("CMAN Receive somchai DEMO"), QStringLiteral("CMAN process somchai DEMO") }));
    // The error answer is logged twice as an error of format after the send row.
    EXPECT_EQ(logRows(QStringLiteral("DEMO000000002")),
        (QStringList { QStringLiteral("CMAN send somchai DEMO"), QStringLiteral("CMAN error format somchai DEMO"),
            QStringLiteral("CMAN error format somchai DEMO") }));
}

// A forged answer names a manifest of the mailbox in its subject and carries
// an acceptance of another one: neither from a stranger nor from the customs
// address does it reach the answers. It is kept aside with its reason and
// taken off the server.
TEST_F(ExchangeTest, ForgedAnswersAreKeptAsideAndChangeNothing)
{
    // The subject names this manifest while the answer inside is for the other one.
    const QString named = QStringLiteral("DEMO000000001");
    const QString victim = QStringLiteral("DEMO000000002");
    // The second manifest starts at status "E" with an empty document number, so an accepted
    // answer for it would visibly change both.
    Sql::exec(cman.db(), QStringLiteral("UPDATE cmanhead SET idstatus = 'E', iddocnumber = '' WHERE idrefno = :r"),
        { { QStringLiteral("r"), victim } });
    const QString subject = QStringLiteral("XML_DATA:CMAN:") + named + QStringLiteral(":ES");
    // The fixture carries an acceptance for the second manifest.
    const QByteArray forgedAnswer = answerFixture("process-cmaa-control.xml", victim);
    const QByteArray stranger = answerMail(QStringLiteral("XML_DATA:CMAN:ZZZZ000000001:x"), QStringLiteral("Z.xml"),
        forgedAnswer, QStringLiteral("attacker@evil.test"));
    const QList<QByteArray> already = pop3->messages();
    // Sent from an address other than the customs address, to check the sender rule.
    pop3->deliver(
        answerMail(subject, QStringLiteral("CUSRES_1.xml"), forgedAnswer, QStringLiteral("attacker@evil.test")));
    // Sent from the customs address, so only the mismatch between subject and content can reject
    // it.
    pop3->deliver(answerMail(subject, QStringLiteral("CUSRES_2.xml"), forgedAnswer));
    pop3->deliver(stranger);

    MailExchange exchange(cman.db(), job());
    const ReceiveReport report = exchange.receive();
    ASSERT_TRUE(report.mailboxRead) << report.error.toStdString();
    // process() runs after receive, so any answer that got through would change the database here.
    exchange.process();

    // Status, document number, the cusresrec table and the rc folders all stay unchanged.
    EXPECT_EQ(status(victim), QStringLiteral("E"));
    EXPECT_EQ(Sql::scalar(cman.db(), QStringLiteral("SELECT iddocnumber FROM cmanhead WHERE idrefno = :r"),
                  { { QStringLiteral("r"), victim } })
                  .toString(),
        QString());
    EXPECT_EQ(Sql::scalar(cman.db(), QStringLiteral("SELECT COUNT(*) FROM cusresrec")).toInt(), 0);
    EXPECT_TRUE(QDir(rc()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(rc() + QStringLiteral("BAK")).entryList(QDir::Files).isEmpty());
    // Taken off the server, except the one for a manifest this database does not have.
    EXPECT_EQ(pop3->messages(), already + QList<QByteArray> { stranger });

    // Listed in delivery order; the log rows, the report and keptAsideText must all give the
    // reasons in this order.
    const QStringList reasons { QStringLiteral("not from customs: attacker@evil.test"),
        QStringLiteral("answer for DEMO000000002 under subject DEMO000000001") };
    QStringList logged;
    for (const QString &reason : reasons)
        logged << QStringLiteral("CMAN ") + reason + QStringLiteral(" somchai DEMO");
    EXPECT_EQ(logRows(named), logged);
    // Rejected mails are kept in a QUARANTINE folder under the program folder.
    const QDir quarantine(home.file(QStringLiteral("QUARANTINE")));
    const QStringList kept = quarantine.entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(kept.size(), 2);
    QStringList reported;
    // Only messages with a keptAside path are checked; each must also have been removed from the
    // server and hold the original subject.
    for (const ReceivedMessage &message : report.messages) {
        if (message.keptAside.isEmpty())
            continue;
        EXPECT_TRUE(message.removed);
        EXPECT_TRUE(kept.contains(QFileInfo(message.keptAside).fileName())) << message.keptAside.toStdString();
        QFile mail(message.keptAside);
        ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
        EXPECT_EQ(ReceivedMail::parse(mail.readAll()).subject, subject);
        reported << message.reason;
    }
    EXPECT_EQ(reported, reasons);
    // The summary gives the count, the quarantine path in native separators and the reasons joined
    // by "; ".
    EXPECT_EQ(report.keptAsideText(),
        QStringLiteral("2 mail(s) kept aside in %1: %2")
            .arg(QDir::toNativeSeparators(quarantine.path()), reasons.join(QStringLiteral("; "))));
}

TEST_F(ExchangeTest, HostMarksShapeTheSubjectTheAttachmentAndTheConnection)
{
    // The tax number that the host marks insert into the subject and into the renamed attachment
    // name.
    const QString taxNo = QStringLiteral("0105599000019");
    const struct
    {
        const char *name;
        const char *tlsHosts;
        const char *underscoreHosts;
        const char *renameHost;
        bool implicitTls;
        // The part of the subject between the reference number and the receiver identifier for
        // each set of host marks.
        QString subjectTail; // after "XML_DATA:CMAN:" + R
        bool renamed;
    } cases[] = {
        { "no marks", "", "", "", false, QStringLiteral(":"), false },
        { "underscore host", "", "example.test", "", false, QStringLiteral("_") + taxNo + QStringLiteral("_"), false },
        { "renaming host", "", "", "example.test", false, QStringLiteral(":") + taxNo + QStringLiteral(":"), true },
        { "TLS host", "example.test", "", "", true, QStringLiteral("_") + taxNo + QStringLiteral("_"), false },
    };
    const QString refno = QStringLiteral("DEMO000000001");
    // Receiver index 0 is used here because the job does not set receiverIndex.
    const QString receiver = ReceiverIdentifier(0, false, ini());
    for (const auto &c : cases) {
        // All three keys are written in every case, so a mark from one case cannot carry over into
        // the next.
        IniFile settings(ini());
        settings.setValue(QStringLiteral("Site"), QStringLiteral("MailTlsHosts"), QString::fromLatin1(c.tlsHosts));
        settings.setValue(
            QStringLiteral("Site"), QStringLiteral("MailUnderscoreHosts"), QString::fromLatin1(c.underscoreHosts));
        settings.setValue(QStringLiteral("Site"), QStringLiteral("MailRenameHost"), QString::fromLatin1(c.renameHost));
        settings.save();
        // The TLS host case uses the SMTP peer's implicit TLS endpoint.
        pointMailboxAt(smtp->endpoint(c.implicitTls), pop3->endpoint(false));
        // A new document is generated and signed in every case because a successful send moves the
        // signed file away.
        const QString signedFile = signedWith(signer->switchSigner(), generate({ refno }).first());

        const qsizetype before = smtp->received().size();
        const QList<SentFile> sent = MailExchange(cman.db(), job()).send({ signedFile });
        ASSERT_EQ(sent.size(), 1) << c.name;
        EXPECT_TRUE(sent.first().sent) << c.name << ": " << sent.first().message.toStdString();
        const QList<SmtpDelivery> mails = smtp->received().mid(before);
        ASSERT_EQ(mails.size(), 1) << c.name;
        const ReceivedMail mail = ReceivedMail::parse(mails.first().raw);
        EXPECT_EQ(mail.subject, QStringLiteral("XML_DATA:CMAN:") + refno + c.subjectTail + receiver) << c.name;
        ASSERT_EQ(mail.parts.size(), 2) << c.name;
        // A renaming host gets CMAN-<refno>-<tax number>-<receiver>.xml; the others keep the
        // signed file's own name.
        const QString name = c.renamed ? QStringLiteral("CMAN-%1-%2-%3.xml").arg(refno, taxNo, receiver)
                                       : QStringLiteral("CMAN_%1.xml.sign").arg(refno);
        EXPECT_EQ(mail.parts.at(1).fileName, name) << c.name;
        // The backup is named after the attachment plus a dot and a suffix.
        EXPECT_TRUE(QFileInfo(sent.first().backupPath).fileName().startsWith(name + QStringLiteral("."))) << c.name;
        EXPECT_FALSE(QFile::exists(signedFile)) << c.name;
    }
}

TEST_F(ExchangeTest, FailuresLoseNothing)
{
    const QString refno = QStringLiteral("DEMO000000001");
    const QString signedFile = signedWith(signer->switchSigner(), generate({ refno }).first());
    const MailEndpoint good = smtp->endpoint(false);

    // Login refused, then the message refused: the file stays, no log row.
    MailEndpoint wrongLogin = good;
    // A wrong password must fail at login with a message naming the good host and port.
    wrongLogin.password = QStringLiteral("not the password");
    pointMailboxAt(wrongLogin, pop3->endpoint(false));
    QList<SentFile> sent = MailExchange(cman.db(), job()).send({ signedFile });
    ASSERT_EQ(sent.size(), 1);
    EXPECT_FALSE(sent.first().sent);
    EXPECT_TRUE(sent.first().message.startsWith(
        QStringLiteral("Cannot Connect to SMTP Server(%1:%2)").arg(good.host).arg(good.port)))
        << sent.first().message.toStdString();
    pointMailboxAt(good, pop3->endpoint(false));
    // Here the login works but the peer refuses the next message, so the failure comes later in
    // the send.
    smtp->refuseNext();
    sent = MailExchange(cman.db(), job()).send({ signedFile });
    EXPECT_FALSE(sent.first().sent);
    EXPECT_TRUE(sent.first().message.startsWith(refno + QStringLiteral(" : Sending Fail")))
        << sent.first().message.toStdString();
    // After both failures the signed file is still in place and nothing was logged.
    EXPECT_TRUE(QFile::exists(signedFile));
    EXPECT_TRUE(logRows(refno).isEmpty());

    // The POP3 connection breaks in the middle of the second mail: nothing is
    // stored, logged or deleted.
    const QByteArray big(200 * 1024, 'x');
    const QList<QByteArray> waiting { answerMail(QStringLiteral("XML_DATA:CMAN:DEMO000000001:ES"),
                                          QStringLiteral("A.xml"), answerFixture("process-cmaa-control.xml", refno)),
        answerMail(QStringLiteral("XML_DATA:CMAN:DEMO000000001:ES"), QStringLiteral("B.xml"), big) };
    const QList<QByteArray> already = pop3->messages();
    for (const QByteArray &mail : waiting)
        pop3->deliver(mail);
    pointMailboxAt(good, pop3->cuttingEndpoint(false, 64 * 1024));
    const ReceiveReport report = MailExchange(cman.db(), job()).receive();
    EXPECT_FALSE(report.mailboxRead);
    EXPECT_FALSE(report.error.isEmpty());
    // A was read whole before the break, yet its answer is not kept either.
    ASSERT_FALSE(report.messages.isEmpty());
    EXPECT_TRUE(report.messages.last().storedFiles.isEmpty());
    EXPECT_FALSE(report.messages.last().removed);
    EXPECT_TRUE(QDir(rc()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(logRows(QStringLiteral("DEMO000000001")).isEmpty());
    // Both mails stay on the server in order, so a later receive can take them again.
    EXPECT_EQ(pop3->messages(), already + waiting);
}

// Mail servers that offer no TLS get no login, nothing is sent and nothing
// read, and the reason says how to allow it; a host the site lists is spoken
// to in clear.
TEST_F(ExchangeTest, MailLoginsTravelOnlyOverTlsUnlessTheSiteListsTheHost)
{
    const QString refno = QStringLiteral("DEMO000000001");
    const QString signedFile = signedWith(signer->switchSigner(), generate({ refno }).first());
    // A POP3 peer built with its first option false, which this test uses as a server without
    // STLS; it holds one answer waiting.
    HostilePop3Peer noStls(*ca, { false });
    noStls.deliver(answerMail(QStringLiteral("XML_DATA:CMAN:%1:ES").arg(refno), QStringLiteral("CUSRES_1.xml"),
        answerFixture("process-cmaa-no-control.xml", refno)));
    pointMailboxAt(smtp->plainEndpoint(), noStls.endpoint());
    // The key under which the SMTP peer records a login on its plain endpoint.
    const QString plainPort = QStringLiteral("plain");

    QList<SentFile> sent = MailExchange(cman.db(), job()).send({ signedFile });
    ASSERT_EQ(sent.size(), 1);
    EXPECT_FALSE(sent.first().sent);
    EXPECT_TRUE(sent.first().message.contains(QStringLiteral("MailPlainTextHosts")))
        << sent.first().message.toStdString();
    EXPECT_TRUE(QFile::exists(signedFile));
    EXPECT_TRUE(logRows(refno).isEmpty());
    // The refusal happens before any login, so no credentials go over the plain connection.
    EXPECT_FALSE(smtp->logins().contains(plainPort));
    ReceiveReport report = MailExchange(cman.db(), job()).receive();
    EXPECT_FALSE(report.mailboxRead);
    EXPECT_TRUE(report.error.contains(QStringLiteral("MailPlainTextHosts"))) << report.error.toStdString();
    // Neither USER nor PASS was sent to the POP3 peer, and its message is still there.
    EXPECT_FALSE(noStls.commands().contains(QStringLiteral("USER")));
    EXPECT_FALSE(noStls.commands().contains(QStringLiteral("PASS")));
    EXPECT_EQ(noStls.messages().size(), 1);

    Ini_Save_Value(ini(), QStringLiteral("Site"), QStringLiteral("MailPlainTextHosts"),
        QStringLiteral("mail.other.test, 127.0.0.1"));
    sent = MailExchange(cman.db(), job()).send({ signedFile });
    EXPECT_TRUE(sent.first().sent) << sent.first().message.toStdString();
    // Now the login does happen on the plain endpoint, the send is logged, and the receive takes
    // the waiting mail.
    EXPECT_TRUE(smtp->logins().contains(plainPort));
    EXPECT_EQ(logRows(refno), QStringList { QStringLiteral("CMAN send somchai DEMO") });
    report = MailExchange(cman.db(), job()).receive();
    EXPECT_TRUE(report.mailboxRead) << report.error.toStdString();
    EXPECT_TRUE(noStls.commands().contains(QStringLiteral("PASS")));
    EXPECT_TRUE(noStls.messages().isEmpty());
}

// Servers that answer slowly, yet never slowly enough to stall, hold a send
// or a receive no longer than the site's MailTimeLimit: the files stay, the
// mails stay on the server.
TEST_F(ExchangeTest, AMailRunEndsAtTheSiteTimeLimit)
{
    // Sets a 3-second limit for a whole mail run.
    Ini_Save_Value(ini(), QStringLiteral("Site"), QStringLiteral("MailTimeLimit"), 3);
    const QStringList refnos { QStringLiteral("DEMO000000001"), QStringLiteral("DEMO000000002") };
    QStringList signedFiles;
    for (const QString &document : generate(refnos))
        signedFiles << signedWith(signer->switchSigner(), document);
    // A POP3 peer with its options set to answer slowly, holding one answer.
    HostilePop3Peer slow(*ca, { true, 0, 2 });
    slow.deliver(answerMail(QStringLiteral("XML_DATA:CMAN:DEMO000000001:ES"), QStringLiteral("CUSRES_1.xml"),
        answerFixture("process-cmaa-no-control.xml", refnos.first())));
    pointMailboxAt(smtp->endpoint(false), slow.endpoint());

    const qsizetype before = smtp->received().size();
    // The SMTP peer trickles its next reply, so the send stays busy without stalling.
    smtp->trickleNext();
    QElapsedTimer timer;
    timer.start();
    const QList<SentFile> sent = MailExchange(cman.db(), job()).send(signedFiles);
    // Well above the 3-second limit but below what the slow peers would need to finish.
    EXPECT_LT(timer.elapsed(), 8'000);
    ASSERT_EQ(sent.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(sent.at(i).sent);
        EXPECT_TRUE(sent.at(i).message.contains(QStringLiteral("MailTimeLimit"))) << sent.at(i).message.toStdString();
        EXPECT_TRUE(QFile::exists(signedFiles.at(i)));
        EXPECT_TRUE(logRows(refnos.at(i)).isEmpty());
    }
    // The SMTP peer counted no delivery, so the time limit ended the send before anything was
    // accepted.
    EXPECT_EQ(smtp->received().size(), before);

    timer.restart();
    const ReceiveReport report = MailExchange(cman.db(), job()).receive();
    EXPECT_LT(timer.elapsed(), 8'000);
    EXPECT_FALSE(report.mailboxRead);
    EXPECT_TRUE(report.error.contains(QStringLiteral("MailTimeLimit"))) << report.error.toStdString();
    // The mail stays on the slow server and nothing is stored in rc().
    EXPECT_EQ(slow.messages().size(), 1);
    EXPECT_TRUE(QDir(rc()).entryList(QDir::Files).isEmpty());
}

// A server that claims 2 147 483 647 messages and lists two: the receive
// takes the two and ends.
TEST_F(ExchangeTest, AReceiveTakesOnlyTheMessagesTheServerLists)
{
    // The peer reports 2 147 483 647 messages in its count but lists only two.
    HostilePop3Peer boasting(*ca, { true, 2'147'483'647 });
    for (const QString &refno : { QStringLiteral("DEMO000000001"), QStringLiteral("DEMO000000002") })
        boasting.deliver(answerMail(QStringLiteral("XML_DATA:CMAN:%1:ES").arg(refno),
            QStringLiteral("CUSRES_%1.xml").arg(refno), answerFixture("process-cmaa-no-control.xml", refno)));
    pointMailboxAt(smtp->endpoint(false), boasting.endpoint());

    QElapsedTimer timer;
    timer.start();
    const ReceiveReport report = MailExchange(cman.db(), job()).receive();
    // Finishing in under 10 seconds shows the receive went by the listed messages and did not loop
    // up to the claimed count.
    EXPECT_LT(timer.elapsed(), 10'000);
    EXPECT_TRUE(report.mailboxRead) << report.error.toStdString();
    EXPECT_EQ(report.onServer, 2);
    ASSERT_EQ(report.messages.size(), 2);
    // Message numbers start at 1, so the second listed message is number 2.
    EXPECT_EQ(report.messages.at(1).number, 2);
    // Both answers were taken and deleted from the server.
    EXPECT_TRUE(boasting.messages().isEmpty());
}

// A mailbox with a web API route sends and receives through the service
// instead of mail; the processing gives each handled answer its accept mark.
TEST_F(ExchangeTest, TheWebApiRouteGoesBeforeTheMail)
{
    WebApiPeer service(*ca, webApiCode);
    TestDatabase exchange;
    useWebApi(service, exchange);

    const QString refno = QStringLiteral("DEMO000000001");
    const QString signedFile = signedWith(signer->switchSigner(), generate({ refno }).first());
    const qsizetype mailsBefore = smtp->received().size();
    const QList<SentFile> sent = MailExchange(cman.db(), webApiJob()).send({ signedFile });
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().sent) << sent.first().message.toStdString();
    EXPECT_EQ(service.uploads().size(), 1);
    // The mail count is unchanged, so the upload replaced mail completely.
    EXPECT_EQ(smtp->received().size(), mailsBefore); // nothing went by mail
    EXPECT_FALSE(QFile::exists(signedFile));
    EXPECT_EQ(logRows(refno), QStringList { QStringLiteral("CMAN send somchai DEMO") });

    // Queues one answer under a transaction id, with document kind CMAN and a file name starting
    // with CMAA_.
    service.queueAnswer(QStringLiteral("TX-1"), QStringLiteral("CMAN"),
        QStringLiteral("CMAA_") + refno + QStringLiteral(".xml"), answerFixture("process-cmaa-no-control.xml", refno));
    ExchangeJob receiving = webApiJob();
    const ReceiveReport report = MailExchange(cman.db(), receiving).receive();
    EXPECT_TRUE(report.webApiError.isEmpty()) << report.webApiError.toStdString();
    EXPECT_TRUE(report.webApiMode);
    ASSERT_EQ(report.webApiAnswers.size(), 1);
    EXPECT_TRUE(report.answersArrived);

    // The processing run, as the window starts it after such a Receive.
    receiving.webApiMode = true;
    ExchangeRunner runner;
    ASSERT_TRUE(runner.startProcessing(receiving));
    waitFor(runner);
    ASSERT_EQ(runner.processed().size(), 1);
    EXPECT_TRUE(runner.processed().first().dealtWith);
    // The accepted answer sets the status to "A" and marks its row in the exchange database with
    // facceptfile 1.
    EXPECT_EQ(status(refno), QStringLiteral("A"));
    EXPECT_EQ(Sql::scalar(exchange.db(), QStringLiteral("SELECT facceptfile FROM cusres_webapi")).toInt(), 1);
}

// The exchange log row of an error document carries the document type of
// the web API download that brought it, else of the last web API exchange,
// empty before any.
TEST_F(ExchangeTest, AnErrorDocumentIsLoggedWithTheTypeOfItsWebApiExchange)
{
    WebApiPeer service(*ca, webApiCode);
    TestDatabase exchange;
    useWebApi(service, exchange);
    // The same error fixture serves every manifest; only its reference number changes.
    const auto errorDocument = [](const QString &refno) { return answerFixture("process-error-pki.xml", refno); };
    const auto byMail = [&](const QString &refno) {
        QFile file(QDir(rc()).filePath(QStringLiteral("ERR_%1.xml").arg(refno)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(errorDocument(refno));
    };
    // One runner for all three runs, so the web API document type it remembers carries from run to
    // run.
    ExchangeRunner runner; // the window's: it outlives its runs
    const auto process = [&](bool webApiMode) {
        ExchangeJob job = webApiJob();
        job.webApiMode = webApiMode;
        ASSERT_TRUE(runner.startProcessing(job));
        waitFor(runner);
    };

    // An error file placed in rc() directly, as if it came by mail, before any web API exchange.
    byMail(QStringLiteral("DEMO000000002"));
    process(false);
    // Before any web API download the remembered type is empty, and the log row type stays empty.
    EXPECT_TRUE(runner.webApiDocumentType().isEmpty());

    // Two error answers are queued, CMAN for manifest 3 and then CANMAN for manifest 4.
    for (const QString &kind : { QStringLiteral("CMAN"), QStringLiteral("CANMAN") }) {
        const QString refno = kind == u"CMAN" ? QStringLiteral("DEMO000000003") : QStringLiteral("DEMO000000004");
        service.queueAnswer(
            QStringLiteral("K%1@msh").arg(refno), kind, QStringLiteral("ERR_%1.xml").arg(refno), errorDocument(refno));
    }
    ASSERT_TRUE(runner.startReceive(webApiJob()));
    waitFor(runner);
    ASSERT_EQ(runner.received().webApiAnswers.size(), 2) << runner.received().webApiError.toStdString();
    // After the download the runner remembers the type of the last answer, CANMAN.
    EXPECT_EQ(runner.webApiDocumentType(), QStringLiteral("CANMAN"));
    // This error file carries no web API type of its own, so its log row takes the remembered
    // CANMAN.
    byMail(QStringLiteral("DEMO000000005"));
    process(true);

    struct Expected
    {
        const char *refno, *documentType;
    };
    const Expected expected[] = {
        { "DEMO000000002", "" },
        { "DEMO000000003", "CMAN" },
        { "DEMO000000004", "CANMAN" },
        { "DEMO000000005", "CANMAN" },
    };
    // Each manifest must get exactly one "PKI ERROR" row with its expected type and end at status
    // "E".
    for (const Expected &e : expected) {
        EXPECT_EQ(logRows(QString::fromLatin1(e.refno)),
            QStringList { QString::fromLatin1(e.documentType) + QStringLiteral(" PKI ERROR somchai DEMO") })
            << e.refno;
        EXPECT_EQ(status(QString::fromLatin1(e.refno)), QStringLiteral("E")) << e.refno;
    }
}

} // namespace

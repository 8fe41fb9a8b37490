/*
 * Tests the send and receive commands of cmanctl against SMTP and POP3 test servers that share one
 * test certificate authority. The servers are built once for the suite and released in reverse
 * order. Each test starts from the CtlMailboxTest set-up plus the CA file in the ini, one manifest
 * row and an ediuser row pointing at both servers. mailbox() rewrites that row when a test needs
 * other endpoints. The tests compare output lines and exit codes, and check which files remain and
 * which messages stay on the POP3 server.
 */
#include "CtlMailboxTest.h"
#include "documents/SubjectBuilder.h"
#include "exchange/OutgoingMail.h"
#include "exchange/ReceivedMail.h"
#include "support/MailPeers.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

// cmanctl send and receive for mailbox AB01 (user "free" without password)
// against real mail servers, started once for the suite.
class CmanctlExchange : public CtlMailboxTest
{
protected:
    static void SetUpTestSuite()
    {
        // Both peers are built from the CA, so it is created first and reset last.
        ca = std::make_unique<TestCa>();
        smtp = std::make_unique<SmtpPeer>(*ca);
        pop3 = std::make_unique<Pop3Peer>(*ca);
    }
    static void TearDownTestSuite()
    {
        pop3.reset();
        smtp.reset();
        ca.reset();
    }

    void SetUp() override
    {
        CtlMailboxTest::SetUp();
        // After a fatal failure in the base set-up, the inserts below are skipped.
        if (HasFatalFailure())
            return;
        Ini_Save_Value(ini(), QStringLiteral("Site"), QStringLiteral("MailCAFile"), ca->caFile());
        // Manifest row of mailbox AB01 with reference AB01000000001, to which the received answers
        // refer.
        Sql::exec(db.db(),
            QStringLiteral("INSERT INTO cmanhead (idrefno, idbox, idstatus) "
                           "VALUES ('AB01000000001', 'AB01', 'W')"));
        mailbox(smtp->endpoint(false), pop3->endpoint(false));
    }

    void mailbox(const MailEndpoint &out, const MailEndpoint &in)
    {
        // Deleting first keeps a single ediuser row, so a later call replaces the mailbox settings
        // instead of adding a second row.
        Sql::exec(db.db(), QStringLiteral("DELETE FROM ediuser"));
        Sql::exec(db.db(),
            QStringLiteral("INSERT INTO ediuser (idbox, refnum, taxno, smtp, smtpport, smtpuser, smtppwd, pop3, "
                           "pop3port, pop3user, pop3pwd, youremail, toemail) VALUES ('AB01', '000000001', "
                           "'0105599000019', :sh, :sp, :su, :sw, :ph, :pp, :pu, :pw, 'ab01@example.test', "
                           "'customs@example.test')"),
            { { QStringLiteral("sh"), out.host }, { QStringLiteral("sp"), out.port },
                { QStringLiteral("su"), out.user }, { QStringLiteral("sw"), out.password },
                { QStringLiteral("ph"), in.host }, { QStringLiteral("pp"), in.port }, { QStringLiteral("pu"), in.user },
                { QStringLiteral("pw"), in.password } });
    }
    QString signedFile(const QString &refno) const
    {
        // Placed in the XML folder under the CMAN_<refno>.xml.sign name, so send can find it by
        // bare file name as well as by full path; the content only has to exist.
        const QString path = QDir(xml()).filePath(QStringLiteral("CMAN_%1.xml.sign").arg(refno));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("signed " + refno.toUtf8());
        return path;
    }

    // A customs acceptance of the manifest refno.
    static QString answerOf(const QString &refno)
    {
        QFile model(QStringLiteral(CMAN_TEST_DATA_DIR "/answers/process-cmaa-control.xml"));
        EXPECT_TRUE(model.open(QIODevice::ReadOnly));
        // The model answer carries PROC000000001, which is replaced so that the answer refers to
        // refno.
        return QString::fromUtf8(model.readAll()).replace(QStringLiteral("PROC000000001"), refno);
    }

    static inline std::unique_ptr<TestCa> ca;
    static inline std::unique_ptr<SmtpPeer> smtp;
    static inline std::unique_ptr<Pop3Peer> pop3;
};

TEST_F(CmanctlExchange, SendMailsEachFileToTheChosenParty)
{
    const QString first = signedFile(QStringLiteral("AB01000000001"));
    const QString second = signedFile(QStringLiteral("AB01000000002"));
    // The SMTP server lives for the whole suite, so earlier deliveries are counted and only the
    // mail of this run is examined.
    const qsizetype before = smtp->received().size();
    // The first file is given by bare name and the second by full path. Party 1 picks the receiver
    // whose identifier ends the subject.
    const CtlResult result = run({ QStringLiteral("send"), QStringLiteral("--party"), QStringLiteral("1"),
        QStringLiteral("CMAN_AB01000000001.xml.sign"), second });
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString() << result.out.toStdString();
    const QStringList lines = result.out.trimmed().split(u'\n');
    // Two sent lines plus the summary.
    ASSERT_EQ(lines.size(), 3) << result.out.toStdString();
    EXPECT_TRUE(
        lines.at(0).startsWith(QStringLiteral("sent ") + QDir::toNativeSeparators(first) + QStringLiteral(" -> ")));
    EXPECT_EQ(lines.at(2), QStringLiteral("2 of 2 sent"));
    // A file that was sent is removed from the folder.
    EXPECT_FALSE(QFile::exists(first) || QFile::exists(second));
    const QList<SmtpDelivery> mails = smtp->received().mid(before);
    ASSERT_EQ(mails.size(), 2);
    // The subject is XML_DATA:CMAN:<refno>: followed by the receiver identifier for party 1.
    EXPECT_EQ(ReceivedMail::parse(mails.at(1).raw).subject,
        QStringLiteral("XML_DATA:CMAN:AB01000000002:") + ReceiverIdentifier(1, false, ini()));
}

TEST_F(CmanctlExchange, SendReportsWhatWasNotSent)
{
    const QString file = signedFile(QStringLiteral("AB01000000001"));
    // The server refuses the next mail, so the only file is not sent, stays in place, and the run
    // exits 1.
    smtp->refuseNext();
    CtlResult result = run({ QStringLiteral("send"), file });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.contains(QStringLiteral("AB01000000001 : Sending Fail"))) << result.out.toStdString();
    EXPECT_TRUE(result.out.contains(QStringLiteral("0 of 1 sent")));
    EXPECT_TRUE(QFile::exists(file));

    // A missing file counts as a failed send with exit 1, while a party of 3 or no file at all is
    // wrong use with exit 2. Each case writes to stderr.
    const struct
    {
        const char *name;
        QStringList args;
        int exitCode;
    } cases[] = {
        { "missing file", { QStringLiteral("send"), QStringLiteral("CMAN_NONE.xml.sign") }, 1 },
        { "party out of range", { QStringLiteral("send"), QStringLiteral("--party"), QStringLiteral("3"), file }, 2 },
        { "no file", { QStringLiteral("send") }, 2 },
    };
    for (const auto &c : cases) {
        result = run(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_FALSE(result.err.isEmpty()) << c.name;
    }
    // None of the failing runs removed the file.
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(CmanctlExchange, ReceiveStoresAnswersAndLeavesTheRest)
{
    const QString answer = home.write(QStringLiteral("answer.xml"), answerOf(QStringLiteral("AB01000000001")));
    // This mail names mailbox ZZ99, which has no manifest row here, so receive leaves it on the
    // server.
    const QByteArray stranger = ComposeMail({ QStringLiteral("customs@example.test"),
        QStringLiteral("ab01@example.test"), QStringLiteral("XML_DATA:CMAN:ZZ99000000001:x"), answer });
    // Messages already on the suite-wide server are recorded so the state after the run can be
    // compared exactly.
    const QList<QByteArray> already = pop3->messages();
    pop3->deliver(ComposeMail({ QStringLiteral("customs@example.test"), QStringLiteral("ab01@example.test"),
        QStringLiteral("XML_DATA:CMAN:AB01000000001:x"), answer }));
    pop3->deliver(stranger);

    CtlResult result = run({ QStringLiteral("receive"), QStringLiteral("--folder"), rc() });
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString() << result.out.toStdString();
    EXPECT_TRUE(result.out.contains(QStringLiteral("receipt AB01000000001, handled"))) << result.out.toStdString();
    EXPECT_TRUE(result.out.contains(QStringLiteral("receipt ZZ99000000001, left on the server")));
    // Only the handled answer is stored in the receive folder.
    EXPECT_EQ(QDir(rc()).entryList(QDir::Files).size(), 1);
    // The handled message is deleted from the server and the foreign one is kept.
    EXPECT_EQ(pop3->messages(), already + QList<QByteArray> { stranger });

    // Same server with a wrong password: the POP3 connect error goes to stderr and the run exits
    // 1.
    MailEndpoint wrongPassword = pop3->endpoint(false);
    wrongPassword.password = QStringLiteral("wrong");
    mailbox(smtp->endpoint(false), wrongPassword);
    result = run({ QStringLiteral("receive"), QStringLiteral("--folder"), rc() });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("POP3 Connect Fail!!!"))) << result.err.toStdString();
}

// Mail servers that offer no TLS get no login; send and receive say why and how to allow it.
TEST_F(CmanctlExchange, ServersWithoutTlsGetNoLoginAndTheReasonIsPrinted)
{
    // A POP3 peer without STLS and the SMTP plain endpoint: neither send nor receive may log in,
    // and both must name the MailPlainTextHosts setting.
    HostilePop3Peer noStls(*ca, { false });
    mailbox(smtp->plainEndpoint(), noStls.endpoint());
    const QString file = signedFile(QStringLiteral("AB01000000001"));
    for (const QStringList &args : { QStringList { QStringLiteral("send"), file },
             QStringList { QStringLiteral("receive"), QStringLiteral("--folder"), rc() } }) {
        SCOPED_TRACE(args.first().toStdString());
        const CtlResult result = run(args);
        EXPECT_EQ(result.exitCode, 1);
        for (const char *part : { "login was not sent", "MailPlainTextHosts" })
            EXPECT_TRUE(result.err.contains(QLatin1String(part))) << result.err.toStdString();
    }
    EXPECT_TRUE(QFile::exists(file));
    // No plain login reached SMTP and no USER command reached POP3, so no credentials were sent
    // without TLS.
    EXPECT_FALSE(smtp->logins().contains(QStringLiteral("plain")));
    EXPECT_FALSE(noStls.commands().contains(QStringLiteral("USER")));
}

// A forged answer is kept aside: said on its line, and the run still succeeds.
TEST_F(CmanctlExchange, ReceiveKeepsForgedAnswersAside)
{
    // A second manifest with status E. Its answer travels in a mail whose subject names
    // AB01000000001 and whose sender is not the customs one.
    Sql::exec(db.db(),
        QStringLiteral("INSERT INTO cmanhead (idrefno, idbox, idstatus) VALUES ('AB01000000002', 'AB01', 'E')"));
    const QString forged = home.write(QStringLiteral("forged.xml"), answerOf(QStringLiteral("AB01000000002")));
    const QList<QByteArray> already = pop3->messages();
    pop3->deliver(ComposeMail({ QStringLiteral("attacker@evil.test"), QStringLiteral("ab01@example.test"),
        QStringLiteral("XML_DATA:CMAN:AB01000000001:x"), forged }));

    const CtlResult result = run({ QStringLiteral("receive"), QStringLiteral("--folder"), rc() });
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString() << result.out.toStdString();
    const QDir quarantine(home.file(QStringLiteral("QUARANTINE")));
    const QStringList kept = quarantine.entryList(QDir::Files);
    // The mail is kept as one file in QUARANTINE under the home folder, and the output line names
    // that file and the sender.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(result.out.contains(QStringLiteral("receipt AB01000000001, kept aside in %1: not from customs: "
                                                   "attacker@evil.test\n")
                                        .arg(QDir::toNativeSeparators(quarantine.filePath(kept.first())))))
        << result.out.toStdString();
    // Nothing reaches the receive folder, the mail is removed from the server, and AB01000000002
    // keeps status E.
    EXPECT_TRUE(QDir(rc()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(pop3->messages(), already);
    EXPECT_EQ(Sql::scalar(db.db(), QStringLiteral("SELECT idstatus FROM cmanhead WHERE idrefno = 'AB01000000002'"))
                  .toString(),
        QStringLiteral("E"));
}

} // namespace

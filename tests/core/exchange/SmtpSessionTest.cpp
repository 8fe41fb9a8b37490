/*
 * Tests SmtpSession against a local SmtpPeer whose certificates come from one TestCa shared by the
 * whole suite. Each test builds a peer, takes a MailEndpoint from it, adjusts that endpoint, sends
 * through a session, then checks either what the peer recorded (deliveries, client ports, logins)
 * or the type and text of what the session threw. The cases cover one connection carrying several
 * messages over STARTTLS and implicit TLS, sessions on parallel threads, CA trust, refused logins
 * and certificates, a refused message that leaves the session usable, the rule against logging in
 * without TLS, the time limit and a message with no recipient.
 */
#include "exchange/SmtpSession.h"
#include "support/LocalPeerTools.h"
#include "support/MailPeers.h"

#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

const QString sender = QStringLiteral("box@forwarder.test");
// Two recipients, so the comparison with what the peer recorded also checks that both arrive and
// keep their order.
const QStringList recipients = { QStringLiteral("customs@example.test"), QStringLiteral("copy@example.test") };

// A message whose lines test the transport: a leading dot, a long line, binary-safe base64.
QByteArray message(int number)
{
    // The number goes into the subject so that every message differs; message(1) ends its subject
    // in the digits 0 then 1, message(24) in 0, 2, 4.
    QByteArray body = "Subject: XML_DATA:CMAN:A00011234500" + QByteArray::number(number)
        + "\r\n"
          "From: <box@forwarder.test>\r\n"
          "\r\n"
          ".a line that starts with a dot\r\n"
          "..and one with two\r\n";
    // A line of 900 characters plus CRLF, far longer than a usual wrapped mail line but under the
    // 1000-octet line limit of SMTP.
    body += QByteArray(900, 'x') + "\r\n";
    body += QByteArray("<CMAN/>").toBase64() + "\r\n";
    return body;
}

class SmtpSessionTest : public ::testing::Test
{
protected:
    // One CA for every test of the suite; each SmtpPeer is built from *ca, so it must exist before
    // the first test body runs.
    static void SetUpTestSuite() { ca = new TestCa; }
    static void TearDownTestSuite()
    {
        // Freed after the last test and reset, so no test can reach a deleted CA.
        delete ca;
        ca = nullptr;
    }
    static TestCa *ca;
};

TestCa *SmtpSessionTest::ca = nullptr;

TEST_F(SmtpSessionTest, SendsOnOneConnectionOverStarttlsAndImplicitTls)
{
    // A single peer serves both endpoints; endpoint(false) is the STARTTLS one and endpoint(true)
    // the implicit TLS one, as the names in the pairs say.
    SmtpPeer peer(*ca);
    const std::pair<const char *, MailEndpoint> endpoints[]
        = { { "STARTTLS", peer.endpoint(false) }, { "implicit TLS", peer.endpoint(true) } };
    for (const auto &[name, endpoint] : endpoints) {
        SCOPED_TRACE(name);
        // The peer keeps every delivery across both loop passes, so the count before this pass
        // marks where this pass's mail begins.
        const qsizetype before = peer.received().size();
        SmtpSession session(endpoint);
        for (int i = 1; i <= 3; ++i)
            session.send(sender, recipients, message(i));

        // Only the three deliveries of this pass, whatever the earlier pass left.
        const QList<SmtpDelivery> mails = peer.received().mid(before);
        ASSERT_EQ(mails.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // The raw bytes as received must equal the message exactly, so the dot lines and the
            // long line must come through unchanged end to end.
            EXPECT_EQ(mails[i].raw.toStdString(), message(i + 1).toStdString());
            EXPECT_EQ(mails[i].from, sender);
            EXPECT_EQ(mails[i].recipients, recipients);
            // Equal client ports for all three deliveries mean the session kept one connection
            // rather than reconnecting per message.
            EXPECT_EQ(mails[i].clientPort, mails[0].clientPort) << "message " << i + 1 << " came on a new connection";
        }
    }
}

// Sessions of their own on several threads at once.
TEST_F(SmtpSessionTest, SendsFromSeveralThreads)
{
    SmtpPeer peer(*ca);
    std::vector<std::thread> threads;
    std::atomic<int> failures { 0 };
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop variable changes while threads run; peer and
        // failures are shared by reference.
        threads.emplace_back([&, t] {
            try {
                // Even-numbered threads use implicit TLS and odd ones STARTTLS, so both kinds run
                // at the same time.
                SmtpSession session(peer.endpoint(t % 2 == 0));
                // Numbers never collide between threads: thread 2 sends messages 20 to 24, thread
                // 3 sends 30 to 34.
                for (int i = 0; i < 5; ++i)
                    session.send(sender, recipients, message(10 * t + i));
            } catch (const NetworkError &) {
                ++failures;
            }
        });
    }
    // All threads are joined before failures and the peer's deliveries are read.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // Four threads of five messages each.
    EXPECT_EQ(peer.received().size(), 20);
}

// The further CA file and the system folder are trusted together.
TEST_F(SmtpSessionTest, TrustsTheCaFileBesideTheSystemFolder)
{
    SmtpPeer peer(*ca);
    MailEndpoint endpoint = peer.endpoint(true);
    // caFile names a file other than the one the peer's CA is kept in, while the system folder
    // holds the CA.
    endpoint.caFile = ca->file(QStringLiteral("untrusted-cert.pem"));
    endpoint.systemCaFolder = ca->caFolder();
    // The send succeeding shows that the system folder is still consulted when a CA file is also
    // given.
    SmtpSession(endpoint).send(sender, recipients, message(1));
    ASSERT_EQ(peer.received().size(), 1);
}

TEST_F(SmtpSessionTest, RefusesToConnect)
{
    SmtpPeer trusted(*ca);
    SmtpPeer untrusted(*ca, PeerCertificate::Untrusted);
    SmtpPeer wrongName(*ca, PeerCertificate::WrongName);
    // A port that is free, so nothing listens on it and the connection is refused.
    const int unusedPort = LocalPeerTools::freePorts(1).front();
    struct Case
    {
        const char *name;
        MailEndpoint endpoint;
        const char *expected;
    };
    MailEndpoint wrongPassword = trusted.endpoint(false);
    wrongPassword.password = QStringLiteral("not-the-password");
    MailEndpoint unknownUser = trusted.endpoint(true);
    unknownUser.user = QStringLiteral("nobody@example.test");
    MailEndpoint notListening = trusted.endpoint(false);
    notListening.port = unusedPort;
    MailEndpoint systemStoreOnly = trusted.endpoint(true);
    // With no CA file only the system store is left, and it does not hold the test CA here, so the
    // certificate is refused.
    systemStoreOnly.caFile.clear();
    // Each expected text is a substring of the error: 535 is the SMTP code for a refused login,
    // and the connection and host-name cases only need to name the host.
    const Case cases[] = {
        { "wrong password", wrongPassword, "535" },
        { "unknown user", unknownUser, "535" },
        { "not listening", notListening, "127.0.0.1" },
        { "CA not trusted", systemStoreOnly, "certificate" },
        { "self-signed", untrusted.endpoint(true), "certificate" },
        { "self-signed, STARTTLS", untrusted.endpoint(false), "certificate" },
        { "other host name", wrongName.endpoint(true), "127.0.0.1" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The session is built outside the try, so for each of these cases construction must not
        // throw; the error is expected from send.
        SmtpSession session(c.endpoint);
        try {
            session.send(sender, recipients, message(1));
            ADD_FAILURE() << "sent";
        } catch (const MailConnectError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.expected))) << e.message().toStdString();
            // The message must never contain the endpoint's password, including for the cases that
            // use the peer's real one.
            EXPECT_FALSE(e.message().contains(c.endpoint.password)) << e.message().toStdString();
        }
    }
    // None of the three peers accepted a message from any case.
    EXPECT_TRUE(trusted.received().isEmpty());
    EXPECT_TRUE(untrusted.received().isEmpty());
    EXPECT_TRUE(wrongName.received().isEmpty());
}

// A refused message is no connection failure; the session goes on with the next one.
TEST_F(SmtpSessionTest, RefusedMessageIsANetworkErrorAndTheNextOneGoes)
{
    SmtpPeer peer(*ca);
    SmtpSession session(peer.endpoint(true));
    session.send(sender, recipients, message(1));
    // Only the next message is refused; the peer is expected to answer it with code 554.
    peer.refuseNext();
    try {
        session.send(sender, recipients, message(2));
        ADD_FAILURE() << "sent";
    } catch (const MailConnectError &e) {
        ADD_FAILURE() << "taken for a connection failure: " << e.message().toStdString();
    } catch (const NetworkError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("554"))) << e.message().toStdString();
    }
    // The same session still sends after the refusal; the refused message is not among the
    // deliveries, so the second one is message 3.
    session.send(sender, recipients, message(3));
    const QList<SmtpDelivery> mails = peer.received();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[1].raw.toStdString(), message(3).toStdString());
}

// A server that offers AUTH without STARTTLS gets no AUTH and no message,
// unless its host is listed as one that may be spoken to in clear.
TEST_F(SmtpSessionTest, TheLoginTravelsOnlyOverTlsUnlessTheHostIsListed)
{
    const struct
    {
        const char *name;
        bool plainTextAllowed;
    } cases[] = { { "no STARTTLS", false }, { "no STARTTLS, host listed", true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SmtpPeer peer(*ca);
        // This endpoint offers AUTH but no STARTTLS.
        MailEndpoint endpoint = peer.plainEndpoint();
        endpoint.plainTextAllowed = c.plainTextAllowed;
        SmtpSession session(endpoint);
        if (c.plainTextAllowed) {
            session.send(sender, recipients, message(1));
            // Exactly one login, recorded as plain, reached the peer.
            EXPECT_EQ(peer.logins(), QStringList { QStringLiteral("plain") });
            EXPECT_EQ(peer.received().size(), 1);
            continue;
        }
        try {
            session.send(sender, recipients, message(1));
            ADD_FAILURE() << "sent";
        } catch (const MailTlsRequiredError &e) {
            // The error names the host, says the login was not sent and names the
            // MailPlainTextHosts setting.
            for (const char *part : { "127.0.0.1", "login was not sent", "MailPlainTextHosts" })
                EXPECT_TRUE(e.message().contains(QLatin1String(part))) << e.message().toStdString();
        }
        // No login of any kind reached the peer, not only no message.
        EXPECT_TRUE(peer.logins().isEmpty()) << peer.logins().join(u' ').toStdString();
        EXPECT_TRUE(peer.received().isEmpty());
    }
}

// A server that answers the message with an endless trickle of lines, fast
// enough never to stall: the session ends at its time limit, connection and
// all.
TEST_F(SmtpSessionTest, ATricklingServerEndsAtTheTimeLimit)
{
    SmtpPeer peer(*ca);
    MailEndpoint endpoint = peer.endpoint(false);
    // A limit of 3 seconds, which the error message is expected to state.
    endpoint.limitTo(3);
    peer.trickleNext();
    QElapsedTimer timer;
    timer.start();
    {
        SmtpSession session(endpoint);
        try {
            session.send(sender, recipients, message(1));
            ADD_FAILURE() << "sent";
        } catch (const MailTimeLimitError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("3 seconds"))) << e.message().toStdString();
        }
        // Once the limit is hit the session stays over: the next send fails the same way without a
        // new try.
        EXPECT_THROW(session.send(sender, recipients, message(2)), MailTimeLimitError) << "the session is over";
    }
    // The 3-second limit plus a margin for setup and teardown.
    EXPECT_LT(timer.elapsed(), 8'000);
    EXPECT_TRUE(peer.received().isEmpty());
}

TEST_F(SmtpSessionTest, RefusesAMessageWithoutRecipient)
{
    SmtpPeer peer(*ca);
    // An empty recipient list is refused as InputError, and nothing reaches the peer.
    EXPECT_THROW(SmtpSession(peer.endpoint(false)).send(sender, {}, message(1)), InputError);
    EXPECT_TRUE(peer.received().isEmpty());
}

} // namespace

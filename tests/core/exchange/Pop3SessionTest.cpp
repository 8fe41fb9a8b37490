/*
 * Tests Pop3Session against local POP3 peers from the support code, reached over STLS or implicit
 * TLS with certificates from one shared test CA. Each test opens a session on a peer's endpoint,
 * then lists, retrieves and marks messages before closing. Deletions reach the server only on a
 * clean close. Cuts, stalls and slow senders end in errors with nothing deleted. Oversized or
 * missing messages are refused without ending the session. Wrong credentials, untrusted
 * certificates, or a server without STLS on an unlisted host stop the login.
 */
#include "exchange/Pop3Session.h"
#include "support/LocalPeerTools.h"
#include "support/MailPeers.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// The 1 MiB limit handed to retrieve lies above every message used here; the test of the limit
// passes its own smaller one.
constexpr qint64 limit = 1024 * 1024;

// The body's first line starts with a dot, so an exact match after retrieve shows the transfer
// gave that line back unchanged. The number of 78-character lines grows with bodyBytes: 200 gives
// 200 / 80 + 1 = 3 lines. The letters shift with number so that each message differs.
QByteArray answer(int number, int bodyBytes = 200)
{
    QByteArray raw = "Subject: XML_DATA:CMAN:A0001123450" + QByteArray::number(number)
        + "\r\n\r\n"
          ".starts with a dot\r\n";
    for (int i = 0; i < bodyBytes / 80 + 1; ++i)
        raw += QByteArray(78, char('a' + (number + i) % 26)) + "\r\n";
    return raw;
}

class Pop3SessionTest : public ::testing::Test
{
protected:
    // One CA is made for the whole suite and shared by every peer built from it; it is deleted
    // once, after the last test.
    static void SetUpTestSuite() { ca = new TestCa; }
    static void TearDownTestSuite()
    {
        delete ca;
        ca = nullptr;
    }
    static TestCa *ca;
};

TestCa *Pop3SessionTest::ca = nullptr;

// Converting to std::string lets a failed comparison print the message texts readably.
std::vector<std::string> strings(const QList<QByteArray> &list)
{
    std::vector<std::string> result;
    for (const QByteArray &item : list)
        result.push_back(item.toStdString());
    return result;
}

// STLS and implicit TLS: listing, fetching, deleting on close.
TEST_F(Pop3SessionTest, RetrievesAndClosingCommitsTheDeletions)
{
    // The trace labels show that endpoint(true) is implicit TLS and endpoint(false) is STLS, so
    // both paths run the same steps.
    for (const bool tls : { false, true }) {
        SCOPED_TRACE(tls ? "implicit TLS" : "STLS");
        Pop3Peer peer(*ca);
        for (int i = 1; i <= 3; ++i)
            peer.deliver(answer(i));

        Pop3Session session(peer.endpoint(tls));
        session.open();
        ASSERT_EQ(session.messageNumbers(), (QList<int> { 1, 2, 3 }));
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(session.retrieve(i, limit).toStdString(), answer(i).toStdString());
        session.markDeleted(1);
        session.markDeleted(3);
        // Marking alone leaves all three messages on the peer; only close removes messages 1 and
        // 3, leaving message 2.
        EXPECT_EQ(peer.messages().size(), 3) << "deleted before close";
        session.close();
        EXPECT_EQ(strings(peer.messages()), strings({ answer(2) }));
    }
}

TEST_F(Pop3SessionTest, WithoutCloseNothingIsDeleted)
{
    Pop3Peer peer(*ca);
    peer.deliver(answer(1));
    peer.deliver(answer(2));
    {
        Pop3Session session(peer.endpoint(true));
        session.open();
        session.retrieve(1, limit);
        session.markDeleted(1);
    }
    Pop3Session later(peer.endpoint(false));
    later.open();
    EXPECT_EQ(later.messageNumbers().size(), 2);
    later.close();
    EXPECT_EQ(peer.messages().size(), 2);
}

// The connection cut in the middle of a message: an error, and the message
// marked before the cut is still on the server.
TEST_F(Pop3SessionTest, CutInTheMiddleOfAMessageDeletesNothing)
{
    for (const bool tls : { false, true }) {
        SCOPED_TRACE(tls ? "implicit TLS" : "STLS");
        Pop3Peer peer(*ca);
        peer.deliver(answer(1));
        peer.deliver(answer(2, 400'000));
        // The first message is small and arrives whole. The second holds about 400000 body bytes,
        // more than the 200'000 given to cuttingEndpoint, so its retrieve ends in NetworkError.
        Pop3Session session(peer.cuttingEndpoint(tls, 200'000));
        session.open();
        EXPECT_EQ(session.retrieve(1, limit).toStdString(), answer(1).toStdString());
        session.markDeleted(1);
        EXPECT_THROW(session.retrieve(2, limit), NetworkError);
        // After the cut, close fails too, and the peer still holds both messages: the mark on
        // message 1 was never committed.
        EXPECT_THROW(session.close(), NetworkError);
        EXPECT_EQ(strings(peer.messages()), strings({ answer(1), answer(2, 400'000) }));
    }
}

// A server that goes silent in the middle of a message: an error after the
// stall time, not a hang.
TEST_F(Pop3SessionTest, StalledMessageFails)
{
    Pop3Peer peer(*ca);
    peer.deliver(answer(1, 400'000));
    // The stall time is shortened to 2 seconds, so the retrieve must fail soon after the data
    // stops instead of waiting on the socket.
    MailEndpoint endpoint = peer.cuttingEndpoint(false, 200'000, true);
    endpoint.stallTimeoutSeconds = 2;
    Pop3Session session(endpoint);
    session.open();
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(session.retrieve(1, limit), NetworkError);
    // Finishing well under 20 seconds shows that the stall timeout, and not some longer wait,
    // ended the retrieve.
    EXPECT_LT(timer.elapsed(), 20'000);
    EXPECT_EQ(peer.messages().size(), 1);
}

TEST_F(Pop3SessionTest, RefusesAMessageLargerThanTheLimitOrMissing)
{
    Pop3Peer peer(*ca);
    peer.deliver(answer(1, 5000));
    peer.deliver(answer(2));
    Pop3Session session(peer.endpoint(true));
    session.open();
    // Message 1 has over 5000 body bytes, above the 4000 limit, and message 3 does not exist; both
    // give InputError while the session stays usable for message 2.
    EXPECT_THROW(session.retrieve(1, 4000), InputError);
    EXPECT_THROW(session.retrieve(3, 4000), InputError) << "no such message";
    EXPECT_EQ(session.retrieve(2, 4000).toStdString(), answer(2).toStdString()) << "the session goes on";
    session.markDeleted(2);
    session.close();
    EXPECT_EQ(strings(peer.messages()), strings({ answer(1, 5000) }));
}

TEST_F(Pop3SessionTest, RefusesToConnect)
{
    Pop3Peer trusted(*ca);
    Pop3Peer untrusted(*ca, PeerCertificate::Untrusted);
    struct Case
    {
        const char *name;
        MailEndpoint endpoint;
    };
    MailEndpoint wrongPassword = trusted.endpoint(true);
    wrongPassword.password = QStringLiteral("not-the-password");
    MailEndpoint unknownUser = trusted.endpoint(false);
    unknownUser.user = QStringLiteral("nobody@example.test");
    MailEndpoint notListening = trusted.endpoint(false);
    // freePorts gives a port on which nothing listens, so the connection itself is refused.
    notListening.port = LocalPeerTools::freePorts(1).front();
    MailEndpoint systemStoreOnly = trusted.endpoint(true);
    // With caFile cleared, only the system certificate store is used, and it does not trust the
    // test CA.
    systemStoreOnly.caFile.clear();
    const Case cases[] = {
        { "wrong password", wrongPassword },
        { "unknown user", unknownUser },
        { "not listening", notListening },
        { "CA not trusted", systemStoreOnly },
        { "self-signed, implicit TLS", untrusted.endpoint(true) },
        { "self-signed, STLS", untrusted.endpoint(false) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pop3Session session(c.endpoint);
        try {
            session.open();
            ADD_FAILURE() << "logged in";
        } catch (const MailConnectError &e) {
            // Every refusal must be a MailConnectError, and its message must not reveal the
            // endpoint's password.
            EXPECT_FALSE(e.message().contains(c.endpoint.password)) << e.message().toStdString();
        }
        // After a failed open, the session answers any further command with NetworkError.
        EXPECT_THROW(session.messageNumbers(), NetworkError);
    }
}

// A server without STLS gets no USER and no PASS, unless its host is listed
// as one that may be spoken to in clear.
TEST_F(Pop3SessionTest, TheLoginTravelsOnlyOverTlsUnlessTheHostIsListed)
{
    const struct
    {
        const char *name;
        bool offersTls;
        bool plainTextAllowed;
        bool loggedIn;
    } cases[] = {
        { "STLS", true, false, true },
        { "no STLS", false, false, false },
        { "no STLS, host listed", false, true, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The peer gets offersTls as its first option and records every command it receives, which
        // the checks below inspect.
        HostilePop3Peer peer(*ca, { c.offersTls });
        peer.deliver(answer(1));
        MailEndpoint endpoint = peer.endpoint();
        // plainTextAllowed plays the part of the host being listed in MailPlainTextHosts, the
        // setting the refusal message names.
        endpoint.plainTextAllowed = c.plainTextAllowed;
        Pop3Session session(endpoint);
        if (c.loggedIn) {
            session.open();
            ASSERT_EQ(session.messageNumbers(), QList<int> { 1 });
            EXPECT_EQ(session.retrieve(1, limit).toStdString(), answer(1).toStdString());
            session.markDeleted(1);
            session.close();
            EXPECT_TRUE(peer.messages().isEmpty());
        } else {
            try {
                session.open();
                ADD_FAILURE() << "logged in";
            } catch (const MailTlsRequiredError &e) {
                // The refusal names the host, says that the login was not sent, and points to the
                // setting that would allow it.
                for (const char *part : { "127.0.0.1", "login was not sent", "MailPlainTextHosts" })
                    EXPECT_TRUE(e.message().contains(QLatin1String(part))) << e.message().toStdString();
            }
            EXPECT_EQ(peer.messages().size(), 1);
        }
        const QStringList commands = peer.commands();
        // The index is -1 when USER was never sent, which doubles as the check that no login
        // happened.
        const qsizetype login = commands.indexOf(QStringLiteral("USER"));
        EXPECT_EQ(login >= 0, c.loggedIn) << commands.join(u' ').toStdString();
        EXPECT_EQ(commands.contains(QStringLiteral("PASS")), c.loggedIn);
        if (c.offersTls) {
            // When STLS is offered it must come before USER, so the login only travels after the
            // switch to TLS.
            EXPECT_LT(commands.indexOf(QStringLiteral("STLS")), login) << commands.join(u' ').toStdString();
        }
    }
}

// A server that sends a message at 2 bytes a second, fast enough never to
// stall: the session ends at its time limit, and nothing is deleted.
TEST_F(Pop3SessionTest, ASlowMessageEndsAtTheTimeLimit)
{
    // At 2 bytes a second, answer(1), about 300 bytes, would take some 150 seconds, far beyond the
    // 3-second session limit set by limitTo.
    HostilePop3Peer peer(*ca, { true, 0, 2 });
    peer.deliver(answer(1));
    peer.deliver(answer(2));
    MailEndpoint endpoint = peer.endpoint();
    endpoint.limitTo(3);
    Pop3Session session(endpoint);
    QElapsedTimer timer;
    timer.start();
    session.open();
    EXPECT_EQ(session.messageNumbers().size(), 2);
    // Message 2 is marked before the limit hits, yet it is still on the peer at the end because
    // the close after the limit fails.
    session.markDeleted(2);
    try {
        session.retrieve(1, limit);
        ADD_FAILURE() << "retrieved";
    } catch (const MailTimeLimitError &e) {
        // The time-limit error states the configured limit in seconds.
        EXPECT_TRUE(e.message().contains(QLatin1String("3 seconds"))) << e.message().toStdString();
    }
    // Ending under 8 seconds shows that the 3-second limit, not the transfer, stopped the session.
    EXPECT_LT(timer.elapsed(), 8'000);
    EXPECT_THROW(session.close(), NetworkError);
    EXPECT_EQ(peer.messages().size(), 2);
}

} // namespace

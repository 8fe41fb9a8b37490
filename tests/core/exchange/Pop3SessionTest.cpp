#include "exchange/Pop3Session.h"
#include "support/LocalPeerTools.h"
#include "support/MailPeers.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 limit = 1024 * 1024;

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
    static void SetUpTestSuite() { ca = new TestCa; }
    static void TearDownTestSuite()
    {
        delete ca;
        ca = nullptr;
    }
    static TestCa *ca;
};

TestCa *Pop3SessionTest::ca = nullptr;

std::vector<std::string> strings(const QList<QByteArray> &list)
{
    std::vector<std::string> result;
    for (const QByteArray &item : list)
        result.push_back(item.toStdString());
    return result;
}

// Plain (upgraded by STLS) and implicit TLS: listing, fetching, deleting on close.
TEST_F(Pop3SessionTest, RetrievesAndClosingCommitsTheDeletions)
{
    for (const bool tls : { false, true }) {
        SCOPED_TRACE(tls ? "implicit TLS" : "plain");
        Pop3Peer peer(*ca);
        for (int i = 1; i <= 3; ++i)
            peer.deliver(answer(i));

        Pop3Session session(peer.endpoint(tls));
        session.open();
        ASSERT_EQ(session.messageCount(), 3);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(session.retrieve(i, limit).toStdString(), answer(i).toStdString());
        session.markDeleted(1);
        session.markDeleted(3);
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
    EXPECT_EQ(later.messageCount(), 2);
    later.close();
    EXPECT_EQ(peer.messages().size(), 2);
}

// The connection cut in the middle of a message: an error, and the message
// marked before the cut is still on the server.
TEST_F(Pop3SessionTest, CutInTheMiddleOfAMessageDeletesNothing)
{
    for (const bool tls : { false, true }) {
        SCOPED_TRACE(tls ? "implicit TLS" : "plain");
        Pop3Peer peer(*ca);
        peer.deliver(answer(1));
        peer.deliver(answer(2, 400'000));
        Pop3Session session(peer.cuttingEndpoint(tls, 200'000));
        session.open();
        EXPECT_EQ(session.retrieve(1, limit).toStdString(), answer(1).toStdString());
        session.markDeleted(1);
        EXPECT_THROW(session.retrieve(2, limit), NetworkError);
        EXPECT_THROW(session.close(), NetworkError);
        EXPECT_EQ(strings(peer.messages()), strings({ answer(1), answer(2, 400'000) }));
    }
}

TEST_F(Pop3SessionTest, RefusesAMessageLargerThanTheLimit)
{
    Pop3Peer peer(*ca);
    peer.deliver(answer(1, 5000));
    peer.deliver(answer(2));
    Pop3Session session(peer.endpoint(true));
    session.open();
    EXPECT_THROW(session.retrieve(1, 4000), InputError);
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
    notListening.port = LocalPeerTools::freePorts(1).front();
    MailEndpoint systemStoreOnly = trusted.endpoint(true);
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
            EXPECT_FALSE(e.message().contains(c.endpoint.password)) << e.message().toStdString();
        }
        EXPECT_THROW(session.messageCount(), NetworkError);
    }
}

} // namespace

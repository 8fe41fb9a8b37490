#pragma once

#include "exchange/MailEndpoint.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Certificates made with openssl for the mail peers of one test, in a
// folder of their own: a CA, a server certificate for 127.0.0.1 and
// localhost signed by it, a self-signed one for the same names (trusted by
// nobody) and one signed by the CA for another host name.
class TestCa
{
public:
    TestCa();

    QString caFile() const { return file(QStringLiteral("ca.pem")); }
    // A folder laid out like the system's CA folder (hashed names) holding the CA.
    QString caFolder() const { return file(QStringLiteral("hashed")); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Which certificate a peer shows.
enum class PeerCertificate { Trusted, Untrusted, WrongName };
// The stem of its files in the TestCa folder: "<stem>-cert.pem", "<stem>-key.pem".
QString certificateStem(PeerCertificate certificate);

struct SmtpDelivery
{
    int clientPort = 0; // the same for messages sent on one connection
    QString from;
    QStringList recipients;
    QByteArray raw;
};

// aiosmtpd on 127.0.0.1: a port offering STARTTLS, an implicit-TLS port and
// a plain port that offers AUTH without STARTTLS; AUTH PLAIN/LOGIN required
// for one account, every message stored.
class SmtpPeer
{
public:
    explicit SmtpPeer(const TestCa &ca, PeerCertificate certificate = PeerCertificate::Trusted);
    ~SmtpPeer();
    SmtpPeer(const SmtpPeer &) = delete;
    SmtpPeer &operator=(const SmtpPeer &) = delete;

    // The account on the STARTTLS or the implicit-TLS port, verified against the test CA.
    MailEndpoint endpoint(bool implicitTls) const;
    // The account on the plain port, not yet allowed to be spoken to in clear.
    MailEndpoint plainEndpoint() const;
    // The next message is refused with 554 at DATA.
    void refuseNext() const;
    // The next DATA is answered by an endless trickle of "250-" lines.
    void trickleNext() const;
    // The messages received so far, in order.
    QList<SmtpDelivery> received() const;
    // The ports on which an AUTH command arrived, in order: "plain", "tls" or "starttls".
    QStringList logins() const;

private:
    const TestCa &m_ca;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_password;
    int m_plainPort = 0;
    int m_tlsPort = 0;
    int m_starttlsPort = 0;
};

// Dovecot on 127.0.0.1 with one passwd-file account and its maildir: a port
// offering STLS and a pop3s port.
class Pop3Peer
{
public:
    explicit Pop3Peer(const TestCa &ca, PeerCertificate certificate = PeerCertificate::Trusted);
    ~Pop3Peer();
    Pop3Peer(const Pop3Peer &) = delete;
    Pop3Peer &operator=(const Pop3Peer &) = delete;

    // The account on the STLS or the pop3s port, verified against the test CA.
    MailEndpoint endpoint(bool implicitTls) const;
    // Puts a message into the maildir, after those delivered before.
    void deliver(const QByteArray &raw);
    // The messages on the server, in delivery order.
    QList<QByteArray> messages() const;
    // The endpoint through a proxy (started now, one at a time) that cuts
    // each connection once the server has sent cutAfterBytes bytes on it,
    // or with stall passes nothing more on from there and keeps it open.
    MailEndpoint cuttingEndpoint(bool implicitTls, qint64 cutAfterBytes, bool stall = false);

private:
    QString mailFolder() const { return m_dir.filePath(QStringLiteral("mail")); }
    [[noreturn]] void fail(const QString &what) const;

    const TestCa &m_ca;
    QTemporaryDir m_dir;
    QProcess m_process;
    std::unique_ptr<QProcess> m_proxy;
    QString m_password;
    int m_plainPort = 0;
    int m_tlsPort = 0;
    int m_delivered = 0;
};

// A POP3 server of the tests' own on 127.0.0.1 for what Dovecot will not do:
// offer no STLS, claim more messages than it lists, send a message slowly.
// One account; STLS with the test CA's certificate unless told otherwise.
class HostilePop3Peer
{
public:
    struct Behaviour
    {
        bool offersTls = true;
        qint64 claimedCount = 0; // what STAT and LIST say the mailbox holds; 0: the truth
        int trickleBytesPerSecond = 0; // how fast RETR sends; 0: at once
    };

    HostilePop3Peer(const TestCa &ca, const Behaviour &behaviour);
    ~HostilePop3Peer();
    HostilePop3Peer(const HostilePop3Peer &) = delete;
    HostilePop3Peer &operator=(const HostilePop3Peer &) = delete;

    MailEndpoint endpoint() const;
    // Puts a message into the mailbox, after those delivered before.
    void deliver(const QByteArray &raw);
    // The messages on the server, in delivery order.
    QList<QByteArray> messages() const;
    // The first word of each command received, in order ("CAPA", "USER", ...).
    QStringList commands() const;

private:
    const TestCa &m_ca;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_password;
    int m_port = 0;
    int m_delivered = 0;
};

// Points the mail accounts of a mailbox's ediuser row at the given servers:
// server, port, user and password of SMTP and POP3.
void PointMailboxAt(const QSqlDatabase &db, const QString &box, const MailEndpoint &out, const MailEndpoint &in);

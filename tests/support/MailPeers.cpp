#include "support/MailPeers.h"

#include "db/Sql.h"
#include "settings/WritePrivateFile.h"

#include "support/LocalPeerTools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <stdexcept>

namespace {

using LocalPeerTools::osUserName;
using LocalPeerTools::run;
using LocalPeerTools::runningAsRoot;
using LocalPeerTools::startScript;
using LocalPeerTools::stopScript;

const QString dovecot = QStringLiteral("/usr/sbin/dovecot");
// The single account that every peer accepts; only the password differs from peer to peer.
const QString peerUser = QStringLiteral("peer.user@example.test");
constexpr int startMilliseconds = 30'000;

// Sixteen random lowercase letters, made anew for each peer. Letters only, so the password fits
// into the Dovecot passwd-file line without escaping.
QString randomPassword()
{
    QString password;
    for (int i = 0; i < 16; ++i)
        password += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    return password;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Throws on an open error or a short write. An empty content writes a zero-length file, which
    // the marker calls use.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The lines of a peer's log; none when it was not written.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Blank lines are dropped, so a trailing newline adds no empty entry.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// A file in the peer's folder that only its owner reads, holding the secret
// a peer script checks: never an argument, which every local user can list.
QString secretFile(const QTemporaryDir &dir, const QString &secret)
{
    const QString path = dir.filePath(QStringLiteral("secret"));
    WritePrivateFile(path, secret.toUtf8(), QStringLiteral("secret file"));
    return path;
}

// The peers' account on 127.0.0.1, verified against the test CA, with short limits.
MailEndpoint loopbackEndpoint(int port, const QString &password, bool implicitTls, const TestCa &ca)
{
    MailEndpoint endpoint;
    endpoint.host = QStringLiteral("127.0.0.1");
    endpoint.port = port;
    endpoint.user = peerUser;
    endpoint.password = password;
    endpoint.implicitTls = implicitTls;
    endpoint.caFile = ca.caFile();
    endpoint.connectTimeoutSeconds = 10;
    endpoint.stallTimeoutSeconds = 10;
    return endpoint;
}

} // namespace

// The stem names the files stem-cert.pem and stem-key.pem that TestCa writes; Trusted uses the
// server pair.
QString certificateStem(PeerCertificate certificate)
{
    switch (certificate) {
    case PeerCertificate::Untrusted:
        return QStringLiteral("untrusted");
    case PeerCertificate::WrongName:
        return QStringLiteral("wrong-name");
    case PeerCertificate::Trusted:
        break;
    }
    return QStringLiteral("server");
}

TestCa::TestCa()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // Options shared by every key request: a new P-256 key written without a passphrase (-nodes),
    // so the peers load it with no prompt.
    const QStringList ec = { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes") };
    const QString openssl = QStringLiteral("openssl");
    // The CA is self-signed, valid for two days, and marked as a CA allowed to sign certificates.
    run(openssl,
        QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec
            + QStringList { QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=cman mail test CA"), QStringLiteral("-addext"),
                QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"), QStringLiteral("-keyout"),
                file(QStringLiteral("ca-key.pem")), QStringLiteral("-out"), caFile() });
    // Writes stem-key.pem and stem-cert.pem: a request signed by the CA with the given
    // subjectAltName and server-only key usage. -CAcreateserial makes the serial file on first
    // use.
    const auto signedByCa = [&](const QString &stem, const QString &names) {
        writeFile(file(stem + QStringLiteral(".ext")),
            QStringLiteral("subjectAltName=%1\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,"
                           "keyAgreement\nextendedKeyUsage=serverAuth\n")
                .arg(names)
                .toUtf8());
        run(openssl,
            QStringList { QStringLiteral("req"), QStringLiteral("-new") } + ec
                + QStringList { QStringLiteral("-subj"), QStringLiteral("/CN=mail peer"), QStringLiteral("-keyout"),
                    file(stem + QStringLiteral("-key.pem")), QStringLiteral("-out"),
                    file(stem + QStringLiteral(".csr")) });
        run(openssl,
            { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-in"), file(stem + QStringLiteral(".csr")), QStringLiteral("-CA"), caFile(),
                QStringLiteral("-CAkey"), file(QStringLiteral("ca-key.pem")), QStringLiteral("-CAcreateserial"),
                QStringLiteral("-extfile"), file(stem + QStringLiteral(".ext")), QStringLiteral("-out"),
                file(stem + QStringLiteral("-cert.pem")) });
    };
    signedByCa(QStringLiteral("server"), QStringLiteral("IP:127.0.0.1,DNS:localhost"));
    signedByCa(QStringLiteral("wrong-name"), QStringLiteral("DNS:mail.other.test"));
    // untrusted carries the right names but is self-signed, so it does not chain to caFile().
    run(openssl,
        QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec
            + QStringList { QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"),
                file(QStringLiteral("untrusted-key.pem")), QStringLiteral("-out"),
                file(QStringLiteral("untrusted-cert.pem")) });

    // The subject hash names the copy HASH.0 in caFolder(), the file layout that OpenSSL looks up
    // in a CA directory.
    const QString hash = run(openssl,
        { QStringLiteral("x509"), QStringLiteral("-hash"), QStringLiteral("-noout"), QStringLiteral("-in"), caFile() })
                             .trimmed();
    if (!QDir().mkpath(caFolder()) || !QFile::copy(caFile(), QDir(caFolder()).filePath(hash + QStringLiteral(".0"))))
        throw std::runtime_error("cannot fill the hashed CA folder");
    // The peers may run under another account (Dovecot's): everything readable.
    QFile::setPermissions(m_dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

SmtpPeer::SmtpPeer(const TestCa &ca, PeerCertificate certificate)
    : m_ca(ca)
    , m_password(randomPassword())
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    const QString stem = certificateStem(certificate);
    // The script reports three ports on its ready line, taken in the order plain, implicit TLS,
    // STARTTLS.
    const QList<int> ports = startScript(m_process, QStringLiteral("smtp_peer.py"),
        { QStringLiteral("--folder"), m_dir.path(), QStringLiteral("--user"), peerUser,
            QStringLiteral("--password-file"), secretFile(m_dir, m_password), QStringLiteral("--cert"),
            ca.file(stem + QStringLiteral("-cert.pem")), QStringLiteral("--key"),
            ca.file(stem + QStringLiteral("-key.pem")) },
        QStringLiteral("ports"));
    // value() gives 0 for any port missing from the ready line.
    m_plainPort = ports.value(0);
    m_tlsPort = ports.value(1);
    m_starttlsPort = ports.value(2);
}

SmtpPeer::~SmtpPeer()
{
    stopScript(m_process);
}

MailEndpoint SmtpPeer::endpoint(bool implicitTls) const
{
    // Without implicit TLS this is the STARTTLS port; plainEndpoint is the only way to the
    // unencrypted one.
    return loopbackEndpoint(implicitTls ? m_tlsPort : m_starttlsPort, m_password, implicitTls, m_ca);
}

MailEndpoint SmtpPeer::plainEndpoint() const
{
    return loopbackEndpoint(m_plainPort, m_password, false, m_ca);
}

void SmtpPeer::refuseNext() const
{
    // The peer is controlled through empty marker files in its folder, which the script reads.
    writeFile(m_dir.filePath(QStringLiteral("refuse-next")), {});
}

void SmtpPeer::trickleNext() const
{
    writeFile(m_dir.filePath(QStringLiteral("trickle-next")), {});
}

QStringList SmtpPeer::logins() const
{
    return readLines(m_dir.filePath(QStringLiteral("logins.log")));
}

QList<SmtpDelivery> SmtpPeer::received() const
{
    QList<SmtpDelivery> mails;
    const QDir dir(m_dir.path());
    // Mails are returned in name order. Each NAME.eml has a NAME.env whose first line is the
    // client port, the second the sender, and the rest the recipients.
    for (const QString &name : dir.entryList({ QStringLiteral("*.eml") }, QDir::Files, QDir::Name)) {
        QFile raw(dir.filePath(name));
        QFile envelope(dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".env")));
        if (!raw.open(QIODevice::ReadOnly) || !envelope.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the received mail " + name.toStdString());
        QStringList lines = QString::fromUtf8(envelope.readAll()).split(u'\n', Qt::SkipEmptyParts);
        SmtpDelivery mail;
        mail.clientPort = lines.takeFirst().toInt();
        mail.from = lines.takeFirst();
        mail.recipients = lines;
        mail.raw = raw.readAll();
        mails << mail;
    }
    return mails;
}

Pop3Peer::Pop3Peer(const TestCa &ca, PeerCertificate certificate)
    : m_ca(ca)
    , m_password(randomPassword())
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // The ports are chosen here and written into Dovecot's config, whereas the script peers report
    // their own.
    const std::vector<int> ports = LocalPeerTools::freePorts(2);
    m_plainPort = ports[0];
    m_tlsPort = ports[1];

    // As root the mail and login processes run under Dovecot's own accounts,
    // otherwise everything runs as the current user.
    const bool root = runningAsRoot();
    const QString me = osUserName();
    const QString mailUser = root ? QStringLiteral("dovecot") : me;
#ifdef Q_OS_UNIX
    // The ids for the static userdb: Dovecot's own when running as root, otherwise the current
    // ones, e.g. uid=1000 gid=1000.
    const QString mailIds = root ? QStringLiteral("uid=dovecot gid=dovecot")
                                 : QStringLiteral("uid=%1 gid=%2").arg(::getuid()).arg(::getgid());
#else
    const QString mailIds;
#endif
    const QDir dir(m_dir.path());
    // The three maildir subfolders plus a home folder for the userdb.
    for (const char *sub : { "mail/new", "mail/cur", "mail/tmp", "home" }) {
        if (!dir.mkpath(QString::fromLatin1(sub)))
            throw std::runtime_error("cannot create the maildir");
    }
    if (root)
        run(QStringLiteral("chown"),
            { QStringLiteral("-R"), mailUser, dir.filePath(QStringLiteral("mail")),
                dir.filePath(QStringLiteral("home")) });
    QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);

    const QString stem = certificateStem(certificate);
    // One passwd-file line, user:{PLAIN}password, followed by empty fields.
    writeFile(dir.filePath(QStringLiteral("passwd")),
        QStringLiteral("%1:{PLAIN}%2::::::\n").arg(peerUser, m_password).toUtf8());
    // %1 is the peer folder, so runtime files, state, logs, mail and passwd all live under it; %7
    // and %8 are the plain and pop3s ports. Plaintext login is allowed without TLS and failed
    // logins are not delayed.
    const QString config
        = QStringLiteral("base_dir = %1/run\n"
                         "state_dir = %1/state\n"
                         "log_path = %1/dovecot.log\n"
                         "protocols = pop3\n"
                         "listen = 127.0.0.1\n"
                         "ssl = yes\n"
                         "ssl_cert = <%2\n"
                         "ssl_key = <%3\n"
                         "ssl_min_protocol = TLSv1.2\n"
                         "disable_plaintext_auth = no\n"
                         "auth_mechanisms = plain login\n"
                         "auth_failure_delay = 0\n"
                         "mail_location = maildir:%1/mail\n"
                         "default_internal_user = %4\n"
                         "default_login_user = %5\n"
                         "first_valid_uid = 1\n"
                         "passdb {\n  driver = passwd-file\n  args = %1/passwd\n}\n"
                         "userdb {\n  driver = static\n  args = %6 home=%1/home\n}\n"
                         "service pop3-login {\n  chroot =\n"
                         "  inet_listener pop3 {\n    port = %7\n  }\n"
                         "  inet_listener pop3s {\n    port = %8\n    ssl = yes\n  }\n"
                         "}\n"
                         "service anvil {\n  chroot =\n"
                         "  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n"
                         // Without root the listeners keep the owner's group and nothing is chrooted.
                         "service stats {\n  unix_listener stats-writer {\n    group =\n    mode = 0666\n  }\n}\n"
                         "service dict {\n  unix_listener dict {\n    group =\n  }\n}\n"
                         "service dict-async {\n  unix_listener dict-async {\n    group =\n  }\n}\n")
              .arg(dir.path(), m_ca.file(stem + QStringLiteral("-cert.pem")),
                  m_ca.file(stem + QStringLiteral("-key.pem")), root ? QStringLiteral("dovecot") : me,
                  root ? QStringLiteral("dovenull") : me, mailIds)
              .arg(m_plainPort)
              .arg(m_tlsPort);
    writeFile(dir.filePath(QStringLiteral("dovecot.conf")), config.toUtf8());

    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(dir.filePath(QStringLiteral("dovecot.out")));
    // -F keeps Dovecot in the foreground, so QProcess owns the process that terminate() reaches.
    m_process.start(
        dovecot, { QStringLiteral("-F"), QStringLiteral("-c"), dir.filePath(QStringLiteral("dovecot.conf")) });
    if (!m_process.waitForStarted())
        fail(QStringLiteral("dovecot did not start: ") + m_process.errorString());
    const QDeadlineTimer deadline(startMilliseconds);
    // Ready only when both listeners accept. Polls every 20 ms for up to 30 s, and fails early if
    // Dovecot exits.
    while (!LocalPeerTools::answers(m_plainPort) || !LocalPeerTools::answers(m_tlsPort)) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            fail(QStringLiteral("dovecot does not answer"));
        QThread::msleep(20);
    }
}

Pop3Peer::~Pop3Peer()
{
    // The proxy forwards to Dovecot's ports and is stopped first.
    if (m_proxy)
        stopScript(*m_proxy);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10'000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

MailEndpoint Pop3Peer::endpoint(bool implicitTls) const
{
    return loopbackEndpoint(implicitTls ? m_tlsPort : m_plainPort, m_password, implicitTls, m_ca);
}

void Pop3Peer::deliver(const QByteArray &raw)
{
    // Dovecot takes new mails in the order of the times in their names.
    ++m_delivered;
    // A maildir-style name with a made-up time of 1000000000 + n. For example, the third delivery
    // is 1000000003.M3P<pid>.peer, so names sort in delivery order.
    const QString name = QStringLiteral("%1.M%2P%3.peer")
                             .arg(1'000'000'000 + m_delivered)
                             .arg(m_delivered)
                             .arg(QCoreApplication::applicationPid());
    const QDir mail(mailFolder());
    // Written under tmp/ and then renamed into new/, so Dovecot never sees a half-written file.
    writeFile(mail.filePath(QStringLiteral("tmp/") + name), raw);
    // Readable and writable by others as well, so Dovecot's account can open and move the mail.
    QFile::setPermissions(mail.filePath(QStringLiteral("tmp/") + name),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::WriteOther);
    if (runningAsRoot())
        run(QStringLiteral("chown"), { QStringLiteral("dovecot"), mail.filePath(QStringLiteral("tmp/") + name) });
    if (!QFile::rename(mail.filePath(QStringLiteral("tmp/") + name), mail.filePath(QStringLiteral("new/") + name)))
        throw std::runtime_error("cannot deliver into the maildir");
}

QList<QByteArray> Pop3Peer::messages() const
{
    QStringList paths;
    for (const char *sub : { "new", "cur" }) {
        const QDir dir(QDir(mailFolder()).filePath(QString::fromLatin1(sub)));
        for (const QString &name : dir.entryList(QDir::Files))
            paths << dir.filePath(name);
    }
    // Sorted by file name across new/ and cur/. A mail that moves to cur/ keeps its name as a
    // prefix, so the order stays the delivery order.
    std::sort(paths.begin(), paths.end(),
        [](const QString &a, const QString &b) { return QFileInfo(a).fileName() < QFileInfo(b).fileName(); });
    QList<QByteArray> result;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        result << file.readAll();
    }
    return result;
}

// Only one proxy runs at a time: a second call stops the first. The result is the normal endpoint
// with only its port replaced by the proxy's, which forwards to the TLS or plain port using the
// cut and stall options given.
MailEndpoint Pop3Peer::cuttingEndpoint(bool implicitTls, qint64 cutAfterBytes, bool stall)
{
    if (m_proxy)
        stopScript(*m_proxy);
    m_proxy = std::make_unique<QProcess>();
    QStringList arguments = { QStringLiteral("--target"), QString::number(implicitTls ? m_tlsPort : m_plainPort),
        QStringLiteral("--cut-after"), QString::number(cutAfterBytes) };
    if (stall)
        arguments << QStringLiteral("--stall");
    const QList<int> port
        = startScript(*m_proxy, QStringLiteral("pop3_cut_proxy.py"), arguments, QStringLiteral("port"));
    MailEndpoint cut = endpoint(implicitTls);
    cut.port = port.value(0);
    return cut;
}

void Pop3Peer::fail(const QString &what) const
{
    // Appends the last 15 lines of dovecot.log and then of dovecot.out.
    throw std::runtime_error((what + QStringLiteral("\n--- dovecot.log:\n")
        + LocalPeerTools::tail(m_dir.filePath(QStringLiteral("dovecot.log")), 15)
        + LocalPeerTools::tail(m_dir.filePath(QStringLiteral("dovecot.out")), 15))
                                 .toStdString());
}

HostilePop3Peer::HostilePop3Peer(const TestCa &ca, const Behaviour &behaviour)
    : m_ca(ca)
    , m_password(randomPassword())
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    QStringList arguments { QStringLiteral("--folder"), m_dir.path(), QStringLiteral("--user"), peerUser,
        QStringLiteral("--password-file"), secretFile(m_dir, m_password), QStringLiteral("--cert"),
        ca.file(QStringLiteral("server-cert.pem")), QStringLiteral("--key"),
        ca.file(QStringLiteral("server-key.pem")) };
    // A flag is added only where the behaviour differs from the script's default. For example,
    // claimedCount 5 adds --claim 5.
    if (!behaviour.offersTls)
        arguments << QStringLiteral("--no-tls");
    if (behaviour.claimedCount > 0)
        arguments << QStringLiteral("--claim") << QString::number(behaviour.claimedCount);
    if (behaviour.trickleBytesPerSecond > 0)
        arguments << QStringLiteral("--trickle") << QString::number(behaviour.trickleBytesPerSecond);
    m_port = startScript(m_process, QStringLiteral("pop3_hostile_peer.py"), arguments, QStringLiteral("port")).value(0);
}

HostilePop3Peer::~HostilePop3Peer()
{
    stopScript(m_process);
}

MailEndpoint HostilePop3Peer::endpoint() const
{
    return loopbackEndpoint(m_port, m_password, false, m_ca);
}

void HostilePop3Peer::deliver(const QByteArray &raw)
{
    ++m_delivered;
    // Zero-padded to six digits (000001.eml), so name order is delivery order. The file is written
    // as .tmp and renamed, and messages() lists only *.eml.
    const QString name = QStringLiteral("%1.eml").arg(m_delivered, 6, 10, QLatin1Char('0'));
    writeFile(m_dir.filePath(name + QStringLiteral(".tmp")), raw);
    if (!QFile::rename(m_dir.filePath(name + QStringLiteral(".tmp")), m_dir.filePath(name)))
        throw std::runtime_error("cannot deliver into the mailbox");
}

QList<QByteArray> HostilePop3Peer::messages() const
{
    QList<QByteArray> result;
    const QDir dir(m_dir.path());
    for (const QString &name : dir.entryList({ QStringLiteral("*.eml") }, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + name.toStdString());
        result << file.readAll();
    }
    return result;
}

QStringList HostilePop3Peer::commands() const
{
    return readLines(m_dir.filePath(QStringLiteral("commands.log")));
}

void PointMailboxAt(const QSqlDatabase &db, const QString &box, const MailEndpoint &out, const MailEndpoint &in)
{
    // Sets the outgoing (SMTP) and incoming (POP3) host, port, user and password of the ediuser
    // rows whose idbox is box. The endpoints' TLS, CA and timeout settings are not stored.
    Sql::exec(db,
        QStringLiteral("UPDATE ediuser SET smtp = :sh, smtpport = :sp, smtpuser = :su, smtppwd = :sw, "
                       "pop3 = :ph, pop3port = :pp, pop3user = :pu, pop3pwd = :pw WHERE idbox = :box"),
        { { QStringLiteral("sh"), out.host }, { QStringLiteral("sp"), out.port }, { QStringLiteral("su"), out.user },
            { QStringLiteral("sw"), out.password }, { QStringLiteral("ph"), in.host },
            { QStringLiteral("pp"), in.port }, { QStringLiteral("pu"), in.user }, { QStringLiteral("pw"), in.password },
            { QStringLiteral("box"), box } });
}

/*
 * Starts a three-node Galera test cluster and tears it down again. The constructor takes four free
 * loopback ports per node and makes a random password, then runs these steps in a fixed order. It
 * makes empty folders with system tables in the first node only, bootstraps that node and waits
 * for its socket, and creates the cman account there. It then starts the other nodes, which copy
 * everything by state transfer, and polls until each reports Synced in a cluster of three. A
 * failure during these steps stops the nodes already started before the exception leaves the
 * constructor, and fail() adds the last lines of each node's error log.
 */
#include "support/GaleraCluster.h"

#include "db/DbConnection.h"
#include "db/Sql.h"
#include "support/LocalPeerTools.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <stdexcept>
#include <vector>

namespace {

using LocalPeerTools::freePorts;
using LocalPeerTools::osUserName;
using LocalPeerTools::run;
using LocalPeerTools::runningAsRoot;
using LocalPeerTools::tail;

// The replication library that every node loads through --wsrep-provider.
const QString provider = QStringLiteral("/usr/lib/galera/libgalera_smm.so");
const QString serverUser = QStringLiteral("mysql");
// One limit serves both the first node's wait for an answer and the whole cluster's wait to sync.
constexpr int startSeconds = 240;

// The node's value of a status variable; empty while the node does not answer.
QString status(const TDBConnectParam &param, const QString &variable)
{
    // Each call opens its own connection under a new name. A node that is still joining may refuse
    // it, which gives the empty answer that waitUntilSynced keeps polling on.
    DbConnection connection(TestServer::uniqueName(QStringLiteral("galera_probe")));
    if (!connection.open(param))
        return {};
    try {
        return Sql::scalar(connection.database(),
            QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = :v"),
            { { QStringLiteral("v"), variable } })
            .toString();
    } catch (const DatabaseError &) {
        return {};
    }
}

} // namespace

GaleraCluster::GaleraCluster(const QString &folder)
    : m_folder(folder)
    , m_osUser(osUserName())
{
    // Nodes started as root run as mysql, which may not reach into the build
    // tree (a checkout under /root): their folders go to the temporary folder.
    if (runningAsRoot())
        m_folder = QDir::temp().filePath(QStringLiteral("cman-galera-%1").arg(QCoreApplication::applicationPid()));
    // All the ports come from one call, so no two nodes or roles share one. For node i, ports[4*i]
    // is the client port, followed by the group, incremental-transfer and state-transfer ports;
    // for the second node (i = 1) these are ports[4] to ports[7].
    const std::vector<int> ports = freePorts(4 * nodeCount);
    for (int i = 0; i < nodeCount; ++i) {
        Node &node = m_nodes[static_cast<std::size_t>(i)];
        node.dir = QDir(m_folder).filePath(QStringLiteral("node%1").arg(i + 1));
        node.port = ports[static_cast<std::size_t>(4 * i)];
        node.groupPort = ports[static_cast<std::size_t>(4 * i + 1)];
        node.incrementalPort = ports[static_cast<std::size_t>(4 * i + 2)];
        node.transferPort = ports[static_cast<std::size_t>(4 * i + 3)];
    }
    // Twenty random lowercase letters. Because it holds letters only, the password sits inside the
    // quoted SQL string in createAccount with no escaping.
    for (int i = 0; i < 20; ++i)
        m_password += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    try {
        prepareFolders();
        // The account must exist on the first node before the joiners start, because they receive
        // it only through state transfer. waitUntilSynced also logs in with that account through
        // param().
        startNode(0, true);
        createAccount();
        for (int i = 1; i < nodeCount; ++i)
            startNode(i, false);
        waitUntilSynced();
    } catch (...) {
        stop();
        throw;
    }
}

GaleraCluster::~GaleraCluster()
{
    // The nodes are stopped before the folder is removed, because running nodes still write their
    // data and logs into it.
    stop();
    QDir(m_folder).removeRecursively();
}

TDBConnectParam GaleraCluster::param(int node) const
{
    TDBConnectParam p;
    p.ServerName = QStringLiteral("127.0.0.1");
    // at() throws std::out_of_range for a node outside 0 to 2.
    p.Port = m_nodes.at(static_cast<std::size_t>(node)).port;
    p.UserName = QStringLiteral("cman");
    p.Password = m_password;
    return p;
}

// Empty node folders; the first gets the system tables, the others receive
// everything by state transfer.
void GaleraCluster::prepareFolders()
{
    // Clears anything left under the same folder, so the folders start empty and mkpath builds
    // them fresh.
    QDir(m_folder).removeRecursively();
    for (const Node &node : m_nodes) {
        if (!QDir().mkpath(node.dir))
            throw std::runtime_error("cannot create " + node.dir.toStdString());
        // As root the server runs as mysql, which has to own its data folder.
        if (runningAsRoot())
            run(QStringLiteral("chown"), { QStringLiteral("%1:%1").arg(serverUser), node.dir });
    }
    // --no-defaults keeps the machine's own option files out. The install runs as the same account
    // the server will run as. The later client calls connect over the socket as m_osUser, without
    // a password, and root uses socket authentication. The install may take up to 120 s.
    run(QStringLiteral("mariadb-install-db"),
        { QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + m_nodes[0].dir,
            QStringLiteral("--user=") + (runningAsRoot() ? serverUser : m_osUser),
            QStringLiteral("--auth-root-authentication-method=socket"), QStringLiteral("--skip-test-db"),
            QStringLiteral("--innodb-log-file-size=16M") },
        120);
}

void GaleraCluster::startNode(int index, bool bootstrap)
{
    Node &node = m_nodes[static_cast<std::size_t>(index)];
    QStringList members;
    for (const Node &member : m_nodes)
        members << QStringLiteral("127.0.0.1:%1").arg(member.groupPort);
    // ROW binlog format and auto-increment lock mode 2 are the settings Galera replication needs.
    // Each node gets its own socket, pid file, error log and ports, so three servers can share the
    // machine.
    QStringList arguments = { QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + node.dir,
        QStringLiteral("--socket=") + node.dir + QStringLiteral("/mysqld.sock"),
        QStringLiteral("--pid-file=") + node.dir + QStringLiteral("/mysqld.pid"),
        QStringLiteral("--log-error=") + node.dir + QStringLiteral("/error.log"),
        QStringLiteral("--port=%1").arg(node.port), QStringLiteral("--bind-address=127.0.0.1"),
        QStringLiteral("--skip-name-resolve"), QStringLiteral("--character-set-server=tis620"),
        QStringLiteral("--collation-server=tis620_thai_ci"), QStringLiteral("--max-connections=200"),
        QStringLiteral("--innodb-buffer-pool-size=64M"), QStringLiteral("--innodb-log-file-size=16M"),
        QStringLiteral("--innodb-flush-log-at-trx-commit=2"), QStringLiteral("--default-storage-engine=InnoDB"),
        QStringLiteral("--binlog-format=ROW"), QStringLiteral("--innodb-autoinc-lock-mode=2"),
        QStringLiteral("--wsrep-on=ON"), QStringLiteral("--wsrep-provider=") + provider,
        QStringLiteral("--wsrep-cluster-name=cman_test"), QStringLiteral("--wsrep-node-name=node%1").arg(index + 1),
        QStringLiteral("--wsrep-cluster-address=gcomm://") + members.join(u','),
        QStringLiteral("--wsrep-node-address=127.0.0.1:%1").arg(node.groupPort),
        QStringLiteral("--wsrep-provider-options=gmcast.listen_addr=tcp://127.0.0.1:%1;ist.recv_addr=127.0.0.1:%2;"
                       "gcache.size=32M")
            .arg(node.groupPort)
            .arg(node.incrementalPort),
        QStringLiteral("--wsrep-sst-method=rsync"),
        QStringLiteral("--wsrep-sst-receive-address=127.0.0.1:%1").arg(node.transferPort) };
    if (runningAsRoot())
        arguments << QStringLiteral("--user=") + serverUser;
    // Only the first node forms a new cluster; the others find it through the cluster address.
    if (bootstrap)
        arguments << QStringLiteral("--wsrep-new-cluster");

    node.process = std::make_unique<QProcess>();
    node.process->setProcessChannelMode(QProcess::MergedChannels);
    // Console output goes to nodeN.out beside the node folder, keeping error.log separate for
    // fail().
    node.process->setStandardOutputFile(node.dir + QStringLiteral(".out"));
    node.process->start(QStringLiteral("mariadbd"), arguments);
    if (!node.process->waitForStarted())
        fail(QStringLiteral("mariadbd did not start: ") + node.process->errorString());
    // Joiners are not waited for here. They become ready only after state transfer, which
    // waitUntilSynced covers.
    if (!bootstrap)
        return;

    // The bootstrap node answers on its socket before any account exists.
    const QDeadlineTimer deadline(startSeconds * 1000);
    const QString client = QStringLiteral("mariadb");
    const QStringList ping
        = { QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + node.dir + QStringLiteral("/mysqld.sock"),
              QStringLiteral("--user=") + m_osUser, QStringLiteral("--execute=SELECT 1") };
    // A failing ping throws from run(). The loop retries every 200 ms and gives up once the
    // deadline has passed or the server has exited.
    for (;;) {
        try {
            run(client, ping, 10);
            return;
        } catch (const std::runtime_error &) {
            if (deadline.hasExpired() || node.process->state() == QProcess::NotRunning)
                fail(QStringLiteral("the first node did not answer"));
            QThread::msleep(200);
        }
    }
}

// The account is created on the first node and replicated to the others with
// the state transfer.
void GaleraCluster::createAccount()
{
    const Node &first = m_nodes[0];
    // Runs over the socket as the OS user, since no password account exists yet. The password is
    // spliced into the SQL text, and because it holds only letters the quotes stay balanced.
    run(QStringLiteral("mariadb"),
        { QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + first.dir + QStringLiteral("/mysqld.sock"),
            QStringLiteral("--user=") + m_osUser,
            QStringLiteral("--execute=CREATE USER 'cman'@'127.0.0.1' IDENTIFIED BY '%1'; "
                           "GRANT ALL PRIVILEGES ON *.* TO 'cman'@'127.0.0.1' WITH GRANT OPTION;")
                .arg(m_password) });
}

void GaleraCluster::waitUntilSynced()
{
    const QDeadlineTimer deadline(startSeconds * 1000);
    for (;;) {
        bool synced = true;
        // Stops at the first node that is not yet synced. A node whose process has exited fails at
        // once instead of waiting out the deadline.
        for (int i = 0; i < nodeCount && synced; ++i) {
            const Node &node = m_nodes[static_cast<std::size_t>(i)];
            if (node.process->state() == QProcess::NotRunning)
                fail(QStringLiteral("node %1 stopped").arg(i + 1));
            // Both conditions must hold. For example, a node that reports Synced but a cluster
            // size of 2 keeps the loop going.
            synced = status(param(i), QStringLiteral("wsrep_local_state_comment")) == u"Synced"
                && status(param(i), QStringLiteral("wsrep_cluster_size")) == QString::number(nodeCount);
        }
        if (synced)
            return;
        if (deadline.hasExpired())
            fail(QStringLiteral("the cluster did not reach %1 synced nodes in %2 s").arg(nodeCount).arg(startSeconds));
        QThread::msleep(250);
    }
}

// Joiners first, so that the first node leaves last.
void GaleraCluster::stop()
{
    // Nodes never started (no process) or already exited are skipped. This lets stop() run both
    // from the constructor's catch and again from the destructor.
    for (auto node = m_nodes.rbegin(); node != m_nodes.rend(); ++node) {
        if (!node->process || node->process->state() == QProcess::NotRunning)
            continue;
        node->process->terminate();
        // Each node gets 60 s to shut down after terminate before it is killed.
        if (!node->process->waitForFinished(60'000)) {
            node->process->kill();
            node->process->waitForFinished();
        }
    }
}

// Adds the last 15 lines of every node's error.log, or a note that the file is missing. Since
// fail() is noreturn, callers need no return after it.
void GaleraCluster::fail(const QString &what) const
{
    QString message = what;
    for (const Node &node : m_nodes)
        message += QStringLiteral("\n--- %1/error.log:\n%2")
                       .arg(node.dir, tail(node.dir + QStringLiteral("/error.log"), 15));
    throw std::runtime_error(message.toStdString());
}

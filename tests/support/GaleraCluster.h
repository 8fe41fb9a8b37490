#pragma once

#include "settings/TDBConnectParam.h"

#include <QProcess>
#include <QString>
#include <array>
#include <memory>

// A MariaDB Galera cluster of three nodes on 127.0.0.1, each on free ports
// with its own data folder under folder, run as the mysql user when started
// by root. The first node bootstraps the cluster and the other two join it by
// rsync state transfer. The constructor returns when all three are synced
// and throws std::runtime_error (with the ends of the logs) when they are not
// within the time limit; the destructor stops them and removes the folder.
class GaleraCluster
{
public:
    static constexpr int nodeCount = 3;

    explicit GaleraCluster(const QString &folder);
    ~GaleraCluster();
    GaleraCluster(const GaleraCluster &) = delete;
    GaleraCluster &operator=(const GaleraCluster &) = delete;

    // The account on node (0 to 2), without a database.
    TDBConnectParam param(int node) const;

private:
    struct Node
    {
        QString dir;
        int port = 0;
        int groupPort = 0;
        int incrementalPort = 0;
        int transferPort = 0;
        std::unique_ptr<QProcess> process;
    };

    void prepareFolders();
    void startNode(int index, bool bootstrap);
    void createAccount();
    void waitUntilSynced();
    void stop();
    [[noreturn]] void fail(const QString &what) const;

    QString m_folder;
    QString m_osUser;
    QString m_password;
    std::array<Node, nodeCount> m_nodes;
};

#pragma once

#include <QString>

// Settings of one database connection.
struct TDBConnectParam
{
    QString ServerName;
    int Port = 3306;
    QString UserName;
    QString Password;
    QString DBName;

    bool operator==(const TDBConnectParam &) const = default;
};

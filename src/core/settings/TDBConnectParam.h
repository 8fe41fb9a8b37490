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
    // TLS with the server's certificate verified against TLSCAFile (PEM) and
    // its host name; never falls back to plain text. Both have initialisers,
    // so that a record given as its first five fields stays complete.
    bool TLS = false;
    QString TLSCAFile {};

    bool operator==(const TDBConnectParam &) const = default;
};

#pragma once

#include <QString>

// Makes the client library under Qt's MariaDB driver (MariaDB Connector/C)
// demand TLS and verify the server's certificate and host name on Qt's own
// connection.
//
// Qt 6.4's QMYSQL options pass a CA file (SSL_CA) but cannot switch on
// MYSQL_OPT_SSL_VERIFY_SERVER_CERT or MYSQL_OPT_SSL_ENFORCE, and the driver
// reads no option file. With a CA file alone the library checks the chain
// but not the host name, and when the server offers no TLS it logs in in
// plain text. The library hands a host written "name://host" to the
// connection handler registered under that name, on the driver's handle and
// before anything is sent; ours sets both options and then connects as usual.
// Should the handler be missing (another copy of the library under the
// driver), the connect fails instead of running without TLS.
class TlsConnectionHandler
{
public:
    // The host to give the QMYSQL driver in place of serverName; registers
    // the handler with the client library first.
    static QString driverHost(const QString &serverName);
};

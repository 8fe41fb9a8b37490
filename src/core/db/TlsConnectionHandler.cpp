#include "db/TlsConnectionHandler.h"

#include <cstdarg>
#include <mysql.h>

namespace {

constexpr auto handlerName = "cmantls";

// The connection handler interface (type 103, version 0x0100) of the client
// library's client_plugin.h, which Debian's package cannot compile (it
// includes a header the package lacks).
constexpr int connectionPluginType = 103;
constexpr unsigned int connectionPluginVersion = 0x0100;

struct ConnectionHandlerPlugin
{
    int type;
    unsigned int interfaceVersion;
    const char *name;
    const char *author;
    const char *desc;
    unsigned int version[3];
    const char *license;
    void *mysqlApi;
    int (*init)(char *, size_t, int, va_list);
    int (*deinit)();
    int (*options)(const char *, const void *);
    MYSQL *(*connect)(
        MYSQL *, const char *, const char *, const char *, const char *, unsigned int, const char *, unsigned long);
    void (*close)(MYSQL *);
    int (*setOptionsv)(MYSQL *, unsigned int, ...);
    int (*setConnection)(MYSQL *, enum enum_server_command, const char *, size_t, my_bool, void *);
    my_bool (*reconnect)(MYSQL *);
    int (*reset)(MYSQL *);
};

MYSQL *connectVerified(MYSQL *mysql, const char *host, const char *user, const char *password, const char *db,
    unsigned int port, const char *socket, unsigned long flags)
{
    const my_bool on = 1;
    if (mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on) != 0
        || mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &on) != 0)
        return nullptr;
    // The host no longer holds "://": the library's own connect.
    return mysql_real_connect(mysql, host, user, password, db, port, socket, flags | CLIENT_SSL_VERIFY_SERVER_CERT);
}

// The library calls this before every command without checking for null.
int everyCommand(MYSQL *, enum enum_server_command, const char *, size_t, my_bool, void *)
{
    return 0;
}

void closeNothing(MYSQL *) { }

ConnectionHandlerPlugin handler = {
    connectionPluginType,
    connectionPluginVersion,
    handlerName,
    "cman",
    "TLS with certificate and host name verification",
    { 1, 0, 0 },
    "cman",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    connectVerified,
    closeNothing,
    nullptr,
    everyCommand,
    nullptr,
    nullptr,
};

} // namespace

QString TlsConnectionHandler::driverHost(const QString &serverName)
{
    // Registered on every call: the library refuses a second copy harmlessly,
    // and one that was ended and started again has forgotten the first. Any
    // other failure shows when the driver's connect cannot find the handler.
    if (MYSQL *mysql = mysql_init(nullptr)) {
        mysql_client_register_plugin(mysql, reinterpret_cast<st_mysql_client_plugin *>(&handler));
        mysql_close(mysql);
    }
    return QString::fromLatin1(handlerName) + QStringLiteral("://") + serverName;
}

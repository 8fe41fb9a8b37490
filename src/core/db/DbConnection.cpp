/*
 * Wraps one named QMYSQL connection in Qt's connection registry: the constructor registers the
 * name, the destructor closes and removes it, and open() reconfigures it on every call. With TLS
 * on, open() checks the CA file before any network contact. It then connects with a ten-second
 * timeout, switches the session to NO_BACKSLASH_ESCAPES and strict mode, and finally asks the
 * server for the session cipher. A failure at any step leaves the connection closed, with a reason
 * in lastError().
 */
#include "db/DbConnection.h"

#include "db/TlsConnectionHandler.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// NULLIF turns an empty current mode into NULL, and CONCAT_WS skips NULLs. An empty mode therefore
// becomes 'NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES' with no leading comma, while a non-empty mode
// keeps its flags and gains these two.
constexpr auto sessionSetup = "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                              "'NO_BACKSLASH_ESCAPES', 'STRICT_ALL_TABLES')";

// The client library's error for a TLS handshake that failed (CR_SSL_CONNECTION_ERROR).
constexpr auto tlsHandshakeError = "2026";

QString unverifiable(const TDBConnectParam &param, const QString &reason)
{
    QString text = QStringLiteral("cannot verify the server's certificate of %1:%2: %3")
                       .arg(param.ServerName)
                       .arg(param.Port)
                       .arg(reason);
    if (!param.TLSCAFile.isEmpty())
        text += QStringLiteral(" (CA file \"%1\")").arg(QDir::toNativeSeparators(param.TLSCAFile));
    return text;
}

// Why the CA file cannot serve; empty when it can. The driver's options are
// split at ";", so a path holding one cannot be passed.
QString caFileProblem(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("TLS is on but no CA file is set");
    if (path.contains(u';'))
        return QStringLiteral("the path of the CA file cannot contain \";\"");
    const QFileInfo file(path);
    // A directory or an unreadable file is refused before connecting, so the message names the CA
    // file instead of coming from the driver.
    if (!file.isFile() || !file.isReadable())
        return QStringLiteral("the CA file does not exist or cannot be read");
    return QString();
}

} // namespace

DbConnection::DbConnection(const QString &connectionName)
    : m_name(connectionName)
{
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
}

DbConnection::~DbConnection()
{
    {
        // The handle lives in its own block so no QSqlDatabase of this name is still in use when
        // removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase DbConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool DbConnection::isOpen() const
{
    return database().isOpen();
}

void DbConnection::close()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
}

bool DbConnection::open(const TDBConnectParam &param)
{
    // Closing first makes a repeated open() use the new settings instead of keeping the old
    // session.
    close();
    m_param = param;
    m_lastError.clear();
    QSqlDatabase db = database();
    // An invalid handle means the QMYSQL driver could not be loaded when the name was registered.
    if (!db.isValid()) {
        m_lastError = QStringLiteral("the MySQL driver (QMYSQL) is not available");
        return false;
    }
    QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10");
    QString host = param.ServerName;
    if (param.TLS) {
        if (const QString problem = caFileProblem(param.TLSCAFile); !problem.isEmpty()) {
            m_lastError = unverifiable(param, problem);
            return false;
        }
        // The CA path is made absolute before joining the option string, giving for example
        // MYSQL_OPT_CONNECT_TIMEOUT=10;SSL_CA=/etc/ca.pem.
        options += QStringLiteral(";SSL_CA=") + QFileInfo(param.TLSCAFile).absoluteFilePath();
        // With TLS, the host handed to the driver comes from TlsConnectionHandler, while the
        // messages keep naming param.ServerName.
        host = TlsConnectionHandler::driverHost(param.ServerName);
    }
    db.setHostName(host);
    db.setPort(param.Port);
    db.setUserName(param.UserName);
    db.setPassword(param.Password);
    db.setDatabaseName(param.DBName);
    db.setConnectOptions(options);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        // The server's own text is preferred; Qt's combined text serves only when the server's is
        // empty.
        m_lastError = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        // Only a handshake failure on a TLS connection is reworded as a certificate problem; every
        // other error keeps the driver's text.
        if (param.TLS && error.nativeErrorCode() == QLatin1String(tlsHandshakeError))
            m_lastError = unverifiable(param, m_lastError);
        return false;
    }
    QSqlQuery setup(db);
    // If the session mode cannot be set, the connection is closed, so no session stays open
    // without NO_BACKSLASH_ESCAPES and strict mode.
    if (!setup.exec(QString::fromLatin1(sessionSetup))) {
        m_lastError = setup.lastError().text();
        db.close();
        return false;
    }
    // An empty cipher means the session is not encrypted, so it is closed instead of being used in
    // plain text.
    if (param.TLS && sessionCipher().isEmpty()) {
        m_lastError = QStringLiteral("the session with %1:%2 is not encrypted although TLS is on")
                          .arg(param.ServerName)
                          .arg(param.Port);
        db.close();
        return false;
    }
    return true;
}

QString DbConnection::sessionCipher() const
{
    QSqlQuery status(database());
    // The status row is (Variable_name, Value), so column 1 holds the cipher. A failed query or a
    // missing row answers empty, which open() treats as unencrypted.
    if (!status.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'")) || !status.next())
        return QString();
    return status.value(1).toString();
}

bool ConnectDB(const QString &section, DbConnection *connection, const TDBConnectParam &param)
{
    // A null connection or an empty section name answers false and leaves lastError() as it was.
    if (!connection || section.isEmpty())
        return false;
    return connection->open(param);
}

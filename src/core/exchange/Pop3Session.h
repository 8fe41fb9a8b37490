#pragma once

#include "exchange/MailEndpoint.h"

#include <QByteArray>
#include <memory>

class MailCurl;

// A POP3 client on one connection. Messages marked for deletion are deleted
// by the server only when close() ends the session; a session that ends in
// any other way (the destructor, a broken connection) deletes nothing.
class Pop3Session
{
public:
    explicit Pop3Session(const MailEndpoint &endpoint);
    ~Pop3Session(); // without close(): the connection is dropped, nothing marked is deleted
    Pop3Session(const Pop3Session &) = delete;
    Pop3Session &operator=(const Pop3Session &) = delete;

    // Connects and logs in. Throws MailConnectError.
    void open();
    // The messages on the server. Throws NetworkError.
    int messageCount();
    // The whole message. Throws NetworkError when the connection breaks (the session is then closed
    // and nothing marked is deleted), InputError when it is larger than maxBytes.
    QByteArray retrieve(int number, qint64 maxBytes);
    void markDeleted(int number);
    // QUIT: the server now deletes the marked messages. Throws NetworkError when it does not confirm.
    void close();

private:
    // Runs command (NOBODY) on the open connection; the server's +OK line.
    QString command(const QString &name, int number = 0);
    void requireOpen() const;
    void performOnOpenConnection(const QString &what);

    std::unique_ptr<MailCurl> m_curl;
    bool m_open = false;
};

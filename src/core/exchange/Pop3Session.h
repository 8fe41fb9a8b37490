#pragma once

#include "exchange/MailEndpoint.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <memory>

class MailCurl;

// A POP3 client on one connection. Messages marked for deletion are deleted
// by the server only when close() ends the session; a session that ends in
// any other way (the destructor, a NetworkError) deletes nothing, and after a
// NetworkError only open() starts it again.
class Pop3Session
{
public:
    explicit Pop3Session(const MailEndpoint &endpoint);
    ~Pop3Session(); // without close(): the connection is dropped, nothing marked is deleted
    Pop3Session(const Pop3Session &) = delete;
    Pop3Session &operator=(const Pop3Session &) = delete;

    // Connects and logs in. Throws MailConnectError.
    void open();
    // The numbers of the messages the server lists now (not those marked), in
    // order, at most maxListed of them, whatever count the server claims.
    // Throws NetworkError.
    QList<int> messageNumbers();
    // The whole message of a listed number. Throws InputError when it is larger than maxBytes or
    // there is no such message (a message larger than the server listed it also ends the session),
    // NetworkError when the server refuses or the connection breaks.
    QByteArray retrieve(int number, qint64 maxBytes);
    void markDeleted(int number);
    // QUIT: the server now deletes the marked messages. Throws NetworkError when it does not confirm.
    void close();

    // Messages taken from one list; the rest wait for a later session.
    static constexpr int maxListed = 100'000;

private:
    // Runs command (NOBODY) on the open connection.
    void command(const QString &name, int number = 0);
    void readSizes();
    QByteArray download(const QString &path, const QString &what, qint64 maxBytes, bool &cut);
    void requireOpen() const;
    void performOnOpenConnection(const QString &what);

    std::unique_ptr<MailCurl> m_curl;
    bool m_open = false;
    bool m_listed = false;
    QMap<int, qint64> m_sizes; // from the last LIST of the session
};

#pragma once

#include <QSqlDatabase>

// Scoped transaction on one connection. Guards nest: only the outermost one
// begins and commits; leaving any level without commit() rolls the whole
// transaction back.
class TransactionGuard
{
public:
    explicit TransactionGuard(const QSqlDatabase &db);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    void commit();

    // Whether a guard is open on the connection.
    static bool isOpen(const QSqlDatabase &db);

private:
    QSqlDatabase m_db;
    bool m_outermost = false;
    bool m_done = false;
};

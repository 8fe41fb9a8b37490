#pragma once

#include <QString>

// The POP3 account of the current mailbox, read by the receiving side of the
// mail exchange. Mail is the mailbox's own address, the sender of every mail.
struct TPOP3Param
{
    QString ServerName;
    int Port = 0;
    QString UserName;
    QString Password;
    QString Mail;
    QString TaxNo;
};

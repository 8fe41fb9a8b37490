#pragma once

#include <QString>

// The SMTP account of the current mailbox, read by the sending side of the
// mail exchange. Mail is the recipient of every mail.
struct TSMTPParam
{
    QString ServerName;
    int Port = 0;
    QString UserName;
    QString Password;
    QString Mail;
    QString TaxNo;
};

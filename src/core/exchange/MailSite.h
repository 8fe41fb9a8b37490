#pragma once

#include <QString>
#include <QStringList>

// What the deployment says of its mail servers and of the customs side, in
// section "Site" of cman.ini:
//   MailCAFile          a further CA file for a private mail server, beside the system store
//   MailPlainTextHosts  comma-separated host names that may be spoken to without TLS
//   MailAnswerSenders   comma-separated addresses, or "@domain", whose mails are taken as answers
//                       besides the mailbox's customs address
//   MailMaxAttachments  the attachments of one mail that are stored at most (20)
//   MailTimeLimit       seconds one send or receive session may take (300)
struct MailSite
{
    static constexpr int defaultMaxAttachments = 20;
    static constexpr int defaultTimeLimitSeconds = 300;

    QString caFile;
    QStringList plainTextHosts;
    QStringList answerSenders;
    int maxAttachments = defaultMaxAttachments;
    int timeLimitSeconds = defaultTimeLimitSeconds;

    // Missing values take their defaults; a number that is not above zero
    // too. Throws FileError when the file exists but cannot be read.
    static MailSite read(const QString &iniPath);

    // Whether host is listed in MailPlainTextHosts (whole name, any case).
    bool allowsPlainText(const QString &host) const;
    // Whether a mail from the address from is taken as an answer: from is
    // the customs address of the mailbox or a listed address (any case), or
    // its domain is listed as "@domain". An empty from is nobody's.
    bool trustsSender(const QString &from, const QString &customsAddress) const;
};

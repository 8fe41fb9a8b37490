#pragma once

#include <QString>

// One mailbox: a row of ediuser, members named after its columns. The
// defaults are those of a mailbox that has no row yet.
struct EDIUserSettings
{
    QString idbox;
    QString refnum;
    QString taxno;
    QString pop3;
    int pop3port = 110;
    QString pop3user;
    QString pop3pwd;
    QString smtp;
    int smtpport = 25;
    QString smtpuser;
    QString smtppwd;
    QString youremail;
    QString toemail;
    QString webapiserver;
    QString webapiusername;
    QString webapipassword;

    bool operator==(const EDIUserSettings &) const = default;
};

// The POP3 and SMTP accounts usually share their login: the text an account
// field takes when the cursor enters it, given the matching field of the
// other account. Only an empty field takes the other's text.
QString AccountTextOnEntry(const QString &field, const QString &otherAccountField);

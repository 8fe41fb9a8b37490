#pragma once

#include <QString>

// The logged-in user of one program run, held by the main window.
struct TUserLoginST
{
    QString idUser; // as stored; for a built-in account as typed
    QString idBOX; // mailbox chosen for the run
    bool stAdmin = false;
    bool UseQKIM = false;
    bool UseQKEX = false;
    bool UseCMNF = false;
    bool NotLogin = false; // the login dialog was cancelled

    bool operator==(const TUserLoginST &) const = default;
};

// Column names of userlogin that the login reads.
struct TUserLoginFD
{
    QString idUser = QStringLiteral("idUser");
    QString idPassword = QStringLiteral("idPassword");
    QString idBOX = QStringLiteral("idBOX");
    QString stAdmin = QStringLiteral("stAdmin");
    QString UseQKIM = QStringLiteral("UseQKIM");
    QString UseQKEX = QStringLiteral("UseQKEX");
    QString UseCMNF = QStringLiteral("UseCMNF");
};

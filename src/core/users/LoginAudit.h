#pragma once

#include <QSqlDatabase>
#include <QString>

// Audit of logins in the optional table loginrec of the manifest database.
// Without that table nothing is recorded.

// Records a login of the user on the workstation now; the ID of the new row,
// or -1 when the table is missing.
int Rec_Login(const QSqlDatabase &db, const QString &vUserName, const QString &hostName);

// Stamps the logout time on row vID, or, when that row is not the user's on
// this workstation, on the user's newest row there. Does nothing for vID -1
// or a missing table.
void Rec_LogOut(const QSqlDatabase &db, int vID, const QString &vUserName, const QString &hostName);

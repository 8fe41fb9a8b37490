#pragma once

#include "CtlCommand.h"
#include "datamodule/TDMD.h"
#include "users/TUserLoginST.h"

#include <memory>

// The data module of a command that works for a user in a mailbox, with the
// manifest database open and the user logged in.
struct CtlLogin
{
    std::unique_ptr<TDMD> dmd;
    TUserLoginST account;

    QSqlDatabase db() const;
};

// Opens the manifest database of the program folder and logs user in to box.
// The password comes from CMAN_PASSWORD, else from the terminal; a user
// without a password needs none. Throws DatabaseError when the database
// cannot be opened, InputError when the login is refused.
CtlLogin LogInForCommand(const CtlContext &context, const QString &user, const QString &box);

// The receive folder of a command: the folder given with --folder (which
// must exist), else the stored one with its fallbacks; made with its ERR and
// BAK folders. Throws InputError for a given folder that does not exist,
// FileError when it cannot be made.
QString ReceiveFolderForCommand(const CtlLogin &session, const QString &folderOption);

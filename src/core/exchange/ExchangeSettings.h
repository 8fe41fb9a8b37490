#pragma once

#include <QString>

// The folders and switches of the signing and exchange window, shared with
// the cmanctl exchange commands.
struct ExchangeSettings
{
    QString xmlFolder; // XML/XMLFolder ("C:\"), OUTPATH when that is no folder
    QString receiveFolder; // XML/RCFolder ("C:\"), INPATH when that is no folder
    int pgsTime = 50; // Sign/PGSTime: ticks of 100 ms between receive-folder checks
    bool notCheckMail = false; // EBMAIL/NotCheckMail: "Receive" skips the POP3 mailbox

    // Throws FileError when the file exists but cannot be read.
    static ExchangeSettings stored(const QString &iniPath, const QString &pathSettingsFile);
    // Writes XML/XMLFolder and XML/RCFolder.
    static void storeFolders(const QString &iniPath, const QString &xmlFolder, const QString &receiveFolder);
};

// The receive folder as receiving uses it: the configured folder when it
// exists, else the folder RES of the program folder; made with its ERR and
// BAK folders when missing. Throws FileError when a folder cannot be made.
QString PrepareReceiveFolder(const QString &configured, const QString &programFolder);

// The folder beside RES and ZIP where received mails that are not trusted as
// answers are kept: <programFolder>/QUARANTINE; empty when programFolder is.
// Not made here.
QString QuarantineFolder(const QString &programFolder);

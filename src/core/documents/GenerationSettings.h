#pragma once

#include <QString>

// What a generation run needs besides the manifests.
struct GenerationSettings
{
    QString iniPath; // cman.ini: namespace host, mail host marks, test identifiers
    QString box; // mailbox id: its ediuser row gives the registration id
    QString userLogin; // decides the receiver identifiers of the envelope (test account)
    QString outputFolder;
    bool cancelMode = false;
    bool writeEnvelope = false; // AX_MESSAGE_PROXY/JSON
    int receiverIndex = 0; // receiving party of the envelope; the first is the default
    // Documents that would not pass the document check are written all the
    // same, their problems kept as warnings; otherwise they are refused.
    bool allowProblems = false;

    // The settings stored in cman.ini (iniPath): the folder XML/XMLFolder
    // (default "C:\"), or OUTPATH of the path settings when that folder does
    // not exist, and the envelope switch AX_MESSAGE_PROXY/JSON.
    static GenerationSettings stored(const QString &iniPath, const QString &pathSettingsFile);
    // XML/XMLFolder as stored, before the fallback.
    static QString storedFolder(const QString &iniPath);
    static void storeFolder(const QString &iniPath, const QString &folder);
};

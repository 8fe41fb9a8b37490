#pragma once

#include <QString>

// The external signer and what it is given, from section "Sign" of cman.ini.
struct SignSettings
{
    static constexpr int defaultTimeLimitSeconds = 120;

    QString program; // the signer: an ".EXE" form or a script
    QString user;
    QString pin;
    // The limit of every wait for one file: the signer's run, its ".p7s"
    // output, the retries to delete a stale ".sign" or the signed XML file.
    int timeLimitSeconds = defaultTimeLimitSeconds;

    // PG, USER, PIN (encrypted) and TimeLimit (seconds; the default when
    // missing or not above zero). When PG names no existing file, SIGN of the
    // path settings takes its place if it is set. Throws InputError when the
    // PIN cannot be decrypted.
    static SignSettings stored(const QString &iniPath, const QString &pathSettingsFile);
    // Writes PG, USER and PIN (encrypted); TimeLimit stays as stored.
    void store(const QString &iniPath) const;
};

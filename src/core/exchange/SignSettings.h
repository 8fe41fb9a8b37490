#pragma once

#include <QString>

// The external signer and what it is given, from section "Sign" of cman.ini.
struct SignSettings
{
    static constexpr int defaultTimeLimitSeconds = 120;

    // Where the signer gets the PIN: as an argument ("/pin:P" or the script's
    // third value), or as the first line of its standard input.
    enum class PinVia { Argument, Stdin };

    QString program; // the signer: an ".EXE" form or a script
    QString user;
    QString pin;
    // The limit of every wait for one file: the signer's run, its ".p7s"
    // output, the retries to delete a stale ".sign" or the signed XML file.
    int timeLimitSeconds = defaultTimeLimitSeconds;
    PinVia pinVia = PinVia::Argument;

    // PG, USER, PIN (encrypted), TimeLimit (seconds; the default when missing
    // or not above zero) and PinVia ("argument", the default, or "stdin"; any
    // letter case). When PG names no existing file, SIGN of the path settings
    // takes its place if it is set. Throws InputError when the PIN cannot be
    // decrypted or PinVia holds another value.
    static SignSettings stored(const QString &iniPath, const QString &pathSettingsFile);
    // Writes PG, USER and PIN (encrypted); TimeLimit and PinVia stay as stored.
    void store(const QString &iniPath) const;
};

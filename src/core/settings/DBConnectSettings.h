#pragma once

#include "settings/TDBConnectParam.h"

#include <QString>

// Connection settings of one section of cman.ini ("CMAN", "REF", "IMP", "EXP").
// Missing keys read as server "localhost", port 3306 (also for a port that is
// not a number), user "root", an empty password and the section's name as
// database. Server and user name are taken as encrypted only when the server
// name decrypts to more than six characters, otherwise as plain; the password
// is always decrypted. When a decryption fails all three stay as stored.
// Throws FileError when the file exists but cannot be read.
TDBConnectParam ReadDBConnectParam(const QString &iniPath, const QString &section);

// Writes server, user and password encrypted, port and database plain, in one
// replacement of the file. Throws InputError for a value the cipher refuses
// (nothing is written then) and FileError when the file cannot be written.
void SaveDBConnectParam(const QString &iniPath, const QString &section, const TDBConnectParam &param);

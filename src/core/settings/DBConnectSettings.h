#pragma once

#include "settings/TDBConnectParam.h"

#include <QString>

class IniFile;

// A TLS switch: off when missing, empty or "0", "false", "no", "off" (any
// case), on for any other value, so a misspelt value never turns
// verification off.
bool ReadTlsSwitch(const IniFile &ini, const QString &section, const QString &key);

// Connection settings of one section of cman.ini ("CMAN", "REF", "IMP", "EXP").
// Missing keys read as server "localhost", port 3306 (also for a port that is
// not a number), user "root", an empty password and the section's name as
// database. Server and user name are taken as encrypted only when the server
// name decrypts to more than six characters, otherwise as plain; the password
// is always decrypted. When a decryption fails all three stay as stored.
// "TLS" reads with ReadTlsSwitch, "TLSCAFile" is a plain path.
// Throws FileError when the file exists but cannot be read.
TDBConnectParam ReadDBConnectParam(const QString &iniPath, const QString &section);

// Writes server, user and password encrypted, port and database plain, in one
// replacement of the file. The section's TLS keys are left as they are: the
// settings dialog does not edit them, and a hosted connection carries the
// site's TLS settings, which do not belong in the section. Throws InputError for a value the cipher refuses
// (nothing is written then) and FileError when the file cannot be written.
void SaveDBConnectParam(const QString &iniPath, const QString &section, const TDBConnectParam &param);

#pragma once

#include <QString>

// Gives the settings file at iniPath a new random key file ("cman.key"
// beside it) and rewrites every authenticated secret of the file under the
// new key, holding the file's lock throughout. All or nothing: on a failure
// both files stay as they were. Values in the older form do not depend on the
// key file and stay as they are. Returns the number of values rewritten.
// Throws InputError naming section and key for a value that cannot be
// decrypted, FileError when a file cannot be read or written.
int RekeySettings(const QString &iniPath);

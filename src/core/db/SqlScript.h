#pragma once

#include <QString>
#include <QStringList>

// SQL scripts of the schema and the demo data: statements end with ";",
// comments start with "--" followed by a blank. Quoted text ('...', "...",
// `...`, a quote doubled inside) is kept whole. Backslash is an ordinary
// character, as in our sessions (NO_BACKSLASH_ESCAPES).
namespace SqlScript {

// The statements of script, comments removed, without the closing ";".
// Throws InputError on quoted text that is never closed.
QStringList split(const QString &script);

// The statements of a UTF-8 script file (a resource path works too).
// Throws FileError when the file cannot be read.
QStringList readFile(const QString &path);

} // namespace SqlScript

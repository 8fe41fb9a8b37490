#pragma once

#include <QStringList>

// Makes files already written and closed durable, with one flush of the file
// system that holds them where the system offers one, else file by file.
// Throws FileError naming the file that could not be flushed.
void SyncWrittenFiles(const QStringList &paths);

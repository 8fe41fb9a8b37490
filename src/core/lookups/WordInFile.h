#pragma once

#include <QString>

// Text-file helpers of the exchange. The file is read line by line as UTF-8;
// W is matched exactly (case counts). A file that cannot be opened throws
// FileError. An empty W is found nowhere.

// Whether some line of the file contains W.
bool CheckWordInFile(const QString &W, const QString &FileName);

// The L characters after the first W on the first line that contains it
// (fewer at the end of the line), or empty.
QString GetWordInFile(const QString &W, const QString &FileName, int L);

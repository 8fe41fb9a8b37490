#pragma once

// Text in the tests: QString values as std::string, so that a failed check
// prints them readably, and UTF-8 literals as QString.

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

inline std::string str(const QString &text)
{
    return text.toStdString();
}

inline std::vector<std::string> strs(const QStringList &list)
{
    std::vector<std::string> result;
    for (const QString &text : list)
        result.push_back(text.toStdString());
    return result;
}

inline QString u8(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

#pragma once

#include <QString>

// Cutting mail subjects and file names: where the separator is missing, the
// text is taken whole.

// Text after the first `c`.
inline QString TextAfter(const QString &text, QChar c)
{
    const qsizetype at = text.indexOf(c);
    return at < 0 ? text : text.mid(at + 1);
}

// Text before the first `c`.
inline QString TextBefore(const QString &text, QChar c)
{
    const qsizetype at = text.indexOf(c);
    return at < 0 ? text : text.left(at);
}

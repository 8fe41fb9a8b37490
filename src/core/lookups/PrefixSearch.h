#pragma once

#include <QString>
#include <functional>

// Position of the first of count texts, sorted as a grid sorts text columns
// (ASCII letters folded, then by code point; descending when asked), that
// begins with prefix, ASCII letters compared without regard to case; -1 when
// none does. A binary search: textAt is asked O(log count) times.
int FirstWithPrefix(int count, const std::function<QString(int)> &textAt, const QString &prefix, bool descending);

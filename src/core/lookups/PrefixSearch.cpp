#include "lookups/PrefixSearch.h"

#include <QByteArray>

namespace {

// The sort key of a text column: UTF-8 bytes with ASCII letters folded, so
// that byte order is the grid's order.
QByteArray sortKey(const QString &text)
{
    QByteArray key = text.toUtf8();
    for (char &c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return key;
}

} // namespace

int FirstWithPrefix(int count, const std::function<QString(int)> &textAt, const QString &prefix, bool descending)
{
    const QByteArray wanted = sortKey(prefix);
    // The texts that begin with the prefix form one run in either order.
    // Ascending: it starts at the first key not below the prefix. Descending:
    // at the first key that begins with the prefix or lies below it.
    const auto atOrPast
        = [&](const QByteArray &key) { return descending ? key.startsWith(wanted) || key < wanted : !(key < wanted); };
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (atOrPast(sortKey(textAt(mid))))
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo < count && sortKey(textAt(lo)).startsWith(wanted))
        return lo;
    return -1;
}

/*
 * Completes a typed prefix case-insensitively to the matching code that comes first in list order.
 * Sorted folded keys are searched for the run that starts with the prefix, and a min segment tree
 * of list positions picks that run's earliest code.
 */
#include "lookups/CompletionIndex.h"

#include "db/Sql.h"

#include <QSqlQuery>
#include <algorithm>
#include <climits>
#include <numeric>

CompletionIndex::CompletionIndex(const QStringList &codesInOrder)
    : m_codes(codesInOrder)
{
    const int n = int(m_codes.size());
    QStringList folded;
    folded.reserve(n);
    for (const QString &code : std::as_const(m_codes))
        folded << code.toCaseFolded();

    std::vector<int> byKey(n);
    std::iota(byKey.begin(), byKey.end(), 0);
    // stable_sort keeps codes whose folded keys are equal in list order.
    std::stable_sort(byKey.begin(), byKey.end(), [&folded](int a, int b) { return folded[a] < folded[b]; });

    m_keys.reserve(n);
    m_order = byKey;
    for (const int i : byKey)
        m_keys << folded[i];

    // Leaves n..2n-1 hold list positions; node i holds the minimum of nodes 2i and 2i+1, and node
    // 0 is unused.
    m_tree.assign(2 * std::size_t(n), INT_MAX);
    for (int i = 0; i < n; ++i)
        m_tree[std::size_t(n + i)] = m_order[std::size_t(i)];
    for (int i = n - 1; i > 0; --i)
        m_tree[std::size_t(i)] = std::min(m_tree[std::size_t(2 * i)], m_tree[std::size_t(2 * i + 1)]);
}

CompletionIndex CompletionIndex::fromTable(const QSqlDatabase &db, const QString &table, const QString &column)
{
    const QString name = Sql::quoteIdentifier(column);
    // The query is ordered by the column, so "first in order" means first in the database's sort.
    QSqlQuery query
        = Sql::exec(db, QStringLiteral("select %1 from %2 order by %1").arg(name, Sql::quoteIdentifier(table)));
    QStringList codes;
    while (query.next())
        codes << query.value(0).toString();
    return CompletionIndex(codes);
}

int CompletionIndex::firstInOrder(qsizetype from, qsizetype to) const
{
    const qsizetype n = m_keys.size();
    int best = INT_MAX;
    // This is a bottom-up walk of the half-open range: with n = 4 and keys [1, 3), lo = 5 and hi =
    // 7 take nodes 5 and 6, then meet at 3.
    for (qsizetype lo = from + n, hi = to + n; lo < hi; lo /= 2, hi /= 2) {
        if (lo & 1)
            best = std::min(best, m_tree[std::size_t(lo++)]);
        if (hi & 1)
            best = std::min(best, m_tree[std::size_t(--hi)]);
    }
    return best;
}

QString CompletionIndex::complete(const QString &typed) const
{
    const QString prefix = typed.toCaseFolded();
    // Keys that begin with the prefix form one run in sorted order.
    const auto first = std::lower_bound(m_keys.cbegin(), m_keys.cend(), prefix);
    // partition_point fits because every key from the lower bound that begins with the prefix
    // comes before any that does not.
    const auto last
        = std::partition_point(first, m_keys.cend(), [&prefix](const QString &key) { return key.startsWith(prefix); });
    if (first == last)
        return typed;
    // The code is returned as stored, so typed "ab" may come back as "ABC".
    return m_codes.at(firstInOrder(first - m_keys.cbegin(), last - m_keys.cbegin()));
}

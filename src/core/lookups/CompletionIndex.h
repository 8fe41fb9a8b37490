#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

// The codes of one reference table for completion while typing. complete()
// answers the first code, in the order the codes were given (the table's
// order by its code column), that begins with the typed text without regard
// to case, in O(log n).
class CompletionIndex
{
public:
    CompletionIndex() = default;
    explicit CompletionIndex(const QStringList &codesInOrder);

    // "select <column> from <table> order by <column>"; throws DatabaseError.
    static CompletionIndex fromTable(const QSqlDatabase &db, const QString &table, const QString &column);

    // The completed code, or typed itself when no code begins with it. The
    // typed text is a plain prefix: "%" and "_" are characters like any other.
    QString complete(const QString &typed) const;

    qsizetype size() const { return m_codes.size(); }

private:
    // Smallest position in the given order among sorted entries [from, to).
    int firstInOrder(qsizetype from, qsizetype to) const;

    QStringList m_codes; // in the given order
    QStringList m_keys; // case-folded codes, sorted
    std::vector<int> m_order; // m_order[i]: position in m_codes of m_keys[i]
    std::vector<int> m_tree; // minimum of m_order over ranges (segment tree)
};

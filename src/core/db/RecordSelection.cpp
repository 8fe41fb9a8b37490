/*
 * Builds the statement a selection grid runs: the base select, its optional condition, and an
 * exclusion of the chosen keys, each key bound as its own parameter under a reserved name prefix.
 * The constructor fixes the statement, condition and key column. add(), removeAt() and clear()
 * change the chosen keys, and each later statement() call reflects them.
 */
#include "db/RecordSelection.h"

#include "CoreError.h"
#include "db/Sql.h"

#include <algorithm>

namespace {

const QString keyParamPrefix = QStringLiteral("chosenKey");

} // namespace

RecordSelection::RecordSelection(
    const QString &base, const QString &where, const QVariantMap &params, const QString &keyField)
    : m_base(base.trimmed())
    , m_where(where.trimmed())
    , m_params(params)
    , m_keyField(keyField.trimmed())
{
    if (m_base.isEmpty() || m_keyField.isEmpty())
        throw InputError(QStringLiteral("The selection needs a statement and a key column."));
    // A caller's name with the prefix would clash with the names statement() inserts for keys; a
    // caller's chosenKey0, for example, would be overwritten by the first key's value.
    for (auto it = m_params.constBegin(); it != m_params.constEnd(); ++it)
        if (it.key().startsWith(keyParamPrefix))
            throw InputError(
                QStringLiteral("The condition's value %1 has a name the selection keeps for its keys.").arg(it.key()));
}

RecordSelection::Statement RecordSelection::statement() const
{
    Statement statement { m_base, m_params };
    if (!m_where.isEmpty())
        statement.sql += u'\n' + m_where;
    if (m_keys.isEmpty())
        return statement;
    // One list of bound keys: the server looks each row up in it at once.
    QStringList names;
    for (int i = 0; i < m_keys.size(); ++i) {
        const QString name = keyParamPrefix + QString::number(i);
        names << u':' + name;
        statement.params.insert(name, m_keys.at(i));
    }
    // With two keys and no condition this appends "where (key NOT IN (:chosenKey0, :chosenKey1))",
    // with the key column as Sql::quoteIdentifier gives it; after a condition the exclusion is
    // joined by "and".
    statement.sql += (m_where.isEmpty() ? QStringLiteral("\nwhere ") : QStringLiteral("\nand "))
        + QStringLiteral("(%1 NOT IN (%2))").arg(Sql::quoteIdentifier(m_keyField), names.join(QStringLiteral(", ")));
    return statement;
}

int RecordSelection::add(const QStringList &keys)
{
    int added = 0;
    for (const QString &key : keys) {
        const QString trimmed = key.trimmed();
        // Keys are compared exactly after trimming, so " A1" is skipped once "A1" is chosen, but
        // "a1" is still added.
        if (trimmed.isEmpty() || m_keys.contains(trimmed))
            continue;
        m_keys << trimmed;
        ++added;
    }
    return added;
}

void RecordSelection::removeAt(const QList<int> &positions)
{
    QList<int> sorted = positions;
    // Removing from the highest position down keeps the lower positions valid. Dropping repeats
    // stops one position from removing two different keys: {1, 3, 1} becomes 3, 1.
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int position : sorted)
        if (position >= 0 && position < m_keys.size())
            m_keys.removeAt(position);
}

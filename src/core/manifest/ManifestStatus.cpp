/*
 * Writes manifest status letters into cmanhead and cmandetail through prepared statements kept in
 * slots, one slot per distinct SQL text. Each public transition picks a slot and its parameters.
 * The first run of a slot prepares it on the object's connection, and later runs reuse it.
 * statements() creates the holder on first use, so an object that never writes prepares nothing.
 */
#include "manifest/ManifestStatus.h"

#include "db/NativeStatement.h"

#include <optional>

const QString ManifestStatus::Entered = QStringLiteral("N");
const QString ManifestStatus::Generated = QStringLiteral("W");
const QString ManifestStatus::Accepted = QStringLiteral("A");
const QString ManifestStatus::Rejected = QStringLiteral("E");

// Each statement is prepared when first run.
class ManifestStatus::Statements
{
public:
    explicit Statements(const QSqlDatabase &db)
        : m_db(db)
    {
    }

    // A slot keeps the SQL it was first prepared with and ignores sql afterwards. Every use of a
    // slot must therefore pass the same text, as itemEntered and itemAccepted do for item.
    void run(std::optional<NativeStatement> &statement, const char *sql, const QStringList &params)
    {
        if (!statement)
            statement.emplace(m_db, QString::fromLatin1(sql));
        statement->run(params);
    }

    std::optional<NativeStatement> all, item, generated, answered, head, items, cancelled;

private:
    QSqlDatabase m_db;
};

ManifestStatus::ManifestStatus(const QSqlDatabase &db)
    : m_db(db)
{
}

// Defined here, where Statements is complete, because unique_ptr needs the full type to delete it.
ManifestStatus::~ManifestStatus() = default;

ManifestStatus::Statements &ManifestStatus::statements()
{
    if (!m_statements)
        m_statements = std::make_unique<Statements>(m_db);
    return *m_statements;
}

void ManifestStatus::entered(const QString &refNo)
{
    Statements &s = statements();
    // The LEFT JOIN updates the header even when it has no items; every matched item gets the same
    // letter.
    s.run(s.all,
        "UPDATE cmanhead h LEFT JOIN cmandetail d ON d.idrefno = h.idrefno SET h.idstatus = ?, d.idstatus = ? "
        "WHERE h.idrefno = ?",
        { Entered, Entered, refNo });
}

void ManifestStatus::itemEntered(const QString &refNo, const QString &item)
{
    Statements &s = statements();
    s.run(s.item, "UPDATE cmandetail SET idstatus = ? WHERE idrefno = ? AND iditem = ?", { Entered, refNo, item });
}

void ManifestStatus::generated(const QString &refNo, const QString &date, const QString &time)
{
    Statements &s = statements();
    s.run(s.generated, "UPDATE cmanhead SET idstatus = ?, idgdate = ?, idgtime = ? WHERE idrefno = ?",
        { Generated, date, time, refNo });
}

void ManifestStatus::accepted(const QString &refNo, const Answer &answer)
{
    answered(refNo, Accepted, answer);
}

void ManifestStatus::rejected(const QString &refNo, const Answer &answer)
{
    answered(refNo, Rejected, answer);
}

// Shared by accepted and rejected; only the status letter differs.
void ManifestStatus::answered(const QString &refNo, const QString &status, const Answer &answer)
{
    Statements &s = statements();
    s.run(s.answered,
        "UPDATE cmanhead SET idstatus = ?, iddocnumber = ?, idreceivedcontrol = ?, idrdate = ?, idrtime = ? "
        "WHERE idrefno = ?",
        { status, answer.documentNo, answer.receivedControlNo, answer.date, answer.time, refNo });
}

void ManifestStatus::itemsAccepted(const QString &refNo)
{
    Statements &s = statements();
    s.run(s.items, "UPDATE cmandetail SET idstatus = ? WHERE idrefno = ?", { Accepted, refNo });
}

void ManifestStatus::itemAccepted(const QString &refNo, const QString &item)
{
    Statements &s = statements();
    s.run(s.item, "UPDATE cmandetail SET idstatus = ? WHERE idrefno = ? AND iditem = ?", { Accepted, refNo, item });
}

void ManifestStatus::rejected(const QString &refNo)
{
    Statements &s = statements();
    s.run(s.head, "UPDATE cmanhead SET idstatus = ? WHERE idrefno = ?", { Rejected, refNo });
}

void ManifestStatus::error(const QString &refNo)
{
    // A mail error is recorded like a rejection without values: "E" on the header only, items
    // untouched.
    rejected(refNo);
}

void ManifestStatus::cancellationGenerated(const QString &refNo)
{
    cancelled(refNo, Generated);
}

void ManifestStatus::cancelled(const QString &refNo, const QString &status)
{
    Statements &s = statements();
    // Writes idcancelitem, not idstatus, so the manifest's own status is left as it was.
    s.run(s.cancelled,
        "UPDATE cmanhead h LEFT JOIN cmandetail d ON d.idrefno = h.idrefno SET h.idcancelitem = ?, "
        "d.idcancelitem = ? WHERE h.idrefno = ?",
        { status, status, refNo });
}

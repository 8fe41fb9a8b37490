/*
 * Routes each find kind to the reference or manifest connection by its spec's section. It also
 * opens find queries with the kind's parameters and looks up a code's name in the reference
 * tables. Completion indexes are built from reference tables on first use and kept in m_completion
 * for the object's lifetime.
 */
#include "lookups/Lookups.h"

#include "CoreError.h"
#include "db/QueryHelpers.h"
#include "db/Sql.h"

namespace {

struct CodeColumn
{
    const char *table;
    const char *column;
};

// Indexed by CompletionKind.
constexpr CodeColumn completionColumns[] = {
    { "rficc", "CTYCDE" },
    { "refprv", "Province" },
    { "rfunt", "UNTCDE" },
    { "refpkg", "CDE" },
    { "rfcuc", "CUC" },
};

} // namespace

Lookups::Lookups(QSqlDatabase cman, QSqlDatabase ref)
    : m_cman(std::move(cman))
    , m_ref(std::move(ref))
{
}

QSqlDatabase Lookups::database(FindKind kind) const
{
    // Any section other than "REF" goes to the manifest connection.
    return findSpec(kind).section == u"REF" ? m_ref : m_cman;
}

void Lookups::ActUniQFind(FindKind kind, QSqlQuery &uniQFind)
{
    const FindSpec &spec = findSpec(kind);
    // The kind's parameters are bound here, so only XMLRec gets its date window.
    SetUniQ(database(kind), spec.statement, uniQFind, true, false, findParameters(kind));
    // A statement that fails leaves the query inactive. This check turns that into a DatabaseError
    // naming the find's title and the server's error.
    if (!uniQFind.isActive())
        throw DatabaseError(QStringLiteral("Cannot list %1: %2").arg(spec.title, Sql::errorText(uniQFind)));
}

bool Lookups::search(FindKind kind, const QString &keyField, const QString &keyValue, QSqlQuery &uniQFind)
{
    ActUniQFind(kind, uniQFind);
    return LocateRecord(uniQFind, keyField, keyValue);
}

// The table and column names are placed into the text as given, so only the literal names passed
// by the Get* methods reach it. With duplicate codes, limit 1 returns the first match the server
// finds.
QString Lookups::nameOf(const QString &table, const QString &codeColumn, const QString &nameColumn, const QString &code)
{
    // Compared as TIS-620 text: a code the table's character set cannot hold
    // would make the server refuse the comparison; the round trip leaves such
    // a code matching nothing instead of its "?" form.
    return Sql::scalar(m_ref,
        QStringLiteral("select %1 from %2\nwhere %3 = convert(:code using tis620)"
                       " and convert(convert(:kept using tis620) using utf8mb4) = :given limit 1")
            .arg(nameColumn, table, codeColumn),
        { { QStringLiteral("code"), code }, { QStringLiteral("kept"), code }, { QStringLiteral("given"), code } })
        .toString();
}

QString Lookups::GetCTYName(const QString &CTY)
{
    return nameOf(QStringLiteral("rficc"), QStringLiteral("CTYCDE"), QStringLiteral("CTYNME"), CTY);
}

QString Lookups::GetPRVName(const QString &PRV)
{
    return nameOf(QStringLiteral("refprv"), QStringLiteral("Province"), QStringLiteral("ProvinceDescription"), PRV);
}

QString Lookups::GetREFIPCName(const QString &IPC)
{
    return nameOf(QStringLiteral("refipc"), QStringLiteral("IPCCDE"), QStringLiteral("POTNME"), IPC);
}

QString Lookups::GetRFARSName(const QString &ARS)
{
    return nameOf(QStringLiteral("refars"), QStringLiteral("ARSCDE"), QStringLiteral("ARSNME"), ARS);
}

QString Lookups::GetCarDSC(const QString &CAR)
{
    return nameOf(QStringLiteral("refcar"), QStringLiteral("CARCDE"), QStringLiteral("TYPDSC"), CAR);
}

const CompletionIndex &Lookups::completion(CompletionKind kind)
{
    const auto i = static_cast<std::size_t>(kind);
    // at() throws for a kind past the array's five slots. That size, CompletionKind and
    // completionColumns all have to list the same kinds in the same order.
    std::optional<CompletionIndex> &index = m_completion.at(i);
    // If fromTable throws, the optional stays empty and the next call tries the read again.
    if (!index) {
        const CodeColumn &source = completionColumns[i];
        index
            = CompletionIndex::fromTable(m_ref, QString::fromLatin1(source.table), QString::fromLatin1(source.column));
    }
    // The optional is never reset, so the reference stays valid as long as this Lookups lives.
    return *index;
}

AutoTextEdit Lookups::autoText(
    CompletionKind kind, const QString &fieldText, int selectionStart, int selectionLength, QChar key)
{
    return ::autoText(fieldText, selectionStart, selectionLength, key, completion(kind));
}

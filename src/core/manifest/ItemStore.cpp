/*
 * Reads and changes one manifest's items in cmandetail and their container (ctndtail) and
 * dangerous-goods (dgdtail) lines. Each changing method first runs its input checks, then, inside
 * RunUnitOfWork, calls lockManifest, writes, and renews the last-entry marks through the AddLast
 * functions. The item insert, update and delete statements come from BuildSQLParams over fieldList
 * and are built once. The ManifestStatus and the prepared lock statement sit behind shared
 * pointers, so copies of a store share them.
 */
#include "manifest/ItemStore.h"

#include "CoreError.h"
#include "db/NativeStatement.h"
#include "db/Sql.h"
#include "db/StatementBuilder.h"
#include "db/UnitOfWork.h"
#include "manifest/ItemCheck.h"
#include "manifest/ItemFields.h"
#include "manifest/LastEntryMarks.h"
#include "manifest/ManifestCopier.h"
#include "manifest/ManifestStatus.h"

#include <QSqlQuery>
#include <functional>
#include <limits>
#include <optional>

namespace {

const QString itemTable = QStringLiteral("cmandetail");
const QString itemKey = QStringLiteral("idrefno = :idrefno AND iditem = :iditem");
const QString lastItemMark = QStringLiteral("idlastitem");
// Item numbers have four digits, so 9999 is the last one nextNumber, neighbour and copy give out.
constexpr int highestNumber = 9999;

// The key, the editor's columns and those the store sets; the status is ManifestStatus's.
QString fieldList()
{
    // The order here is the order of both the statements' columns and fields(); the five columns
    // after the editor's are the ones save fills itself.
    QStringList columns { QStringLiteral("idrefno"), QStringLiteral("iditem") };
    columns << StoredColumns(ItemFields()) << QStringLiteral("idunnumber") << QStringLiteral("idimoclass")
            << QStringLiteral("iduserpg") << QStringLiteral("idbox") << lastItemMark;
    return columns.join(u';');
}

const SqlParamsStatements &itemStatements()
{
    // Built on first use from the same fieldList string that fields() splits, so parameter names
    // and statement columns agree.
    static const SqlParamsStatements statements
        = BuildSQLParams(itemTable, fieldList(), QStringLiteral("idrefno|=|;iditem|=|"), QString(), false);
    return statements;
}

QVariantMap keyParams(const QString &idrefno, const QString &iditem)
{
    return { { QStringLiteral("idrefno"), idrefno }, { QStringLiteral("iditem"), iditem } };
}

// Deletes the line id of the item from table (ctndtail or dgdtail) and
// renews the item's marks there.
void deleteLine(const QSqlDatabase &db, const QString &table, const QString &idrefno, const QString &iditem, qint64 id,
    const std::function<void()> &lock, void (*renewMarks)(const QSqlDatabase &, const QString &, const QString &))
{
    QVariantMap params = keyParams(idrefno, iditem);
    params.insert(QStringLiteral("id"), id);
    // The lock comes first inside the unit of work. The delete matches the id together with the
    // item's key, so an id belonging to another item deletes nothing.
    RunUnitOfWork(db, [&] {
        lock();
        Sql::exec(db,
            QStringLiteral("DELETE FROM %1 WHERE id = :id AND idrefno = :idrefno AND iditem = :iditem").arg(table),
            params);
        renewMarks(db, idrefno, iditem);
    });
}

} // namespace

ItemStore::ItemStore(const QSqlDatabase &db, const QString &idrefno)
    : m_db(db)
    , m_idrefno(idrefno)
    , m_status(std::make_shared<ManifestStatus>(db))
{
}

const QStringList &ItemStore::fields()
{
    // Split from the same joined string the statements are built from, keeping the order
    // identical.
    static const QStringList list = fieldList().split(u';');
    return list;
}

// For example, "0041" gives "0042", and " 12" is trimmed and gives "0013". "9999", "-3" or "abc"
// throw InputError.
QString ItemStore::nextNumber(const QString &last)
{
    if (last.isEmpty())
        return QStringLiteral("0001");
    bool ok = false;
    const int number = last.trimmed().toInt(&ok);
    if (!ok || number < 0)
        throw InputError(
            QStringLiteral("The last item number \"%1\" is not a number: no item can be added.").arg(last));
    if (number >= highestNumber)
        throw InputError(
            QStringLiteral("The manifest already has item %1: item numbers end there, no further item can be added.")
                .arg(highestNumber));
    return QStringLiteral("%1").arg(number + 1, 4, 10, QLatin1Char('0'));
}

// For example, ("0005", -1) gives "0004", ("0001", -1) gives 0 and so empty, and ("9999", 1) gives
// empty.
QString ItemStore::neighbour(const QString &iditem, int step)
{
    bool ok = false;
    const int number = iditem.toInt(&ok) + step;
    if (!ok || number < 1 || number > highestNumber)
        return QString();
    return QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}

QString ItemStore::containerSelect()
{
    return QStringLiteral("SELECT * FROM ctndtail WHERE idrefno = :idrefno AND iditem = :iditem ORDER BY id");
}

QString ItemStore::dangerousGoodsSelect()
{
    return QStringLiteral("SELECT * FROM dgdtail WHERE idrefno = :idrefno AND iditem = :iditem ORDER BY id");
}

QList<GridColumnSpec> ItemStore::containerColumns()
{
    return { Column("idconno", "Container No", 83), Column("idconsize", "Size", 83), Column("idcontype", "Type", 83),
        Column("idsealno", "Seal No", 83) };
}

QList<GridColumnSpec> ItemStore::dangerousGoodsColumns()
{
    return { Column("idcode", "Dangerous Code", 83), Column("idimo", "IMO Class", 83),
        Column("idundg", "UNDG Number", 83) };
}

// The database orders the numbers as stored; with four-digit zero-padded numbers, text order and
// numeric order agree.
QStringList ItemStore::itemNumbers() const
{
    QSqlQuery query
        = Sql::exec(m_db, QStringLiteral("SELECT iditem FROM cmandetail WHERE idrefno = :idrefno ORDER BY iditem"),
            { { QStringLiteral("idrefno"), m_idrefno } });
    QStringList numbers;
    while (query.next())
        numbers << query.value(0).toString();
    return numbers;
}

StoredRow ItemStore::load(const QString &iditem) const
{
    return StoredRow::read(m_db, itemTable, itemKey, keyParams(m_idrefno, iditem));
}

// m_lock is mutable so that this const method can create the statement on its first call. finish()
// only ends the result; the FOR UPDATE row lock lasts until the unit of work ends, which makes
// other workstations' changes to this manifest wait.
void ItemStore::lockManifest() const
{
    // Every change starts here: the statement is prepared once for the store's life.
    if (!m_lock)
        m_lock = std::make_shared<NativeStatement>(
            m_db, QStringLiteral("SELECT idrefno FROM cmanhead WHERE idrefno = ? FOR UPDATE"));
    NativeStatement &lock = *m_lock;
    lock.execute({ m_idrefno });
    const bool found = lock.next();
    lock.finish();
    if (!found)
        throw InputError(
            QStringLiteral("Manifest %1 is not stored: save the manifest before its items.").arg(m_idrefno));
}

QString ItemStore::lastNumber() const
{
    // The highest number by the database's ordering. nextNumber and copy treat an empty result as
    // a manifest without items.
    return Sql::scalar(m_db,
        QStringLiteral("SELECT iditem FROM cmandetail WHERE idrefno = :idrefno ORDER BY iditem DESC LIMIT 1"),
        { { QStringLiteral("idrefno"), m_idrefno } })
        .toString();
}

// The package count is typed; the other whole numbers are list positions.
void ItemStore::checkPackage(const QVariantMap &values)
{
    // A missing or non-numeric value converts to 0 and passes. For example, 3000000000 and -1 are
    // refused because they fall outside qint32.
    const qint64 package = values.value(QStringLiteral("idpackage")).toLongLong();
    if (package > std::numeric_limits<qint32>::max() || package < 0)
        throw InputError(QStringLiteral("Package cannot be stored: %1 is not between 0 and %2.")
                             .arg(package)
                             .arg(std::numeric_limits<qint32>::max()));
}

StoredRow ItemStore::save(const QString &iditem, const QVariantMap &values, const StoredRow &asLoaded,
    const QString &user, const QString &box, bool overwrite)
{
    // Rejects unknown keys before any database work. Keys such as idrefno or iduserpg pass this
    // check because fields() lists them, but the inserts below overwrite them.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!fields().contains(it.key()))
            throw InputError(QStringLiteral("An item has no field %1.").arg(it.key()));
    }
    checkPackage(values);
    return RunUnitOfWork(m_db, [&] {
        lockManifest();
        QString number = iditem;
        bool stored = false;
        // A new number is worked out only after the lock is held, so two workstations adding items
        // at the same moment get different numbers.
        if (number.isEmpty()) {
            number = nextNumber(lastNumber());
        } else {
            const StoredRow current = StoredRow::read(m_db, itemTable, itemKey, keyParams(m_idrefno, number), true);
            // Saves of other items renew this item's last-item mark: that is no change.
            if (!overwrite && !current.sameAs(asLoaded, { lastItemMark }))
                throw ChangedElsewhereError(
                    QStringLiteral("Item %1 of manifest %2 was changed on another workstation after you opened it.")
                        .arg(number, m_idrefno));
            // stored is false when the row is no longer there; the values are then inserted under
            // the requested number.
            stored = current.exists();
        }
        QVariantMap params;
        // Every column gets a parameter: a field absent from values is bound as an invalid
        // QVariant.
        for (const QString &field : fields())
            params.insert(field, values.value(field));
        params.insert(QStringLiteral("idrefno"), m_idrefno);
        params.insert(QStringLiteral("iditem"), number);
        params.insert(QStringLiteral("iduserpg"), user);
        params.insert(QStringLiteral("idbox"), box);
        // The item's own mark is set to "N" here, and AddLastCManDetail renews the manifest's
        // marks after the write. idunnumber and idimoclass are always written empty.
        params.insert(lastItemMark, QStringLiteral("N"));
        params.insert(QStringLiteral("idunnumber"), QVariant());
        params.insert(QStringLiteral("idimoclass"), QVariant());
        Sql::exec(m_db, stored ? itemStatements().updateSql : itemStatements().insertSql, params);
        m_status->itemEntered(m_idrefno, number);
        AddLastCManDetail(m_db, m_idrefno);
        // Read back inside the same unit of work, so the caller gets the row exactly as this save
        // left it.
        return load(number);
    });
}

void ItemStore::remove(const QString &iditem)
{
    // The item and its lines go in one unit of work; an item that does not exist leaves all three
    // tables unchanged without an error.
    RunUnitOfWork(m_db, [&] {
        lockManifest();
        const QVariantMap params = keyParams(m_idrefno, iditem);
        Sql::exec(m_db, itemStatements().deleteSql, params);
        Sql::exec(m_db, QStringLiteral("DELETE FROM dgdtail WHERE idrefno = :idrefno AND iditem = :iditem"), params);
        Sql::exec(m_db, QStringLiteral("DELETE FROM ctndtail WHERE idrefno = :idrefno AND iditem = :iditem"), params);
        AddLastCManDetail(m_db, m_idrefno);
    });
}

QStringList ItemStore::copy(const QString &iditem, int count, const QString &user)
{
    // Returns before taking any lock, so a count below 1 touches nothing.
    if (count < 1)
        return {};
    return RunUnitOfWork(m_db, [&] {
        lockManifest();
        if (!load(iditem).exists())
            throw InputError(
                QStringLiteral("Item %1 of manifest %2 is not stored: it cannot be copied.").arg(iditem, m_idrefno));
        QString last = lastNumber();
        const int lastValue = last.isEmpty() ? 0 : last.toInt();
        // For example, last "9990" with count 10 reaches 10000 and is refused, while count 9 ends
        // at 9999. The sum is taken as qint64 so that a huge count cannot overflow int.
        if (lastValue + qint64(count) > highestNumber)
            throw InputError(QStringLiteral("%1 copies do not fit: item numbers end at %2, the last item is %3.")
                                 .arg(count)
                                 .arg(highestNumber)
                                 .arg(last));
        QStringList numbers;
        // Each copy takes the number after the previous one and receives the item row plus both
        // kinds of line from the source item.
        for (int i = 0; i < count; ++i) {
            last = nextNumber(last);
            CopyCmanDetail(m_db, m_idrefno, iditem, m_idrefno, last, user);
            CopyDGDtail(m_db, m_idrefno, iditem, m_idrefno, last);
            CopyCTDtail(m_db, m_idrefno, iditem, m_idrefno, last);
            numbers << last;
        }
        AddLastCManDetail(m_db, m_idrefno);
        return numbers;
    });
}

void ItemStore::addContainer(const QString &iditem, const ContainerLine &line)
{
    // Line contents are checked before locking; the failure's warning becomes the InputError text.
    if (const auto failure = CheckContainerLine(line.number, line.sizeCode, line.type))
        throw InputError(failure->warning);
    QVariantMap params = keyParams(m_idrefno, iditem);
    params.insert(QStringLiteral("idconno"), line.number);
    params.insert(QStringLiteral("idconsize"), line.sizeCode);
    params.insert(QStringLiteral("idcontype"), line.type);
    params.insert(QStringLiteral("idsealno"), line.seal);
    params.insert(QStringLiteral("idlast"), QStringLiteral("N"));
    RunUnitOfWork(m_db, [&] {
        lockManifest();
        // The duplicate check runs under the manifest lock, so two workstations cannot both add
        // the same container number to one item.
        if (Sql::scalar(m_db,
                QStringLiteral("SELECT COUNT(*) FROM ctndtail WHERE idrefno = :idrefno AND iditem = :iditem "
                               "AND idconno = :idconno"),
                { { QStringLiteral("idrefno"), m_idrefno }, { QStringLiteral("iditem"), iditem },
                    { QStringLiteral("idconno"), line.number } })
                .toLongLong()
            > 0)
            throw InputError(QStringLiteral("Container %1 is already on item %2.").arg(line.number, iditem));
        Sql::exec(m_db,
            QStringLiteral("INSERT INTO ctndtail (idrefno, iditem, idconno, idconsize, idcontype, idsealno, idlast) "
                           "VALUES (:idrefno, :iditem, :idconno, :idconsize, :idcontype, :idsealno, :idlast)"),
            params);
        // New lines are inserted with idlast "N"; AddLastCTDetail then renews the item's container
        // marks.
        AddLastCTDetail(m_db, m_idrefno, iditem);
    });
}

void ItemStore::addDangerousGoods(const QString &iditem, const DangerousGoodsLine &line)
{
    if (const auto failure = CheckDangerousGoodsLine(line.imoClass, line.undgNumber))
        throw InputError(failure->warning);
    QVariantMap params = keyParams(m_idrefno, iditem);
    params.insert(QStringLiteral("idcode"), line.code);
    params.insert(QStringLiteral("idimo"), line.imoClass);
    params.insert(QStringLiteral("idundg"), line.undgNumber);
    params.insert(QStringLiteral("idlast"), QStringLiteral("N"));
    // Unlike containers, dangerous-goods lines are not checked for duplicates, so equal lines can
    // be stored side by side.
    RunUnitOfWork(m_db, [&] {
        lockManifest();
        Sql::exec(m_db,
            QStringLiteral("INSERT INTO dgdtail (idrefno, iditem, idcode, idimo, idundg, idlast) "
                           "VALUES (:idrefno, :iditem, :idcode, :idimo, :idundg, :idlast)"),
            params);
        AddLastDGDetail(m_db, m_idrefno, iditem);
    });
}

void ItemStore::deleteContainer(const QString &iditem, qint64 id)
{
    // deleteLine is a free function, so it gets the private lockManifest through a lambda
    // capturing this, along with the matching mark renewal.
    deleteLine(
        m_db, QStringLiteral("ctndtail"), m_idrefno, iditem, id, [this] { lockManifest(); }, AddLastCTDetail);
}

void ItemStore::deleteDangerousGoods(const QString &iditem, qint64 id)
{
    deleteLine(
        m_db, QStringLiteral("dgdtail"), m_idrefno, iditem, id, [this] { lockManifest(); }, AddLastDGDetail);
}

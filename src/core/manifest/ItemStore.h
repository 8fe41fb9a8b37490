#pragma once

#include "db/ColumnLayout.h"
#include "db/StoredRow.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class ManifestStatus;
class NativeStatement;

// A container line of ctndtail and a dangerous-goods line of dgdtail.
struct ContainerLine
{
    QString number; // idconno
    QString sizeCode; // idconsize
    QString type; // idcontype, the list text ("8-FCL")
    QString seal; // idsealno
};

struct DangerousGoodsLine
{
    QString code; // idcode
    QString imoClass; // idimo
    QString undgNumber; // idundg
};

// The items of one manifest in cmandetail with their lines. Every change runs
// as one unit of work (RunUnitOfWork) with the manifest's header row locked,
// so that changes of several workstations to one manifest's items come one
// after the other: two new items never get the same number. Each change
// renews the last-entry marks it affects. Text that a column cannot hold
// (too long, or a character TIS-620 lacks) is refused by the server: the
// change throws DatabaseError and leaves everything as it was.
class ItemStore
{
public:
    ItemStore(const QSqlDatabase &db, const QString &idrefno);

    // Columns of an item as the editor writes them, in statement order.
    static const QStringList &fields();
    // The number after last ("0001" without items); InputError after "9999"
    // or when last is no item number.
    static QString nextNumber(const QString &last);
    // The number step away from iditem, four digits; empty when iditem is no
    // number or the result is outside 0001 to 9999.
    static QString neighbour(const QString &iditem, int step);
    // Lines of an item in entry order (parameters idrefno and iditem).
    static QString containerSelect();
    static QString dangerousGoodsSelect();
    // The item editor's grids of those lines.
    static QList<GridColumnSpec> containerColumns();
    static QList<GridColumnSpec> dangerousGoodsColumns();

    QString idrefno() const { return m_idrefno; }

    // Item numbers of the manifest in order.
    QStringList itemNumbers() const;
    // The item's row as stored now; no row when it is not stored.
    StoredRow load(const QString &iditem) const;

    // Stores the item: values holds the editor's columns (fields() without
    // idrefno, iditem, idstatus, iduserpg, idbox, idlastitem, idunnumber and
    // idimoclass, which the store sets). An empty iditem is a new item and
    // gets the next number. Otherwise the stored row must still be asLoaded
    // (the row load() gave when the editor showed the item; its last-item
    // mark does not count), else ChangedElsewhereError, unless overwrite.
    // Answers the row as stored now.
    StoredRow save(const QString &iditem, const QVariantMap &values, const StoredRow &asLoaded, const QString &user,
        const QString &box, bool overwrite = false);
    // Deletes the item and its lines.
    void remove(const QString &iditem);
    // Appends count copies of the stored item with its lines, numbered after
    // the last item; answers their numbers. Nothing for a count below 1.
    QStringList copy(const QString &iditem, int count, const QString &user);

    // Adds a line to a stored item; InputError when the line lacks what
    // CheckContainerLine / CheckDangerousGoodsLine ask for, or when the item
    // already has a container of that number.
    void addContainer(const QString &iditem, const ContainerLine &line);
    void addDangerousGoods(const QString &iditem, const DangerousGoodsLine &line);
    // Deletes the one line of the item stored as id (the column id of
    // ctndtail or dgdtail); equal lines beside it stay. Nothing when the item
    // has no such line.
    void deleteContainer(const QString &iditem, qint64 id);
    void deleteDangerousGoods(const QString &iditem, qint64 id);

private:
    void lockManifest() const;
    QString lastNumber() const;
    static void checkPackage(const QVariantMap &values);

    QSqlDatabase m_db;
    QString m_idrefno;
    // Their statements are prepared at the first change and kept for the next ones.
    std::shared_ptr<ManifestStatus> m_status;
    mutable std::shared_ptr<NativeStatement> m_lock;
};

#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

class NativeStatement;

// Last-entry marks: idlastitem of cmandetail is Y on the item of a manifest
// with the highest iditem (the latest of equal numbers), idlast of ctndtail and
// dgdtail is Y on the line of an item with the highest id; every other row gets
// N. Each call is one unit of work (RunUnitOfWork); without rows nothing is
// written.

void AddLastCManDetail(const QSqlDatabase &db, const QString &idrefno);
void AddLastCTDetail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem);
void AddLastDGDetail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem);

// All marks of manifest idrefno: its items and the lines of each of its items,
// as the three functions above would leave them. Only rows whose mark changes
// are written.
void RenewManifestMarks(const QSqlDatabase &db, const QString &idrefno);

// The marks of one manifest, decided from rows read anyway, as
// RenewManifestMarks leaves them; apply() writes only those that differ from
// the stored marks.
//
// Construction reads the manifest's items (ids, marks, item numbers) from
// itemSelect() and decides their marks. The lines are read by the caller with
// keyColumn() in the order "iditem, id", so that rows of equal item numbers
// are adjacent, and each is told whether it is the last of its item number.
class ManifestMarks
{
public:
    enum Lines { Containers, DangerousGoods };

    // items: itemSelect() run for the manifest (one parameter: idrefno).
    ManifestMarks(const QSqlDatabase &db, NativeStatement &items);
    static QString itemSelect();

    // Select-list expression giving the key of iditem (see key()).
    static QString keyColumn();
    // Item numbers that the database takes as equal (letter case, trailing
    // blanks) have equal keys.
    static QByteArray key(const QVariant &keyColumnValue);

    // The renewed mark of a line; none for a line whose item number the
    // manifest does not have: its mark stays as stored.
    std::optional<QString> line(Lines table, qint64 id, const QByteArray &key, const QVariant &stored, bool last);

    // Writes the changed marks in one transaction; nothing when none changed.
    void apply() const;

private:
    struct Changes
    {
        QList<qint64> toYes;
        QList<qint64> toNo;
    };
    static QString renew(Changes &changes, qint64 id, const QVariant &stored, bool last);

    QSqlDatabase m_db;
    QSet<QByteArray> m_itemKeys;
    Changes m_items;
    Changes m_lines[2];
};

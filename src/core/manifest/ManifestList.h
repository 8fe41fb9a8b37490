#pragma once

#include "db/ColumnLayout.h"

#include "db/ResultTable.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

// Which manifests of the mailbox the main window lists.
enum class ManifestFilter { Pending, Complete, All };

struct ManifestStatement
{
    QString sql;
    QVariantMap params;
};

// The list of the mailbox's manifests under filter; the mailbox and, for
// Pending, today's date (Clock) travel as parameters.
ManifestStatement ManifestListStatement(ManifestFilter filter, const QString &box);

// The items of one manifest.
ManifestStatement ManifestItemsStatement(const QString &idrefno);

// The row to make current after the list was loaded: -1 for an empty list;
// else the first row whose idrefno equals refno without regard to case; else
// the last row in the list's order (idrefno ascending as ResultTable::compare
// orders it).
int ManifestListCurrentRow(const ResultTable &manifests, const QString &refno);

// The main window's two lists: the manifests of one mailbox and the items of
// the current manifest.
class ManifestList
{
public:
    explicit ManifestList(const QSqlDatabase &db);

    // The grids' columns.
    static const QList<GridColumnSpec> &manifestColumns();
    static const QList<GridColumnSpec> &itemColumns();

    ResultTable *manifests() { return &m_manifests; }
    ResultTable *items() { return &m_items; }

    // Reloads the manifests (the items are emptied) and answers the row to
    // make current (ManifestListCurrentRow). Throws DatabaseError.
    int reload(ManifestFilter filter, const QString &box, const QString &refno);
    // Loads the items of a manifest row; -1 empties them. Throws DatabaseError.
    void showItemsOf(int manifestRow);
    // idrefno of a manifest row; empty for -1.
    QString refnoAt(int manifestRow) const;

private:
    QSqlDatabase m_db;
    ResultTable m_manifests;
    ResultTable m_items;
};

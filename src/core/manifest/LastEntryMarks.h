#pragma once

#include <QSqlDatabase>
#include <QString>

// Last-entry marks: idlastitem of cmandetail is Y on the item of a manifest
// with the highest iditem (the latest of equal numbers), idlast of ctndtail and
// dgdtail is Y on the line of an item with the highest id; every other row gets
// N. Each call runs in one transaction; without rows nothing is written.

void AddLastCManDetail(const QSqlDatabase &db, const QString &idrefno);
void AddLastCTDetail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem);
void AddLastDGDetail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem);

// All marks of manifest idrefno: its items and the lines of each of its items,
// as the three functions above would leave them, in a fixed number of statements.
void RenewManifestMarks(const QSqlDatabase &db, const QString &idrefno);

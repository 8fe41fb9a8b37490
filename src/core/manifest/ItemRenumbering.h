#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Items of one manifest as the header editor removes and renumbers them.
// Each call is one unit of work (RunUnitOfWork): all of it, or nothing.

// Deletes the items iditems of manifest idrefno with their container and
// dangerous-goods lines, then renews the item marks. Throws DatabaseError.
void DeleteManifestItems(const QSqlDatabase &db, const QString &idrefno, const QStringList &iditems);

// Whether the items need renumbering: there is at least one, and the highest
// item number, read as a number, is not the number of items (a number that
// does not read as one counts as wrong). Throws DatabaseError.
bool ItemsNeedRenumbering(const QSqlDatabase &db, const QString &idrefno);

// Numbers the items 0001, 0002 ... in the order of their current numbers;
// items that share a number share the new one. Container and
// dangerous-goods lines move with the item whose number they carry; lines of
// a number no item has keep it. Set-based: a few statements whatever the
// number of items. Throws DatabaseError.
void RenumberItems(const QSqlDatabase &db, const QString &idrefno);

#pragma once

#include <QSqlDatabase>
#include <QString>

// Copies of manifests, items and their lines. Each copy is one INSERT ... SELECT
// in its own unit of work (RunUnitOfWork) and nests in a caller's unit, so a
// header with its items and lines can be copied as one unit. The targets are not
// checked: a clash with an existing key throws DatabaseError.

// Copies header idrefno as idrefnoN: no received control or document number,
// status N, user iduserpg; job number, car type, second trailer, generation
// and receive stamps and cancellation are left to their defaults.
void CopyCmanHead(const QSqlDatabase &db, const QString &idrefno, const QString &idrefnoN, const QString &iduserpg);

// With iditem empty, copies all items of idrefno to idrefnoN keeping their
// numbers; otherwise copies item iditem as item iditemN of idrefnoN. The copies
// have status N, last-item mark N, user iduserpg and no declaration number.
void CopyCmanDetail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem, const QString &idrefnoN,
    const QString &iditemN, const QString &iduserpg);

// The dangerous-goods and container lines in the same two forms, inserted in
// the order of their source lines with their last-entry marks.
void CopyDGDtail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem, const QString &idrefnoN,
    const QString &iditemN);
void CopyCTDtail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem, const QString &idrefnoN,
    const QString &iditemN);

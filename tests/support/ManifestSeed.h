#pragma once

// Rows of the manifest database that the manifest list tests share.

#include "db/Sql.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace manifestseed {

// One row; column names come from the tests themselves. Answers the new row's id.
inline QVariant insertRow(const QSqlDatabase &db, const QString &table, const QVariantMap &values)
{
    QStringList names, holders;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        names << it.key();
        holders << u':' + it.key();
    }
    QSqlQuery query = Sql::exec(
        db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), holders.join(u',')), values);
    return query.lastInsertId();
}

// A manifest header as the list sees it; a null value leaves the column NULL.
inline void addManifest(const QSqlDatabase &db, const QString &refno, const QString &mailbox,
    const QVariant &status = {}, const QVariant &cancel = {}, const QVariant &answered = {})
{
    insertRow(db, QStringLiteral("cmanhead"),
        { { QStringLiteral("idrefno"), refno }, { QStringLiteral("idbox"), mailbox },
            { QStringLiteral("idstatus"), status }, { QStringLiteral("idcancelitem"), cancel },
            { QStringLiteral("idrdate"), answered } });
}

inline void addItem(const QSqlDatabase &db, const QString &refno, const QString &item)
{
    insertRow(
        db, QStringLiteral("cmandetail"), { { QStringLiteral("idrefno"), refno }, { QStringLiteral("iditem"), item } });
}

} // namespace manifestseed

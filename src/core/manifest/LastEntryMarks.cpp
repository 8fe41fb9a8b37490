#include "manifest/LastEntryMarks.h"

#include "db/Sql.h"
#include "db/TransactionGuard.h"

namespace {

const QString containerLines = QStringLiteral("ctndtail");
const QString dangerousGoodsLines = QStringLiteral("dgdtail");

void renewItemLines(const QSqlDatabase &db, const QString &table, const QString &idrefno, const QString &iditem)
{
    const QVariantMap params { { QStringLiteral("idrefno"), idrefno }, { QStringLiteral("iditem"), iditem } };
    TransactionGuard transaction(db);
    Sql::exec(db, QStringLiteral("UPDATE %1 SET idlast = 'N' WHERE idrefno = :idrefno AND iditem = :iditem").arg(table),
        params);
    Sql::exec(db,
        QStringLiteral("UPDATE %1 SET idlast = 'Y' WHERE idrefno = :idrefno AND iditem = :iditem "
                       "ORDER BY id DESC LIMIT 1")
            .arg(table),
        params);
    transaction.commit();
}

} // namespace

void AddLastCManDetail(const QSqlDatabase &db, const QString &idrefno)
{
    const QVariantMap params { { QStringLiteral("idrefno"), idrefno } };
    TransactionGuard transaction(db);
    Sql::exec(db, QStringLiteral("UPDATE cmandetail SET idlastitem = 'N' WHERE idrefno = :idrefno"), params);
    Sql::exec(db,
        QStringLiteral("UPDATE cmandetail SET idlastitem = 'Y' WHERE idrefno = :idrefno "
                       "ORDER BY iditem DESC, id DESC LIMIT 1"),
        params);
    transaction.commit();
}

void AddLastCTDetail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem)
{
    renewItemLines(db, containerLines, idrefno, iditem);
}

void AddLastDGDetail(const QSqlDatabase &db, const QString &idrefno, const QString &iditem)
{
    renewItemLines(db, dangerousGoodsLines, idrefno, iditem);
}

void RenewManifestMarks(const QSqlDatabase &db, const QString &idrefno)
{
    const QVariantMap params { { QStringLiteral("idrefno"), idrefno } };
    TransactionGuard transaction(db);
    AddLastCManDetail(db, idrefno);
    // Lines of item numbers the manifest does not have are left alone, as a
    // walk over its items would leave them.
    for (const QString &table : { containerLines, dangerousGoodsLines })
        Sql::exec(db,
            QStringLiteral("UPDATE %1 AS line\n"
                           "LEFT JOIN (SELECT MAX(id) AS id FROM %1 WHERE idrefno = :idrefno GROUP BY iditem) AS last\n"
                           "  ON last.id = line.id\n"
                           "SET line.idlast = IF(last.id IS NULL, 'N', 'Y')\n"
                           "WHERE line.idrefno = :idrefno\n"
                           "  AND line.iditem IN (SELECT iditem FROM cmandetail WHERE idrefno = :idrefno)")
                .arg(table),
            params);
    transaction.commit();
}

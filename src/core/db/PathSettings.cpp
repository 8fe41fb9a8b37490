#include "db/PathSettings.h"

#include "CoreError.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "db/SqliteConnection.h"

#include <QDir>
#include <QFileInfo>

PathSettings::PathSettings(const QString &sqliteFile)
    : m_file(sqliteFile)
{
}

QString PathSettings::value(const QString &column) const
{
    if (!QFileInfo::exists(m_file))
        return {};
    SqliteConnection connection(m_file);
    return Sql::scalar(
        connection.open(), QStringLiteral("SELECT %1 FROM cman ORDER BY ID LIMIT 1").arg(Sql::quoteIdentifier(column)))
        .toString();
}

void PathSettings::setOutPath(const QString &folder) const
{
    InstallPathSettings(m_file);
    SqliteConnection connection(m_file);
    const QSqlDatabase db = connection.open();
    const QVariant first = Sql::scalar(db, QStringLiteral("SELECT ID FROM cman ORDER BY ID LIMIT 1"));
    if (first.isNull())
        Sql::exec(
            db, QStringLiteral("INSERT INTO cman (OUTPATH) VALUES (:path)"), { { QStringLiteral("path"), folder } });
    else
        Sql::exec(db, QStringLiteral("UPDATE cman SET OUTPATH = :path WHERE ID = :id"),
            { { QStringLiteral("path"), folder }, { QStringLiteral("id"), first } });
}

QString ResolveOutputFolder(const QString &configured, const QString &pathSettingsFile)
{
    if (!configured.isEmpty() && QFileInfo(configured).isDir())
        return configured;
    return PathSettings(pathSettingsFile).outPath();
}

/*
 * Reads and writes single columns of the first row, by ID, of the SQLite table cman, opening a
 * fresh connection on each call. Reads answer empty when the file does not exist, without creating
 * it. Writes first run InstallPathSettings, then update the first row or insert one. The Resolve
 * functions prefer a configured folder that exists and otherwise fall back to the stored OUTPATH
 * or INPATH.
 */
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
    // A table without rows gives a null scalar, which reads as an empty string.
    return Sql::scalar(
        connection.open(), QStringLiteral("SELECT %1 FROM cman ORDER BY ID LIMIT 1").arg(Sql::quoteIdentifier(column)))
        .toString();
}

void PathSettings::setOutPath(const QString &folder) const
{
    setValue(QStringLiteral("OUTPATH"), folder);
}

void PathSettings::setInPath(const QString &folder) const
{
    setValue(QStringLiteral("INPATH"), folder);
}

void PathSettings::setSignPath(const QString &program) const
{
    setValue(QStringLiteral("SIGN"), program);
}

void PathSettings::setValue(const QString &column, const QString &value) const
{
    // Run before every write so the file and the table exist even on first use.
    InstallPathSettings(m_file);
    SqliteConnection connection(m_file);
    const QSqlDatabase db = connection.open();
    const QVariant first = Sql::scalar(db, QStringLiteral("SELECT ID FROM cman ORDER BY ID LIMIT 1"));
    const QString name = Sql::quoteIdentifier(column);
    // The column name is quoted as an identifier; only the value goes in as a bound parameter.
    if (first.isNull())
        Sql::exec(db, QStringLiteral("INSERT INTO cman (%1) VALUES (:value)").arg(name),
            { { QStringLiteral("value"), value } });
    else
        Sql::exec(db, QStringLiteral("UPDATE cman SET %1 = :value WHERE ID = :id").arg(name),
            { { QStringLiteral("value"), value }, { QStringLiteral("id"), first } });
}

QString ResolveOutputFolder(const QString &configured, const QString &pathSettingsFile)
{
    // A configured path that names a file rather than a folder also falls back to the stored
    // value.
    if (!configured.isEmpty() && QFileInfo(configured).isDir())
        return configured;
    return PathSettings(pathSettingsFile).outPath();
}

QString ResolveInputFolder(const QString &configured, const QString &pathSettingsFile)
{
    if (!configured.isEmpty() && QFileInfo(configured).isDir())
        return configured;
    return PathSettings(pathSettingsFile).inPath();
}

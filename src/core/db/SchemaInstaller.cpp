/*
 * Brings a database schema up to the newest numbered SQL file of a resource folder. InstallSchema
 * first connects to the server without a database to create the named database, then migrates it
 * over a second connection. InstallPathSettings migrates a SQLite file the same way. migrate()
 * reads the version recorded in cman_schema, runs each newer file's statements in version order,
 * and records each version after its file runs.
 */
#include "db/SchemaInstaller.h"

#include "CoreError.h"
#include "db/DbConnection.h"
#include "db/Sql.h"
#include "db/SqlScript.h"
#include "db/SqliteConnection.h"
#include "db/TransactionGuard.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlError>
#include <map>

namespace {

// Each kind of database has its own resource folder of migration files.
QString folderOf(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::Manifest:
        return QStringLiteral(":/db/cman");
    case DatabaseKind::Reference:
        return QStringLiteral(":/db/ref");
    case DatabaseKind::Declarations:
        return QStringLiteral(":/db/decl");
    case DatabaseKind::WebApi:
        return QStringLiteral(":/db/webapi");
    }
    throw InputError(QStringLiteral("Unknown kind of database"));
}

// Migration files of a folder by version ("NNN_name.sql").
std::map<int, QString> migrationsIn(const QString &folder)
{
    // Exactly three digits and an underscore: "012_ports.sql" is version 12, while "12_ports.sql"
    // and "0012_x.sql" are skipped.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{3})_.*\\.sql$"));
    std::map<int, QString> migrations;
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const int version = match.captured(1).toInt();
        // Two files with the same number, such as "002_a.sql" and "002_b.sql", throw rather than
        // letting one be skipped.
        if (!migrations.emplace(version, folder + u'/' + name).second)
            throw FileError(QStringLiteral("Two schema files have the version %1 in %2").arg(version).arg(folder));
    }
    if (migrations.empty())
        throw FileError(QStringLiteral("No schema files in %1").arg(folder));
    return migrations;
}

// Version recorded in cman_schema; the table is created (version 0) when missing.
// The version is the table's key; a table made without it keeps its highest
// version and gets the key.
int recordedVersion(const QSqlDatabase &db, bool sqlite)
{
    // Both forms make the version column the primary key, and IF NOT EXISTS keeps an existing
    // table and its rows.
    Sql::exec(db,
        sqlite ? QStringLiteral("CREATE TABLE IF NOT EXISTS cman_schema (version INTEGER NOT NULL PRIMARY KEY)")
               : QStringLiteral("CREATE TABLE IF NOT EXISTS cman_schema (version INT NOT NULL, PRIMARY KEY (version)) "
                                "ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci"));
    const QVariant version = Sql::scalar(db, QStringLiteral("SELECT MAX(version) FROM cman_schema"));
    // On MariaDB a table without a primary key keeps only its highest version before getting the
    // key: rows 3 and 5 leave 5.
    if (!sqlite
        && Sql::scalar(db,
               QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLE_CONSTRAINTS WHERE TABLE_SCHEMA = "
                              "DATABASE() AND TABLE_NAME = 'cman_schema' AND CONSTRAINT_TYPE = 'PRIMARY KEY'"))
                .toInt()
            == 0) {
        if (!version.isNull())
            Sql::exec(db, QStringLiteral("DELETE FROM cman_schema WHERE version <> :version"),
                { { QStringLiteral("version"), version } });
        Sql::exec(db, QStringLiteral("ALTER TABLE cman_schema ADD PRIMARY KEY (version)"));
    }
    // A missing or empty table counts as version 0, and that row is inserted so that recordVersion
    // has a row to update.
    if (version.isNull()) {
        Sql::exec(db, QStringLiteral("INSERT INTO cman_schema (version) VALUES (0)"));
        return 0;
    }
    return version.toInt();
}

void runFile(const QSqlDatabase &db, const QString &path)
{
    QStringList statements;
    try {
        statements = SqlScript::readFile(path);
    } catch (const InputError &e) {
        // Errors in reading or splitting the file become file errors naming the path.
        throw FileError(QStringLiteral("%1: %2").arg(path, e.message()));
    }
    for (const QString &statement : statements) {
        try {
            Sql::exec(db, statement);
        } catch (const DatabaseError &e) {
            // The failing statement's error keeps its message and gains the file's path.
            throw DatabaseError(QStringLiteral("%1 (%2)").arg(e.message(), path));
        }
    }
}

void recordVersion(const QSqlDatabase &db, int version)
{
    // Updates every row; recordedVersion leaves a single row in the table.
    Sql::exec(
        db, QStringLiteral("UPDATE cman_schema SET version = :version"), { { QStringLiteral("version"), version } });
}

// Applies the migrations newer than the recorded version. MariaDB commits each
// DDL statement itself, so the version is recorded after every file; SQLite
// runs each file with its version change in one transaction.
SchemaResult migrate(const QSqlDatabase &db, const QString &folder, bool sqlite)
{
    const std::map<int, QString> migrations = migrationsIn(folder);
    SchemaResult result;
    result.fromVersion = recordedVersion(db, sqlite);
    result.toVersion = result.fromVersion;
    // Files run in ascending version. With version 2 recorded and files 001 to 004, only 003 and
    // 004 run, and the result is 2 to 4.
    for (const auto &[version, path] : migrations) {
        if (version <= result.fromVersion)
            continue;
        // On SQLite a failing file rolls back with its version change, so the recorded version
        // stays at the last complete file.
        if (sqlite) {
            TransactionGuard transaction(db);
            runFile(db, path);
            recordVersion(db, version);
            transaction.commit();
        } else {
            // Here a failure leaves the earlier statements of the file in place and the version at
            // the previous file.
            runFile(db, path);
            recordVersion(db, version);
        }
        result.toVersion = version;
    }
    return result;
}

} // namespace

SchemaResult InstallSchema(const TDBConnectParam &param, DatabaseKind kind)
{
    if (param.DBName.isEmpty())
        throw InputError(QStringLiteral("No database name is set"));
    const QString folder = folderOf(kind);
    const QString quotedName = Sql::quoteIdentifier(param.DBName);

    bool created = false;
    {
        TDBConnectParam serverOnly = param;
        // Without a database name the connection can be made before the database exists.
        serverOnly.DBName.clear();
        DbConnection server(UniqueConnectionName(QStringLiteral("schema_server")));
        if (!server.open(serverOnly))
            throw DatabaseError(QStringLiteral("Cannot connect to the database server %1:%2: %3")
                                    .arg(param.ServerName)
                                    .arg(param.Port)
                                    .arg(server.lastError()));
        const QSqlDatabase db = server.database();
        // Existence is checked before CREATE DATABASE runs, so createdDatabase is only true when
        // this call made the database.
        created = Sql::scalar(db,
                      QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = :name"),
                      { { QStringLiteral("name"), param.DBName } })
                      .toInt()
            == 0;
        Sql::exec(db,
            QStringLiteral("CREATE DATABASE IF NOT EXISTS %1 CHARACTER SET tis620 COLLATE tis620_thai_ci")
                .arg(quotedName));
    }

    DbConnection connection(UniqueConnectionName(QStringLiteral("schema_db")));
    if (!connection.open(param))
        throw DatabaseError(
            QStringLiteral("Cannot open the database %1: %2").arg(param.DBName, connection.lastError()));
    SchemaResult result = migrate(connection.database(), folder, false);
    result.createdDatabase = created;
    return result;
}

void InstallPathSettings(const QString &sqliteFile)
{
    SqliteConnection connection(sqliteFile);
    // The SQLite file is migrated from its own folder; the version result is not returned.
    migrate(connection.open(), QStringLiteral(":/db/pbak"), true);
}

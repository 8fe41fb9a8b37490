#pragma once

#include "settings/TDBConnectParam.h"

#include <QString>

enum class DatabaseKind { Manifest, Reference, Declarations, WebApi };

struct SchemaResult
{
    bool createdDatabase = false;
    int fromVersion = 0;
    int toVersion = 0;
};

// Creates the database param.DBName when it is missing and applies the
// migrations :/db/<kind>/NNN_*.sql newer than the version recorded in its
// table cman_schema, then records the new version. Tables that exist are left
// as they are; a database already at the newest version gets no statement.
// Throws DatabaseError (server unreachable, statement refused), InputError
// (no database name).
SchemaResult InstallSchema(const TDBConnectParam &param, DatabaseKind kind);

// The same for the SQLite path-settings file with its table cman (migrations
// :/db/pbak/NNN_*.sql); creates the file when it is missing. Throws FileError
// when the file cannot be opened.
void InstallPathSettings(const QString &sqliteFile);

#pragma once

#include <QMap>
#include <QSqlDatabase>
#include <QString>

// Open connections on databases that carry the schema (InstallSchema).
struct DemoDatabases
{
    QSqlDatabase cman, ref, imp, exp;
};

// Where the real code lists come from (Debian's iso-codes).
struct DemoSources
{
    QString isoCodesDir = QStringLiteral("/usr/share/iso-codes/json");
    // Thai names of the subdivisions; when the file is missing the English names are used.
    QString thaiSubdivisionCatalogue = QStringLiteral("/usr/share/locale/th/LC_MESSAGES/iso_3166-2.mo");
};

// Fills the demo data into the tables that are empty; tables with rows are
// left alone, so a second run changes nothing. One transaction per database.
// Answers "db.table" (db: cman, ref, imp, exp) -> rows of the table afterwards.
// Throws FileError when an iso-codes file is missing (nothing is written then),
// DatabaseError when a statement is refused (that database is rolled back).
QMap<QString, int> LoadDemoData(const DemoDatabases &dbs, const DemoSources &sources = {});

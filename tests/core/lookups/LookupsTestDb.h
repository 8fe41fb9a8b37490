/*
 * Fixture for the lookups tests. It installs the reference and manifest schemas into two test
 * databases, seeds reference rows, and builds Lookups on the manifest connection first and the
 * reference connection second.
 */
#pragma once

#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "lookups/Lookups.h"
#include "support/ReferenceSeed.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <gtest/gtest.h>
#include <memory>

// A reference and a manifest database with the real schema and a few rows.
class LookupsTestDb : public ::testing::Test
{
protected:
    // The schemas must exist before any insert, and Lookups is built only after the rows are in.
    void SetUp() override
    {
        InstallSchema(ref.param(), DatabaseKind::Reference);
        InstallSchema(cman.param(), DatabaseKind::Manifest);
        referenceseed::seedCountries(ref.db());
        // "43" is inserted before "41", so a completion of "4" that gives "41" follows table
        // order, not insertion order.
        run(ref.db(), "INSERT INTO refprv VALUES ('43', 'หนองคาย'), ('10', 'กรุงเทพมหานคร'), ('41', 'อุดรธานี')");
        // Both KGM and KG exist, so "k" shows which of two codes sharing a prefix comes first.
        run(ref.db(), "INSERT INTO rfunt VALUES ('KGM', 'Kilogram'), ('C62', 'One'), ('KG', 'Kilo')");
        run(ref.db(), "INSERT INTO refpkg VALUES ('CT', 'Carton'), ('BX', 'Box'), ('BG', 'Bag')");
        run(ref.db(), "INSERT INTO rfcuc VALUES ('USD', 'US Dollar'), ('THB', 'Baht'), ('LAK', 'Kip')");
        referenceseed::seedCustomsAreas(ref.db());
        referenceseed::seedPorts(ref.db());
        run(ref.db(), "INSERT INTO refcar VALUES ('6W', 'รถบรรทุก 6 ล้อ'), ('รถพ', 'รถพ่วง')");
        lookups = std::make_unique<Lookups>(cman.db(), ref.db());
    }

    // Literals are decoded as UTF-8, so Thai text in the SQL reaches the server intact.
    static void run(const QSqlDatabase &db, const char *sql) { Sql::exec(db, QString::fromUtf8(sql)); }

    TestDatabase ref;
    TestDatabase cman;
    // Built in SetUp; tests call it through this pointer.
    std::unique_ptr<Lookups> lookups;
};

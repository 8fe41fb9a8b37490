#pragma once

#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "lookups/Lookups.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <gtest/gtest.h>
#include <memory>

// A reference and a manifest database with the real schema and a few rows.
class LookupsTestDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSchema(ref.param(), DatabaseKind::Reference);
        InstallSchema(cman.param(), DatabaseKind::Manifest);
        run(ref.db(),
            "INSERT INTO rficc VALUES ('TW', 'Taiwan'), ('TH', 'ไทย'), ('AU', 'Australia'), ('TR', 'Turkey'), "
            "('LA', 'ลาว'), ('US', 'United States')");
        run(ref.db(), "INSERT INTO refprv VALUES ('43', 'หนองคาย'), ('10', 'กรุงเทพมหานคร'), ('41', 'อุดรธานี')");
        run(ref.db(), "INSERT INTO rfunt VALUES ('KGM', 'Kilogram'), ('C62', 'One'), ('KG', 'Kilo')");
        run(ref.db(), "INSERT INTO refpkg VALUES ('CT', 'Carton'), ('BX', 'Box'), ('BG', 'Bag')");
        run(ref.db(), "INSERT INTO rfcuc VALUES ('USD', 'US Dollar'), ('THB', 'Baht'), ('LAK', 'Kip')");
        run(ref.db(),
            "INSERT INTO refars VALUES ('3102', 'ด่านศุลกากรหนองคาย'), ('A''B', 'Quoted'), "
            "('T?', 'Question')");
        run(ref.db(),
            "INSERT INTO refipc VALUES ('THNKI', 'Nong Khai', 'TH'), ('LAVTE', 'Vientiane', 'LA'), "
            "('THBKK', 'Bangkok', 'TH')");
        run(ref.db(), "INSERT INTO refcar VALUES ('6W', 'รถบรรทุก 6 ล้อ'), ('รถพ', 'รถพ่วง')");
        lookups = std::make_unique<Lookups>(cman.db(), ref.db());
    }

    static void run(const QSqlDatabase &db, const char *sql) { Sql::exec(db, QString::fromUtf8(sql)); }

    TestDatabase ref;
    TestDatabase cman;
    std::unique_ptr<Lookups> lookups;
};

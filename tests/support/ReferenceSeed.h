#pragma once

// Rows of the reference database that the lookup and find tests share.

#include "db/Sql.h"

#include <QSqlDatabase>
#include <QString>

namespace referenceseed {

// Six countries: TW, TH, AU, TR, LA, US (two with Thai names).
inline void seedCountries(const QSqlDatabase &ref)
{
    Sql::exec(ref,
        QString::fromUtf8("INSERT INTO rficc VALUES ('TW', 'Taiwan'), ('TH', 'ไทย'), ('AU', 'Australia'), "
                          "('TR', 'Turkey'), ('LA', 'ลาว'), ('US', 'United States')"));
}

// Three ports: THNKI (Thai name), LAVTE, THBKK.
inline void seedPorts(const QSqlDatabase &ref)
{
    Sql::exec(ref,
        QString::fromUtf8("INSERT INTO refipc VALUES ('THNKI', 'หนองคาย', 'TH'), ('LAVTE', 'Vientiane', 'LA'), "
                          "('THBKK', 'Bangkok', 'TH')"));
}

// 1 000 ports P0000 .. P0999 named "ท่า 0" .. "ท่า 999": more than a find dialog's first page.
inline void seedNumberedPorts(const QSqlDatabase &ref)
{
    Sql::exec(ref,
        QString::fromUtf8("INSERT INTO refipc SELECT CONCAT('P', LPAD(seq, 4, '0')), CONCAT('ท่า ', seq), 'TH' "
                          "FROM seq_0_to_999"));
}

// Customs areas 3102 (Thai name), A'B (a quote in the code) and T? (a code
// that a character the table cannot hold would turn into).
inline void seedCustomsAreas(const QSqlDatabase &ref)
{
    Sql::exec(ref,
        QString::fromUtf8(
            "INSERT INTO refars VALUES ('3102', 'ด่านศุลกากรหนองคาย'), ('A''B', 'Quoted'), ('T?', 'Question')"));
}

} // namespace referenceseed

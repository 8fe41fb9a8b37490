/*
 * Tests the find definitions and the Lookups queries behind them. findSpec gives each FindKind a
 * settings section, a table title and grid columns with field, width and alignment. ActUniQFind
 * opens that table's rows for the grid, and search positions the query on a matching code.
 * StartingRow turns the query's position into the row the dialog starts on. Name getters map a
 * code to its name, and the exchange-log find is limited by Clock's date.
 */
#include "Clock.h"
#include "CoreError.h"
#include "DateTexts.h"
#include "LookupsTestDb.h"
#include "db/ColumnLayout.h"
#include "lookups/FindDefinition.h"
#include "lookups/FindDialogGeometry.h"

#include <QSqlRecord>

namespace {

// Expected definition of one find, as comma-joined text for easy comparison.
struct SpecCase
{
    FindKind kind;
    const char *section;
    const char *title;
    const char *fields;
    // Each entry is the width followed by the alignment letter, for example "50C" is width 50 with
    // alignment C.
    const char *layout; // width and alignment of each column
};

const SpecCase specCases[] = {
    { FindKind::RFICC, "REF", "RFICC", "CTYCDE,CTYNME", "50C,150L" },
    { FindKind::REFPRV, "REF", "REFPRV", "Province,ProvinceDescription", "50C,150L" },
    { FindKind::RFUNT, "REF", "RFUNT", "UNTCDE,UNTNME", "50C,150L" },
    { FindKind::REFPKG, "REF", "REFPKG", "CDE,DSC", "50C,150L" },
    { FindKind::RFCUC, "REF", "RFCUC", "CUC,CUCNME", "50C,150L" },
    { FindKind::RFARS, "REF", "REFARS", "ARSCDE,ARSNME", "50C,150L" },
    { FindKind::REFIPC, "REF", "REFIPC", "IPCCDE,POTNME,CTYCDE", "50C,150L,50C" },
    { FindKind::REFCTC, "REF", "REFCTC", "CTRCDE,CTRSIZ,CTRDSC", "80L,100L,200L" },
    { FindKind::REFCAR, "REF", "REFCAR", "CARCDE,TYPDSC", "80L,200L" },
    { FindKind::Shipper, "CMAN", "shipper",
        "idcode,idname,idcpname,idstreet,iddistrict,idsubprovince,idprovince,idpostcode,idcountry",
        "80L,80L,80L,80L,50L,50L,50L,70L,50L" },
    { FindKind::Consignee, "CMAN", "consignee",
        "idcode,idname,idcpname,idstreet,iddistrict,idsubprovince,idprovince,idpostcode,idcountry",
        "80L,80L,80L,80L,50L,50L,50L,70L,50L" },
    { FindKind::Notify, "CMAN", "notifyparty",
        "idcode,idname,idcpname,idstreet,iddistrict,idsubprovince,idprovince,idpostcode,idcountry",
        "80L,80L,80L,80L,50L,50L,50L,70L,50L" },
    { FindKind::TA, "CMAN", "transhipmentap",
        "idcode,idname,idcpname,idstreet,iddistrict,idsubprovince,idprovince,idpostcode,idcountry",
        "80L,80L,80L,80L,50L,50L,50L,70L,50L" },
    { FindKind::Freight, "CMAN", "freight", "idfreightname,idfreighttaxid,idfreightbranch", "100L,80L,50C" },
    { FindKind::CAR, "CMAN", "carinfo", "idcarlicense,idcarprovincename,idcarbrandname", "60L,60L,80L" },
    { FindKind::Driver, "CMAN", "driverinfo", "iddrivername,iddriverid", "120L,80L" },
    { FindKind::XMLRec, "CMAN", "xmlrec", "idrefno,idstatus,iddatestamp,idtimestamp,iduserpg", "120L,60C,80L,80L,80L" },
};

TEST(FindSpec, EveryFindHasItsColumns)
{
    // The table must cover every kind, so a new kind without a row here fails.
    ASSERT_EQ(allFindKinds().size(), qsizetype(std::size(specCases)));
    for (const SpecCase &c : specCases) {
        const FindSpec &spec = findSpec(c.kind);
        SCOPED_TRACE(c.title);
        EXPECT_EQ(str(spec.section), c.section);
        EXPECT_EQ(str(spec.title), c.title);

        QStringList fields, layout;
        for (const GridColumnSpec &column : spec.columns) {
            EXPECT_FALSE(column.title.isEmpty()) << str(column.field);
            fields << column.field;
            // Rebuilt in the same "50C" form as SpecCase::layout.
            layout << QString::number(column.width) + column.alignment;
        }
        EXPECT_EQ(str(fields.join(u',')), c.fields);
        EXPECT_EQ(str(layout.join(u',')), c.layout);
    }
    // Titles can hold Thai text, which is compared as UTF-8.
    EXPECT_EQ(str(findSpec(FindKind::REFIPC).columns.at(2).title), "เมือง");
}

// Each find's query must return every field its grid shows. Columns are looked up by name, so
// extra columns or another order still pass.
TEST_F(LookupsTestDb, EveryFindListsItsTableWithTheGridColumns)
{
    for (const FindKind kind : allFindKinds()) {
        const FindSpec &spec = findSpec(kind);
        SCOPED_TRACE(str(spec.title));
        QSqlQuery query;
        lookups->ActUniQFind(kind, query);
        ASSERT_TRUE(query.isActive());
        const QSqlRecord record = query.record();
        for (const GridColumnSpec &column : spec.columns)
            EXPECT_GE(record.indexOf(column.field), 0) << str(column.field);
    }

    QSqlQuery query;
    lookups->ActUniQFind(FindKind::REFIPC, query);
    // The fixture seeds three ports, so the last row is index 2. first() succeeding after last()
    // shows the query can scroll backwards.
    ASSERT_TRUE(query.last());
    EXPECT_EQ(query.at(), 2);
    EXPECT_TRUE(query.first()); // the grid moves both ways
}

// Lookups runs on a database without the schema. Each find must throw DatabaseError carrying the
// table's title and the server's "doesn't exist" text, and it must leave the query inactive.
TEST(Lookups, AFindOnAMissingTableReportsTheDatabaseError)
{
    TestDatabase empty;
    Lookups lookups(empty.db(), empty.db());
    for (const FindKind kind : { FindKind::RFICC, FindKind::Shipper, FindKind::XMLRec }) {
        QSqlQuery query;
        try {
            lookups.ActUniQFind(kind, query);
            ADD_FAILURE() << "no error for " << str(findSpec(kind).title);
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.message().contains(findSpec(kind).title)) << str(e.message());
            EXPECT_TRUE(e.message().contains(u"doesn't exist")) << str(e.message());
        }
        EXPECT_FALSE(query.isActive());
    }
}

// search answers whether the value was found, matching the field name and the value regardless of
// case. StartingRow returns the query's row when found, and otherwise 0 with the query on its
// first row. "รถ" only starts "รถพ", so a search needs an exact code.
TEST_F(LookupsTestDb, SearchLocatesTheCodeAndTheDialogStartsOnItOrOnTheFirstRow)
{
    struct Case
    {
        FindKind kind;
        const char *field;
        const char *value;
        bool found;
        const char *current; // code of the starting row
    };
    // Rows come back in primary-key order.
    const Case cases[] = {
        { FindKind::REFIPC, "IPCCDE", "THNKI", true, "THNKI" },
        { FindKind::REFIPC, "ipccde", "thbkk", true, "THBKK" },
        { FindKind::REFIPC, "IPCCDE", "XXXXX", false, "LAVTE" },
        { FindKind::REFIPC, "IPCCDE", "", false, "LAVTE" },
        { FindKind::REFIPC, "IPCCDE", "' OR '1'='1", false, "LAVTE" },
        { FindKind::RFICC, "CTYCDE", "LA", true, "LA" },
        { FindKind::REFPRV, "Province", "43", true, "43" },
        { FindKind::RFUNT, "UNTCDE", "KG", true, "KG" },
        { FindKind::REFPKG, "CDE", "BG", true, "BG" },
        { FindKind::RFARS, "ARSCDE", "a'b", true, "A'B" },
        { FindKind::REFCAR, "CARCDE", "รถพ", true, "รถพ" },
        { FindKind::REFCAR, "CARCDE", "รถ", false, "6W" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        QSqlQuery query;
        EXPECT_EQ(lookups->search(c.kind, u8(c.field), u8(c.value), query), c.found);
        const QString field = u8(c.field);
        const int row = StartingRow(query, field, u8(c.value));
        // On a miss the query stays usable on row 0.
        EXPECT_EQ(row, c.found ? query.at() : 0);
        ASSERT_TRUE(query.isValid());
        EXPECT_EQ(str(query.value(field).toString()), c.current);
    }

    // With no rows, the starting row is still 0, but the query has no valid current row.
    QSqlQuery empty;
    lookups->ActUniQFind(FindKind::Shipper, empty);
    EXPECT_EQ(StartingRow(empty, QStringLiteral("idcode"), QStringLiteral("X")), 0);
    EXPECT_FALSE(empty.isValid());
}

// Each case calls one getter through a member pointer. Codes match regardless of case, and
// unknown, empty or injected codes give an empty name. "A''B" does not match "A'B", so quotes are
// not unescaped. "T中" must not match "T?", so a character outside TIS-620 does not turn into '?'.
TEST_F(LookupsTestDb, NameLookupsAnswerTheNameOrEmpty)
{
    using Getter = QString (Lookups::*)(const QString &);
    struct Case
    {
        Getter get;
        const char *code;
        const char *name;
    };
    const Case cases[] = {
        { &Lookups::GetCTYName, "TH", "ไทย" },
        { &Lookups::GetCTYName, "la", "ลาว" },
        { &Lookups::GetCTYName, "XX", "" },
        { &Lookups::GetCTYName, "", "" },
        { &Lookups::GetCTYName, "' OR '1'='1", "" },
        { &Lookups::GetCTYName, "TH' OR '1'='1", "" },
        { &Lookups::GetCTYName, "ไทย", "" },
        { &Lookups::GetCTYName, "中", "" }, // not a TIS-620 character
        { &Lookups::GetPRVName, "43", "หนองคาย" },
        { &Lookups::GetPRVName, "99", "" },
        { &Lookups::GetREFIPCName, "LAVTE", "Vientiane" },
        { &Lookups::GetREFIPCName, "LAV", "" },
        { &Lookups::GetRFARSName, "3102", "ด่านศุลกากรหนองคาย" },
        { &Lookups::GetRFARSName, "A'B", "Quoted" },
        { &Lookups::GetRFARSName, "A''B", "" },
        { &Lookups::GetRFARSName, "T中", "" }, // not read as "T?"
        { &Lookups::GetRFARSName, "T?", "Question" },
        { &Lookups::GetCarDSC, "รถพ", "รถพ่วง" },
        { &Lookups::GetCarDSC, "6w", "รถบรรทุก 6 ล้อ" },
        { &Lookups::GetCarDSC, "7W", "" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(str(((*lookups).*c.get)(u8(c.code))), c.name) << c.code;
}

// Fixes Clock at a moment for the scope's lifetime. The destructor clears it with an empty
// QDateTime.
class FixedClock
{
public:
    explicit FixedClock(const QDateTime &moment) { Clock::setFixed(moment); }
    ~FixedClock() { Clock::setFixed(QDateTime()); }
};

// Today is 2025-01-05, so 14 days ago is 2024-12-22. That row is listed, while 15 days ago, 400
// days ago and tomorrow are not. Rows from both years are listed, so the stored date text must
// order like the dates.
TEST_F(LookupsTestDb, TheExchangeLogFindListsTheLast14DaysWithToday)
{
    // Across a year end: the dates compare as text.
    const QDate today(2025, 1, 5);
    // The last second of the day, so a limit computed from the time rather than the date would
    // show.
    FixedClock clock(QDateTime(today, QTime(23, 59, 59)));
    // Stored in the application's date text form. A negative daysAgo gives tomorrow's date.
    for (const int daysAgo : { 400, 15, 14, 7, 0, -1 })
        Sql::exec(cman.db(),
            QStringLiteral("INSERT INTO xmlrec (idrefno, iddatestamp, idtimestamp) VALUES (:r, :d, '12:00:00')"),
            { { QStringLiteral("r"), QStringLiteral("R%1").arg(daysAgo) },
                { QStringLiteral("d"), DateTexts::storedDate(today.addDays(-daysAgo)) } });

    QSqlQuery query;
    lookups->ActUniQFind(FindKind::XMLRec, query);
    QStringList listed;
    while (query.next())
        listed << query.value(QStringLiteral("idrefno")).toString();
    listed.sort();
    EXPECT_EQ(str(listed.join(u',')), "R0,R14,R7");
}

} // namespace

/*
 * Checks how Sql::exec reports failed statements through DatabaseError on the ManifestTestDb
 * fixture. A value the column cannot hold must come back with the server's code and a message that
 * starts by naming the column, and the observer session must then see no cmanhead row. A statement
 * with an unknown column keeps the server's text after a "Database error:" prefix.
 */
#include "db/Sql.h"
#include "support/ManifestTestDb.h"

namespace {

using manifesttest::ManifestTestDb;

class SqlTest : public ManifestTestDb
{
};

// A value the tis620 tables cannot take is refused (never stored as "?")
// with a message that names the column; other failures keep the server's text.
TEST_F(SqlTest, RefusedValuesNameTheirColumn)
{
    // Each case gives the value to bind, the server code expected and the start of the message:
    // one text carries a four-byte character, the other is 129 characters long.
    const struct
    {
        const char *name;
        QString value;
        int code;
        const char *says;
    } cases[] = {
        { "emoji", QString::fromUtf8("Truck \xF0\x9F\x9A\x9A"), 1366, "The text for idjobno has characters" },
        { "too long", QString(129, u'x'), 1406, "The text for idjobno is longer than the database can store" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Sql::exec(db(), QStringLiteral("INSERT INTO cmanhead (idrefno, idjobno) VALUES ('AB01000000001', :v)"),
                { { QStringLiteral("v"), c.value } });
            // Reaching this line means the insert went through, which every case forbids.
            ADD_FAILURE() << "stored";
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error.serverCode(), c.code);
            EXPECT_TRUE(error.message().startsWith(QString::fromUtf8(c.says))) << str(error.message());
        }
        // Checked after every case, so a row stored in place of the refused value would show up
        // here.
        EXPECT_TRUE(column(observer(), QStringLiteral("SELECT idrefno FROM cmanhead")).isEmpty());
    }
    try {
        Sql::exec(db(), QStringLiteral("SELECT nosuchcolumn FROM cmanhead"));
        ADD_FAILURE() << "ran";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Database error: Unknown column")))
            << str(error.message());
    }
}

} // namespace

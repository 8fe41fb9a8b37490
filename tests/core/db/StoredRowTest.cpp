/*
 * Tests StoredRow as a snapshot of one row: read() fetches the row matching a where clause and
 * bound key, exists() tells whether it was found, and sameAs() compares two snapshots. Each case
 * resets cmanhead to one row, reads it, lets the observer session write or not, then reads it
 * again. sameAs must hold only when no column differs in value or in being NULL and the row is
 * still there.
 */
#include "db/StoredRow.h"
#include "support/ManifestTestDb.h"

#include <functional>

namespace {

using manifesttest::ManifestTestDb;

class StoredRowTest : public ManifestTestDb
{
};

// A row read at opening against the same row read at saving, after another
// session did (or did not) write to it.
TEST_F(StoredRowTest, TellsAChangeOfAnyColumnFromNone)
{
    const QString where = QStringLiteral("idrefno = :idrefno");
    const QVariantMap key { { QStringLiteral("idrefno"), QStringLiteral("AB01000000001") } };
    const struct
    {
        const char *name;
        const char *change; // by the other session; nullptr for none
        bool same;
    } cases[] = {
        { "nothing written", nullptr, true },
        { "the same values written again", "UPDATE cmanhead SET idstatus = 'N'", true },
        { "one column changed", "UPDATE cmanhead SET idjobno = 'J-2'", false },
        { "a column emptied", "UPDATE cmanhead SET idjobno = ''", false },
        { "NULL replaced by an empty text", "UPDATE cmanhead SET idgdate = ''", false },
        { "the row deleted", "DELETE FROM cmanhead", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sql::exec(db(), QStringLiteral("DELETE FROM cmanhead"));
        insert(QStringLiteral("cmanhead"),
            { { QStringLiteral("idrefno"), key.first() }, { QStringLiteral("idstatus"), "N" },
                { QStringLiteral("idjobno"), "J-1" } });
        const StoredRow loaded = StoredRow::read(db(), QStringLiteral("cmanhead"), where, key);
        ASSERT_TRUE(loaded.exists());
        if (c.change)
            Sql::exec(observer(), QString::fromUtf8(c.change));
        EXPECT_EQ(loaded.sameAs(StoredRow::read(db(), QStringLiteral("cmanhead"), where, key)), c.same);
    }
    // After the last case the row has been deleted, so a default StoredRow must compare equal to a
    // read that finds nothing.
    EXPECT_TRUE(StoredRow().sameAs(StoredRow::read(db(), QStringLiteral("cmanhead"), where, key)));
}

} // namespace

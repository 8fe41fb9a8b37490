/*
 * Checks that RecordSelection excludes chosen keys from what its select offers, even when the keys
 * hold quote and wildcard characters. The fixture puts every hostile key plus PLAIN in box BOXA
 * and one row in BOXB. ofBox builds a selection whose condition binds the box, and offered runs
 * statement() and returns the sorted idrefno values. without gives the expected sorted remainder.
 * Tests cover exclusion per key, the condition's own binding, removal by position, key order and
 * duplicates, and refused inputs.
 */
#include "db/RecordSelection.h"
#include "CoreError.h"
#include "support/ManifestTestDb.h"

namespace {

using manifesttest::ManifestTestDb;

// Keys a user could never type into a reference number, each one able to
// change a statement that had it spliced in.
const QStringList hostileKeys { QStringLiteral("O'BRIEN-1"), QStringLiteral("a\\b"), QStringLiteral("50%"),
    QStringLiteral("' or 1=1 -- "), QStringLiteral("_"), QStringLiteral("x\"y"), QStringLiteral("') or ('1'='1") };

class RecordSelectionTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        ManifestTestDb::SetUp();
        // Eight rows in BOXA and one, OTHERBOX1, in BOXB.
        for (const QString &key : hostileKeys + QStringList { QStringLiteral("PLAIN") })
            insert(
                QStringLiteral("cmanhead"), { { QStringLiteral("idrefno"), key }, { QStringLiteral("idbox"), box } });
        insert(QStringLiteral("cmanhead"),
            { { QStringLiteral("idrefno"), QStringLiteral("OTHERBOX1") }, { QStringLiteral("idbox"), otherBox } });
    }

    RecordSelection ofBox(const QString &boxId)
    {
        return RecordSelection(QStringLiteral("select * from cmanhead"), QStringLiteral("where (idbox = :idbox)"),
            { { QStringLiteral("idbox"), boxId } }, QStringLiteral("idrefno"));
    }

    QStringList offered(const RecordSelection &selection)
    {
        const RecordSelection::Statement statement = selection.statement();
        QStringList keys;
        QSqlQuery query = Sql::exec(db(), statement.sql, statement.params);
        while (query.next())
            keys << query.value(QStringLiteral("idrefno")).toString();
        keys.sort();
        return keys;
    }

    static QStringList without(QStringList keys, const QStringList &removed)
    {
        for (const QString &key : removed)
            keys.removeAll(key);
        keys.sort();
        return keys;
    }

    const QString box = QStringLiteral("BOXA");
    const QString otherBox = QStringLiteral("BOXB");
    const QStringList allOfBox = hostileKeys + QStringList { QStringLiteral("PLAIN") };
};

TEST_F(RecordSelectionTest, HostileKeysExcludeOnlyTheirOwnRecord)
{
    for (const QString &key : hostileKeys) {
        SCOPED_TRACE(str(key));
        RecordSelection selection = ofBox(box);
        // add returns how many keys it newly took; each hostile key must hide only its own row, so
        // quotes, backslash, % and _ match only as themselves.
        ASSERT_EQ(selection.add({ key }), 1);
        EXPECT_EQ(strs(offered(selection)), strs(without(allOfBox, { key })));
    }
    RecordSelection all = ofBox(box);
    all.add(hostileKeys);
    // With every hostile key chosen, only PLAIN is left.
    EXPECT_EQ(strs(offered(all)), std::vector<std::string> { "PLAIN" });
}

TEST_F(RecordSelectionTest, TheConditionKeepsOtherRecordsOutWhateverItsValue)
{
    EXPECT_EQ(strs(offered(ofBox(otherBox))), std::vector<std::string> { "OTHERBOX1" });
    // A box value shaped like an injection matches no box, so nothing is offered.
    EXPECT_TRUE(offered(ofBox(QStringLiteral("x') or ('1'='1"))).isEmpty());

    // Without a condition the exclusion begins the condition itself.
    RecordSelection everything(QStringLiteral("select * from cmanhead"), QString(), {}, QStringLiteral("idrefno"));
    // Both keys are excluded from all nine rows, so OTHERBOX1 is gone from the result as well as
    // PLAIN.
    everything.add({ QStringLiteral("PLAIN"), QStringLiteral("OTHERBOX1") });
    EXPECT_EQ(strs(offered(everything)), strs(without(allOfBox, { QStringLiteral("PLAIN") })));
}

TEST_F(RecordSelectionTest, RemovingKeysBringsTheirRecordsBack)
{
    RecordSelection selection = ofBox(box);
    selection.add(allOfBox);
    EXPECT_TRUE(offered(selection).isEmpty());
    // Positions index the key list, so removing 0 and 2 brings back the first and third hostile
    // keys.
    selection.removeAt({ 0, 2 });
    EXPECT_EQ(strs(offered(selection)), strs(without(QStringList { hostileKeys.at(0), hostileKeys.at(2) }, {})));
    // Six keys remain after that; positions 0 to 5 cover them, the rest are ignored, and every row
    // of the box returns.
    selection.removeAt({ 0, 1, 2, 3, 4, 5, 6, 7 });
    EXPECT_TRUE(selection.keys().isEmpty());
    EXPECT_EQ(strs(offered(selection)), strs(without(allOfBox, {})));
}

TEST(RecordSelection, KeysKeepTheirOrderAndComeOnce)
{
    RecordSelection selection(QStringLiteral("select * from decl"), QStringLiteral("where (STATUS = 'N')"), {},
        QStringLiteral("referenceNo"));
    // Keys are trimmed, and empty or blank ones are dropped, so two are taken; the second call
    // takes only K3, because K1 is already chosen and K3 repeats.
    EXPECT_EQ(selection.add({ QStringLiteral(" K2 "), QStringLiteral("K1"), QString(), QStringLiteral("  ") }), 2);
    EXPECT_EQ(selection.add({ QStringLiteral("K1"), QStringLiteral("K3"), QStringLiteral("K3") }), 1);
    EXPECT_EQ(strs(selection.keys()), (std::vector<std::string> { "K2", "K1", "K3" }));

    // Positions outside and repeated positions are harmless.
    selection.removeAt({ 1, 1, 7, -1 });
    EXPECT_EQ(strs(selection.keys()), (std::vector<std::string> { "K2", "K3" }));
    // A removed key can be chosen again, at the end.
    selection.add({ QStringLiteral("K1") });
    EXPECT_EQ(strs(selection.keys()), (std::vector<std::string> { "K2", "K3", "K1" }));
}

TEST(RecordSelection, RefusesWhatCannotMakeAStatement)
{
    // An empty base select, a blank key field, and a condition using the parameter name chosenKey0
    // each throw InputError.
    EXPECT_THROW(RecordSelection(QString(), QString(), {}, QStringLiteral("idrefno")), InputError);
    EXPECT_THROW(
        RecordSelection(QStringLiteral("select * from cmanhead"), QString(), {}, QStringLiteral(" ")), InputError);
    EXPECT_THROW(RecordSelection(QStringLiteral("select * from cmanhead"), QStringLiteral("where (a = :chosenKey0)"),
                     { { QStringLiteral("chosenKey0"), 1 } }, QStringLiteral("idrefno")),
        InputError);
}

} // namespace

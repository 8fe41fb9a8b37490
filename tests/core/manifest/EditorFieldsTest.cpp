#include "manifest/HeaderFields.h"
#include "manifest/ItemFields.h"
#include "masterdata/MasterDataStore.h"
#include "support/ManifestTestDb.h"

#include <QSet>
#include <QSqlRecord>

using namespace manifesttest;

namespace {

class EditorFieldsTest : public ManifestTestDb
{
};

// A field whose column the schema lacks would fail only when a clerk saves;
// two fields on one column or one control name would show one and store the other.
TEST_F(EditorFieldsTest, EveryFieldNamesAColumnOfItsTableAndAControlOfItsOwn)
{
    const struct
    {
        const char *table;
        const QList<EditorField> &fields;
    } tables[] = { { "cmanhead", HeaderFields() }, { "cmandetail", ItemFields() } };
    for (const auto &t : tables) {
        const QSqlRecord columns = db().record(QString::fromLatin1(t.table));
        QSet<QString> seenColumns, seenControls;
        for (const EditorField &field : t.fields) {
            for (const QString &column : { field.column, field.indexColumn, field.nameColumn }) {
                if (!column.isEmpty()) {
                    EXPECT_TRUE(columns.contains(column)) << t.table << ": " << str(column);
                }
            }
            EXPECT_FALSE(seenColumns.contains(field.column)) << str(field.column);
            EXPECT_FALSE(seenControls.contains(field.control)) << str(field.control);
            seenColumns.insert(field.column);
            seenControls.insert(field.control);
            if (field.kind == FieldKind::List) {
                EXPECT_TRUE(field.values.isEmpty() || field.values.size() == field.items.size()) << str(field.column);
            }
        }
    }
}

// A party travels between the party tables, its record and an item's columns
// without losing or swapping a value.
TEST(ItemParties, ARecordTravelsThroughTheItemColumnsAndThePartyRowWhole)
{
    TADDParam party;
    int n = 0;
    for (QString *member : { &party.code, &party.taxno, &party.branch, &party.name, &party.cpname, &party.street,
             &party.district, &party.subprovince, &party.province, &party.postcode, &party.country, &party.countrytxt })
        *member = QStringLiteral("value %1").arg(++n);
    const auto same = [](const TADDParam &a, const TADDParam &b) {
        return MasterDataStore::partyRow(a) == MasterDataStore::partyRow(b);
    };
    EXPECT_TRUE(same(MasterDataStore::partyOf(MasterDataStore::partyRow(party)), party));
    for (const ItemParty &page : ItemParties()) {
        const QVariantMap values = ItemValuesOfParty(party, page.column);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            EXPECT_NE(FieldOf(ItemFields(), it.key()), nullptr) << str(it.key());
        EXPECT_TRUE(same(PartyOfItem(values, page.column), party)) << str(page.column);
    }
}

} // namespace

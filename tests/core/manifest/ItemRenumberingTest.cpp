/*
 * Tests deleting, renumbering and paging manifest items against a test database. Each item is
 * seeded through addItem as one cmandetail row plus matching dgdtail and ctndtail rows, so
 * numbered can compare the three tables row for row after DeleteManifestItems or RenumberItems.
 * ItemsNeedRenumbering is checked before and after each change. A second manifest holding the same
 * item numbers is seeded alongside to show that changes stay inside the named manifest. The last
 * case reads items through ManifestItemPages with page sizes smaller than, equal to and below the
 * item count.
 */
#include "manifest/ItemRenumbering.h"
#include "manifest/ManifestItemPages.h"
#include "support/ManifestTestDb.h"

using namespace manifesttest;

namespace {

// The two reference numbers differ only in their last digit; rows under other share item numbers
// with refno, so any change that leaks across manifests shows up.
const QString refno = QStringLiteral("ABCD000000001");
const QString other = QStringLiteral("ABCD000000002");

// Fixture whose helpers seed rows and read them back as "item:name" texts for comparison.
class ItemRenumberingTest : public ManifestTestDb
{
protected:
    // An item with one dangerous-goods and one container line named name.
    void addItem(const QString &manifest, const QString &item, const QString &name)
    {
        // The name goes into each table's own descriptive column and stays put while iditem
        // changes, so a renumbered row still shows which item it came from; every seeded item
        // starts with idlastitem N.
        insert(QStringLiteral("cmandetail"),
            { { "idrefno", manifest }, { "iditem", item }, { "iddscgoods", name }, { "idlastitem", "N" } });
        insert(QStringLiteral("dgdtail"), { { "idrefno", manifest }, { "iditem", item }, { "idcode", name } });
        insert(QStringLiteral("ctndtail"), { { "idrefno", manifest }, { "iditem", item }, { "idconno", name } });
    }
    // Each number doubles as its name, so after renumbering an item reads as "new:old", e.g.
    // "0002:0005".
    void addItems(const QString &manifest, const QStringList &numbers)
    {
        for (const QString &item : numbers)
            addItem(manifest, item, item);
    }

    // "item:name" of each table's rows of the manifest, by name.
    std::vector<std::string> numbered(const char *table, const char *name, const QString &manifest = refno)
    {
        // %1 is the table and %2 its name column; sorting by name then id keeps the order fixed
        // while iditem values are being rewritten.
        return strs(column(observer(),
            QStringLiteral("SELECT CONCAT(iditem, ':', %2) FROM %1 WHERE idrefno = :r ORDER BY %2, id")
                .arg(QString::fromLatin1(table), QString::fromLatin1(name)),
            { { QStringLiteral("r"), manifest } }));
    }
};

// Deleting removes the item from all three tables, moves the last-item mark and leaves a gap that
// must be reported; renumbering then closes it.
TEST_F(ItemRenumberingTest, DeletingSelectedItemsTakesTheirLinesAndAsksForRenumbering)
{
    // Five consecutive numbers ending at the count (5), so no renumbering is needed yet.
    addItems(refno, { "0001", "0002", "0003", "0004", "0005" });
    // This 0002 belongs to the other manifest and must survive the deletion of refno's 0002.
    addItems(other, { "0002" });
    EXPECT_FALSE(ItemsNeedRenumbering(db(), refno));

    // Removing 0002 to 0004 leaves 0001 and 0005: two items whose last number is 5.
    DeleteManifestItems(db(), refno, { "0002", "0003", "0004" });
    for (const auto &[table, name] :
        { std::pair { "cmandetail", "iddscgoods" }, { "dgdtail", "idcode" }, { "ctndtail", "idconno" } })
        EXPECT_EQ(numbered(table, name), (std::vector<std::string> { "0001:0001", "0005:0005" })) << table;
    EXPECT_EQ(numbered("cmandetail", "iddscgoods", other), (std::vector<std::string> { "0002:0002" }));
    // The mark moves to the highest remaining item: 0005 becomes Y, and 0001 stays N.
    EXPECT_EQ(strs(column(observer(),
                  QStringLiteral("SELECT CONCAT(iditem, idlastitem) FROM cmandetail "
                                 "WHERE idrefno = :r ORDER BY iditem"),
                  { { QStringLiteral("r"), refno } })),
        (std::vector<std::string> { "0001N", "0005Y" }));
    // Last number 5 against a count of 2, so renumbering is now needed.
    EXPECT_TRUE(ItemsNeedRenumbering(db(), refno));

    // 0005 becomes 0002 in every table, as its unchanged name column shows, and the last number
    // equals the count again.
    RenumberItems(db(), refno);
    for (const auto &[table, name] :
        { std::pair { "cmandetail", "iddscgoods" }, { "dgdtail", "idcode" }, { "ctndtail", "idconno" } })
        EXPECT_EQ(numbered(table, name), (std::vector<std::string> { "0001:0001", "0002:0005" })) << table;
    // After renumbering the question is gone, and the other manifest's rows are unchanged.
    EXPECT_FALSE(ItemsNeedRenumbering(db(), refno));
    EXPECT_EQ(numbered("cmandetail", "iddscgoods", other), (std::vector<std::string> { "0002:0002" }));
}

// Renumbering is needed exactly when the highest item number is not the item count.
TEST_F(ItemRenumberingTest, QuestionOnlyWhenTheLastNumberIsNotTheCount)
{
    struct Case
    {
        QStringList items;
        bool needed;
    };
    // A gap (0002,0003: last 2, count 2 but starting at 2), a duplicate (0001,0001: last 1, count
    // 2) and a non-numeric number (00A2) all need renumbering; an empty manifest and a run from
    // 0001 ending at the count do not.
    const Case cases[] = {
        { {}, false },
        { { "0001", "0002", "0003" }, false },
        { { "0001", "0002" }, false }, // the last of three deleted
        { { "0002", "0003" }, true },
        { { "0001", "0001" }, true },
        { { "0001", "00A2" }, true },
    };
    int n = 0;
    for (const Case &c : cases) {
        // A fresh manifest per case, its counter zero-padded to nine digits, e.g. the first case
        // gets ABCD000000001, so no case sees another's rows.
        const QString manifest = QStringLiteral("ABCD%1").arg(++n, 9, 10, QChar(u'0'));
        addItems(manifest, c.items);
        EXPECT_EQ(ItemsNeedRenumbering(db(), manifest), c.needed) << str(c.items.join(u','));
    }
}

// Sorted by old number (0004 < 0009 = 0009 < 0012), the items get 0001, 0002, 0002 and 0003: the
// two 0009 rows share 0002, and 0012 closes up to 0003.
TEST_F(ItemRenumberingTest, EqualNumbersShareTheNewOneAndStrayLinesKeepTheirs)
{
    addItem(refno, "0009", "a");
    addItem(refno, "0004", "b");
    addItem(refno, "0009", "c");
    addItem(refno, "0012", "d");
    // A dangerous-goods line for item 0007, which has no cmandetail row; it keeps its number after
    // renumbering.
    insert(QStringLiteral("dgdtail"), { { "idrefno", refno }, { "iditem", "0007" }, { "idcode", "zz" } });
    // Renumbering is checked in entry order by name: a, b, c, d, then the stray zz line.
    RenumberItems(db(), refno);
    EXPECT_EQ(
        numbered("cmandetail", "iddscgoods"), (std::vector<std::string> { "0002:a", "0001:b", "0002:c", "0003:d" }));
    EXPECT_EQ(numbered("dgdtail", "idcode"),
        (std::vector<std::string> { "0002:a", "0001:b", "0002:c", "0003:d", "0007:zz" }));
    EXPECT_EQ(numbered("ctndtail", "idconno"), (std::vector<std::string> { "0002:a", "0001:b", "0002:c", "0003:d" }));
}

// Seven items in mixed order, with three 0003s; at page size 3 they split as 0001,0002,0003 |
// 0003,0003,0004 | 0005, so the 0003s cross a page boundary.
TEST_F(ItemRenumberingTest, ItemPagesReadAPageAtATimeInItemOrder)
{
    // Equal numbers across a page boundary are neither lost nor read twice.
    addItems(refno, { "0005", "0001", "0003", "0003", "0003", "0002", "0004" });
    addItems(other, { "0001" });
    // The other manifest's 0001 must not appear among refno's rows.
    ManifestItemPages pages(db());
    // With page size 3, open reads only the first page, so more rows remain to fetch.
    pages.setPageSize(3);
    pages.open(refno);
    EXPECT_EQ(pages.rowCount(), 3);
    EXPECT_TRUE(pages.canFetchMore({}));
    QStringList read;
    // Each fetchMore appends the next page until all seven rows are in, in item order.
    while (pages.canFetchMore({}))
        pages.fetchMore({});
    for (int row = 0; row < pages.rowCount(); ++row)
        read << pages.text(row, QStringLiteral("iditem"));
    EXPECT_EQ(str(read.join(u',')), "0001,0002,0003,0003,0003,0004,0005");
    // The model exposes eight columns, with iditem as the header of column 1.
    EXPECT_EQ(pages.columnCount(), 8);
    EXPECT_EQ(str(pages.headerData(1, Qt::Horizontal).toString()), "iditem");

    pages.setPageSize(7); // exactly one page: nothing more to read
    pages.open(refno);
    EXPECT_EQ(pages.rowCount(), 7);
    EXPECT_FALSE(pages.canFetchMore({}));

    // At page size 2, fetchAll reads all four pages, giving 2 + 2 + 2 + 1 rows.
    pages.setPageSize(2);
    pages.open(refno);
    pages.fetchAll();
    EXPECT_EQ(pages.rowCount(), 7);

    // An empty reference number opens an empty model with nothing left to fetch.
    pages.open(QString());
    EXPECT_EQ(pages.rowCount(), 0);
    EXPECT_FALSE(pages.canFetchMore({}));
}

} // namespace

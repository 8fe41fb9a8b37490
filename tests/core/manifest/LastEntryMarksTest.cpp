/*
 * Tests the functions that renew last-entry marks: AddLastCManDetail for a manifest's items,
 * AddLastCTDetail and AddLastDGDetail for one item's container and dangerous-goods lines, and
 * RenewManifestMarks for a whole manifest. Seeded marks start stale (Y, N, NULL or an unexpected
 * value) and are read back through observer, either per table as "item:mark" or across all tables
 * by table letter and id. RenewManifestMarks must give the same marks as calling the item
 * functions and the per-item line functions on the same data. That includes item numbers that only
 * the database's comparison treats as equal.
 */
#include "manifest/LastEntryMarks.h"
#include "db/TransactionGuard.h"
#include "support/ManifestTestDb.h"

#include <functional>

using namespace manifesttest;

namespace {

using Texts = std::vector<std::string>;

// otherManifest holds rows with the same item numbers, whose marks must never change.
const QString manifest = QStringLiteral("ABCD000000001");
const QString otherManifest = QStringLiteral("ABCD000000002");

class LastEntryMarksTest : public ManifestTestDb
{
protected:
    void addItem(const QString &idrefno, const QString &iditem, const QVariant &mark)
    {
        insert(QStringLiteral("cmandetail"),
            { { QStringLiteral("idrefno"), idrefno }, { QStringLiteral("iditem"), iditem },
                { QStringLiteral("iddscgoods"), QString::fromUtf8("ผ้าไหม") }, { QStringLiteral("idlastitem"), mark } });
    }
    // Line rows carry only their keys and a mark.
    void addLine(const QString &table, const QString &idrefno, const QString &iditem, const QVariant &mark)
    {
        insert(table,
            { { QStringLiteral("idrefno"), idrefno }, { QStringLiteral("iditem"), iditem },
                { QStringLiteral("idlast"), mark } });
    }
    // Committed marks in entry order, "item:mark"; all items when iditem is empty.
    Texts marks(const QString &table, const QString &idrefno, const QString &iditem = {})
    {
        // Items keep their mark in idlastitem, lines in idlast.
        const QString mark = table == u"cmandetail" ? QStringLiteral("idlastitem") : QStringLiteral("idlast");
        return strs(column(observer(),
            QStringLiteral("SELECT CONCAT(iditem, ':', IFNULL(%1, '-')) FROM %2 "
                           "WHERE idrefno = :r AND (:i = '*' OR iditem = :i) ORDER BY id")
                .arg(mark, table),
            { { QStringLiteral("r"), idrefno },
                { QStringLiteral("i"), iditem.isEmpty() ? QStringLiteral("*") : iditem } }));
    }
    // Every mark of every table, by table and id.
    Texts allMarks()
    {
        // The prefixes I, C and D tag the table, and the id tells rows apart; restore parses this
        // format back.
        return strs(column(observer(),
            QStringLiteral("SELECT CONCAT('I', id, '=', IFNULL(idlastitem, '-')) FROM cmandetail UNION ALL "
                           "SELECT CONCAT('C', id, '=', IFNULL(idlast, '-')) FROM ctndtail UNION ALL "
                           "SELECT CONCAT('D', id, '=', IFNULL(idlast, '-')) FROM dgdtail")));
    }
    // Marks after renewing item by item (from the stored marks), then the
    // stored marks again.
    Texts renewItemByItem(const QString &idrefno)
    {
        const Texts initial = allMarks();
        // The renewal runs on db() inside a transaction that is never committed, so the stored
        // marks stay as they were.
        TransactionGuard transaction(db());
        AddLastCManDetail(db(), idrefno);
        for (const QString &item : column(db(), QStringLiteral("SELECT iditem FROM cmandetail WHERE idrefno = :r"),
                 { { QStringLiteral("r"), idrefno } })) {
            AddLastCTDetail(db(), idrefno, item);
            AddLastDGDetail(db(), idrefno, item);
        }
        // Read on db(), within the open transaction, so the uncommitted renewed marks are visible.
        const Texts renewed = strs(column(db(),
            QStringLiteral("SELECT CONCAT('I', id, '=', IFNULL(idlastitem, '-')) FROM cmandetail UNION ALL "
                           "SELECT CONCAT('C', id, '=', IFNULL(idlast, '-')) FROM ctndtail UNION ALL "
                           "SELECT CONCAT('D', id, '=', IFNULL(idlast, '-')) FROM dgdtail")));
        // Left uncommitted: the guard rolls it back.
        EXPECT_EQ(allMarks(), initial);
        return renewed;
    }
    // Mark values used when seeding.
    QString y = QStringLiteral("Y"), n = QStringLiteral("N");
};

TEST_F(LastEntryMarksTest, ItemMarkGoesToTheHighestItemNumber)
{
    // Stale marks include two Y marks and a NULL.
    addItem(manifest, QStringLiteral("0010"), y);
    addItem(manifest, QStringLiteral("0002"), QVariant());
    addItem(manifest, QStringLiteral("0009"), y);
    addItem(manifest, QStringLiteral("0001"), n);
    addItem(otherManifest, QStringLiteral("0001"), y);
    addItem(otherManifest, QStringLiteral("0002"), y);

    // Only the highest number, 0010, keeps Y, and the NULL becomes N; the other manifest's two Y
    // marks are untouched.
    AddLastCManDetail(db(), manifest);
    EXPECT_EQ(marks(QStringLiteral("cmandetail"), manifest), Texts({ "0010:Y", "0002:N", "0009:N", "0001:N" }));
    EXPECT_EQ(marks(QStringLiteral("cmandetail"), otherManifest), Texts({ "0001:Y", "0002:Y" }));

    // A manifest without items: nothing is written.
    const Texts before = allMarks();
    // A reference number with no items.
    AddLastCManDetail(db(), QStringLiteral("ABCD000000003"));
    EXPECT_EQ(allMarks(), before);
}

TEST_F(LastEntryMarksTest, LineMarkGoesToTheLineEnteredLast)
{
    using Renew = std::function<void(const QSqlDatabase &, const QString &, const QString &)>;
    // Both line tables are renewed the same way, so one loop checks both with the same seeds.
    const std::pair<QString, Renew> cases[] = {
        { QStringLiteral("ctndtail"), AddLastCTDetail },
        { QStringLiteral("dgdtail"), AddLastDGDetail },
    };
    const QString item = QStringLiteral("0001"), otherItem = QStringLiteral("0002");
    for (const auto &[table, renew] : cases) {
        SCOPED_TRACE(str(table));
        // Lines are interleaved across items and manifests; the Y on 0001's second line is already
        // right, and the other manifest's lines start as Y.
        addLine(table, manifest, item, n);
        addLine(table, manifest, otherItem, n);
        addLine(table, manifest, item, y);
        addLine(table, otherManifest, item, y);
        addLine(table, manifest, otherItem, n);
        addLine(table, otherManifest, item, y);
        renew(db(), manifest, item);
        EXPECT_EQ(marks(table, manifest, item), Texts({ "0001:N", "0001:Y" }));

        // A later line of 0001 takes the mark from the earlier Y: the mark follows entry order by
        // id, not the stored values.
        addLine(table, manifest, item, n); // the third line
        renew(db(), manifest, item);
        EXPECT_EQ(marks(table, manifest, item), Texts({ "0001:N", "0001:N", "0001:Y" }));
        // Renewing one item leaves other items' and other manifests' lines alone, even their stale
        // marks.
        EXPECT_EQ(marks(table, manifest, otherItem), Texts({ "0002:N", "0002:N" }));
        EXPECT_EQ(marks(table, otherManifest), Texts({ "0001:Y", "0001:Y" }));

        const Texts before = allMarks();
        // An item number with no lines writes nothing.
        renew(db(), manifest, QStringLiteral("0003"));
        EXPECT_EQ(allMarks(), before);
    }
}

TEST_F(LastEntryMarksTest, RenewingAManifestEqualsRenewingItemByItem)
{
    // Cycles Y, N, NULL and X over every seeded row in turn, so marks start stale in every way.
    const QVariant stale[] = { y, n, QVariant(), QStringLiteral("X") };
    int k = 0;
    auto next = [&] { return stale[k++ % 4]; };
    for (const char *item : { "0003", "0001", "0005", "0002", "0004" })
        addItem(manifest, QString::fromLatin1(item), next());
    addItem(otherManifest, QStringLiteral("0001"), next());
    // Lines entered across items; 0004 has none, 0009 has no item row.
    for (const QString &table : { QStringLiteral("ctndtail"), QStringLiteral("dgdtail") })
        for (const char *item : { "0002", "0001", "0002", "0005", "0001", "0003", "0002", "0009", "0005", "0009" }) {
            // Each line of the manifest is followed by a line for the other manifest, whose marks
            // must not change.
            addLine(table, manifest, QString::fromLatin1(item), next());
            addLine(table, otherManifest, QStringLiteral("0001"), next());
        }
    addLine(QStringLiteral("ctndtail"), manifest, QStringLiteral("0004"), y); // dgdtail only: 0004 without lines
    const Texts initial = allMarks();
    // Writes the recorded marks back by table letter and id, so the whole-manifest renewal starts
    // from the same stale state; "-" from allMarks turns back into NULL.
    auto restore = [&] {
        for (const std::string &text : initial) {
            const QString entry = QString::fromStdString(text);
            const QString table = entry.startsWith(u'I') ? QStringLiteral("cmandetail")
                : entry.startsWith(u'C')                 ? QStringLiteral("ctndtail")
                                                         : QStringLiteral("dgdtail");
            const QString column = entry.startsWith(u'I') ? QStringLiteral("idlastitem") : QStringLiteral("idlast");
            // For example, "C12=Y" gives table ctndtail, column idlast, mark Y and id 12.
            const QString mark = entry.section(u'=', 1);
            Sql::exec(db(), QStringLiteral("UPDATE %1 SET %2 = :m WHERE id = :id").arg(table, column),
                { { QStringLiteral("m"), mark == u"-" ? QVariant() : QVariant(mark) },
                    { QStringLiteral("id"), entry.mid(1).section(u'=', 0, 0).toInt() } });
        }
        ASSERT_EQ(allMarks(), initial);
    };

    // Reference result: first the item marks, then each item's two line tables.
    AddLastCManDetail(db(), manifest);
    for (const QString &item : column(db(), QStringLiteral("SELECT iditem FROM cmandetail WHERE idrefno = :r"),
             { { QStringLiteral("r"), manifest } })) {
        AddLastCTDetail(db(), manifest, item);
        AddLastDGDetail(db(), manifest, item);
    }
    const Texts itemByItem = allMarks();
    // Ensures the renewal changed something, so the comparison below is not between two untouched
    // states.
    ASSERT_NE(itemByItem, initial);

    restore();
    RenewManifestMarks(db(), manifest);
    EXPECT_EQ(allMarks(), itemByItem);

    const Texts before = allMarks();
    // An unknown manifest is left alone.
    RenewManifestMarks(db(), QStringLiteral("ABCD000000003"));
    EXPECT_EQ(allMarks(), before);
}

// Item numbers match as the database compares them: without regard to letter
// case or trailing blanks, Thai letters by their sort weights.
TEST_F(LastEntryMarksTest, RenewingAManifestMatchesItemNumbersAsTheDatabaseDoes)
{
    const struct
    {
        const char *what;
        std::vector<const char *> items;
        std::vector<const char *> lines; // item numbers of the lines in entry order
    } cases[] = {
        { "letter case", { "a1", "A2" }, { "A1", "a1", "a2", "A1" } },
        { "trailing blank", { "0001", "0002 " }, { "0001 ", "0002", "0001", "0002 " } },
        { "leading blank", { " 001", "001" }, { "001", " 001", "001" } },
        { "Thai letters", { "ก", "ข" }, { "ข", "ก", "ข", "ก" } },
        { "Thai vowel order", { "เก" }, { "กเ", "เก", "กเ" } },
        { "shared item number", { "0001", "0001", "0002" }, { "0001", "0002", "0001" } },
        { "line without item", { "0001" }, { "0001", "0009", "0001", "0009" } },
    };
    int refno = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own manifest, starting from ABCD000000010.
        const QString manifest = QStringLiteral("ABCD%1").arg(refno++, 9, 10, QLatin1Char('0'));
        // k continues from the items into the lines, so the lines do not restart the stale cycle.
        const QVariant stale[] = { y, n, QVariant() };
        int k = 0;
        for (const char *item : c.items)
            addItem(manifest, QString::fromUtf8(item), stale[k++ % 3]);
        for (const QString &table : { QStringLiteral("ctndtail"), QStringLiteral("dgdtail") })
            for (const char *item : c.lines)
                addLine(table, manifest, QString::fromUtf8(item), stale[k++ % 3]);

        // The item-by-item result is computed on db() and rolled back, then compared with the
        // committed result of RenewManifestMarks.
        const Texts expected = renewItemByItem(manifest);
        RenewManifestMarks(db(), manifest);
        EXPECT_EQ(allMarks(), expected);
    }
}

} // namespace

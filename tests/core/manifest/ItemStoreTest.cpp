/*
 * Tests ItemStore, which saves, numbers, copies and removes manifest items and adds and deletes
 * their container and dangerous-goods lines. SetUp stores a header for the manifest, because a
 * save into a manifest without one must fail. The helpers read committed rows through observer()
 * as compact "iditem:mark:status" or "iditem:values:idlast" texts, so each test can compare a
 * whole table at once. The cases cover numbering after the last item up to 9999, two concurrent
 * sessions, conflicts on save with an overwrite option, hostile or oversized text, and how
 * removing items, copying them and changing lines move the last-entry marks.
 */
#include "manifest/ItemStore.h"
#include "support/ManifestTestDb.h"

#include <QSqlQuery>
#include <atomic>
#include <thread>

using namespace manifesttest;

namespace {

using Texts = std::vector<std::string>;

// Every test works on this one manifest, whose header SetUp stores.
const QString manifest = QStringLiteral("ABCD000000001");
const QString user = QStringLiteral("clerk");
const QString box = QStringLiteral("ABCD");

class ItemStoreTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        ManifestTestDb::SetUp();
        // The stored header that saving requires, with header status N.
        manifestseed::addManifest(db(), manifest, box, QStringLiteral("N"));
    }
    void addItem(const QString &iditem, const QVariant &mark = QStringLiteral("N"))
    {
        // Seeds an item directly, bypassing ItemStore, with status A, idhbl "HBL-" plus its
        // number, and the given idlastitem mark.
        insert(QStringLiteral("cmandetail"),
            { { QStringLiteral("idrefno"), manifest }, { QStringLiteral("iditem"), iditem },
                { QStringLiteral("idhbl"), u8("HBL-") + iditem }, { QStringLiteral("idstatus"), QStringLiteral("A") },
                { QStringLiteral("idlastitem"), mark } });
    }
    void addLine(const QString &table, const QString &iditem, const QVariantMap &values)
    {
        // Keys and a starting idlast of N are set last, so they override anything in values.
        QVariantMap row = values;
        row.insert(QStringLiteral("idrefno"), manifest);
        row.insert(QStringLiteral("iditem"), iditem);
        row.insert(QStringLiteral("idlast"), QStringLiteral("N"));
        insert(table, row);
    }
    // Committed items as "iditem:idlastitem:idstatus".
    Texts items()
    {
        return strs(column(observer(),
            QStringLiteral("SELECT CONCAT(iditem, ':', IFNULL(idlastitem, '-'), ':', IFNULL(idstatus, '-')) "
                           "FROM cmandetail WHERE idrefno = :r ORDER BY iditem, id"),
            { { QStringLiteral("r"), manifest } }));
    }
    // Committed lines of a table as "iditem:values:idlast", in entry order.
    Texts lines(const QString &table)
    {
        // Container lines show number/size/type and dangerous-goods lines show code/IMO/UNDG;
        // NULLs become empty, so a line holding only idimo 3 reads "/3/".
        const QString values = table == u"ctndtail"
            ? QStringLiteral("CONCAT_WS('/', IFNULL(idconno, ''), IFNULL(idconsize, ''), IFNULL(idcontype, ''))")
            : QStringLiteral("CONCAT_WS('/', IFNULL(idcode, ''), IFNULL(idimo, ''), IFNULL(idundg, ''))");
        return strs(column(observer(),
            QStringLiteral("SELECT CONCAT(iditem, ':', %1, ':', IFNULL(idlast, '-')) FROM %2 WHERE idrefno = :r "
                           "ORDER BY id")
                .arg(values, table),
            { { QStringLiteral("r"), manifest } }));
    }
    // Field values for a save; the hbl argument varies so that rows can be told apart.
    QVariantMap someValues(const QString &hbl = QStringLiteral("HBL-1"))
    {
        return { { QStringLiteral("idhbl"), hbl }, { QStringLiteral("idgross"), 1250.5 },
            { QStringLiteral("idpackage"), 12 }, { QStringLiteral("idcargotype"), u8("1-General") },
            { QStringLiteral("idcargotypeindex"), 0 }, { QStringLiteral("idspname"), u8("บริษัท ส่งออก จำกัด") } };
    }
};

TEST_F(ItemStoreTest, NewItemsAreNumberedAfterTheLastOne)
{
    // An empty manifest gets 0001 for its first item.
    ItemStore store(db(), manifest);
    EXPECT_EQ(str(store.save({}, someValues(), {}, user, box).value(QStringLiteral("iditem")).toString()), "0001");
    // A seeded 0003 makes the next save take 0004 and skip 0002: new numbers follow the highest
    // number, not the count.
    addItem(QStringLiteral("0003"));
    const StoredRow saved = store.save({}, someValues(), {}, user, box);
    EXPECT_EQ(str(saved.value(QStringLiteral("iditem")).toString()), "0004");
    EXPECT_EQ(str(saved.value(QStringLiteral("iduserpg")).toString()), "clerk");
    EXPECT_EQ(saved.value(QStringLiteral("idgross")).toDouble(), 1250.5);
    // The new item gets status N and the mark Y, so the earlier saved 0001 has lost its mark; the
    // seeded 0003 keeps status A.
    EXPECT_EQ(items(), (Texts { "0001:N:N", "0003:N:A", "0004:Y:N" }));
    EXPECT_EQ(strs(store.itemNumbers()), (Texts { "0001", "0003", "0004" }));
}

TEST_F(ItemStoreTest, NoItemAfter9999AndNoneWithoutAStoredHeader)
{
    // With 9999 as the last item there is no number left for a save or a copy. Both throw
    // InputError, the save's message names 9999, and no row is added.
    addItem(QStringLiteral("9999"), QStringLiteral("Y"));
    ItemStore store(db(), manifest);
    try {
        store.save({}, someValues(), {}, user, box);
        FAIL() << "an item after 9999 was stored";
    } catch (const InputError &e) {
        EXPECT_TRUE(e.message().contains(u"9999")) << str(e.message());
    }
    EXPECT_THROW(store.copy(QStringLiteral("9999"), 1, user), InputError);
    EXPECT_EQ(items(), (Texts { "9999:Y:A" }));

    // This manifest has no stored header, so the save is refused and no item row is written.
    ItemStore unsaved(db(), QStringLiteral("ABCD000000099"));
    EXPECT_THROW(unsaved.save({}, someValues(), {}, user, box), InputError);
    EXPECT_TRUE(
        column(observer(), QStringLiteral("SELECT iditem FROM cmandetail WHERE idrefno = 'ABCD000000099'")).isEmpty());
}

TEST_F(ItemStoreTest, NumbersAndNeighbours)
{
    const struct
    {
        const char *last, *next;
    } numbers[] = { { "", "0001" }, { "0001", "0002" }, { "0099", "0100" }, { "9998", "9999" } };
    // nextNumber pads to four digits: "" gives 0001, 0099 gives 0100, and 9998 gives 9999.
    for (const auto &n : numbers)
        EXPECT_EQ(str(ItemStore::nextNumber(u8(n.last))), n.next) << n.last;
    // A last number that is not numeric is an input error.
    EXPECT_THROW(ItemStore::nextNumber(u8("X1")), InputError);

    const struct
    {
        const char *item;
        int step;
        const char *neighbour;
    } moves[] = { { "0003", 1, "0004" }, { "0003", -1, "0002" }, { "0001", -1, "" }, { "9999", 1, "" }, { "", 1, "" },
        { "A1", 1, "" } };
    // neighbour steps within 0001 to 9999; it returns empty past either end and for an empty or
    // non-numeric number.
    for (const auto &m : moves)
        EXPECT_EQ(str(ItemStore::neighbour(u8(m.item), m.step)), m.neighbour) << m.item << m.step;
}

// Two workstations add items to one manifest at the same moment, each on its
// own connection: every item gets its own number.
TEST_F(ItemStoreTest, ConcurrentNewItemsGetDistinctNumbers)
{
    // 15 saves in each of two sessions, 30 in all; the check at the end wants exactly 0001 to
    // 0030.
    constexpr int perSession = 15;
    std::atomic<int> ready { 0 };
    std::atomic<int> failures { 0 };
    // Each session opens its own DbConnection under a unique name, with the fixture's connection
    // parameters.
    const TDBConnectParam param = m_db.param();
    const auto session = [&](int n) {
        DbConnection connection(TestServer::uniqueName(QStringLiteral("session%1").arg(n)));
        if (!connection.open(param)) {
            ++failures;
            return;
        }
        ItemStore store(connection.database(), manifest);
        // Busy-waits until both sessions have a store, so that their saves overlap instead of
        // running one after the other.
        ++ready;
        while (ready < 2) { }
        for (int i = 0; i < perSession; ++i) {
            try {
                store.save({}, someValues(QStringLiteral("S%1-%2").arg(n).arg(i)), {}, user, box);
            } catch (const CoreError &) {
                ++failures;
            }
        }
    };
    std::thread first(session, 1);
    std::thread second(session, 2);
    first.join();
    second.join();
    EXPECT_EQ(failures, 0);
    const QStringList numbers
        = column(observer(), QStringLiteral("SELECT iditem FROM cmandetail WHERE idrefno = :r ORDER BY iditem"),
            { { QStringLiteral("r"), manifest } });
    ASSERT_EQ(numbers.size(), 2 * perSession);
    for (int i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(str(numbers.at(i)), str(QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'))));
}

TEST_F(ItemStoreTest, SecondSaveOfAChangedItemIsToldAndMayOverwrite)
{
    ItemStore store(db(), manifest);
    const QString item = store.save({}, someValues(), {}, user, box).value(QStringLiteral("iditem")).toString();

    // A second connection acts as the other workstation.
    DbConnection other(TestServer::uniqueName(QStringLiteral("other")));
    ASSERT_TRUE(other.open(m_db.param()));
    ItemStore otherStore(other.database(), manifest);

    // Both sides load the same stored version of the item.
    const StoredRow mine = store.load(item);
    const StoredRow theirs = otherStore.load(item);
    // A new item after it renews its mark only: no conflict from that.
    store.save({}, someValues(QStringLiteral("HBL-2")), {}, user, box);
    // Saving against the version loaded earlier still succeeds, since the new item after it
    // changed only its mark.
    const StoredRow mineAgain = store.save(item, someValues(QStringLiteral("MINE")), mine, user, box);

    // Their loaded version is now stale, so their save throws ChangedElsewhereError and MINE stays
    // stored.
    EXPECT_THROW(otherStore.save(item, someValues(QStringLiteral("THEIRS")), theirs, user, box), ChangedElsewhereError);
    EXPECT_EQ(column(observer(), QStringLiteral("SELECT idhbl FROM cmandetail ORDER BY iditem")),
        (QStringList { QStringLiteral("MINE"), QStringLiteral("HBL-2") }));

    // Reloaded, the save goes through; or the user overwrites.
    otherStore.save(item, someValues(QStringLiteral("RELOADED")), otherStore.load(item), user, box);
    // mineAgain predates the RELOADED save, so saving against it is refused.
    EXPECT_THROW(store.save(item, someValues(QStringLiteral("STALE")), mineAgain, user, box), ChangedElsewhereError);
    // The trailing true overwrites in spite of the stale version.
    store.save(item, someValues(QStringLiteral("OVERWRITTEN")), mineAgain, user, box, true);
    EXPECT_EQ(column(observer(), QStringLiteral("SELECT idhbl FROM cmandetail ORDER BY iditem")),
        (QStringList { QStringLiteral("OVERWRITTEN"), QStringLiteral("HBL-2") }));
}

TEST_F(ItemStoreTest, HostileTextIsStoredAsTypedOrRefused)
{
    ItemStore store(db(), manifest);
    const QString item = store.save({}, someValues(), {}, user, box).value(QStringLiteral("iditem")).toString();
    // Reads the manifest's only item row back through observer.
    const auto stored = [&] { return rows(observer(), QStringLiteral("SELECT * FROM cmandetail")).value(0); };
    // The refusal text must appear in the DatabaseError message. Quotes, backslashes, an SQL
    // fragment, Thai text with a newline and 512 Thai characters must be stored exactly as typed;
    // an emoji and a 10,000-character value must be refused.
    const struct
    {
        const char *column;
        QString text;
        const char *refusal; // part of the message; nullptr: stored as given
    } cases[] = {
        { "idhbl", u8("O'Brien \"Bill\""), nullptr },
        { "idspname", u8("C:\\path\\ and \\' \\\\"), nullptr },
        { "iddscgoods", u8("'; DROP TABLE cmandetail; --"), nullptr },
        { "idshippingmark", u8("ผ้าไหมไทย ๑๒๓\nบรรทัดสอง"), nullptr },
        { "idcnname", u8("Emoji 😀"), "idcnname has characters the database cannot store" },
        { "idinv", QString(10000, u'x'), "idinv is longer than the database can store" },
        { "iddscgoods", QString(512, u'ก'), nullptr },
    };
    // 2147483647 is the largest 32-bit signed integer. It is stored, while one more is refused
    // with InputError and the stored value stays at the maximum.
    for (const qint64 package : { qint64(2147483647), qint64(2147483648) }) {
        QVariantMap values = someValues();
        values.insert(QStringLiteral("idpackage"), package);
        if (package > 2147483647)
            EXPECT_THROW(store.save(item, values, store.load(item), user, box), InputError);
        else
            store.save(item, values, store.load(item), user, box);
        EXPECT_EQ(stored().value(QStringLiteral("idpackage")).toLongLong(), 2147483647);
    }
    for (const auto &c : cases) {
        // Kept to show that a refused save leaves the row exactly as it was.
        const QVariantMap before = stored();
        QVariantMap values = someValues();
        values.insert(QString::fromLatin1(c.column), c.text);
        try {
            store.save(item, values, store.load(item), user, box);
            EXPECT_FALSE(c.refusal) << c.column;
            EXPECT_EQ(str(stored().value(QString::fromLatin1(c.column)).toString()), str(c.text));
        } catch (const DatabaseError &e) {
            ASSERT_TRUE(c.refusal) << c.column << ": " << str(e.message());
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refusal))) << str(e.message());
            expectSameRow(stored(), before);
        }
    }
    // Every save updated the one existing item; none added a row.
    EXPECT_EQ(Sql::scalar(observer(), QStringLiteral("SELECT COUNT(*) FROM cmandetail")).toInt(), 1);
}

TEST_F(ItemStoreTest, DeleteTakesTheLinesAndRenewsTheMarks)
{
    // 0002 holds the mark, and both items get one container line and one dangerous-goods line.
    addItem(QStringLiteral("0001"));
    addItem(QStringLiteral("0002"), QStringLiteral("Y"));
    for (const char *item : { "0001", "0002" }) {
        addLine(QStringLiteral("ctndtail"), u8(item), { { QStringLiteral("idconno"), u8("C") } });
        addLine(QStringLiteral("dgdtail"), u8(item), { { QStringLiteral("idimo"), u8("3") } });
    }
    // Removing 0002 takes its lines and moves the item mark to 0001, while 0001's lines keep their
    // N marks.
    ItemStore(db(), manifest).remove(QStringLiteral("0002"));
    EXPECT_EQ(items(), (Texts { "0001:Y:A" }));
    EXPECT_EQ(lines(QStringLiteral("ctndtail")), (Texts { "0001:C//:N" }));
    EXPECT_EQ(lines(QStringLiteral("dgdtail")), (Texts { "0001:/3/:N" }));
}

TEST_F(ItemStoreTest, CopiesAreAppendedWithTheLines)
{
    // Five items, with 0005 marked as last.
    for (const char *item : { "0001", "0002", "0003", "0004", "0005" })
        addItem(u8(item), u8(item) == u"0005" ? QStringLiteral("Y") : QStringLiteral("N"));
    addLine(QStringLiteral("ctndtail"), u8("0002"),
        { { QStringLiteral("idconno"), u8("ABCU1") }, { QStringLiteral("idconsize"), u8("22G1") },
            { QStringLiteral("idcontype"), u8("8-FCL") } });
    addLine(QStringLiteral("dgdtail"), u8("0002"),
        { { QStringLiteral("idcode"), u8("F") }, { QStringLiteral("idimo"), u8("3") },
            { QStringLiteral("idundg"), u8("1203") } });
    ItemStore store(db(), manifest);
    // Three copies of 0002 take 0006 to 0008, after the last number. They get status N, 0002's
    // idhbl and 0002's lines, and the mark moves to 0008.
    EXPECT_EQ(strs(store.copy(QStringLiteral("0002"), 3, user)), (Texts { "0006", "0007", "0008" }));
    EXPECT_EQ(items(),
        (Texts { "0001:N:A", "0002:N:A", "0003:N:A", "0004:N:A", "0005:N:A", "0006:N:N", "0007:N:N", "0008:Y:N" }));
    EXPECT_EQ(lines(QStringLiteral("dgdtail")),
        (Texts { "0002:F/3/1203:N", "0006:F/3/1203:N", "0007:F/3/1203:N", "0008:F/3/1203:N" }));
    EXPECT_EQ(column(observer(), QStringLiteral("SELECT DISTINCT idhbl FROM cmandetail WHERE iditem > '0005'")),
        (QStringList { QStringLiteral("HBL-0002") }));
    EXPECT_EQ(lines(QStringLiteral("ctndtail")).size(), 4u);

    // Zero copies returns an empty list and writes nothing.
    EXPECT_TRUE(store.copy(QStringLiteral("0002"), 0, user).isEmpty());
    // More copies than numbers left: none at all.
    EXPECT_THROW(store.copy(QStringLiteral("0002"), 9992, user), InputError);
    // Still eight items: from 0008, 9992 copies would need numbers up to 10000, so the copy adds
    // none, not even the copies that would fit.
    EXPECT_EQ(items().size(), 8u);
}

TEST_F(ItemStoreTest, LinesAddAndDeleteWithTheirMarks)
{
    addItem(QStringLiteral("0001"));
    addItem(QStringLiteral("0002"), QStringLiteral("Y"));
    ItemStore store(db(), manifest);
    // Line ids in entry order, used to pick a particular line to delete.
    const auto ids = [this](const QString &table) {
        return column(observer(), QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(table));
    };
    const ContainerLine a { u8("ABCU1"), u8("22G1"), u8("8-FCL"), u8("S1") };
    const ContainerLine b { u8("ABCU2"), u8("22G1"), u8("8-FCL"), u8("S2") };
    // Each container added to an item takes idlast Y from that item's earlier line, so 0001's
    // ABCU2 and 0002's ABCU1 end up marked.
    store.addContainer(QStringLiteral("0001"), a);
    store.addContainer(QStringLiteral("0001"), b);
    // A container is on an item once, whatever its seal; another item may have it.
    EXPECT_THROW(
        store.addContainer(QStringLiteral("0001"), { a.number, a.sizeCode, a.type, u8("other seal") }), InputError);
    store.addContainer(QStringLiteral("0002"), a);
    EXPECT_EQ(lines(QStringLiteral("ctndtail")),
        (Texts { "0001:ABCU1/22G1/8-FCL:N", "0001:ABCU2/22G1/8-FCL:Y", "0002:ABCU1/22G1/8-FCL:Y" }));
    // Deleting 0001's first line, which is not marked, leaves the other marks as they are.
    store.deleteContainer(QStringLiteral("0001"), ids(QStringLiteral("ctndtail")).at(0).toLongLong());
    EXPECT_EQ(lines(QStringLiteral("ctndtail")), (Texts { "0001:ABCU2/22G1/8-FCL:Y", "0002:ABCU1/22G1/8-FCL:Y" }));
    // The id of another item's line deletes nothing.
    store.deleteContainer(QStringLiteral("0001"), ids(QStringLiteral("ctndtail")).at(1).toLongLong());
    EXPECT_EQ(lines(QStringLiteral("ctndtail")).size(), 2u);
    // Deleting 0002's only line leaves 0002 with no container lines.
    store.deleteContainer(QStringLiteral("0002"), ids(QStringLiteral("ctndtail")).at(1).toLongLong());
    EXPECT_EQ(lines(QStringLiteral("ctndtail")), (Texts { "0001:ABCU2/22G1/8-FCL:Y" }));

    // Equal dangerous-goods lines are deleted one at a time.
    const DangerousGoodsLine noCode { QString(), u8("3"), u8("1203") };
    // Two identical lines, then a third that takes the mark.
    store.addDangerousGoods(QStringLiteral("0001"), noCode);
    store.addDangerousGoods(QStringLiteral("0001"), noCode);
    store.addDangerousGoods(QStringLiteral("0001"), { u8("F"), u8("2.1"), u8("1075") });
    EXPECT_EQ(lines(QStringLiteral("dgdtail")), (Texts { "0001:/3/1203:N", "0001:/3/1203:N", "0001:F/2.1/1075:Y" }));
    // Deleting the marked last line passes Y back to the line before it for the same item.
    store.deleteDangerousGoods(QStringLiteral("0001"), ids(QStringLiteral("dgdtail")).at(2).toLongLong());
    EXPECT_EQ(lines(QStringLiteral("dgdtail")), (Texts { "0001:/3/1203:N", "0001:/3/1203:Y" }));
    // Of the two identical lines, only the one with this id goes, and the other takes the mark.
    store.deleteDangerousGoods(QStringLiteral("0001"), ids(QStringLiteral("dgdtail")).at(1).toLongLong());
    EXPECT_EQ(lines(QStringLiteral("dgdtail")), (Texts { "0001:/3/1203:Y" }));
    store.deleteDangerousGoods(QStringLiteral("0001"), ids(QStringLiteral("dgdtail")).at(0).toLongLong());
    EXPECT_TRUE(lines(QStringLiteral("dgdtail")).empty());

    // A container without a size code throws InputError, and a UNDG the database cannot store
    // throws DatabaseError. Neither adds a line or changes the item marks.
    EXPECT_THROW(store.addContainer(QStringLiteral("0001"), { a.number, QString(), a.type, {} }), InputError);
    EXPECT_THROW(store.addDangerousGoods(QStringLiteral("0001"), { {}, u8("3"), u8("😀") }), DatabaseError);
    EXPECT_EQ(lines(QStringLiteral("ctndtail")).size(), 1u);
    EXPECT_TRUE(lines(QStringLiteral("dgdtail")).empty());
    EXPECT_EQ(items(), (Texts { "0001:N:A", "0002:Y:A" }));
}

} // namespace

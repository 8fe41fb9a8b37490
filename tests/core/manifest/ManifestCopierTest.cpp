/*
 * Tests the four manifest copy functions against a real database: the header copy, the item copy,
 * and the copies of an item's dangerous-goods and container lines. The fixture gives every column
 * of the source manifest its own value, read from the table's schema, so a column that is dropped,
 * reset or moved shows up as a difference. Copies write through db() and results are read back
 * through observer(). Lines are compared as pipe-joined text in id order, which checks both their
 * content and their entry order. Where both run, the header copy is called before the item copy,
 * and the item copy before its line copies.
 */
#include "manifest/ManifestCopier.h"
#include "CoreError.h"
#include "db/TransactionGuard.h"
#include "support/ManifestTestDb.h"

#include <QSet>

using namespace manifesttest;

namespace {

const QString source = QStringLiteral("ABCD000000001");
const QString target = QStringLiteral("ABCD000000002");
// A Thai user name, so the copies must carry non-Latin text into iduserpg unchanged.
const QString copier = QString::fromUtf8("ผู้คัดลอก");

class ManifestCopierTest : public ManifestTestDb
{
protected:
    // A value for every column of the table except id, different from column
    // to column, Thai where the column takes text.
    QVariantMap filledRow(const QString &table, int variant)
    {
        QVariantMap row;
        // Columns come from information_schema in table order, without id, so the row follows
        // whatever columns the test schema has rather than a fixed list.
        const auto columns = rows(db(),
            QStringLiteral("SELECT column_name AS name, data_type AS type, character_maximum_length AS len "
                           "FROM information_schema.columns WHERE table_schema = DATABASE() AND table_name = :t "
                           "AND column_name <> 'id' ORDER BY ordinal_position"),
            { { QStringLiteral("t"), table } });
        // i starts at variant * 7 and rises by one per column, so no two columns of one row share
        // a value. For variant 1 the first column gets i = 8, giving 83 for an int, 8.25 for a
        // double, or for text the character at 0x0E01 + 8 = 0x0E09 followed by "8" and the fixed
        // Thai suffix.
        int i = variant * 7;
        for (const QVariantMap &c : columns) {
            ++i;
            const QString type = c[QStringLiteral("type")].toString();
            // Text is cut to character_maximum_length so the insert fits the column; i % 46 keeps
            // the first character within the 46 code points from 0x0E01.
            if (type == u"int")
                row.insert(c[QStringLiteral("name")].toString(), i * 10 + 3);
            else if (type == u"double")
                row.insert(c[QStringLiteral("name")].toString(), i + 0.25);
            else
                row.insert(c[QStringLiteral("name")].toString(),
                    (QChar(0x0E01 + i % 46) + QString::number(i) + QString::fromUtf8(" ผู้ส่ง"))
                        .left(c[QStringLiteral("len")].toInt()));
        }
        return row;
    }

    void addItem(const QString &idrefno, const QString &iditem, int variant)
    {
        // The filled values come first and the keys overwrite them, so idrefno and iditem hold
        // real references rather than generated text.
        QVariantMap row = filledRow(QStringLiteral("cmandetail"), variant);
        row[QStringLiteral("idrefno")] = idrefno;
        row[QStringLiteral("iditem")] = iditem;
        insert(QStringLiteral("cmandetail"), row);
    }

    void addContainer(const QString &idrefno, const QString &iditem, const QString &conno, const QString &last)
    {
        // Each container line carries its number in the type and seal texts, so lines stay
        // distinguishable after copying; idlast is stored as passed, Y or N.
        insert(QStringLiteral("ctndtail"),
            { { QStringLiteral("idrefno"), idrefno }, { QStringLiteral("iditem"), iditem },
                { QStringLiteral("idconno"), conno }, { QStringLiteral("idconsize"), QStringLiteral("40") },
                { QStringLiteral("idcontype"), QString::fromUtf8("ตู้แห้ง ") + conno },
                { QStringLiteral("idsealno"), QStringLiteral("S-") + conno }, { QStringLiteral("idlast"), last } });
    }

    void addDangerousGoods(const QString &idrefno, const QString &iditem, const QString &code, const QString &last)
    {
        // idundg is U plus the last three characters of the code, e.g. D002 gives U002.
        insert(QStringLiteral("dgdtail"),
            { { QStringLiteral("idrefno"), idrefno }, { QStringLiteral("iditem"), iditem },
                { QStringLiteral("idcode"), code }, { QStringLiteral("idimo"), QStringLiteral("3") },
                { QStringLiteral("idundg"), QStringLiteral("U") + code.right(3) },
                { QStringLiteral("idlast"), last } });
    }

    // Manifest `source`: header, items 0001-0003 and lines of items 0002 and 0003,
    // entered interleaved so that id order differs from item order.
    void addSourceManifest()
    {
        QVariantMap head = filledRow(QStringLiteral("cmanhead"), 0);
        head[QStringLiteral("idrefno")] = source;
        insert(QStringLiteral("cmanhead"), head);
        // Items and lines are inserted out of item order (0001, 0003, 0002; C22 before C21) so
        // that a copy ordering by item or container number instead of id would give different
        // lines. Item 0002 ends up with three container lines and two goods lines, item 0003 with
        // one of each.
        addItem(source, QStringLiteral("0001"), 1);
        addItem(source, QStringLiteral("0003"), 3);
        addItem(source, QStringLiteral("0002"), 2);
        addContainer(source, QStringLiteral("0002"), QStringLiteral("C22"), QStringLiteral("N"));
        addContainer(source, QStringLiteral("0003"), QStringLiteral("C31"), QStringLiteral("Y"));
        addContainer(source, QStringLiteral("0002"), QStringLiteral("C21"), QStringLiteral("N"));
        addContainer(source, QStringLiteral("0002"), QStringLiteral("C23"), QStringLiteral("Y"));
        addDangerousGoods(source, QStringLiteral("0002"), QStringLiteral("D002"), QStringLiteral("N"));
        addDangerousGoods(source, QStringLiteral("0003"), QStringLiteral("D003"), QStringLiteral("Y"));
        addDangerousGoods(source, QStringLiteral("0002"), QStringLiteral("D001"), QStringLiteral("Y"));
    }

    QVariantMap headOf(const QString &idrefno)
    {
        const auto found = rows(observer(), QStringLiteral("SELECT * FROM cmanhead WHERE idrefno = :r"),
            { { QStringLiteral("r"), idrefno } });
        // Anything but exactly one row gives an empty map, which the tests read as no header.
        return found.size() == 1 ? found.first() : QVariantMap();
    }

    QList<QVariantMap> itemsOf(const QString &idrefno)
    {
        // Sorted by item number, then id, so a copied item with a higher number than any existing
        // one comes last.
        return rows(observer(), QStringLiteral("SELECT * FROM cmandetail WHERE idrefno = :r ORDER BY iditem, id"),
            { { QStringLiteral("r"), idrefno } });
    }

    // The lines of a manifest (or of one item), in entry order, without their keys.
    QStringList linesOf(const QString &table, const QString &idrefno, const QString &iditem = QStringLiteral("*"))
    {
        // Only ctndtail and dgdtail are used; any other name gets the dgdtail columns.
        const QString columns = table == u"ctndtail" ? QStringLiteral("idconno, idconsize, idcontype, idsealno")
                                                     : QStringLiteral("idcode, idimo, idundg");
        // IFNULL is needed because CONCAT_WS skips NULL arguments, which would shift the later
        // fields; the '*' default of iditem makes the filter match every item. Container C22 of
        // item 0002, for example, reads 0002|C22|40|ตู้แห้ง C22|S-C22|N.
        return column(observer(),
            QStringLiteral("SELECT CONCAT_WS('|', iditem, %1, IFNULL(idlast, 'NULL')) FROM %2 "
                           "WHERE idrefno = :r AND (:i = '*' OR iditem = :i) ORDER BY id")
                .arg(columns, table),
            { { QStringLiteral("r"), idrefno }, { QStringLiteral("i"), iditem } });
    }

    // Takes the row by value, so the caller's map is left as it was.
    static QVariantMap without(QVariantMap row, const QStringList &columns)
    {
        for (const QString &c : columns)
            row.remove(c);
        return row;
    }
};

TEST_F(ManifestCopierTest, HeaderCopyTakesTheNamedColumnsAndLeavesTheRestToDefaults)
{
    addSourceManifest();
    const QVariantMap original = headOf(source);
    CopyCmanHead(db(), source, target, copier);

    const QVariantMap copy = headOf(target);
    ASSERT_FALSE(copy.isEmpty());
    // The expected copy is the source row with a new id, the target number, received control and
    // document number cleared, status N and the copier as user; every other copied column must
    // match the source.
    QVariantMap expected = original;
    expected[QStringLiteral("id")] = copy[QStringLiteral("id")];
    expected[QStringLiteral("idrefno")] = target;
    expected[QStringLiteral("idreceivedcontrol")] = QString();
    expected[QStringLiteral("iddocnumber")] = QString();
    expected[QStringLiteral("idstatus")] = QStringLiteral("N");
    expected[QStringLiteral("iduserpg")] = copier;
    // filledRow gave each of these columns a value, so a NULL in the copy proves the column was
    // not taken from the source.
    const QStringList notCopied = { QStringLiteral("idjobno"), QStringLiteral("idcartype"),
        QStringLiteral("idcartypename"), QStringLiteral("idtrailerlicense2"), QStringLiteral("idtrailerprovince2"),
        QStringLiteral("idtrailerprovincename2"), QStringLiteral("idtrailercountry2"),
        QStringLiteral("idtrailercountryname2"), QStringLiteral("idtrailerbrandname2"), QStringLiteral("idgdate"),
        QStringLiteral("idgtime"), QStringLiteral("idrdate"), QStringLiteral("idrtime"),
        QStringLiteral("idcancelitem") };
    // Each column must exist in the copy before its value is checked, so a renamed or missing
    // column fails rather than reading as NULL.
    for (const QString &c : notCopied) {
        ASSERT_TRUE(copy.contains(c)) << str(c);
        EXPECT_TRUE(copy[c].isNull()) << str(c) << " = " << str(copy[c].toString());
    }
    EXPECT_NE(copy[QStringLiteral("id")].toInt(), original[QStringLiteral("id")].toInt());
    expectSameRow(without(copy, notCopied), without(expected, notCopied));
    // The copy must leave the source header unchanged.
    expectSameRow(headOf(source), original);
}

TEST_F(ManifestCopierTest, ItemCopyTakesItsLinesInOrderWithTheirMarks)
{
    addSourceManifest();
    const QList<QVariantMap> before = itemsOf(source);
    // Item 0002 is copied to 0006 within the same manifest; 0006 sorts after every existing item,
    // so itemsOf puts the copy last.
    const QString from = QStringLiteral("0002"), to = QStringLiteral("0006");
    // Lines are read before the copy so the expected copies can be derived from them.
    const QStringList containers = linesOf(QStringLiteral("ctndtail"), source);
    const QStringList goods = linesOf(QStringLiteral("dgdtail"), source);

    CopyCmanDetail(db(), source, from, source, to, copier);
    CopyDGDtail(db(), source, from, source, to);
    CopyCTDtail(db(), source, from, source, to);

    const QList<QVariantMap> after = itemsOf(source);
    // Exactly one item is added, and the existing items come first, unchanged.
    ASSERT_EQ(after.size(), before.size() + 1);
    for (int i = 0; i < before.size(); ++i)
        expectSameRow(after[i], before[i]);
    // before[1] is item 0002 because itemsOf sorts by item number, not by entry order.
    const QVariantMap original = before[1], copy = after.last();
    ASSERT_EQ(str(original[QStringLiteral("iditem")].toString()), "0002");
    EXPECT_EQ(str(copy[QStringLiteral("iditem")].toString()), "0006");
    EXPECT_EQ(str(copy[QStringLiteral("idstatus")].toString()), "N");
    EXPECT_EQ(str(copy[QStringLiteral("idlastitem")].toString()), "N");
    EXPECT_EQ(str(copy[QStringLiteral("iduserpg")].toString()), str(copier));
    EXPECT_TRUE(copy[QStringLiteral("iddecl")].isNull());
    EXPECT_TRUE(copy[QStringLiteral("idcancelitem")].isNull());
    const QStringList changed
        = { QStringLiteral("id"), QStringLiteral("iditem"), QStringLiteral("idstatus"), QStringLiteral("idlastitem"),
              QStringLiteral("iduserpg"), QStringLiteral("iddecl"), QStringLiteral("idcancelitem") };
    expectSameRow(without(copy, changed), without(original, changed));

    // Keeps only the lines of the copied item and swaps the item prefix, e.g. 0002|C21|... becomes
    // 0006|C21|...; lines of other items are dropped.
    auto renamed = [&](const QStringList &lines) {
        QStringList result;
        for (const QString &line : lines)
            if (line.startsWith(from + u'|'))
                result << to + line.mid(from.size());
        return result;
    };
    // Guards the fixture: with three container lines and two goods lines for 0002, an empty result
    // cannot pass the comparisons below.
    ASSERT_EQ(renamed(containers).size(), 3);
    ASSERT_EQ(renamed(goods).size(), 2);
    EXPECT_EQ(strs(linesOf(QStringLiteral("ctndtail"), source, to)), strs(renamed(containers)));
    EXPECT_EQ(strs(linesOf(QStringLiteral("dgdtail"), source, to)), strs(renamed(goods)));
    // Existing lines keep their place; the new lines follow them in the original id order.
    EXPECT_EQ(strs(linesOf(QStringLiteral("ctndtail"), source).mid(0, containers.size())), strs(containers));
    EXPECT_EQ(linesOf(QStringLiteral("ctndtail"), source).size(), containers.size() + 3);
    EXPECT_EQ(linesOf(QStringLiteral("dgdtail"), source).size(), goods.size() + 2);
}

TEST_F(ManifestCopierTest, WholeManifestCopyKeepsItemNumbersAndLineOrder)
{
    addSourceManifest();
    // A second manifest with its own item and container line checks that only the source's rows
    // are copied.
    addItem(QStringLiteral("ABCD000000009"), QStringLiteral("0001"), 9); // not copied
    addContainer(QStringLiteral("ABCD000000009"), QStringLiteral("0001"), QStringLiteral("C91"), QStringLiteral("Y"));
    {
        // All four copies run in one transaction and are committed together.
        TransactionGuard unit(db());
        CopyCmanHead(db(), source, target, copier);
        // Empty item numbers on both sides copy every item of the source under its own number.
        CopyCmanDetail(db(), source, QString(), target, QString(), copier);
        CopyDGDtail(db(), source, QString(), target, QString());
        CopyCTDtail(db(), source, QString(), target, QString());
        unit.commit();
    }

    const QList<QVariantMap> originals = itemsOf(source), copies = itemsOf(target);
    ASSERT_EQ(copies.size(), 3);
    const QStringList changed
        = { QStringLiteral("id"), QStringLiteral("idrefno"), QStringLiteral("idstatus"), QStringLiteral("idlastitem"),
              QStringLiteral("iduserpg"), QStringLiteral("iddecl"), QStringLiteral("idcancelitem") };
    // copies[i] pairs with originals[i] because both lists are ordered by item number and the copy
    // keeps the numbers.
    for (int i = 0; i < copies.size(); ++i) {
        expectSameRow(without(copies[i], changed), without(originals[i], changed));
        EXPECT_EQ(
            str(copies[i][QStringLiteral("idstatus")].toString() + copies[i][QStringLiteral("idlastitem")].toString()
                + copies[i][QStringLiteral("iduserpg")].toString()),
            str(QStringLiteral("NN") + copier));
        EXPECT_TRUE(copies[i][QStringLiteral("iddecl")].isNull());
    }
    // The comparison includes the item column, so lines must keep their item and their order, and
    // the other manifest's C91 line must not appear.
    for (const QString &table : { QStringLiteral("ctndtail"), QStringLiteral("dgdtail") })
        EXPECT_EQ(strs(linesOf(table, target)), strs(linesOf(table, source))) << str(table);
}

TEST_F(ManifestCopierTest, FailedCopyLeavesNothing)
{
    addSourceManifest();
    const QString other = QStringLiteral("ABCD000000003");
    {
        TransactionGuard unit(db());
        CopyCmanHead(db(), source, other, copier);
        // The container copy succeeds before the item copy fails, so the checks below show that
        // work done earlier in the transaction is undone too.
        CopyCTDtail(db(), source, QStringLiteral("0002"), other, QStringLiteral("0001"));
        // Item numbers have four digits.
        EXPECT_THROW(CopyCmanDetail(db(), source, QStringLiteral("0002"), other, QStringLiteral("00001"), copier),
            DatabaseError);
        // Commit is expected to be refused once a statement in the unit has failed; leaving the
        // block without a commit must undo the header and container copies.
        EXPECT_THROW(unit.commit(), DatabaseError);
    }
    EXPECT_TRUE(headOf(other).isEmpty());
    EXPECT_TRUE(linesOf(QStringLiteral("ctndtail"), other).isEmpty());
    // Read through db() as well as observer(), so the writing connection itself must see no row,
    // not only other connections.
    EXPECT_TRUE(column(
        db(), QStringLiteral("SELECT idrefno FROM cmanhead WHERE idrefno = :r"), { { QStringLiteral("r"), other } })
                    .isEmpty());

    // A header copy onto an existing reference number is refused and changes nothing.
    CopyCmanHead(db(), source, target, copier);
    // Status A marks the existing target, so a second copy that overwrote it would show as a
    // changed row.
    Sql::exec(db(), QStringLiteral("UPDATE cmanhead SET idstatus = 'A' WHERE idrefno = :r"),
        { { QStringLiteral("r"), target } });
    const QVariantMap existing = headOf(target);
    EXPECT_THROW(CopyCmanHead(db(), source, target, QStringLiteral("other")), DatabaseError);
    expectSameRow(headOf(target), existing);
    // Only the source and target headers exist; the refused copy added no row.
    EXPECT_EQ(str(Sql::scalar(observer(), QStringLiteral("SELECT COUNT(*) FROM cmanhead")).toString()), "2");

    // An empty target item number with a given source item is refused as an input error, and no
    // item or line is written.
    EXPECT_THROW(CopyCmanDetail(db(), source, QStringLiteral("0002"), target, QString(), copier), InputError);
    EXPECT_THROW(CopyCTDtail(db(), source, QStringLiteral("0002"), target, QString()), InputError);
    EXPECT_TRUE(itemsOf(target).isEmpty());
    EXPECT_TRUE(linesOf(QStringLiteral("ctndtail"), target).isEmpty());
}

} // namespace

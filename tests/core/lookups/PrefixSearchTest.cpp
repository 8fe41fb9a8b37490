/*
 * Tests FirstWithPrefix, which finds the first row, in the order shown, whose text starts with a
 * prefix. It reads rows only by index through a callback and takes whether the list is shown
 * descending. It returns -1 when no row matches. The tests check its answers on small lists, the
 * number of rows it reads on a long one, and its agreement with a linear scan of a real table in
 * ResultTable's grid order.
 */
#include "lookups/PrefixSearch.h"
#include "LookupsTestDb.h"
#include "db/ResultTable.h"

#include <algorithm>
#include <numeric>

namespace {

TEST(PrefixSearch, FindsTheFirstRowOfTheRunInEitherOrder)
{
    // The list is already ascending and starts with a null string, so empty text must sort first.
    const QStringList ascending { QString(), QStringLiteral("AB"), QStringLiteral("ab1"), QStringLiteral("AC"),
        QStringLiteral("B"), QStringLiteral("BA"), u8("ก"), u8("กข") };
    QStringList descending = ascending;
    // Reversed, the list reads "กข", "ก", "BA", "B", "AC", "ab1", "AB", "".
    std::reverse(descending.begin(), descending.end());
    struct Case
    {
        const char *prefix;
        int ascending; // index in the ascending list, -1 for none
        int descending;
    };
    // Descending, "a" gives 4 ("AC"), the first A-row met going down, and "ก" gives 0 because "กข"
    // comes first.
    const Case cases[] = {
        { "a", 1, 4 },
        { "AB", 1, 5 },
        { "ab1", 2, 5 },
        { "aC", 3, 4 },
        { "b", 4, 2 },
        { "BA", 5, 2 },
        { "ก", 6, 0 },
        { "กข", 7, 0 },
        { "AA", -1, -1 },
        { "BB", -1, -1 },
        { "Z", -1, -1 },
        { "ข", -1, -1 },
        { "%", -1, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(FirstWithPrefix(
                      int(ascending.size()), [&](int i) { return ascending.at(i); }, u8(c.prefix), false),
            c.ascending);
        EXPECT_EQ(FirstWithPrefix(
                      int(descending.size()), [&](int i) { return descending.at(i); }, u8(c.prefix), true),
            c.descending);
    }
    // An empty list has no row to return.
    EXPECT_EQ(FirstWithPrefix(
                  0, [](int) { return QString(); }, QStringLiteral("A"), false),
        -1);
}

// The long list holds C000000..C099999. "c0777" covers C077700..C077799: ascending gives 77700,
// and descending gives the index of C077799. At most 20 reads allows about log2(100 000) ≈ 17
// steps, so the search cannot be a scan.
TEST(PrefixSearch, LooksAtFewRowsOfALongList)
{
    constexpr int count = 100000;
    int asked = 0;
    const auto code = [&asked](int i) {
        ++asked;
        return QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0'));
    };
    for (const bool descending : { false, true }) {
        asked = 0;
        const int found = FirstWithPrefix(
            count, [&](int i) { return code(descending ? count - 1 - i : i); }, QStringLiteral("c0777"), descending);
        EXPECT_EQ(found, descending ? count - 1 - 77799 : 77700);
        EXPECT_LE(asked, 20);
    }
}

// Agrees with a scan over the order the grid gives a table's rows
// (ResultTable::compare), for every prefix of every value.
TEST_F(LookupsTestDb, PrefixSearchAgreesWithAScanOfTheGridOrder)
{
    // The added codes include mixed case, '_' and '%', Thai text, '[', an empty code and a NULL
    // name, so the grid order and prefix matching are tested on awkward text.
    run(ref.db(),
        "INSERT INTO refipc VALUES ('thlcb', 'x', 'TH'), ('Th1', 'x', 'TH'), ('T_1', 'x', 'TH'), ('T%2', 'x', 'TH'), "
        "('ก1', 'x', 'TH'), ('กข', 'x', 'TH'), ('ขก', 'x', 'TH'), ('[a', 'x', 'TH'), ('a', 'x', 'TH'), "
        "('Z9', NULL, 'TH'), ('', 'x', 'TH')");
    ResultTable table;
    table.load(ref.db(), QStringLiteral("select IPCCDE from refipc"));
    std::vector<int> order(table.rowCount());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort by ResultTable::compare on column 0 gives the row order the grid shows.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return table.compare(a, b, 0) < 0; });

    // These prefixes start no code in the table, so the expected answer is -1.
    QStringList prefixes { QStringLiteral("x"), QStringLiteral("TH0"), QStringLiteral("_") };
    for (int row = 0; row < table.rowCount(); ++row) {
        const QString code = table.text(row, 0);
        for (int n = 1; n <= code.size(); ++n)
            prefixes << code.left(n) << code.left(n).toLower() << code.left(n).toUpper();
    }
    for (const bool descending : { false, true }) {
        std::vector<int> shown = order;
        if (descending)
            std::reverse(shown.begin(), shown.end());
        const auto textAt = [&](int i) { return table.text(shown[size_t(i)], 0); };
        for (const QString &prefix : std::as_const(prefixes)) {
            int expected = -1;
            // The expected answer is the first match of a plain scan in shown order.
            for (int i = 0; i < int(shown.size()) && expected < 0; ++i) {
                const QString text = textAt(i);
                // ASCII letters without regard to case, everything else exactly.
                if (text.size() >= prefix.size()
                    && text.left(prefix.size()).toUtf8().toLower() == prefix.toUtf8().toLower())
                    expected = i;
            }
            // The search must return the same index as the scan, in both orders.
            EXPECT_EQ(FirstWithPrefix(int(shown.size()), textAt, prefix, descending), expected)
                << str(prefix) << (descending ? " descending" : " ascending");
        }
    }
}

} // namespace

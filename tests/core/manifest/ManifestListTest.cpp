/*
 * Checks the manifest list against a seeded test database. ManifestListStatement builds the SQL
 * and its parameters for a filter and a mailbox. ManifestList reloads the rows, picks the current
 * row and, through showItemsOf, loads the items of a chosen manifest. The status colour functions
 * map a status letter to a background colour and an optional text colour. The fixture pins Clock
 * to a fixed moment so answer dates compare against a known today, and resets it with a null
 * QDateTime in TearDown.
 */
#include "manifest/ManifestList.h"
#include "Clock.h"
#include "DateTexts.h"
#include "manifest/StatusColors.h"
#include "support/ManifestTestDb.h"

#include <QSet>

using namespace manifesttest;

namespace {

const QString box = QStringLiteral("AB01");
// Every test here uses this fixed today, and answer dates are built relative to it through day().
const QDate today(2025, 3, 14);

// Gives the stored-date text for the day offset days from today, so day(-1) is the day before and
// day(1) the day after the pinned date.
QString day(int offset)
{
    return DateTexts::storedDate(today.addDays(offset));
}

class ManifestListTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        ManifestTestDb::SetUp();
        // Pinning to 23:59 keeps the clock on today's date at its latest minute, so an answer
        // dated today must still count as today that late.
        Clock::setFixed(QDateTime(today, QTime(23, 59, 0)));
    }
    void TearDown() override { Clock::setFixed(QDateTime()); }

    void addManifest(const QString &refno, const QString &mailbox, const QVariant &status = {},
        const QVariant &cancel = {}, const QVariant &answered = {})
    {
        manifestseed::addManifest(db(), refno, mailbox, status, cancel, answered);
    }

    // Runs the statement ManifestListStatement builds, with its params passed apart from its SQL,
    // and returns the refnos as a set so row order does not affect the comparison.
    QSet<QString> listed(ManifestFilter filter, const QString &mailbox)
    {
        ResultTable table;
        const ManifestStatement statement = ManifestListStatement(filter, mailbox);
        table.load(db(), statement.sql, statement.params);
        QSet<QString> refnos;
        for (int row = 0; row < table.rowCount(); ++row)
            refnos << table.text(row, QStringLiteral("idrefno"));
        return refnos;
    }
};

TEST_F(ManifestListTest, FiltersListTheMailboxsManifestsByStatusAndAnswerDate)
{
    // Each case is one seeded manifest: its status, cancel status and answer date, and whether it
    // belongs in the Pending and Complete lists; every case belongs in All.
    struct Case
    {
        const char *refno;
        QVariant status;
        QVariant cancel;
        QVariant answered;
        bool pending;
        bool complete;
    };
    const QVariant null;
    // Reading off the flags: no status, empty, N, W or E is pending; A or C is complete; an A
    // answered today or later is also pending, and so is a cancel status of W or E; A answered
    // yesterday, C, and C with cancel A are complete only; X is in neither list.
    const Case cases[] = {
        { "NEW", QStringLiteral("N"), null, null, true, false },
        { "NOSTATUS", null, null, null, true, false },
        { "EMPTY", QStringLiteral(""), null, null, true, false },
        { "WAITING", QStringLiteral("W"), null, null, true, false },
        { "ERROR", QStringLiteral("E"), null, null, true, false },
        { "ACCEPTED", QStringLiteral("A"), null, day(-1), false, true },
        { "ANSWEREDTODAY", QStringLiteral("A"), null, day(0), true, true },
        { "ANSWEREDLATER", QStringLiteral("A"), null, day(1), true, true },
        { "CANCELLED", QStringLiteral("C"), null, day(-30), false, true },
        { "CANCELWAITING", QStringLiteral("A"), QStringLiteral("W"), day(-2), true, true },
        { "CANCELERROR", QStringLiteral("A"), QStringLiteral("E"), day(-2), true, true },
        { "CANCELDONE", QStringLiteral("C"), QStringLiteral("A"), day(-2), false, true },
        { "OTHERLETTER", QStringLiteral("X"), null, null, false, false },
    };
    QSet<QString> all, pending, complete;
    int other = 0;
    for (const Case &c : cases) {
        const QString refno = QString::fromLatin1(c.refno);
        addManifest(refno, box, c.status, c.cancel, c.answered);
        // The same values are also seeded under ZZ99 as OTHERn, so a list that leaks another
        // mailbox's rows shows an OTHER refno and fails the set comparison.
        addManifest(QStringLiteral("OTHER%1").arg(++other), QStringLiteral("ZZ99"), c.status, c.cancel, c.answered);
        all << refno;
        if (c.pending)
            pending << refno;
        if (c.complete)
            complete << refno;
    }
    EXPECT_EQ(listed(ManifestFilter::Pending, box), pending);
    EXPECT_EQ(listed(ManifestFilter::Complete, box), complete);
    EXPECT_EQ(listed(ManifestFilter::All, box), all);

    // The next day the answer of today is no longer pending.
    Clock::setFixed(QDateTime(today.addDays(1), QTime(0, 0, 1)));
    // One second past midnight the pinned today moves on, so day(0) becomes yesterday and leaves
    // Pending, while day(1) becomes today and stays.
    EXPECT_FALSE(listed(ManifestFilter::Pending, box).contains(QStringLiteral("ANSWEREDTODAY")));
    EXPECT_TRUE(listed(ManifestFilter::Pending, box).contains(QStringLiteral("ANSWEREDLATER")));
}

TEST_F(ManifestListTest, AHostileMailboxMatchesNothing)
{
    // R2 sits under the one-character mailbox ', so the quote is also a real mailbox that can be
    // matched.
    addManifest(QStringLiteral("R1"), box, QStringLiteral("N"));
    addManifest(QStringLiteral("R2"), QStringLiteral("'"), QStringLiteral("A"));
    // These are quotes, SQL fragments, a LIKE wildcard and a null QString. None of them equals
    // AB01 or ', so every filter is expected to list nothing, and the test fails if the text
    // widens the match.
    const QString hostile[] = { QStringLiteral("' OR '1'='1"), QStringLiteral("AB01') OR ('1'='1"),
        QStringLiteral("AB01' --"), QStringLiteral("%"), QString() };
    for (const QString &mailbox : hostile)
        for (const ManifestFilter filter : { ManifestFilter::Pending, ManifestFilter::Complete, ManifestFilter::All })
            EXPECT_TRUE(listed(filter, mailbox).isEmpty()) << str(mailbox);
    // The quote mailbox itself still lists exactly R2, so the quote is matched as plain text.
    EXPECT_EQ(listed(ManifestFilter::All, QStringLiteral("'")), QSet<QString>({ QStringLiteral("R2") }));
}

TEST_F(ManifestListTest, ReloadStandsOnTheRememberedManifestElseOnTheLastInTheListsOrder)
{
    // With nothing stored the list is empty, so reload returns -1 even though a refno is
    // remembered.
    ManifestList list(db());
    EXPECT_EQ(list.reload(ManifestFilter::All, box, QStringLiteral("AB01000000002")), -1);

    // Stored out of order: the last row read is not the last in the list.
    for (const char *refno : { "AB01000000002", "AB01000000009", "AB01000000001", "ab01000000005" })
        addManifest(QString::fromLatin1(refno), box, QStringLiteral("N"));
    addManifest(QStringLiteral("AB01000000099"), QStringLiteral("ZZ99"), QStringLiteral("N"));

    // Each pair is a remembered refno and the refno expected at the row that reload returns.
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral("AB01000000001"), QStringLiteral("AB01000000001") },
        { QStringLiteral("AB01000000005"), QStringLiteral("ab01000000005") }, // without regard to case
        { QStringLiteral("AB01000000099"), QStringLiteral("AB01000000009") }, // not listed: the last
        { QString(), QStringLiteral("AB01000000009") },
    };
    // Pending lists all four AB01 rows because status N is pending. AB01000000099 belongs to ZZ99
    // and is never listed, so reload falls back to the last row, AB01000000009; that means the
    // list places ab01000000005 before it despite the lowercase letters.
    for (const auto &[remembered, current] : cases) {
        const int row = list.reload(ManifestFilter::Pending, box, remembered);
        EXPECT_EQ(str(list.refnoAt(row)), str(current)) << str(remembered);
    }
    // -1, the row reload gives for an empty list, maps to an empty refno.
    EXPECT_EQ(list.refnoAt(-1), QString());
}

TEST_F(ManifestListTest, ItemsAreThoseOfTheCurrentManifest)
{
    addManifest(QStringLiteral("R1"), box, QStringLiteral("N"));
    // This refno carries a quote and SQL text, and showing its items must not pull in R1's items.
    addManifest(QStringLiteral("R1' OR 1=1"), box, QStringLiteral("N"));
    // The R2 item belongs to no stored manifest, so it must never appear.
    for (const auto &[refno, item] : { std::pair { "R1", "0001" }, std::pair { "R1", "0002" },
             std::pair { "R2", "0001" }, std::pair { "R1' OR 1=1", "0007" } })
        manifestseed::addItem(db(), QString::fromLatin1(refno), QString::fromLatin1(item));

    ManifestList list(db());
    list.reload(ManifestFilter::All, box, QString());
    // locate finds a refno's row among the loaded manifests, so the cases do not depend on list
    // order.
    const int r1 = list.manifests()->locate(QStringLiteral("idrefno"), QStringLiteral("R1"));
    const int hostile = list.manifests()->locate(QStringLiteral("idrefno"), QStringLiteral("R1' OR 1=1"));
    const std::pair<int, QStringList> cases[] = {
        { r1, { QStringLiteral("0001"), QStringLiteral("0002") } },
        { hostile, { QStringLiteral("0007") } },
        { -1, {} },
    };
    // Every shown item must carry the refno of the chosen row. For -1 no items are expected. Items
    // are sorted before comparing because their order is not under test.
    for (const auto &[row, items] : cases) {
        list.showItemsOf(row);
        QStringList shown;
        for (int i = 0; i < list.items()->rowCount(); ++i) {
            EXPECT_EQ(list.items()->text(i, QStringLiteral("idrefno")), list.refnoAt(row));
            shown << list.items()->text(i, QStringLiteral("iditem"));
        }
        shown.sort();
        EXPECT_EQ(strs(shown), strs(items)) << row;
    }

    // A reload empties the items until a manifest is chosen again.
    list.showItemsOf(r1);
    // Reloading drops the items shown before, even though the same manifests come back.
    list.reload(ManifestFilter::All, box, QString());
    EXPECT_EQ(list.items()->rowCount(), 0);
}

// std::nullopt in text means SetStColor gives no text colour for that letter.
TEST(StatusColors, BackgroundAndTextColourPerLetter)
{
    struct Case
    {
        QChar letter;
        quint32 background;
        std::optional<quint32> text;
    };
    // Only uppercase A, C, E and W have their own colours. N, lowercase a, a space and a null
    // QChar all get background 0xEEEEEE and no text colour, so the match is case-sensitive.
    const Case cases[] = {
        { u'A', 0xFF0000, 0xFF0000 },
        { u'C', 0x808080, 0x808080 },
        { u'E', 0xA6CAF0, 0xA6CAF0 },
        { u'W', 0xFFFFA4, 0xFF9A35 },
        { u'N', 0xEEEEEE, std::nullopt },
        { u'a', 0xEEEEEE, std::nullopt },
        { u' ', 0xEEEEEE, std::nullopt },
        { QChar(), 0xEEEEEE, std::nullopt },
    };
    for (const Case &c : cases) {
        // On failure the letter's code point names the case.
        EXPECT_EQ(GetDBGColor(c.letter), c.background) << int(c.letter.unicode());
        EXPECT_EQ(SetStColor(c.letter), c.text) << int(c.letter.unicode());
    }
}

} // namespace

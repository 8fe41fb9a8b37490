/*
 * Tests code completion: typed text becomes the first code, in the table's or list's own order,
 * that starts with it, with ASCII letters matched regardless of case. When no code matches, the
 * typed text comes back unchanged. CompletionIndex holds the codes and answers complete().
 * autoText turns one key press on a field's text and selection into new text, a caret and a
 * selected completed tail. Lookups forwards both to the index for a CompletionKind, so one edit's
 * output can feed the next key.
 */
#include "LookupsTestDb.h"
#include "lookups/AutoText.h"
#include "lookups/CompletionIndex.h"

namespace {

// Each kind reads its own reference table. "4" gives "41" although the fixture inserts "43" first,
// and "k" gives "KG" before "KGM", so insertion order does not decide. "TX", "THA" and "_" match
// no code and come back as typed, so "_" is no wildcard.
TEST_F(LookupsTestDb, EachCodeFieldCompletesFromItsTable)
{
    struct Case
    {
        CompletionKind kind;
        const char *typed;
        const char *completed;
    };
    // The three strings are the kind, the typed text and the expected completion, all UTF-8.
    const Case cases[] = {
        { CompletionKind::RFICC, "T", "TH" },
        { CompletionKind::RFICC, "t", "TH" },
        { CompletionKind::RFICC, "TH", "TH" },
        { CompletionKind::RFICC, "Tw", "TW" },
        { CompletionKind::RFICC, "Q", "Q" },
        { CompletionKind::RFICC, "TX", "TX" },
        { CompletionKind::RFICC, "THA", "THA" },
        { CompletionKind::RFICC, "_", "_" },
        { CompletionKind::REFPRV, "4", "41" },
        { CompletionKind::REFPRV, "43", "43" },
        { CompletionKind::RFUNT, "k", "KG" },
        { CompletionKind::RFUNT, "KGM", "KGM" },
        { CompletionKind::REFPKG, "B", "BG" },
        { CompletionKind::RFCUC, "u", "USD" },
        { CompletionKind::RFCUC, "L", "LAK" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(str(lookups->complete(c.kind, u8(c.typed))), c.completed) << c.typed;
}

// The first code beginning with the typed text is the first row the database
// itself orders first, whatever characters the codes hold.
TEST_F(LookupsTestDb, CompletionAgreesWithTheDatabaseOrder)
{
    // The added codes mix punctuation, digits, lower case and Thai, so any gap between the index's
    // order and the column's collation would show up. They include '_' and '%', which are LIKE
    // wildcards.
    run(ref.db(),
        "INSERT INTO rficc VALUES ('T_', ''), ('T-', ''), ('T1', ''), ('Tz', ''), ('_A', ''), ('[B', ''), "
        "('a1', ''), ('A_', ''), ('ก1', ''), ('กข', ''), ('ข', ''), ('%A', '')");
    // Built from the rficc table's CTYCDE column, the same rows the reference query below reads.
    const CompletionIndex index
        = CompletionIndex::fromTable(ref.db(), QStringLiteral("rficc"), QStringLiteral("CTYCDE"));
    QSqlQuery codes = Sql::exec(ref.db(), QStringLiteral("SELECT CTYCDE FROM rficc"));
    // These prefixes start no code in the table, so they check that the typed text is returned
    // unchanged.
    QStringList prefixes { QStringLiteral("Z"), QStringLiteral("["), QStringLiteral("%") };
    while (codes.next()) {
        const QString code = codes.value(0).toString();
        // Each code gives four prefixes: its first character, itself, its lower-case form and its
        // lower-case first character.
        for (const QString &p : { code.left(1), code, code.toLower(), code.left(1).toLower() })
            prefixes << p;
    }
    for (const QString &typed : std::as_const(prefixes)) {
        // The comparison is an equality on the leading characters instead of LIKE, so '_' and '%'
        // in the prefix stay literal. The ORDER BY follows the column's collation, which also
        // decides case-insensitive matching.
        const QVariant first = Sql::scalar(ref.db(),
            QStringLiteral("SELECT CTYCDE FROM rficc WHERE LEFT(CTYCDE, CHAR_LENGTH(:p)) = :p ORDER BY CTYCDE LIMIT 1"),
            { { QStringLiteral("p"), typed } });
        // A NULL result means no code starts with the text, so the text must come back unchanged.
        EXPECT_EQ(str(index.complete(typed)), str(first.isNull() ? typed : first.toString())) << str(typed);
    }
}

// The index keeps the order it was given: "T" gives "TZ", the first listed, not "TA". "T_" matches
// nothing although "T%" is listed, so neither character is a wildcard.
TEST(CompletionIndex, KeepsTheGivenOrderAndTakesTheTypedTextLiterally)
{
    const CompletionIndex index({ QStringLiteral("TZ"), QStringLiteral("TB"), QStringLiteral("A"), QStringLiteral("TA"),
        QStringLiteral("T%") });
    const std::pair<const char *, const char *> cases[] = {
        { "T", "TZ" },
        { "TA", "TA" },
        { "tb", "TB" },
        { "a", "A" },
        { "T%", "T%" },
        { "T_", "T_" },
        { "B", "B" },
    };
    for (const auto &[typed, completed] : cases)
        EXPECT_EQ(str(index.complete(u8(typed))), completed) << typed;
    // A default-constructed index has no codes, so it returns the typed text.
    EXPECT_EQ(str(CompletionIndex().complete(QStringLiteral("T"))), "T");
}

// The key replaces the selection, and a completion then selects the part the user did not type.
// From "" with 't': "T" completes to "TH", with the caret at 1 and "H" selected. A selection
// running past the end, as in (1, 5) on "TW", is clipped, so typing 'r' yields "Tr" and then "TR".
TEST(AutoText, EachKeyCompletesAndSelectsTheCompletedTail)
{
    const CompletionIndex countries(
        { QStringLiteral("AU"), QStringLiteral("TH"), QStringLiteral("TR"), QStringLiteral("TW") });
    struct Case
    {
        // The field's text and selection before the key, then the key, whether autoText handles
        // it, and the expected text, caret and selection length after it.
        const char *text;
        int selectionStart;
        int selectionLength;
        char16_t key;
        bool handled;
        const char *newText;
        int caret;
        int selected;
    };
    const Case cases[] = {
        { "", 0, 0, u't', true, "TH", 1, 1 }, // first letter in an empty field
        { "TH", 1, 1, u'w', true, "TW", 2, 0 }, // second letter replaces the completed tail
        { "TH", 1, 1, u'H', true, "TH", 2, 0 }, { "", 0, 0, u'Q', true, "Q", 1, 0 }, // no code begins with it
        { "TH", 0, 2, u'a', true, "AU", 1, 1 }, // replaces the whole selection
        { "TH", 2, 0, u'X', true, "THX", 3, 0 }, { "TW", 0, 0, u'A', true, "ATW", 3, 0 },
        { "TW", 1, 5, u'r', true, "TR", 2, 0 }, // selection past the end
        { "TH", 1, 1, u'\b', false, "", 0, 0 }, // backspace: the field deletes
        { "TH", 2, 0, u'\r', false, "", 0, 0 }, { "TH", 2, 0, u'\x1b', false, "", 0, 0 },
        { "TH", 2, 0, u'\x16', false, "", 0, 0 }, // Ctrl+V
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " + " + std::to_string(int(c.key)));
        // Same call as the fixture's lookups->autoText, but against a hand-built index of four
        // countries.
        const AutoTextEdit edit = autoText(u8(c.text), c.selectionStart, c.selectionLength, QChar(c.key), countries);
        EXPECT_EQ(edit.handled, c.handled);
        // Unhandled keys, such as control characters, are left to the field, so the rest of the
        // edit is not checked.
        if (!c.handled)
            continue;
        EXPECT_EQ(str(edit.text), c.newText);
        EXPECT_EQ(edit.caret, c.caret);
        EXPECT_EQ(edit.selectionLength, c.selected);
    }
}

// The first edit's text, caret and selection are fed straight back in. The selected "H" is then
// replaced by 'r', giving "Tr", which completes fully to "TR" with nothing selected.
TEST_F(LookupsTestDb, TypingTwoLettersInACountryField)
{
    AutoTextEdit edit = lookups->autoText(CompletionKind::RFICC, QString(), 0, 0, u'T');
    EXPECT_EQ(str(edit.text), "TH");
    EXPECT_EQ(edit.caret, 1);
    EXPECT_EQ(edit.selectionLength, 1);
    edit = lookups->autoText(CompletionKind::RFICC, edit.text, edit.caret, edit.selectionLength, u'r');
    EXPECT_EQ(str(edit.text), "TR");
    EXPECT_EQ(edit.caret, 2);
    EXPECT_EQ(edit.selectionLength, 0);
    EXPECT_FALSE(lookups->autoText(CompletionKind::RFICC, edit.text, 2, 0, u'\b').handled);
}

} // namespace

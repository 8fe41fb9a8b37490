/*
 * Tests EDIUserStore, which saves, loads, checks and removes the per-mailbox ediuser rows. Also
 * tests GetMailSetting, which copies one such row into the POP3 and SMTP parameter records, and
 * AccountTextOnEntry. The fixture tests write through db() and read back through observer(), so
 * each check sees only what was committed. fullBox fills every column with text holding quotes,
 * placeholders and Thai characters, so values must travel as bound parameters to come back
 * unchanged. A refused save must leave the earlier row exactly as it was.
 */
#include "exchange/EDIUserStore.h"
#include "CoreError.h"
#include "exchange/MailSetting.h"
#include "manifest/ManifestNumbering.h"
#include "support/ManifestTestDb.h"

#include <gtest/gtest.h>

namespace {

using manifesttest::ManifestTestDb;

class EDIUserStoreTest : public ManifestTestDb
{
protected:
    // The mailbox ids in ediuser as another session sees them.
    std::vector<std::string> committedBoxes()
    {
        // The ids are sorted by idbox so the expected lists can be written in a fixed order.
        return strs(column(observer(), QStringLiteral("select idbox from ediuser order by idbox")));
    }

    // Empty when the box has no row; the tests compare the result whole with operator==.
    std::optional<EDIUserSettings> committed(const QString &idbox) { return EDIUserStore(observer()).load(idbox); }
};

// Every column with a value of its own, including text a statement built by
// pasting would choke on.
EDIUserSettings fullBox(const QString &idbox)
{
    EDIUserSettings s;
    s.idbox = idbox;
    s.refnum = QStringLiteral("000000042");
    s.taxno = QStringLiteral("0105599000019");
    s.pop3 = QStringLiteral("pop.example.test");
    // The ports 995 and 465 differ, so a swapped pop3port and smtpport would show.
    s.pop3port = 995;
    // This user, and the passwords and web API fields below, hold quotes, a backslash, a statement
    // end, a comment marker and placeholder forms.
    s.pop3user = QStringLiteral("o'brien");
    s.pop3pwd = QStringLiteral("p'w\\\"; drop table ediuser; --");
    s.smtp = QStringLiteral("smtp.example.test");
    s.smtpport = 465;
    s.smtpuser = u8("ผู้ส่ง");
    s.smtppwd = QStringLiteral(":idbox %s ?");
    s.youremail = QStringLiteral("box@example.test");
    s.toemail = QStringLiteral("customs@example.test");
    s.webapiserver = QStringLiteral("https://api.example.test/upload?x=1&y='2'");
    s.webapiusername = QStringLiteral("api-user");
    s.webapipassword = u8("รหัส' OR '1'='1");
    return s;
}

TEST_F(EDIUserStoreTest, SaveInsertsANewMailboxWithEveryColumnAsTyped)
{
    EDIUserStore store(db());
    // The box is new here, so this save must insert a row.
    ASSERT_FALSE(store.exists(QStringLiteral("AB01")));
    store.save(fullBox(QStringLiteral("AB01")));

    ASSERT_TRUE(committed(QStringLiteral("AB01")));
    // The row is read through the other session, so it must be committed, and it must equal the
    // saved settings in every column.
    EXPECT_TRUE(*committed(QStringLiteral("AB01")) == fullBox(QStringLiteral("AB01")));
    EXPECT_TRUE(store.exists(QStringLiteral("AB01")));
}

TEST_F(EDIUserStoreTest, SaveOverAnExistingMailboxReplacesEveryColumn)
{
    EDIUserStore store(db());
    store.save(fullBox(QStringLiteral("AB01")));
    store.save(fullBox(QStringLiteral("ZZ99")));

    // Only idbox, pop3 and the two ports are set; every other column must come back empty or
    // default, not keep the old value.
    EDIUserSettings changed;
    changed.idbox = QStringLiteral("AB01");
    changed.pop3 = QStringLiteral("mail.other.test");
    changed.pop3port = 110;
    changed.smtpport = 587;
    store.save(changed);

    // ZZ99 stays, and no second AB01 row appears.
    EXPECT_EQ(committedBoxes(), (std::vector<std::string> { "AB01", "ZZ99" }));
    ASSERT_TRUE(committed(QStringLiteral("AB01")));
    EXPECT_TRUE(*committed(QStringLiteral("AB01")) == changed) << "columns left from the old row";
    EXPECT_TRUE(*committed(QStringLiteral("ZZ99")) == fullBox(QStringLiteral("ZZ99")));
}

TEST_F(EDIUserStoreTest, RefusedSaveLeavesTheStoredRow)
{
    EDIUserStore store(db());
    store.save(fullBox(QStringLiteral("AB01")));

    // inputError true means save must throw InputError; false means it must throw DatabaseError.
    struct Case
    {
        const char *name;
        std::function<void(EDIUserSettings &)> change;
        bool inputError; // else refused by the database
    };
    // The ports are refused as input errors. The 36-character tax number and the emoji that
    // TIS-620 cannot hold are refused by the database instead.
    const std::vector<Case> cases {
        { "POP3 port above 65535", [](EDIUserSettings &s) { s.pop3port = 65536; }, true },
        { "negative SMTP port", [](EDIUserSettings &s) { s.smtpport = -1; }, true },
        { "tax number longer than 35", [](EDIUserSettings &s) { s.taxno = QString(36, u'1'); }, false },
        { "character TIS-620 lacks", [](EDIUserSettings &s) { s.pop3user = u8("box😀"); }, false },
    };
    for (const Case &c : cases) {
        // Each case starts from the stored row with pop3 changed as well, so a partial write would
        // fail the last comparison.
        EDIUserSettings s = fullBox(QStringLiteral("AB01"));
        s.pop3 = QStringLiteral("changed.example.test");
        c.change(s);
        try {
            store.save(s);
            ADD_FAILURE() << c.name << ": stored";
        } catch (const InputError &error) {
            EXPECT_TRUE(c.inputError) << c.name << ": " << str(error.message());
        } catch (const DatabaseError &error) {
            EXPECT_FALSE(c.inputError) << c.name << ": " << str(error.message());
            // A refusal from the database must carry its own message, not a generic text that
            // begins "Database error".
            EXPECT_FALSE(error.message().startsWith(QStringLiteral("Database error")))
                << c.name << ": " << str(error.message());
        }
        // However save failed, the committed row is still the original fullBox.
        EXPECT_TRUE(*committed(QStringLiteral("AB01")) == fullBox(QStringLiteral("AB01"))) << c.name;
    }
}

// Settings opened before another workstation drew reference numbers do not
// take the counter back, unless the counter itself was changed.
TEST_F(EDIUserStoreTest, SaveKeepsACounterDrawnSinceOpening)
{
    // typed is the counter in the saved settings. shown is the counter the window held when
    // opened, or nullopt when no row existed. stored is the counter expected afterwards.
    const struct
    {
        const char *name;
        const char *typed; // the counter in the saved settings
        std::optional<QString> shown;
        const char *stored;
    } cases[] = {
        { "counter untouched", "000000042", QStringLiteral("000000042"), "000000043" },
        { "counter typed anew", "000000100", QStringLiteral("000000042"), "000000100" },
        { "opened without a row", "000000042", std::nullopt, "000000042" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sql::exec(db(), QStringLiteral("delete from ediuser"));
        EDIUserStore store(db());
        store.save(fullBox(QStringLiteral("AB01")));
        EDIUserSettings opened = *store.load(QStringLiteral("AB01"));
        // Another session draws a number after the settings were loaded, which moves the stored
        // counter from 42 to 43.
        EXPECT_EQ(str(GetNewRefNO(observer(), QStringLiteral("AB01"))), "AB01000000043");
        opened.refnum = QString::fromLatin1(c.typed);
        opened.taxno = QStringLiteral("0105599000027");
        // In the first case typed equals shown (42), so the drawn 43 stays. In the second, typed
        // 100 differs from shown 42, so 100 is written. In the third there is no shown value, so
        // the typed 42 overwrites 43.
        store.save(opened, c.shown);
        EXPECT_EQ(str(committed(QStringLiteral("AB01"))->refnum), c.stored);
        // The other columns are written in every case.
        EXPECT_EQ(str(committed(QStringLiteral("AB01"))->taxno), "0105599000027");
    }
}

TEST_F(EDIUserStoreTest, RemoveKeepsTheLastMailboxAndRefusesUnknownOnes)
{
    struct Case
    {
        const char *name;
        QStringList boxes;
        QString removed;
        std::vector<std::string> left;
        QString error; // start of the refusal; empty when the delete goes through
    };
    // Removal matches the id whatever its letter case. Removing the only mailbox, or an id with no
    // row, throws InputError and deletes nothing.
    const std::vector<Case> cases {
        { "one of two", { "AB01", "ZZ99" }, "AB01", { "ZZ99" }, {} },
        { "id typed in lower case", { "AB01", "ZZ99" }, "zz99", { "AB01" }, {} },
        { "the only mailbox", { "AB01" }, "AB01", { "AB01" }, u8("ไม่สามารถลบได้\r\n(ต้องมีเมล์บ๊อกซ์มากว่าหนึ่ง)") },
        { "no such mailbox", { "AB01", "ZZ99" }, "QQ11", { "AB01", "ZZ99" }, "Mailbox \"QQ11\" has no settings" },
    };
    for (const Case &c : cases) {
        // Each case starts from an empty table in the same session.
        Sql::exec(db(), QStringLiteral("delete from ediuser"));
        EDIUserStore store(db());
        for (const QString &box : c.boxes)
            store.save(fullBox(box));
        try {
            store.remove(c.removed);
            EXPECT_TRUE(c.error.isEmpty()) << c.name << ": deleted";
        } catch (const InputError &error) {
            EXPECT_TRUE(!c.error.isEmpty() && error.message().startsWith(c.error))
                << c.name << ": " << str(error.message());
        }
        // The committed ids are checked whether or not remove threw.
        EXPECT_EQ(committedBoxes(), c.left) << c.name;
    }
}

TEST_F(EDIUserStoreTest, GetMailSettingFillsTheAccountsOfTheMailbox)
{
    EDIUserStore(db()).save(fullBox(QStringLiteral("AB01")));
    const EDIUserSettings b = fullBox(QStringLiteral("AB01"));

    TPOP3Param pop;
    TSMTPParam smtp;
    // POP3 takes the pop3 columns and youremail; SMTP takes the smtp columns and toemail. Both
    // records take taxno.
    GetMailSetting(db(), QStringLiteral("AB01"), pop, smtp);
    EXPECT_EQ(str(pop.ServerName), str(b.pop3));
    EXPECT_EQ(pop.Port, b.pop3port);
    EXPECT_EQ(str(pop.UserName), str(b.pop3user));
    EXPECT_EQ(str(pop.Password), str(b.pop3pwd));
    EXPECT_EQ(str(pop.Mail), str(b.youremail));
    EXPECT_EQ(str(pop.TaxNo), str(b.taxno));
    EXPECT_EQ(str(smtp.ServerName), str(b.smtp));
    EXPECT_EQ(smtp.Port, b.smtpport);
    EXPECT_EQ(str(smtp.UserName), str(b.smtpuser));
    EXPECT_EQ(str(smtp.Password), str(b.smtppwd));
    EXPECT_EQ(str(smtp.Mail), str(b.toemail));
    EXPECT_EQ(str(smtp.TaxNo), str(b.taxno));
}

TEST_F(EDIUserStoreTest, GetMailSettingWithoutARowKeepsTheRecords)
{
    EDIUserStore(db()).save(fullBox(QStringLiteral("AB01")));
    // The records are filled beforehand; with no row for NONE, GetMailSetting must leave every
    // field as it was.
    TPOP3Param pop { QStringLiteral("kept.pop"), 1110, QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("m"),
        QStringLiteral("t") };
    TSMTPParam smtp { QStringLiteral("kept.smtp"), 2525, QStringLiteral("u2"), QStringLiteral("p2"),
        QStringLiteral("m2"), QStringLiteral("t2") };
    GetMailSetting(db(), QStringLiteral("NONE"), pop, smtp);
    EXPECT_EQ(str(pop.ServerName), "kept.pop");
    EXPECT_EQ(pop.Port, 1110);
    EXPECT_EQ(str(pop.TaxNo), "t");
    EXPECT_EQ(str(smtp.ServerName), "kept.smtp");
    EXPECT_EQ(smtp.Port, 2525);
    EXPECT_EQ(str(smtp.Password), "p2");
}

TEST(AccountTextOnEntry, OnlyAnEmptyFieldTakesTheOtherAccountsText)
{
    // Only an empty field takes the other account's text. A single blank keeps its own value, and
    // two empty fields give an empty result.
    EXPECT_EQ(str(AccountTextOnEntry(QString(), QStringLiteral("shared"))), "shared");
    EXPECT_EQ(str(AccountTextOnEntry(QStringLiteral("own"), QStringLiteral("shared"))), "own");
    EXPECT_EQ(str(AccountTextOnEntry(QStringLiteral(" "), QStringLiteral("shared"))), " ");
    EXPECT_EQ(str(AccountTextOnEntry(QString(), QString())), "");
}

} // namespace

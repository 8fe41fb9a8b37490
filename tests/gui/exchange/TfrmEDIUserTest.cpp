/*
 * Tests the EDI user settings dialog on its own against a manifest database seeded with a fully
 * filled BX01 row. Every test goes through open(), which registers the steps, runs the dialog
 * modally and records BoxDelete() before the dialog is destroyed. Message boxes raised inside the
 * steps are answered by nested ModalScripts created before the click that raises them. Stored rows
 * are compared with filled() to show exactly which fields a save changed. The cases cover loading,
 * the overwrite question, text the database refuses, the last-mailbox rule on delete, password
 * masking and copying logins between tabs.
 */
#include "exchange/TfrmEDIUser.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "exchange/EDIUserStore.h"
#include "gui/app/ModalScript.h"
#include "support/TestServer.h"
#include "support/TestText.h"
#include "support/WindowChild.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// A manifest database with the mailboxes BX01 (every field filled) and, when
// asked, ZZ02.
class TfrmEDIUserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSchema(db.param(), DatabaseKind::Manifest);
        // Each test starts with BX01 stored, so saving under BX01 meets an existing row and asks
        // first.
        EDIUserStore(db.db()).save(filled(QStringLiteral("BX01")));
    }

    // Every field gets a distinct non-default value, ports included, so comparing with a stored
    // row catches any field that a save dropped or reset.
    static EDIUserSettings filled(const QString &idbox)
    {
        EDIUserSettings s;
        s.idbox = idbox;
        s.refnum = QStringLiteral("000000007");
        s.taxno = QStringLiteral("0105599000019");
        s.pop3 = QStringLiteral("pop.example.test");
        s.pop3port = 995;
        s.pop3user = QStringLiteral("popuser");
        s.pop3pwd = QStringLiteral("pop-secret");
        s.youremail = QStringLiteral("box@example.test");
        s.smtp = QStringLiteral("smtp.example.test");
        s.smtpport = 465;
        s.smtpuser = QStringLiteral("smtpuser");
        s.smtppwd = QStringLiteral("smtp-secret");
        s.toemail = QStringLiteral("customs@example.test");
        s.webapiserver = QStringLiteral("https://api.example.test");
        s.webapiusername = QStringLiteral("apiuser");
        s.webapipassword = QStringLiteral("api-secret");
        return s;
    }

    // Reads through a new store each time, so the result comes from the database; an empty
    // optional means no row.
    std::optional<EDIUserSettings> stored(const QString &idbox) { return EDIUserStore(db.db()).load(idbox); }

    // Shows the dialog for box and runs the steps on it; answers the dialog's result.
    int open(const QString &box, std::function<void(TfrmEDIUser *)> steps, ModalScript &script)
    {
        // exec() does not return until a step closes the dialog, so the steps must be registered
        // first.
        script.on<TfrmEDIUser>(std::move(steps));
        TfrmEDIUser dialog({ db.connection(), box });
        const int result = dialog.exec();
        // Read while the dialog still exists; it is destroyed when open() returns.
        m_boxDelete = dialog.BoxDelete();
        return result;
    }

    static void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

    static void showTab(TfrmEDIUser *d, int index)
    {
        QTabBar *bar = Child<QTabWidget>(*d, "pcEDIUser")->tabBar();
        // Clicks the tab's centre instead of setting the index, so the tab changes as it would for
        // a user; the assert confirms the click landed.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        ASSERT_EQ(Child<QTabWidget>(*d, "pcEDIUser")->currentIndex(), index);
    }

    // The dialog active again after a message box of its own closed.
    static void reactivate(QWidget *dialog) { ASSERT_TRUE(makeActive(dialog)); }

    // The message box's step: checks its text and presses answer.
    static ModalScript::Step answer(const QString &text, QMessageBox::StandardButton button)
    {
        // The step fails on anything that is not a message box, or on a different text, so a wrong
        // question is never answered by accident.
        return [text, button](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_TRUE(box) << w->metaObject()->className();
            EXPECT_EQ(str(box->text()), str(text));
            click(qobject_cast<QPushButton *>(box->button(button)));
        };
    }

    TestDatabase db;
    // Set by open() after each run, and false until a dialog reports a deletion.
    bool m_boxDelete = false;
};

TEST_F(TfrmEDIUserTest, OpensOnTheMailboxOrEmptyWithTheDefaultPorts)
{
    struct Case
    {
        const char *box;
        EDIUserSettings shown;
    };
    // A default EDIUserSettings is what a box with no row must show.
    EDIUserSettings empty; // ports 110 and 25
    // BX01 has a row; NEW1 has none, so it must open empty with the default ports.
    const std::vector<Case> cases { { "BX01", filled(QStringLiteral("BX01")) }, { "NEW1", empty } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        ModalScript script;
        open(
            QString::fromLatin1(c.box),
            [&](TfrmEDIUser *d) {
                EXPECT_EQ(str(d->windowTitle()), "EDI User Setting");
                // Four tabs: 0 holds the id and tax number, 1 POP3, 2 SMTP and 3 the web API, as
                // the other tests use them.
                EXPECT_EQ(Child<QTabWidget>(*d, "pcEDIUser")->count(), 4);
                EXPECT_EQ(Child<QTabWidget>(*d, "pcEDIUser")->currentIndex(), 0);
                EXPECT_TRUE(Child<TVxRzButtonEdit>(*d, "tbIdBox")->hasFocus());
                // fields() collects the whole form; on failure the streamed id and POP3 port show
                // what was read.
                EXPECT_TRUE(d->fields() == c.shown) << str(Child<TVxRzButtonEdit>(*d, "tbIdBox")->text()) << " "
                                                    << str(Child<TVxRzButtonEdit>(*d, "ibPopPort")->text());
                // The SMTP port is also checked as field text, so the number has to appear in the
                // field itself.
                EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "ibSmtpPort")->text()), std::to_string(c.shown.smtpport));
                EXPECT_FALSE(d->BoxDelete());
                // reject() ends exec() without saving.
                d->reject();
            },
            script);
    }
}

TEST_F(TfrmEDIUserTest, TypedFieldsAreSavedAfterTheQuestionForAnExistingMailbox)
{
    ModalScript script;
    const int result = open(
        QStringLiteral("BX01"),
        [&](TfrmEDIUser *d) {
            retype(Child<TVxRzButtonEdit>(*d, "tbIdBox"), QStringLiteral("ab12x"));
            // The id field takes at most four characters and upper-cases them, so typing ab12x
            // gives AB12.
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbIdBox")->text()), "AB12") << "upper case, four characters";
            // bx01 becomes BX01, so the save targets the existing row and raises the overwrite
            // question.
            retype(Child<TVxRzButtonEdit>(*d, "tbIdBox"), QStringLiteral("bx01"));
            // Quotes, SQL words and non-Latin letters must reach the row exactly as typed.
            retype(Child<TVxRzButtonEdit>(*d, "tbTaxno"), u8("เลข'; drop table ediuser; --"));
            showTab(d, 1);
            // Whatever the field makes of 1x10, the row must hold 110, as the expected value below
            // says.
            retype(Child<TVxRzButtonEdit>(*d, "ibPopPort"), QStringLiteral("1x10"));
            // A single quote and a trailing backslash must also survive storage.
            retype(Child<TVxRzButtonEdit>(*d, "tbPopUser"), QStringLiteral("o'brien\\"));
            showTab(d, 2);
            retype(Child<TVxRzButtonEdit>(*d, "tbSmtpServer"), QStringLiteral("mail.other.test"));
            showTab(d, 3);
            retype(Child<TVxRzButtonEdit>(*d, "tbWebAPIPassword"), QStringLiteral("new\"pw"));

            // Cancel keeps the dialog open and the row as it was.
            ModalScript first;
            // then() adds an ordered step for the next modal window; Cancel must return to the
            // dialog without writing anything.
            first.then(answer(TfrmEDIUser::existsText, QMessageBox::Cancel));
            click(Child<QPushButton>(*d, "bSave"));
            EXPECT_EQ(first.stepsRun(), 1);
            EXPECT_TRUE(d->isVisible());
            // The row still equals filled(BX01), so Cancel wrote nothing.
            EXPECT_TRUE(*stored(QStringLiteral("BX01")) == filled(QStringLiteral("BX01")));
            reactivate(d);

            ModalScript second;
            second.then(answer(TfrmEDIUser::existsText, QMessageBox::Ok));
            // Ok accepts the overwrite, and the dialog then closes with Accepted.
            click(Child<QPushButton>(*d, "bSave"));
        },
        script);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(m_boxDelete);
    // The expected row is BX01 as filled, with only the five edited fields replaced.
    EDIUserSettings expected = filled(QStringLiteral("BX01"));
    expected.taxno = u8("เลข'; drop table ediuser; --");
    expected.pop3port = 110;
    expected.pop3user = QStringLiteral("o'brien\\");
    expected.smtp = QStringLiteral("mail.other.test");
    expected.webapipassword = QStringLiteral("new\"pw");
    ASSERT_TRUE(stored(QStringLiteral("BX01")));
    EXPECT_TRUE(*stored(QStringLiteral("BX01")) == expected) << str(stored(QStringLiteral("BX01"))->taxno);
}

TEST_F(TfrmEDIUserTest, NewMailboxIsInsertedWithoutAQuestionAndCancelStoresNothing)
{
    {
        ModalScript script;
        const int result = open(
            QStringLiteral("BX01"),
            [&](TfrmEDIUser *d) {
                // With an id that has no row, the save inserts all the shown fields without
                // asking, so NEW2 becomes a copy of BX01 under the new id.
                retype(Child<TVxRzButtonEdit>(*d, "tbIdBox"), QStringLiteral("NEW2"));
                click(Child<QPushButton>(*d, "bSave"));
            },
            script);
        EXPECT_EQ(result, QDialog::Accepted);
        EDIUserSettings copy = filled(QStringLiteral("NEW2"));
        ASSERT_TRUE(stored(QStringLiteral("NEW2")));
        EXPECT_TRUE(*stored(QStringLiteral("NEW2")) == copy);
    }
    ModalScript script;
    const int result = open(
        QStringLiteral("BX01"),
        [&](TfrmEDIUser *d) {
            retype(Child<TVxRzButtonEdit>(*d, "tbTaxno"), QStringLiteral("999"));
            // A field is changed and then the dialog is closed: the result is Rejected and the row
            // stays as it was.
            click(Child<QPushButton>(*d, "bClose"));
        },
        script);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(*stored(QStringLiteral("BX01")) == filled(QStringLiteral("BX01")));
}

TEST_F(TfrmEDIUserTest, TextTheDatabaseCannotHoldIsRefusedAndTheDialogStays)
{
    ModalScript script;
    open(
        QStringLiteral("BX01"),
        [&](TfrmEDIUser *d) {
            retype(Child<TVxRzButtonEdit>(*d, "tbTaxno"), u8("税号"));
            // The assert shows the field accepted the characters, so any refusal has to come from
            // the save.
            ASSERT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbTaxno")->text()), str(u8("税号")));
            ModalScript asks;
            // Two ordered steps: the overwrite question answered Ok, then the error box, whose
            // text is only checked for the key phrase.
            asks.then(answer(TfrmEDIUser::existsText, QMessageBox::Ok)).on<QMessageBox>([](QMessageBox *box) {
                EXPECT_TRUE(box->text().contains(QStringLiteral("characters the database cannot store")))
                    << str(box->text());
                box->accept();
            });
            click(Child<QPushButton>(*d, "bSave"));
            // Both boxes appeared, and the dialog stayed open after the failed write.
            EXPECT_EQ(asks.stepsRun(), 2);
            EXPECT_TRUE(d->isVisible());
            d->reject();
        },
        script);
    // The full row still equals filled(BX01), so the failed save changed no field.
    EXPECT_TRUE(*stored(QStringLiteral("BX01")) == filled(QStringLiteral("BX01")));
}

TEST_F(TfrmEDIUserTest, DeleteAsksAndKeepsTheLastMailbox)
{
    // Answered No: nothing happens.
    {
        ModalScript script;
        open(
            QStringLiteral("BX01"),
            [&](TfrmEDIUser *d) {
                ModalScript no;
                // No leaves the dialog open and BoxDelete false.
                no.then(answer(TfrmEDIUser::askDeleteText, QMessageBox::No));
                click(Child<QPushButton>(*d, "bDelete"));
                EXPECT_TRUE(d->isVisible());
                EXPECT_FALSE(d->BoxDelete());
                d->reject();
            },
            script);
        EXPECT_TRUE(stored(QStringLiteral("BX01")));
    }
    // The only mailbox: a warning, the dialog stays.
    {
        ModalScript script;
        open(
            QStringLiteral("BX01"),
            [&](TfrmEDIUser *d) {
                ModalScript yes;
                // Yes, then a warning box whose text, including its CR LF pair, must match
                // exactly.
                yes.then(answer(TfrmEDIUser::askDeleteText, QMessageBox::Yes)).on<QMessageBox>([](QMessageBox *box) {
                    EXPECT_EQ(box->icon(), QMessageBox::Warning);
                    EXPECT_EQ(str(box->text()), str(u8("ไม่สามารถลบได้\r\n(ต้องมีเมล์บ๊อกซ์มากว่าหนึ่ง)")));
                    box->accept();
                });
                click(Child<QPushButton>(*d, "bDelete"));
                // With BX01 as the only row, the delete is refused after both boxes and the dialog
                // stays.
                EXPECT_EQ(yes.stepsRun(), 2);
                EXPECT_TRUE(d->isVisible());
                d->reject();
            },
            script);
        EXPECT_FALSE(m_boxDelete);
        EXPECT_TRUE(stored(QStringLiteral("BX01")));
    }
    // One of two: deleted, and the dialog reports it.
    EDIUserStore(db.db()).save(filled(QStringLiteral("ZZ02")));
    ModalScript script;
    // With ZZ02 stored, BX01 can be deleted: the dialog closes Accepted and BoxDelete reports it.
    const int result = open(
        QStringLiteral("BX01"),
        [&](TfrmEDIUser *d) {
            ModalScript yes;
            yes.then(answer(TfrmEDIUser::askDeleteText, QMessageBox::Yes));
            click(Child<QPushButton>(*d, "bDelete"));
        },
        script);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(m_boxDelete);
    EXPECT_FALSE(stored(QStringLiteral("BX01")));
    // Only the chosen box is removed; ZZ02 remains.
    EXPECT_TRUE(stored(QStringLiteral("ZZ02")));
}

TEST_F(TfrmEDIUserTest, PasswordsAreMaskedAndShownOnlyWhileTheFieldHasTheCursor)
{
    ModalScript script;
    open(
        QStringLiteral("BX01"),
        [&](TfrmEDIUser *d) {
            // Each password field with its tab, since a field must be on the shown tab to take
            // clicks and focus.
            const struct
            {
                int tab;
                TVxRzButtonEdit *field;
            } passwords[] = { { 1, Child<TVxRzButtonEdit>(*d, "tbPopPassword") },
                { 2, Child<TVxRzButtonEdit>(*d, "tbSmtpPassword") },
                { 3, Child<TVxRzButtonEdit>(*d, "tbWebAPIPassword") } };
            for (const auto &p : passwords) {
                SCOPED_TRACE(str(p.field->objectName()));
                showTab(d, p.tab);
                EXPECT_EQ(p.field->echoMode(), QLineEdit::Password);
                QTest::mouseClick(p.field, Qt::LeftButton);
                ASSERT_TRUE(p.field->hasFocus());
                // Focus alone keeps the mask.
                EXPECT_EQ(p.field->echoMode(), QLineEdit::Password) << "the cursor alone shows nothing";
                // Insert while the field has focus unmasks it, so displayText equals text.
                pressKey(Qt::Key_Insert);
                EXPECT_EQ(p.field->echoMode(), QLineEdit::Normal);
                EXPECT_EQ(str(p.field->displayText()), str(p.field->text()));
                pressKey(Qt::Key_Tab);
                EXPECT_FALSE(p.field->hasFocus());
                EXPECT_EQ(p.field->echoMode(), QLineEdit::Password);
                // Leaving the field masks it again; displayText differs from text only because
                // BX01's passwords are not empty.
                EXPECT_NE(str(p.field->displayText()), str(p.field->text()));
            }
            d->reject();
        },
        script);
}

TEST_F(TfrmEDIUserTest, EnteringAnEmptyLoginFieldTakesTheOtherAccounts)
{
    ModalScript script;
    // NEW1 has no row, so every login field starts empty and the copying can be seen.
    open(
        QStringLiteral("NEW1"),
        [&](TfrmEDIUser *d) {
            showTab(d, 2);
            retype(Child<TVxRzButtonEdit>(*d, "tbSmtpUser"), QStringLiteral("shared"));
            retype(Child<TVxRzButtonEdit>(*d, "tbSmtpPassword"), QStringLiteral("pw"));
            showTab(d, 1);
            QTest::mouseClick(Child<TVxRzButtonEdit>(*d, "tbPopUser"), Qt::LeftButton);
            // Entering the empty POP3 user copies in the SMTP user typed on tab 2.
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbPopUser")->text()), "shared");
            pressKey(Qt::Key_Return);
            EXPECT_TRUE(Child<TVxRzButtonEdit>(*d, "tbPopPassword")->hasFocus());
            // Return moves on to the POP3 password, which is empty too and takes the SMTP
            // password.
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbPopPassword")->text()), "pw");
            // A field that holds text keeps it.
            retype(Child<TVxRzButtonEdit>(*d, "tbPopUser"), QStringLiteral("own"));
            showTab(d, 2);
            retype(Child<TVxRzButtonEdit>(*d, "tbSmtpUser"), QString());
            // Clicking the server first moves the focus away, so the next click enters the emptied
            // SMTP user afresh and copies own from POP3.
            QTest::mouseClick(Child<TVxRzButtonEdit>(*d, "tbSmtpServer"), Qt::LeftButton);
            QTest::mouseClick(Child<TVxRzButtonEdit>(*d, "tbSmtpUser"), Qt::LeftButton);
            EXPECT_EQ(str(Child<TVxRzButtonEdit>(*d, "tbSmtpUser")->text()), "own");
            d->reject();
        },
        script);
}

} // namespace

/*
 * Tests TVxRzButtonEdit in a real, active window: key filtering per mode, reformatting through
 * DigitFormat on leaving, Enter moving on, F2 and Ins pressing the two buttons, modes that exclude
 * each other, typed value properties, on-screen edges, filtering of inserted text, inputRefused
 * messages, the keyPressed hook and the password character. Keys are sent to the window handle as
 * a keyboard would send them, so they pass through the field's key handling and any window
 * shortcut. The fixture keeps one field across cases, so reset clears every mode, the locale and
 * the text before each case. Modes are set by property name, and set fails on any name the field
 * does not declare.
 */
#include "widgets/TVxRzButtonEdit.h"
#include "support/TestText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Properties = QList<QPair<const char *, QVariant>>;

// A shown, active window with the field under test and a second field after it.
class ButtonEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The C locale makes "." the decimal point and "," the group separator unless a case sets
        // another locale on the field.
        window.setLocale(QLocale::c());
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(next);
        window.move(200, 150);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // type and press send keys to the window, so the field must hold focus for them to reach
        // it.
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
    }

    void set(const Properties &properties)
    {
        // setProperty returns false when the name is not a declared property (it then adds a
        // dynamic one), so a misspelt mode fails the test.
        for (const auto &[name, value] : properties)
            ASSERT_TRUE(edit->setProperty(name, value)) << name;
    }

    // Keys as the keyboard sends them to the window, whatever their script.
    void type(const QString &keys)
    {
        // Each character goes out as a click whose key code is its upper-case code point and whose
        // text is the character itself; "a", for example, is sent as Key_A with text "a", so Thai
        // letters and digits arrive as real keystrokes.
        for (const QChar c : keys)
            QTest::sendKeyEvent(
                QTest::Click, window.windowHandle(), Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window.windowHandle(), key, modifiers);
    }

    // A fresh field: the window keeps one, so the modes are reset by hand.
    void reset()
    {
        set({ { "IntegersOnly", false }, { "RealOnly", false }, { "AlphabetOnly", false }, { "CharNumOnly", false },
            { "UpperCase", false }, { "DigitFormat", QString() } });
        // The locale is reset as well, because the German cases change it on the field.
        edit->setLocale(QLocale::c());
        edit->clear();
        edit->setFocus();
    }

    QWidget window;
    TVxRzButtonEdit *edit = new TVxRzButtonEdit;
    TVxRzButtonEdit *next = new TVxRzButtonEdit;
};

TEST_F(ButtonEditTest, TypedKeysPassTheFilterOfTheMode)
{
    struct Case
    {
        const char *name;
        Properties properties;
        QString keys;
        QString expected;
        QLocale locale = QLocale::c();
    };
    const Case cases[] = {
        { "integer", { { "IntegersOnly", true } }, QStringLiteral("-12.5a๑"), QStringLiteral("125") },
        { "real", { { "RealOnly", true } }, QStringLiteral("1.2.3"), QStringLiteral("1.23") },
        { "real, letter and sign", { { "RealOnly", true } }, QStringLiteral("x-7 "), QStringLiteral("7") },
        { "real in German", { { "RealOnly", true } }, QStringLiteral("1.5,2"), QStringLiteral("15,2"),
            QLocale(QLocale::German, QLocale::Germany) },
        { "char-num over real", { { "RealOnly", true }, { "CharNumOnly", true } }, QStringLiteral("1.2a3"),
            QStringLiteral("123") },
        { "alphabet", { { "AlphabetOnly", true } }, QStringLiteral("aก1Bไ"), QStringLiteral("aB") },
        { "plain, Thai keyboard", {}, QStringLiteral("ทะเบียน 1.-a"), QStringLiteral("ทะเบียน 1.-a") },
        { "upper case", { { "UpperCase", true } }, QStringLiteral("ab1ก"), QStringLiteral("AB1ก") },
    };
    // Traces: integer keeps only 1, 2 and 5 of "-12.5a๑", refusing the sign, point, letter and
    // Thai digit; real keeps only the first point, so "1.2.3" gives "1.23"; in German the comma is
    // the decimal point and the dot is refused, so "1.5,2" gives "15,2"; with CharNumOnly set over
    // RealOnly both the point and the letter go, leaving "123".
    for (const Case &c : cases) {
        reset();
        set(c.properties);
        edit->setLocale(c.locale);
        type(c.keys);
        EXPECT_EQ(str(edit->text()), str(c.expected)) << c.name;
    }

    // Backspace still works in a filtered field.
    reset();
    set({ { "IntegersOnly", true } });
    type(QStringLiteral("123"));
    // Backspace must pass the integer filter: "123" becomes "12".
    press(Qt::Key_Backspace);
    EXPECT_EQ(str(edit->text()), "12");
}

TEST_F(ButtonEditTest, LeavingTheFieldShowsTheNumberWithItsPattern)
{
    struct Case
    {
        const char *name;
        Properties properties;
        QString keys;
        QString shown;
        QLocale locale = QLocale::c();
    };
    // Traces: "1234.5" with "#,##0.000" shows "1,234.500"; an empty integer field with "000000"
    // shows six zeros, and with no pattern "0"; a char-num field ignores the pattern and keeps
    // "0105" with its leading zero.
    const Case cases[] = {
        { "real", { { "RealOnly", true }, { "DigitFormat", QStringLiteral("#,##0.000") } }, QStringLiteral("1234.5"),
            QStringLiteral("1,234.500") },
        { "real in German", { { "RealOnly", true }, { "DigitFormat", QStringLiteral("#,##0.000") } },
            QStringLiteral("1234,5"), QStringLiteral("1.234,500"), QLocale(QLocale::German, QLocale::Germany) },
        { "integer", { { "IntegersOnly", true }, { "DigitFormat", QStringLiteral("000000") } }, QStringLiteral("12"),
            QStringLiteral("000012") },
        { "empty integer", { { "IntegersOnly", true }, { "DigitFormat", QStringLiteral("000000") } }, QString(),
            QStringLiteral("000000") },
        { "empty integer, no pattern", { { "IntegersOnly", true } }, QString(), QStringLiteral("0") },
        { "char-num", { { "CharNumOnly", true }, { "DigitFormat", QStringLiteral("#,##0") } }, QStringLiteral("0105"),
            QStringLiteral("0105") },
    };
    // One spy for all cases, cleared just before each Tab, so each case expects exactly one
    // exited.
    QSignalSpy exited(edit, &TVxRzButtonEdit::exited);
    for (const Case &c : cases) {
        reset();
        set(c.properties);
        edit->setLocale(c.locale);
        type(c.keys);
        exited.clear();
        // Leaving with Tab is what applies the pattern and emits exited.
        press(Qt::Key_Tab);
        EXPECT_TRUE(next->hasFocus()) << c.name;
        EXPECT_EQ(str(edit->text()), str(c.shown)) << c.name;
        EXPECT_EQ(exited.size(), 1) << c.name;
    }
}

TEST_F(ButtonEditTest, EnterMovesToTheNextControl)
{
    // Return must still emit QLineEdit's returnPressed as well as moving focus, emitting exited
    // and formatting "1234" with "#,##0" as "1,234".
    QSignalSpy returned(edit, &QLineEdit::returnPressed);
    QSignalSpy exited(edit, &TVxRzButtonEdit::exited);
    set({ { "IntegersOnly", true }, { "DigitFormat", QStringLiteral("#,##0") } });
    type(QStringLiteral("1234"));
    press(Qt::Key_Return);
    EXPECT_TRUE(next->hasFocus());
    EXPECT_EQ(returned.size(), 1);
    EXPECT_EQ(exited.size(), 1);
    EXPECT_EQ(str(edit->text()), "1,234");
}

TEST_F(ButtonEditTest, F2AndInsPressTheShownButtons)
{
    QSignalSpy find(edit, &TVxRzButtonEdit::findClicked);
    QSignalSpy alt(edit, &TVxRzButtonEdit::altClicked);
    // A window shortcut on the same key must not take it from a field with the button.
    QShortcut windowF2(QKeySequence(Qt::Key_F2), &window);
    QSignalSpy windowShortcut(&windowF2, &QShortcut::activated);
    // The typed text shows that the Shift+Ins paste below appends, with the cursor at the end.
    type(QStringLiteral("ท่าเรือ"));

    // With both buttons hidden, F2 reaches the window shortcut once and Ins presses nothing.
    press(Qt::Key_F2);
    press(Qt::Key_Insert);
    EXPECT_EQ(find.size(), 0);
    EXPECT_EQ(alt.size(), 0);
    EXPECT_EQ(windowShortcut.size(), 1);

    edit->setFindButtonVisible(true);
    edit->setAltButtonVisible(true);
    // Once shown, F2 and Ins each press their button once and the shortcut count stays at 1.
    press(Qt::Key_F2);
    press(Qt::Key_Insert);
    EXPECT_EQ(find.size(), 1);
    EXPECT_EQ(alt.size(), 1);
    EXPECT_EQ(windowShortcut.size(), 1);

    // Shift+Ins pastes; it is not the second button.
    QGuiApplication::clipboard()->setText(QStringLiteral("X"));
    press(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(alt.size(), 1);
    EXPECT_EQ(str(edit->text()), "ท่าเรือX");

    // The buttons themselves, clicked with the mouse.
    const auto buttons = edit->findChildren<QToolButton *>();
    // Each tool button is found by the action it carries, then clicked; it must be visible to take
    // the click.
    for (QAction *action : { edit->findAction(), edit->altAction() }) {
        const auto button = std::find_if(
            buttons.begin(), buttons.end(), [action](QToolButton *b) { return b->defaultAction() == action; });
        ASSERT_NE(button, buttons.end());
        ASSERT_TRUE((*button)->isVisible());
        QTest::mouseClick(*button, Qt::LeftButton);
    }
    // Two of each: one press from a key and one from a mouse click.
    EXPECT_EQ(find.size(), 2);
    EXPECT_EQ(alt.size(), 2);
}

TEST_F(ButtonEditTest, ModesExcludeEachOtherAndValuesNeedTheirMode)
{
    set({ { "IntegersOnly", true }, { "CharNumOnly", true } });
    set({ { "RealOnly", true } });
    // RealOnly clears IntegersOnly but leaves CharNumOnly set; AlphabetOnly then clears RealOnly,
    // and turning AlphabetOnly off does not bring RealOnly back.
    EXPECT_FALSE(edit->property("IntegersOnly").toBool());
    EXPECT_TRUE(edit->property("CharNumOnly").toBool());
    set({ { "AlphabetOnly", true } });
    EXPECT_FALSE(edit->property("RealOnly").toBool());
    set({ { "AlphabetOnly", false } });
    EXPECT_FALSE(edit->property("RealOnly").toBool());

    struct Case
    {
        const char *name;
        Properties properties;
        QVariant intValue;
        QVariant realValue;
        QString shown;
    };
    // IntValue without IntegersOnly, or RealValue in an integer field, leaves "1,234.56"
    // untouched; with the matching mode the value is written through DigitFormat: 1234567 with
    // "#,##0" gives "1,234,567" and 0.5 with "0.00" gives "0.50".
    const Case cases[] = {
        { "int without the mode", {}, 5, {}, QStringLiteral("1,234.56") },
        { "real in an integer field", { { "IntegersOnly", true } }, {}, 2.5, QStringLiteral("1,234.56") },
        { "int", { { "IntegersOnly", true }, { "DigitFormat", QStringLiteral("#,##0") } }, 1234567, {},
            QStringLiteral("1,234,567") },
        { "real", { { "RealOnly", true }, { "DigitFormat", QStringLiteral("0.00") } }, {}, 0.5,
            QStringLiteral("0.50") },
    };
    for (const Case &c : cases) {
        reset();
        set(c.properties);
        edit->setText(QStringLiteral("1,234.56"));
        if (c.intValue.isValid())
            set({ { "IntValue", c.intValue } });
        if (c.realValue.isValid())
            set({ { "RealValue", c.realValue } });
        EXPECT_EQ(str(edit->text()), str(c.shown)) << c.name;
    }

    reset();
    edit->setText(QStringLiteral("1,234.56"));
    // With no mode intValue is 0; with IntegersOnly "1,234.56" reads as 1234, skipping the group
    // separator and dropping the fraction, while realValue stays 0 until RealOnly is set.
    EXPECT_EQ(edit->intValue(), 0);
    set({ { "IntegersOnly", true } });
    EXPECT_EQ(edit->intValue(), 1234);
    EXPECT_EQ(edit->realValue(), 0);
    set({ { "RealOnly", true } });
    EXPECT_DOUBLE_EQ(edit->realValue(), 1234.56);
}

TEST_F(ButtonEditTest, ScreenEdgesFollowTheWindow)
{
    next->setFindButtonVisible(true);
    const QRect client = window.geometry(); // the window's client area on the screen
    // The OnScreen properties are the field's rectangle in screen coordinates: the client origin
    // plus the field's position in the window, with right and bottom adding its width and height.
    EXPECT_EQ(next->property("LeftOnScreen").toInt(), client.x() + next->x());
    EXPECT_EQ(next->property("TopOnScreen").toInt(), client.y() + next->y());
    EXPECT_EQ(next->property("RightOnScreen").toInt(), client.x() + next->x() + next->width());
    EXPECT_EQ(next->property("BottomOnScreen").toInt(), client.y() + next->y() + next->height());

    const QPoint moved = client.topLeft() + QPoint(40, 30);
    // The move may take effect later, so the client origin is polled for up to 100 waits of 10 ms
    // before the edges are checked again.
    window.move(window.pos() + QPoint(40, 30));
    for (int i = 0; i < 100 && window.geometry().topLeft() != moved; ++i)
        QTest::qWait(10);
    ASSERT_EQ(window.geometry().topLeft(), moved);
    // The edges are read again after the move and must follow it.
    EXPECT_EQ(next->leftOnScreen(), client.x() + 40 + next->x());
    EXPECT_EQ(next->topOnScreen(), client.y() + 30 + next->y());
}

TEST_F(ButtonEditTest, PastedAndDroppedTextIsFiltered)
{
    // Five ways in: Ctrl+V, Shift+Ins, the context menu's Paste, an input-method commit and a drag
    // and drop; each uses the text on the clipboard.
    const std::function<void(TVxRzButtonEdit *)> ways[] = {
        [this](TVxRzButtonEdit *) { press(Qt::Key_V, Qt::ControlModifier); },
        [this](TVxRzButtonEdit *) { press(Qt::Key_Insert, Qt::ShiftModifier); },
        [](TVxRzButtonEdit *e) {
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), e->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(e, &menuEvent);
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction *action : menu->actions())
                if (action->text().startsWith(QStringLiteral("&Paste")))
                    action->trigger();
            menu->close();
        },
        [](TVxRzButtonEdit *e) {
            QInputMethodEvent input;
            input.setCommitString(QGuiApplication::clipboard()->text());
            QApplication::sendEvent(e, &input);
        },
        [](TVxRzButtonEdit *e) {
            QMimeData data;
            data.setText(QGuiApplication::clipboard()->text());
            QDragEnterEvent enter(
                QPoint(e->width() - 2, e->height() / 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(e, &enter);
            QDropEvent drop(
                QPointF(e->width() - 2, e->height() / 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(e, &drop);
        },
    };
    // A number goes in whole, less blanks and thousands commas, or not at all, with a note.
    const struct
    {
        QString clipboard;
        const char *integers;
        const char *reals;
        bool refused;
    } pastes[] = {
        { QStringLiteral(" 1,234 "), "91234", "9.1234", false },
        { QStringLiteral("1.2a3.4"), "9", "9.", true },
    };
    for (const auto &paste : pastes) {
        QGuiApplication::clipboard()->setText(paste.clipboard);
        int way = 0;
        for (const auto &insert : ways) {
            for (const char *mode : { "IntegersOnly", "RealOnly" }) {
                reset();
                set({ { mode, true } });
                type(mode == std::string("IntegersOnly") ? QStringLiteral("9") : QStringLiteral("9."));
                // The cursor goes to the end so that inserted text follows the typed prefix.
                edit->end(false);
                // The spy is made after the prefix is typed, so only the insertion's refusals are
                // counted.
                QSignalSpy refused(edit, &TVxRzButtonEdit::inputRefused);
                insert(edit);
                const char *expected = mode == std::string("IntegersOnly") ? paste.integers : paste.reals;
                EXPECT_EQ(str(edit->text()), expected) << "way " << way << " " << mode << " " << str(paste.clipboard);
                EXPECT_EQ(refused.size(), paste.refused ? 1 : 0)
                    << "way " << way << " " << mode << " " << str(paste.clipboard);
            }
            ++way;
        }
    }
}

// A refused key and text cut to the field's width are said, not dropped in silence.
TEST_F(ButtonEditTest, RefusedKeysAndCutTextAreSaid)
{
    set({ { "IntegersOnly", true } });
    QSignalSpy refused(edit, &TVxRzButtonEdit::inputRefused);
    // "7.5" gives "75": the point is refused once, with a message naming it.
    type(QStringLiteral("7.5"));
    EXPECT_EQ(str(edit->text()), "75");
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(str(refused.at(0).at(0).toString()), "Whole numbers only: \".\" was not taken.");

    reset();
    // With a limit of 4, pasting six characters keeps "ABCD" and reports the cut; typing "G" into
    // the full field is refused with a second, different message.
    edit->setMaxLength(4);
    QSignalSpy cut(edit, &TVxRzButtonEdit::inputRefused);
    QGuiApplication::clipboard()->setText(QStringLiteral("ABCDEF"));
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(str(edit->text()), "ABCD");
    type(QStringLiteral("G"));
    EXPECT_EQ(str(edit->text()), "ABCD");
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(str(cut.at(0).at(0).toString()), "Cut to 4 characters: the field takes no more.");
    EXPECT_EQ(str(cut.at(1).at(0).toString()), "The field takes at most 4 characters.");
}

TEST_F(ButtonEditTest, KeyPressHandlerSeesFilteredKeysAndMayReplaceThem)
{
    QString seen;
    // The handler takes the key by reference and sees only keys that passed the filter; it may
    // clear the key to drop it or set another key in its place.
    QObject::connect(edit, &TVxRzButtonEdit::keyPressed, edit, [&seen](QChar &key) {
        seen += key;
        if (key == u'3')
            key = QChar(); // consumed
        else if (key == u'4')
            key = u'5';
    });
    set({ { "IntegersOnly", true } });
    type(QStringLiteral("1a2.34"));
    // "a" and "." never reach the handler; "3" is dropped and "4" becomes "5", so the text is
    // "125".
    EXPECT_EQ(str(seen), "1234");
    EXPECT_EQ(str(edit->text()), "125");
}

TEST_F(ButtonEditTest, PasswordCharHidesTheText)
{
    edit->setText(QStringLiteral("secret"));
    set({ { "PasswordChar", QChar(u'#') } });
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(str(edit->displayText()), "######");
    edit->setPasswordChar(QChar());
    EXPECT_EQ(str(edit->displayText()), "secret");
}

} // namespace

/*
 * Checks the shared input controls in a real window: Enter and Return move focus through the form
 * except inside the memo, and frame and background pixels show required, disabled and read-only
 * states, even when those states are set before the window is shown. The combo's items are mapped
 * to stored values, and the date edit shows day/month/year. The fixture lays out the five controls
 * in a fixed order that is also their tab order, so the focus checks depend on it. The colour
 * checks grab each widget and read single pixels, so they test what is drawn, not just what the
 * properties hold.
 */
#include "support/TestText.h"
#include "widgets/TVxRzButtonEdit.h"
#include "widgets/TVxRzComboBox.h"
#include "widgets/TVxRzDateTimeEdit.h"
#include "widgets/TVxRzMemo.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Colours are compared by their #rrggbb name, which drops alpha and gives readable text when an
// assertion fails.
std::string name(const QColor &color)
{
    return color.name().toStdString();
}

// A shown, active window holding one control of each kind, in this tab order.
class InputControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        // The layout order is the tab order: edit, combo, date, memo, then last, which is only
        // there as a focus target after the memo.
        for (QWidget *w : std::initializer_list<QWidget *> { edit, combo, date, memo, last })
            layout->addWidget(w);
        combo->addItems({ QStringLiteral("ทางบก"), QStringLiteral("ทางเรือ") });
        window.show();
        window.activateWindow();
        // Keys go to the window handle, so the window must be active before any key is pressed; a
        // fatal failure here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Sending to the window rather than a widget lets the key reach whichever control has focus,
    // as a real keyboard would.
    void press(Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }

    QWidget window;
    // The controls are created without a parent; the layout in SetUp reparents them into window,
    // which then deletes them.
    TVxRzButtonEdit *edit = new TVxRzButtonEdit;
    TVxRzComboBox *combo = new TVxRzComboBox;
    TVxRzDateTimeEdit *date = new TVxRzDateTimeEdit;
    TVxRzMemo *memo = new TVxRzMemo;
    TVxRzButtonEdit *last = new TVxRzButtonEdit;
};

TEST_F(InputControlsTest, EnterMovesOnExceptInTheMemo)
{
    edit->setFocus();
    press(Qt::Key_Return);
    EXPECT_TRUE(combo->hasFocus());
    // Key_Enter, the keypad key, must move focus just as Return does.
    press(Qt::Key_Enter);
    EXPECT_TRUE(date->hasFocus());
    press(Qt::Key_Return);
    EXPECT_TRUE(memo->hasFocus());

    // In the memo Return inserts a line break instead of moving on, so "a", Return, "b" gives two
    // lines and focus stays; Tab is the way out.
    QTest::keyClicks(memo, QStringLiteral("a"));
    press(Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("b"));
    EXPECT_TRUE(memo->hasFocus());
    EXPECT_EQ(str(memo->toPlainText()), "a\nb");
    press(Qt::Key_Tab);
    EXPECT_TRUE(last->hasFocus());
}

TEST_F(InputControlsTest, FrameAndBackgroundShowTheState)
{
    struct Control
    {
        const char *name;
        QWidget *widget;
        std::function<void(bool)> setReadOnly; // empty: the control has no read-only state
    };
    // The combo gets no read-only setter, so only its frame and its disabled background are
    // checked.
    const Control controls[] = {
        { "edit", edit, [this](bool on) { edit->setReadOnly(on); } },
        { "combo", combo, {} },
        { "date", date, [this](bool on) { date->setReadOnly(on); } },
        { "memo", memo, [this](bool on) { memo->setReadOnly(on); } },
    };
    const QColor red(Qt::red), disabled(0xE5, 0xE5, 0xE5), readOnly(0xD6, 0xE6, 0xF8);
    // The frame is sampled at the left edge halfway down and the background at x 1, two pixels
    // above the bottom, just inside the frame; for a widget 20 pixels high that is (0,10) and
    // (1,18).
    const auto frame = [](QWidget *w) { return QColor(w->grab().toImage().pixel(0, w->height() / 2)); };
    const auto background = [](QWidget *w) { return QColor(w->grab().toImage().pixel(1, w->height() - 2)); };

    for (const Control &c : controls) {
        QWidget *w = c.widget;
        // Each control starts with no FrameHotColor and no red frame, so the red pixel seen later
        // comes from setting the property.
        EXPECT_FALSE(w->property("FrameHotColor").value<QColor>().isValid()) << c.name;
        EXPECT_NE(name(frame(w)), name(red)) << c.name;

        // The required-field check finds the control by this property.
        ASSERT_TRUE(w->setProperty("FrameHotColor", red)) << c.name;
        EXPECT_EQ(name(w->property("FrameHotColor").value<QColor>()), name(red)) << c.name;
        EXPECT_EQ(name(frame(w)), name(red)) << c.name;

        EXPECT_NE(name(background(w)), name(disabled)) << c.name;
        w->setEnabled(false);
        EXPECT_EQ(name(background(w)), name(disabled)) << c.name;
        w->setEnabled(true);
        // Disabling the window instead of the control checks the path where the control is
        // disabled only through its parent.
        window.setEnabled(false); // a disabled panel disables its controls
        EXPECT_EQ(name(background(w)), name(disabled)) << c.name;
        window.setEnabled(true);

        if (c.setReadOnly) {
            c.setReadOnly(true);
            EXPECT_EQ(name(background(w)), name(readOnly)) << c.name;
            c.setReadOnly(false);
            // Turning read-only off must bring back the normal background, not leave the read-only
            // colour.
            EXPECT_NE(name(background(w)), name(readOnly)) << c.name;
        }
    }
}

// The look set while a window is being built, before its controls are
// polished, is the look they show.
TEST(InputControlsLookTest, LookSetBeforeTheWindowIsShownShows)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *required = new TVxRzButtonEdit;
    auto *requiredCombo = new TVxRzComboBox;
    auto *readOnlyDate = new TVxRzDateTimeEdit;
    auto *disabledMemo = new TVxRzMemo;
    // plain has no state set and serves as the baseline for the negative checks.
    auto *plain = new TVxRzButtonEdit;
    required->setFrameHotColor(Qt::red);
    requiredCombo->setFrameHotColor(Qt::red);
    readOnlyDate->setReadOnly(true);
    disabledMemo->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *> { required, requiredCombo, readOnlyDate, disabledMemo, plain })
        layout->addWidget(w);
    window.show();
    // Exposed is enough here rather than active, since nothing is typed and only pixels are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const auto pixel = [](QWidget *w, int x, int y) { return name(QColor(w->grab().toImage().pixel(x, y))); };
    const auto frame = [&](QWidget *w) { return pixel(w, 0, w->height() / 2); };
    const auto background = [&](QWidget *w) { return pixel(w, 1, w->height() - 2); };
    EXPECT_EQ(frame(required), "#ff0000");
    EXPECT_EQ(frame(requiredCombo), "#ff0000");
    EXPECT_NE(frame(plain), "#ff0000");
    EXPECT_EQ(background(readOnlyDate), name(QColor(0xD6, 0xE6, 0xF8)));
    EXPECT_EQ(background(disabledMemo), name(QColor(0xE5, 0xE5, 0xE5)));
    EXPECT_NE(background(plain), name(QColor(0xE5, 0xE5, 0xE5)));
}

TEST_F(InputControlsTest, ComboItemsCarryValues)
{
    // The combo is not editable, so its current text can only be an item's text or empty.
    EXPECT_FALSE(combo->isEditable());
    // Values are matched to items by index: item 0 carries "1", item 1 carries "2".
    ASSERT_TRUE(combo->setProperty("Values", QStringList { QStringLiteral("1"), QStringLiteral("2") }));
    combo->setCurrentIndex(1);
    EXPECT_EQ(str(combo->value()), "2");

    combo->setValue(QStringLiteral("1"));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(str(combo->currentText()), "ทางบก");

    // A value no item carries leaves no item chosen: an empty list field.
    combo->setValue(QStringLiteral("9"));
    // Index -1 is Qt's no-selection index, so both the text and the value read back empty.
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_TRUE(combo->currentText().isEmpty());
    EXPECT_TRUE(combo->value().isEmpty());

    // More items than values: the extra items carry none.
    combo->addItem(QStringLiteral("ทางอากาศ"));
    combo->setCurrentIndex(2);
    EXPECT_TRUE(combo->value().isEmpty());
}

TEST_F(InputControlsTest, DateShowsDayMonthYear)
{
    date->setDate(QDate(2024, 3, 5));
    // Day first, two digits each: 5 March 2024 shows as "05/03/2024".
    EXPECT_EQ(str(date->text()), "05/03/2024");
    date->setFocus();
    date->setSelectedSection(QDateTimeEdit::DaySection);
    // With the day section selected, typing "17" replaces "05", giving 17 March; Return then moves
    // focus on to the memo, the next control in tab order.
    QTest::keyClicks(date, QStringLiteral("17"));
    press(Qt::Key_Return);
    EXPECT_EQ(date->date(), QDate(2024, 3, 17));
    EXPECT_TRUE(memo->hasFocus());
}

} // namespace

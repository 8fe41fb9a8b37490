/*
 * Tests CheckEmptyVAL on a small window built by Form, in which a field counts as required when
 * its hot frame colour is red. For each case, a fresh form is arranged. When a warning is
 * expected, a ModalScript handler checks the message box's icon and title, the focused field and
 * the current tab, then closes the box with Return. The expected result is true exactly when a
 * field is missing, and the warning text is a fixed line, a newline and the field's tooltip,
 * trimmed as a whole.
 */
#include "widgets/CheckEmptyVAL.h"
#include "gui/app/ModalScript.h"
#include "support/TestText.h"
#include "widgets/TVxRzButtonEdit.h"
#include "widgets/TVxRzComboBox.h"
#include "widgets/TVxRzMemo.h"

#include <QMessageBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A window like the editors: a required field on the form, then a tab widget
// whose second page holds required fields, created out of their screen order.
struct Form
{
    QWidget window;
    QTabWidget *tabs;
    QWidget *front;
    QWidget *back;
    // Created before the others but added to the layout after the tabs, so cases can tell creation
    // order from screen order.
    TVxRzButtonEdit *gross; // created first, shown last
    TVxRzComboBox *unit;
    TVxRzMemo *marks;
    TVxRzButtonEdit *backName;
    // Never given a red frame, so it is optional. It also gets no tooltip.
    TVxRzButtonEdit *optional;

    Form()
    {
        window.setWindowTitle(QStringLiteral("Detail"));
        auto *layout = new QVBoxLayout(&window);
        tabs = new QTabWidget;
        front = new QWidget;
        back = new QWidget;
        gross = new TVxRzButtonEdit;
        unit = new TVxRzComboBox;
        marks = new TVxRzMemo;
        backName = new TVxRzButtonEdit;
        optional = new TVxRzButtonEdit;
        // Tooltips are padded with spaces so the test can tell whether trimming touches only the
        // ends of the whole warning.
        for (QWidget *w : { static_cast<QWidget *>(gross), static_cast<QWidget *>(unit), static_cast<QWidget *>(marks),
                 static_cast<QWidget *>(backName) })
            w->setToolTip(QStringLiteral("  hint of %1  ").arg(w->metaObject()->className()));
        gross->setObjectName(QStringLiteral("gross"));
        unit->setObjectName(QStringLiteral("unit"));
        marks->setObjectName(QStringLiteral("marks"));
        backName->setObjectName(QStringLiteral("backName"));
        unit->addItems({ QStringLiteral("KGM"), QStringLiteral("TNE") });
        // Only these four fields get the red frame that marks them required.
        for (QWidget *w : { static_cast<QWidget *>(gross), static_cast<QWidget *>(backName) })
            static_cast<TVxRzButtonEdit *>(w)->setFrameHotColor(Qt::red);
        unit->setFrameHotColor(Qt::red);
        marks->setFrameHotColor(Qt::red);

        (new QVBoxLayout(front))->addWidget(optional);
        auto *backLayout = new QVBoxLayout(back);
        backLayout->addWidget(backName);
        backLayout->addWidget(unit);
        backLayout->addWidget(marks);
        tabs->addTab(front, QStringLiteral("Front"));
        tabs->addTab(back, QStringLiteral("Back"));
        layout->addWidget(tabs);
        layout->addWidget(gross);
        // Every required field starts filled. The first case shows that "0" in a number box counts
        // as given.
        gross->setText(QStringLiteral("0"));
        unit->setCurrentIndex(0);
        marks->setPlainText(QStringLiteral("marks"));
        backName->setText(QStringLiteral("name"));
        // Shown, so the hidden-field case really tests visibility.
        window.show();
    }
};

TEST(CheckEmptyVAL, FirstMissingInCreationOrderIsShownFocusedAndNamed)
{
    const struct
    {
        const char *name;
        std::function<void(Form &)> arrange;
        const char *missing; // objectName; nullptr when nothing is missing
        const char *hint; // trimmed only at the ends of the whole warning
    } cases[] = {
        { "all given (a number box showing 0 counts as given)", [](Form &) {}, nullptr, "" },
        { "empty list on the page behind, created before the later ones",
            [](Form &f) {
                // An index of -1 leaves the combo box with nothing chosen. backName is empty too,
                // but unit was created first, so unit is the one reported.
                f.unit->setCurrentIndex(-1);
                f.backName->clear();
            },
            "unit", "  hint of TVxRzComboBox  " },
        { "first created wins over the page order",
            [](Form &f) {
                // gross lies outside the tabs and was created first, so it wins over backName on
                // the back page.
                f.gross->clear();
                f.backName->clear();
            },
            "gross", "  hint of TVxRzButtonEdit  " },
        { "memo of blanks and line breaks", [](Form &f) { f.marks->setPlainText(QStringLiteral(" \n\t ")); }, "marks",
            "  hint of TVxRzMemo  " },
        { "disabled and hidden fields are skipped",
            [](Form &f) {
                // With gross disabled and unit hidden, neither is reported, so no warning appears.
                f.gross->clear();
                f.gross->setEnabled(false);
                f.unit->setCurrentIndex(-1);
                f.unit->hide();
            },
            nullptr, "" },
        { "a field without the red frame is optional", [](Form &f) { f.optional->clear(); }, nullptr, "" },
        { "a field of spaces is given", [](Form &f) { f.backName->setText(QStringLiteral("  ")); }, nullptr, "" },
        { "empty hint: the warning alone",
            [](Form &f) {
                f.backName->clear();
                f.backName->setToolTip({});
            },
            "backName", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new Form for each case keeps one case's arrangement out of the next.
        Form form;
        c.arrange(form);
        ModalScript script;
        QString shownText;
        if (c.missing)
            script.on<QMessageBox>([&](QMessageBox *box) {
                EXPECT_EQ(box->icon(), QMessageBox::Warning);
                EXPECT_EQ(str(box->windowTitle()), "Detail");
                shownText = box->text();
                // The field is in front and focused while the warning shows.
                EXPECT_EQ(
                    str(form.window.focusWidget() ? form.window.focusWidget()->objectName() : QString()), c.missing);
                // gross sits outside the tab widget, so the tabs stay on the front page. Every
                // other missing field brings the back page forward.
                EXPECT_EQ(form.tabs->currentWidget(), std::string(c.missing) == "gross" ? form.front : form.back);
                QTest::keyClick(box, Qt::Key_Return);
            });
        EXPECT_EQ(CheckEmptyVAL(&form.window), c.missing != nullptr);
        if (c.missing) {
            // With an empty hint, trimming drops the trailing newline and leaves the warning line
            // alone.
            const QString expected = (u8("กรอกข้อมูลไม่ครบ!!!") + u'\n' + QString::fromUtf8(c.hint)).trimmed();
            EXPECT_EQ(str(shownText), str(expected));
        }
    }
}

} // namespace

/*
 * Drives RunShowingErrors through a table of throwing calls, checking through a ModalScript
 * handler the one message box each call raises: its icon, title, text and detail. The handler
 * clicks Ok so the modal box returns and the loop can reach the next case. A closing check runs a
 * call that returns normally and expects true back, with the call having run.
 */
#include "widgets/ErrorDisplay.h"
#include "gui/app/ModalScript.h"
#include "support/TestText.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The box names its window, warns about bad input and keeps the detail behind
// a button; RunShowingErrors shows nothing for a call that succeeds.
TEST(ErrorDisplay, OneBoxPerFailureWithTitleIconAndDetail)
{
    QWidget form;
    form.setWindowTitle(QStringLiteral("Form"));
    // The child has no title of its own; the first case expects the box titled "Form", the title
    // of the window that holds the child.
    auto *child = new QWidget(&form);
    form.show();

    const struct
    {
        const char *name;
        QWidget *parent;
        std::function<void()> call;
        QString title;
        QMessageBox::Icon icon;
        const char *expectedTitle;
        const char *text;
        const char *detail;
    } cases[] = {
        { "input error under a child", child, [] { throw InputError(u8("รหัสไม่ถูกต้อง")); }, {}, QMessageBox::Warning,
            "Form", "รหัสไม่ถูกต้อง", "" },
        { "database error with a title", &form, [] { throw DatabaseError(QStringLiteral("Deadlock"), 1213); },
            QStringLiteral("REFIPC"), QMessageBox::Critical, "REFIPC", "Deadlock", "Server error 1213" },
        { "file error without a window", nullptr,
            [] { throw FileError(QStringLiteral("Cannot write"), QStringLiteral("/tmp/out.xml")); }, {},
            QMessageBox::Critical, "cman_gui_tests", "Cannot write", "/tmp/out.xml" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh script per case, so stepsRun counts only this case's boxes; a count of 1 means
        // exactly one box was answered.
        ModalScript script;
        script.on<QMessageBox>([&c](QMessageBox *box) {
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(str(box->windowTitle()), c.expectedTitle);
            EXPECT_EQ(str(box->text()), c.text);
            EXPECT_EQ(str(box->detailedText()), c.detail);
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        // Every throwing case must make RunShowingErrors return false once the box is dismissed.
        EXPECT_FALSE(RunShowingErrors(c.parent, c.call, c.title));
        EXPECT_EQ(script.stepsRun(), 1);
    }

    // A script with no steps stays alive while the successful call runs; no box is expected.
    ModalScript none;
    bool ran = false;
    EXPECT_TRUE(RunShowingErrors(&form, [&] { ran = true; }));
    EXPECT_TRUE(ran);
}

} // namespace

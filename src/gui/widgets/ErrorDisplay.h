#pragma once

#include "CoreError.h"
#include "widgets/WaitCursor.h"

#include <QString>
#include <QWidget>
#include <exception>

// The one way a window shows a failure: a message box titled with title (or
// the window's title, or the application's name), the error's text, and its
// detail behind "Show Details..." when it has one, both as plain text (they
// carry what servers and files said). Bad input is a warning, everything
// else critical.
void ShowError(QWidget *parent, const CoreError &error, const QString &title = {});
void ShowError(QWidget *parent, const QString &text, const QString &title = {});

// Runs call and shows a CoreError it throws with ShowError. True when call
// returned normally.
template <typename Call> bool RunShowingErrors(QWidget *parent, Call &&call, const QString &title = {})
{
    try {
        call();
        return true;
    } catch (const CoreError &error) {
        ShowError(parent, error, title);
        return false;
    }
}

// Runs call under the wait cursor with control disabled; both are back
// before a CoreError it throws is shown. True when call returned normally.
// A window catches inside call only the errors it acts on.
template <typename Call> bool RunBusyShowingErrors(QWidget *parent, QWidget *control, Call &&call)
{
    std::exception_ptr failure;
    {
        const WaitCursor busy(control);
        try {
            call();
        } catch (const CoreError &) {
            failure = std::current_exception();
        }
    }
    return !failure || RunShowingErrors(parent, [&] { std::rethrow_exception(failure); });
}

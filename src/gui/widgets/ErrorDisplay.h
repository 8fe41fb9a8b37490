#pragma once

#include "CoreError.h"

#include <QString>
#include <QWidget>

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

#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

// The wait cursor while a scope does work on the window thread; the control
// that started the work, if given, stays disabled until the scope ends, also
// when the work throws.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    explicit WaitCursor(QWidget *control)
        : m_control(control)
    {
        if (m_control)
            m_control->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        QApplication::restoreOverrideCursor();
        if (m_control)
            m_control->setEnabled(true);
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    QPointer<QWidget> m_control;
};

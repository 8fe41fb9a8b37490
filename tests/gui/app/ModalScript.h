#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

// Activates the window and waits until it is the one that gets the keys.
// QTest::qWaitForWindowActive is not enough: a window counts as active while
// the window it was opened over, or one opened over it, has the focus, so it
// may return before an activation on its way arrives, and keys sent then go
// to the other window.
inline bool makeActive(QWidget *window)
{
    const QPointer<QWidget> w(window->window());
    const auto hasKeys = [&w] {
        return w && w->windowHandle() && QGuiApplication::focusWindow() == w->windowHandle()
            && QApplication::activeWindow() == w;
    };
    if (!hasKeys())
        w->activateWindow();
    return QTest::qWaitFor(hasKeys);
}

// Acts on the modal windows a flow shows, one step per showing, in order. A
// step runs when its window is the active modal one; a window shown again
// (a dialog that comes back) is a new showing. Each poll runs on a fresh
// single-shot timer so steps also run inside the nested loops of message
// boxes. A showing without a step is rejected and counts as a failure.
// Scripts nest: while a script made inside a step lives, it alone acts on
// the windows shown.
class ModalScript : public QObject
{
public:
    using Step = std::function<void(QWidget *)>;

    explicit ModalScript(int timeoutMs = 30000)
    {
        scripts().append(this);
        qApp->installEventFilter(this);
        // A flow that waits for a step that never comes is closed.
        m_watchdog.setInterval(timeoutMs);
        connect(&m_watchdog, &QTimer::timeout, this, [] {
            ADD_FAILURE() << "timed out waiting on a modal window";
            while (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        m_watchdog.start();
    }
    ~ModalScript() override
    {
        qApp->removeEventFilter(this);
        scripts().removeOne(this);
        EXPECT_EQ(m_next, m_steps.size()) << "steps left that no window was shown for";
    }

    ModalScript &then(Step step)
    {
        m_steps.append(std::move(step));
        return *this;
    }

    // Steps typed for one kind of window.
    template <typename W> ModalScript &on(std::function<void(W *)> step)
    {
        return then([step](QWidget *w) {
            W *window = qobject_cast<W *>(w);
            if (!window) {
                ADD_FAILURE() << "expected a " << W::staticMetaObject.className() << ", got a "
                              << w->metaObject()->className();
                if (auto *dialog = qobject_cast<QDialog *>(w))
                    dialog->reject();
                return;
            }
            step(window);
        });
    }

    qsizetype stepsRun() const { return m_next; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && scripts().last() == this) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow() && w->isModal()) {
                m_shown.append(w);
                poll(300);
            }
        }
        return false;
    }

private:
    static QList<ModalScript *> &scripts()
    {
        static QList<ModalScript *> alive;
        return alive;
    }

    void poll(int attemptsLeft)
    {
        QTimer::singleShot(10, this, [this, attemptsLeft] {
            if (m_handled >= m_shown.size())
                return;
            QWidget *w = m_shown.at(m_handled);
            if (!w || !w->isVisible()) {
                ++m_handled; // closed by the flow itself
                poll(300);
                return;
            }
            if (QApplication::activeModalWidget() != w) {
                if (attemptsLeft > 0)
                    poll(attemptsLeft - 1);
                return;
            }
            ++m_handled;
            if (!makeActive(w))
                ADD_FAILURE() << "window not active: " << w->windowTitle().toStdString();
            if (m_next >= m_steps.size()) {
                ADD_FAILURE() << "unexpected window: " << w->windowTitle().toStdString();
                if (auto *dialog = qobject_cast<QDialog *>(w))
                    dialog->reject();
                return;
            }
            m_steps.at(m_next++)(w);
        });
    }

    QTimer m_watchdog;
    QList<Step> m_steps;
    QList<QPointer<QWidget>> m_shown;
    qsizetype m_handled = 0;
    qsizetype m_next = 0;
};

// Keys as the keyboard sends them to the active window, whatever their script.
inline void typeKeys(const QString &keys)
{
    QWindow *window = QGuiApplication::focusWindow();
    ASSERT_TRUE(window);
    for (const QChar c : keys)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

inline void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow *window = QGuiApplication::focusWindow();
    ASSERT_TRUE(window);
    QTest::keyClick(window, key, modifiers);
}

// Selects the text of the focused edit with keys that carry no text, and deletes it.
inline void clearFocusedText()
{
    pressKey(Qt::Key_Home);
    pressKey(Qt::Key_End, Qt::ShiftModifier);
    pressKey(Qt::Key_Delete);
}

// Clicks into the field (its window made active) and replaces its text by typing.
inline void retype(QWidget *field, const QString &keys)
{
    // An activation still on its way (another window shown or closed just
    // before) would take the focus away again.
    ASSERT_TRUE(makeActive(field->window())) << field->objectName().toStdString();
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus()) << field->objectName().toStdString();
    clearFocusedText();
    typeKeys(keys);
}

// A double-click as the mouse sends it: press, release, double-click, release.
inline void doubleClick(QWidget *widget, QPoint pos)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

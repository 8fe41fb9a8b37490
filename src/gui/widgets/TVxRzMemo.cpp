/*
 * Multi-line plain-text box whose frame look follows the hot color and the enabled and read-only
 * states; Tab moves focus instead of inserting a tab.
 */
#include "widgets/TVxRzMemo.h"

#include "widgets/InputControl.h"

TVxRzMemo::TVxRzMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    InputControl::markCreated(this);
    setTabChangesFocus(true);
    InputControl::applyLook(this, m_frameHotColor, isReadOnly());
}

void TVxRzMemo::setFrameHotColor(const QColor &color)
{
    m_frameHotColor = color;
    InputControl::applyLook(this, m_frameHotColor, isReadOnly());
}

void TVxRzMemo::changeEvent(QEvent *e)
{
    QPlainTextEdit::changeEvent(e);
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::ReadOnlyChange)
        InputControl::applyLook(this, m_frameHotColor, isReadOnly());
}

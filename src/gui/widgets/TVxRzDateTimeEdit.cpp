/*
 * Date box with a day/month/year display and a popup calendar, whose frame look follows the hot
 * color and the enabled and read-only states. On Enter, the base class first commits the typed
 * date, and then focus moves on.
 */
#include "widgets/TVxRzDateTimeEdit.h"

#include "widgets/InputControl.h"

#include <QKeyEvent>

TVxRzDateTimeEdit::TVxRzDateTimeEdit(QWidget *parent)
    : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    InputControl::applyLook(this, m_frameHotColor, isReadOnly());
}

void TVxRzDateTimeEdit::setFrameHotColor(const QColor &color)
{
    m_frameHotColor = color;
    InputControl::applyLook(this, m_frameHotColor, isReadOnly());
}

void TVxRzDateTimeEdit::keyPressEvent(QKeyEvent *e)
{
    if (InputControl::isEnterKey(*e)) {
        QDateEdit::keyPressEvent(e); // takes the typed date, editingFinished
        // Accepting after the base handler stops the Enter press from propagating to the parent
        // widget.
        e->accept();
        // Past the date edit's own stepping through day, month and year.
        QAbstractSpinBox::focusNextPrevChild(true);
        return;
    }
    QDateEdit::keyPressEvent(e);
}

void TVxRzDateTimeEdit::changeEvent(QEvent *e)
{
    QDateEdit::changeEvent(e);
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::ReadOnlyChange)
        InputControl::applyLook(this, m_frameHotColor, isReadOnly());
}

/*
 * Drop-down whose items pair with the Values list by index. value() reads the entry at the current
 * index, and setValue() selects by it. The frame look is reapplied whenever the hot color or the
 * enabled state changes, and Enter moves focus instead of reaching the combo box.
 */
#include "widgets/TVxRzComboBox.h"

#include "widgets/InputControl.h"

#include <QKeyEvent>

TVxRzComboBox::TVxRzComboBox(QWidget *parent)
    : QComboBox(parent)
{
    InputControl::markCreated(this);
    InputControl::applyLook(this, m_frameHotColor, false);
}

QString TVxRzComboBox::value() const
{
    return m_values.value(currentIndex());
}

void TVxRzComboBox::setValue(const QString &value)
{
    const qsizetype index = m_values.indexOf(value);
    // indexOf gives -1 when the value is absent, which clears the selection. An index past the
    // item count, such as when Values is longer than the item list, also clears it.
    setCurrentIndex(index < count() ? int(index) : -1);
}

void TVxRzComboBox::setFrameHotColor(const QColor &color)
{
    m_frameHotColor = color;
    InputControl::applyLook(this, m_frameHotColor, false);
}

void TVxRzComboBox::keyPressEvent(QKeyEvent *e)
{
    if (InputControl::isEnterKey(*e)) {
        e->accept();
        focusNextChild();
        return;
    }
    QComboBox::keyPressEvent(e);
}

void TVxRzComboBox::changeEvent(QEvent *e)
{
    QComboBox::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        InputControl::applyLook(this, m_frameHotColor, false);
}

#pragma once

#include <QColor>
#include <QString>

class QKeyEvent;
class QWidget;

// Look and keys shared by the validated input controls.
namespace InputControl {

inline const QColor disabledColor { 0xE5, 0xE5, 0xE5 };
inline const QColor readOnlyColor { 0xD6, 0xE6, 0xF8 };

// Sets the control's style sheet for its current state: a visible frame, in
// the hot colour when one is set (red marks a required field), and the
// background of a disabled or read-only control. Call again when the hot
// colour, the enabled state or the read-only state changes. extraRules are
// added to the control's rule (for example a password character). Before the
// control is polished (shown, grabbed or sized) the sheet is only held, and
// set then.
void applyLook(QWidget *control, const QColor &frameHotColor, bool readOnly, const QString &extraRules = {});

// Numbers the control in the order the controls of all windows are created
// (call from the constructor); creationSerial() answers it, 0 for a widget
// that was not numbered.
void markCreated(QWidget *control);
quint64 creationSerial(const QWidget *control);

// Enter or Return without modifiers: the key that moves to the next control.
bool isEnterKey(const QKeyEvent &event);

} // namespace InputControl

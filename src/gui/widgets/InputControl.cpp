#include "widgets/InputControl.h"

#include <QEvent>
#include <QKeyEvent>
#include <QVariant>
#include <QWidget>
#include <atomic>

namespace InputControl {

namespace {

const char creationProperty[] = "cmanCreationSerial";
const char pendingLook[] = "cmanPendingLook";

// Sets the sheet held for a control when it is polished. A control gets its
// look before it is laid into its window, and moving a control that has a
// sheet computes its style again: that was most of the time it took to make
// an editor.
class LookOnPolish : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            auto *control = static_cast<QWidget *>(watched);
            control->removeEventFilter(this);
            const QString sheet = control->property(pendingLook).toString();
            control->setProperty(pendingLook, QVariant());
            if (control->styleSheet() != sheet)
                control->setStyleSheet(sheet);
        }
        return false;
    }
};

LookOnPolish &lookOnPolish()
{
    static LookOnPolish filter;
    return filter;
}

} // namespace

void applyLook(QWidget *control, const QColor &frameHotColor, bool readOnly, const QString &extraRules)
{
    const QString frame = frameHotColor.isValid() ? frameHotColor.name() : QStringLiteral("palette(dark)");
    QString rule = QStringLiteral("border: 1px solid %1; padding: 1px;").arg(frame);
    if (!control->isEnabled())
        rule += QStringLiteral(" background-color: %1;").arg(disabledColor.name());
    else if (readOnly)
        rule += QStringLiteral(" background-color: %1;").arg(readOnlyColor.name());
    if (!extraRules.isEmpty())
        rule += u' ' + extraRules;
    // The type selector keeps the rule off the control's children (buttons, popups).
    const QString sheet = QStringLiteral("%1 { %2 }").arg(QLatin1String(control->metaObject()->className()), rule);
    if (!control->testAttribute(Qt::WA_WState_Polished)) {
        control->setProperty(pendingLook, sheet);
        control->installEventFilter(&lookOnPolish());
        return;
    }
    if (control->styleSheet() != sheet)
        control->setStyleSheet(sheet);
}

void markCreated(QWidget *control)
{
    static std::atomic<quint64> next { 1 };
    control->setProperty(creationProperty, QVariant::fromValue(next++));
}

quint64 creationSerial(const QWidget *control)
{
    return control->property(creationProperty).toULongLong();
}

bool isEnterKey(const QKeyEvent &event)
{
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace InputControl

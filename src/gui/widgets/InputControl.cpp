#include "widgets/InputControl.h"

#include <QKeyEvent>
#include <QVariant>
#include <QWidget>
#include <atomic>

namespace InputControl {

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
    if (control->styleSheet() != sheet)
        control->setStyleSheet(sheet);
}

namespace {
const char creationProperty[] = "cmanCreationSerial";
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

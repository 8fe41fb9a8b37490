/*
 * Checks a form's required inputs. Every descendant widget with a nonzero creation serial is
 * collected and ordered by that serial. Each one is tested in turn as a red-framed edit, combo or
 * memo with empty text that is enabled and not hidden. The first such control has every tab page
 * above it brought to front, takes focus and gets a warning; the check then stops.
 */
#include "widgets/CheckEmptyVAL.h"

#include "widgets/InputControl.h"
#include "widgets/PlainText.h"
#include "widgets/TVxRzButtonEdit.h"
#include "widgets/TVxRzComboBox.h"
#include "widgets/TVxRzMemo.h"

#include <QStackedWidget>
#include <QTabWidget>
#include <algorithm>
#include <optional>

namespace {

const QColor required { Qt::red };

// The tab widget whose page is w; null when w is no tab page.
QTabWidget *tabOfPage(const QWidget *w)
{
    // A tab page's parent is the QTabWidget's internal QStackedWidget, so the tab widget is the
    // grandparent.
    const QWidget *stack = w->parentWidget();
    if (!qobject_cast<const QStackedWidget *>(stack))
        return nullptr;
    return qobject_cast<QTabWidget *>(stack->parentWidget());
}

// Hidden by itself or by a container below the window; tab pages that are
// not in front do not count.
bool hiddenIn(const QWidget *control, const QWidget *form)
{
    for (const QWidget *w = control; w && w != form; w = w->parentWidget())
        if (w->isHidden() && !tabOfPage(w))
            return true;
    return false;
}

// The text of a required control; nullopt for any other widget.
std::optional<QString> requiredText(const QWidget *w)
{
    if (auto *edit = qobject_cast<const TVxRzButtonEdit *>(w))
        return edit->frameHotColor() == required ? std::optional(edit->text()) : std::nullopt;
    if (auto *list = qobject_cast<const TVxRzComboBox *>(w))
        return list->frameHotColor() == required ? std::optional(list->currentText()) : std::nullopt;
    if (auto *memo = qobject_cast<const TVxRzMemo *>(w))
        return memo->frameHotColor() == required ? std::optional(memo->toPlainText().trimmed()) : std::nullopt;
    return std::nullopt;
}

void bringToFront(QWidget *control, QWidget *form)
{
    // Every tab widget on the way up is switched, so nested tabs all show the control.
    for (QWidget *w = control; w && w != form; w = w->parentWidget())
        if (QTabWidget *tabs = tabOfPage(w))
            tabs->setCurrentWidget(w);
}

} // namespace

bool CheckEmptyVAL(QWidget *cForm)
{
    QList<QWidget *> controls;
    for (QWidget *w : cForm->findChildren<QWidget *>())
        if (InputControl::creationSerial(w) != 0)
            controls.append(w);
    // stable_sort keeps findChildren order for controls with equal serials.
    std::stable_sort(controls.begin(), controls.end(), [](const QWidget *a, const QWidget *b) {
        return InputControl::creationSerial(a) < InputControl::creationSerial(b);
    });

    for (QWidget *control : controls) {
        const std::optional<QString> text = requiredText(control);
        if (!text || !text->isEmpty() || !control->isEnabled() || hiddenIn(control, cForm))
            continue;
        bringToFront(control, cForm);
        control->setFocus(Qt::OtherFocusReason);
        PlainMessageBox box(QMessageBox::Warning, cForm->windowTitle(),
            (QString::fromUtf8("กรอกข้อมูลไม่ครบ!!!") + u'\n' + control->toolTip()).trimmed(), QMessageBox::Ok, cForm);
        box.setObjectName(QStringLiteral("checkEmptyWarning"));
        box.exec();
        return true;
    }
    return false;
}

/*
 * Both ShowError overloads end in one local helper that picks a caption and runs a modal
 * plain-text box. Only the CoreError overload can add detail text or use the warning icon.
 */
#include "widgets/ErrorDisplay.h"

#include "widgets/PlainText.h"

#include <QGuiApplication>

namespace {

void show(QWidget *parent, QMessageBox::Icon icon, const QString &text, const QString &detail, const QString &title)
{
    QString caption = title;
    if (caption.isEmpty() && parent)
        caption = parent->window()->windowTitle();
    if (caption.isEmpty())
        caption = QGuiApplication::applicationDisplayName();
    PlainMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("errorDisplay"));
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    box.exec();
}

} // namespace

void ShowError(QWidget *parent, const CoreError &error, const QString &title)
{
    // An InputError, or any type derived from it, is shown as a warning; every other CoreError is
    // shown as critical.
    const bool input = dynamic_cast<const InputError *>(&error) != nullptr;
    show(parent, input ? QMessageBox::Warning : QMessageBox::Critical, error.message(), error.detail(), title);
}

void ShowError(QWidget *parent, const QString &text, const QString &title)
{
    show(parent, QMessageBox::Critical, text, {}, title);
}

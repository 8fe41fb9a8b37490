/*
 * Builds text widgets that never read their text as markup: a label, and a QMessageBox subclass
 * whose static helpers mirror QMessageBox's. Each static helper builds a PlainMessageBox, runs it
 * through the shared ask() and returns the standard button that closed it.
 */
#include "widgets/PlainText.h"

#include <QLabel>
#include <QPushButton>

QLabel *NewPlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

PlainMessageBox::PlainMessageBox(
    Icon icon, const QString &title, const QString &text, StandardButtons buttons, QWidget *parent)
    : QMessageBox(icon, title, QString(), buttons, parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

QMessageBox::StandardButton PlainMessageBox::critical(
    QWidget *parent, const QString &title, const QString &text, StandardButtons buttons, StandardButton defaultButton)
{
    return ask(parent, Critical, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton PlainMessageBox::information(
    QWidget *parent, const QString &title, const QString &text, StandardButtons buttons, StandardButton defaultButton)
{
    return ask(parent, Information, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton PlainMessageBox::question(
    QWidget *parent, const QString &title, const QString &text, StandardButtons buttons, StandardButton defaultButton)
{
    return ask(parent, Question, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton PlainMessageBox::warning(
    QWidget *parent, const QString &title, const QString &text, StandardButtons buttons, StandardButton defaultButton)
{
    return ask(parent, Warning, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton PlainMessageBox::ask(QWidget *parent, Icon icon, const QString &title, const QString &text,
    StandardButtons buttons, StandardButton defaultButton)
{
    PlainMessageBox box(icon, title, text, buttons, parent);
    // As QMessageBox's own: without a default button the first that accepts
    // is it, and a box closed without a button counts as Cancel.
    if (defaultButton == NoButton) {
        // The loop walks the standard buttons one flag bit at a time, in flag order, masked with
        // the requested set. A bit that was not requested gives NoButton, for which button()
        // returns null, and the check skips it.
        for (uint mask = FirstButton; mask <= LastButton; mask <<= 1) {
            auto *candidate = qobject_cast<QPushButton *>(box.button(StandardButton(uint(buttons) & mask)));
            if (candidate && box.buttonRole(candidate) == AcceptRole) {
                box.setDefaultButton(candidate);
                break;
            }
        }
    } else {
        box.setDefaultButton(defaultButton);
    }
    // An exec result of -1 is answered as Cancel; otherwise the clicked button is mapped back to
    // its standard button.
    if (box.exec() == -1)
        return Cancel;
    return box.standardButton(box.clickedButton());
}

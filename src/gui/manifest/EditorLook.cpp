/*
 * Behaviour the manifest editors share: which keys mark a record as changed, how the Save button
 * and status pane show state, the prompt before closing with unsaved changes, and the Save
 * shortcut.
 */
#include "manifest/EditorLook.h"

#include "manifest/StatusColors.h"
#include "widgets/PlainText.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

bool MarksChange(const QKeyEvent &event)
{
    const QString text = event.text();
    // A key with no text, or with more than one character, never marks a change.
    if (text.size() != 1)
        return false;
    const QChar c = text.front();
    // Only ASCII digits and letters count; any other character, such as punctuation or a non-Latin
    // letter, does not.
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

void ShowSaveChanged(QPushButton *save, bool changed)
{
    // A style sheet costs a new polish: only when the look changes.
    const QString look = changed ? QStringLiteral("QPushButton { color: red; font-weight: bold; }") : QString();
    if (save->styleSheet() != look)
        save->setStyleSheet(look);
    save->setProperty("changed", changed);
}

void ShowStatusPane(QLabel *pane, const QString &status)
{
    pane->setText(status);
    // The status's first character, or a null QChar when the status is empty, picks the colour. It
    // is written as six zero-padded hex digits, so 0xFF gives #0000ff.
    const std::optional<quint32> color = SetStColor(status.isEmpty() ? QChar() : status.front());
    const QString look = color
        ? QStringLiteral("QLabel { font-weight: bold; color: #%1; }").arg(*color, 6, 16, QChar(u'0'))
        : QStringLiteral("QLabel { font-weight: bold; }");
    if (pane->styleSheet() != look)
        pane->setStyleSheet(look);
}

QString UnsavedQuestion()
{
    return QStringLiteral("The changes on this screen are not saved.\nSave them before closing?");
}

bool MayCloseUnsaved(QWidget *editor, const std::function<bool()> &save)
{
    PlainMessageBox box(QMessageBox::Question, editor->windowTitle(), UnsavedQuestion(),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, editor);
    box.setObjectName(QStringLiteral("unsavedChanges"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    // Save answers with save's result, Discard allows closing, and Cancel, Esc or closing the box
    // keeps the editor open.
    switch (box.exec()) {
    case QMessageBox::Save:
        return save();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void SaveWithKey(QDialog *editor, QPushButton *save)
{
    auto *shortcut = new QShortcut(QKeySequence::Save, editor);
    QObject::connect(shortcut, &QShortcut::activated, save, [save] {
        // The key does nothing while Save is disabled, just as a click would.
        if (save->isEnabled())
            save->click();
    });
}

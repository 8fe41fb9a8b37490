#pragma once

#include <QString>
#include <functional>

class QDialog;
class QKeyEvent;
class QLabel;
class QPushButton;
class QWidget;

// What the manifest editors show alike.

// A digit or a Latin letter typed: the record counts as changed.
bool MarksChange(const QKeyEvent &event);

// The Save caption bold and red while there are unsaved changes; the
// button's "changed" property tells the same.
void ShowSaveChanged(QPushButton *save, bool changed);

// The status pane shows the status bold, in the colour of its first letter.
void ShowStatusPane(QLabel *pane, const QString &status);

// Before an editor with unsaved changes closes: asks to save, discard or go
// back. save stores the changes and answers whether they are stored now.
// True when the editor may close.
bool MayCloseUnsaved(QWidget *editor, const std::function<bool()> &save);
QString UnsavedQuestion();

// Ctrl+S (the system's Save key) presses the editor's Save button.
void SaveWithKey(QDialog *editor, QPushButton *save);

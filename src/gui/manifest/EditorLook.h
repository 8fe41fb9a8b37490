#pragma once

#include <QString>

class QKeyEvent;
class QLabel;
class QPushButton;

// What the manifest editors show alike.

// A digit or a Latin letter typed: the record counts as changed.
bool MarksChange(const QKeyEvent &event);

// The Save caption bold and red while there are unsaved changes; the
// button's "changed" property tells the same.
void ShowSaveChanged(QPushButton *save, bool changed);

// The status pane shows the status bold, in the colour of its first letter.
void ShowStatusPane(QLabel *pane, const QString &status);

#pragma once

#include "lookups/CompletionIndex.h"

#include <QChar>
#include <QString>

// What completion does with one key typed into a code field.
struct AutoTextEdit
{
    bool handled = false; // false: the field handles the key itself (backspace, control keys)
    QString text; // the field's new text
    int caret = 0; // after the first n characters, n the length of the typed text
    int selectionLength = 0; // selected from the caret to the end: the completed tail
};

// The typed key replaces the selection (selectionStart is the caret position
// when nothing is selected); the result is completed with index.
AutoTextEdit autoText(
    const QString &fieldText, int selectionStart, int selectionLength, QChar key, const CompletionIndex &index);

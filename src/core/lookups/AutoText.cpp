/*
 * Turns one typed key into completed field text, leaving the completed tail selected after the
 * typed part.
 */
#include "lookups/AutoText.h"

#include <algorithm>

AutoTextEdit autoText(
    const QString &fieldText, int selectionStart, int selectionLength, QChar key, const CompletionIndex &index)
{
    AutoTextEdit edit;
    // Backspace, Enter, Esc, Tab and Ctrl+letter reach here as control characters.
    if (key.isNull() || key.category() == QChar::Other_Control)
        return edit;

    const int length = int(fieldText.size());
    const int start = std::clamp(selectionStart, 0, length);
    // Positions out of range are clamped, so a stale selection never reads past the text.
    const int count = std::clamp(selectionLength, 0, length - start);
    const QString typed = fieldText.left(start) + key + fieldText.mid(start + count);

    edit.handled = true;
    edit.text = index.complete(typed);
    // Typed "ab" completed to "ABC123" gives caret 2 and selection 4; min keeps the caret inside a
    // shorter result.
    edit.caret = std::min(int(typed.size()), int(edit.text.size()));
    edit.selectionLength = int(edit.text.size()) - edit.caret;
    return edit;
}

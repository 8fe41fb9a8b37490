#pragma once

#include <QString>

// How EscapeControls writes a control character.
enum class ControlForm {
    // Plain text: \n, \r, \t or \xHH, and a backslash as \\.
    Text,
    // A JSON text whose backslashes are its own escapes: \u00HH, backslashes kept.
    Json,
};

// Text from outside (a server's reply, a mail, a file, the database) made fit
// to print on a terminal: the C0 controls, DEL and the C1 range are written
// out, so that none reaches the terminal and, the backslash being escaped too,
// the written form cannot be forged. Printable text, Thai included, stays as
// it is.
QString EscapeControls(const QString &text, ControlForm form = ControlForm::Text);

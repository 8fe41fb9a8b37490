#pragma once

#include <QString>

// How EscapeControls writes a control character.
enum class ControlForm {
    // Plain text: \n, \r, \t or \xHH.
    Text,
    // A JSON text whose backslashes are its own escapes: \u00HH, backslashes kept.
    Json,
};

// Text from outside (a server's reply, a mail, a file, the database) made fit
// to print on a terminal: the C0 controls, DEL and the C1 range are written
// out, so that none reaches the terminal. Printable text, Thai included, and
// backslashes (Windows paths in error texts) stay as they are.
QString EscapeControls(const QString &text, ControlForm form = ControlForm::Text);

#pragma once

#include <QString>

// Reads a password from the terminal without echoing it. Answers false when
// standard input is not a terminal.
bool PromptPassword(const QString &prompt, QString &password);

// A secret from the terminal without echo (after prompt), or else all of
// standard input without its final line break.
QString ReadSecret(const QString &prompt);

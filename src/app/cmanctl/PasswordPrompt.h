#pragma once

#include <QString>

// Reads a password from the terminal without echoing it. Answers false when
// standard input is not a terminal.
bool PromptPassword(const QString &prompt, QString &password);

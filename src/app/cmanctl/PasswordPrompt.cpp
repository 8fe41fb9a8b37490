/*
 * Reads secrets from standard input. PromptPassword turns echo off (console mode on Windows,
 * termios elsewhere), writes the prompt to standard error, reads one line and restores the saved
 * mode; ReadSecret uses it on a terminal and otherwise reads all piped input.
 */
#include "PasswordPrompt.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

bool PromptPassword(const QString &prompt, QString &password)
{
#ifdef Q_OS_WIN
    if (!_isatty(_fileno(stdin)))
        return false;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(input, &mode);
    SetConsoleMode(input, mode & ~ENABLE_ECHO_INPUT);
#else
    if (!isatty(STDIN_FILENO))
        return false;
    termios old {};
    tcgetattr(STDIN_FILENO, &old);
    termios silent = old;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &silent);
#endif
    std::cerr << prompt.toStdString() << std::flush;
    std::string line;
    std::getline(std::cin, line);
    // The typed newline was not echoed, so this ends the prompt line.
    std::cerr << std::endl;
#ifdef Q_OS_WIN
    SetConsoleMode(input, mode);
#else
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
#endif
    password = QString::fromStdString(line);
    return true;
}

QString ReadSecret(const QString &prompt)
{
    QString secret;
    if (PromptPassword(prompt, secret))
        return secret;
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    // Only one final line break is stripped: "pw\r\n" becomes "pw", while "pw\n\n" keeps one
    // newline.
    if (input.ends_with('\n'))
        input.pop_back();
    if (input.ends_with('\r'))
        input.pop_back();
    secret = QString::fromStdString(input);
    // Overwrites the std::string's copy of the secret before it goes out of scope.
    std::fill(input.begin(), input.end(), '\0');
    return secret;
}

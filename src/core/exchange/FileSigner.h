#pragma once

#include "documents/DocumentCheck.h"
#include "exchange/SignSettings.h"

#include <QDeadlineTimer>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What became of one XML file. No text of it ever holds the PIN.
struct SignOutcome
{
    QString xmlPath; // as given
    bool signedOk = false;
    QString message; // names the file
    QString signedPath; // xmlPath + ".sign" when signed
    QList<DocumentProblem> problems; // why the document check refused the file
};

// Hands one XML file X to the external signer and leaves X + ".sign" in its
// place. The signer is started directly with an argument list, never through
// a shell, so a value with blanks reaches it as one argument.
// - A stale X + ".sign" (file or folder) is deleted first.
// - A program ending in ".EXE" (any letter case) gets "/user:U", "/pin:P",
//   "/infile:X", "/outfile:X.sign", "/stealth:yes"; X is deleted when the
//   signed file is there, else it stays.
// - Any other program (a script) runs in its own folder with X, U and P and
//   leaves X + ".p7s", which becomes X + ".sign" once X is deleted.
// - With the PIN on standard input (SignSettings::PinVia::Stdin) the
//   arguments are the same without "/pin:P" or P, and the signer's standard
//   input holds the PIN in UTF-8 and a line feed, then ends.
// The signer gets the minimal environment of signerEnvironment, and runs in a
// process group of its own (a job object on Windows) that ends as a whole
// when the signer has ended and at the time limit.
// Every wait ends at the settings' time limit: a signer still running then is
// killed. A file that cannot be signed is skipped with a message.
class FileSigner
{
public:
    explicit FileSigner(SignSettings settings);

    // Never throws: every failure is an outcome.
    SignOutcome sign(const QString &xmlPath) const;

    // True for the switch form, false for the script form.
    static bool takesSwitches(const QString &program);
    static QString signedPathOf(const QString &xmlPath) { return xmlPath + QStringLiteral(".sign"); }
    // The caller's variables that a program needs to run (ChildEnvironmentNames),
    // those that are set; nothing else, no secret.
    static QProcessEnvironment signerEnvironment(const QProcessEnvironment &caller);

private:
    bool runSigner(const QString &program, const QStringList &arguments, const QString &workingFolder,
        const QString &shownXml, SignOutcome &outcome) const;
    bool signWithSwitches(const QString &xml, const QString &program, SignOutcome &outcome) const;
    bool signWithScript(const QString &xml, const QString &program, SignOutcome &outcome) const;
    bool pinOnInput() const { return m_settings.pinVia == SignSettings::PinVia::Stdin; }
    QDeadlineTimer limitFromNow() const;
    QString limitText() const;

    SignSettings m_settings;
};

/*
 * Signs an XML file by running an external signer program under a time limit given in seconds.
 * sign checks the program and the file, deletes any old signed file, then picks a style. A program
 * path ending in .EXE gets /user:, /infile: and /outfile: switches and writes the signed file
 * itself; any other program runs as a script with plain arguments, and its .p7s output is renamed
 * into place. Both styles go through runSigner, which starts the signer in a process group of its
 * own with a reduced environment and ends the group afterwards. Each wait takes a fresh limit from
 * limitFromNow, so one signing can use several limits in all.
 */
#include "exchange/FileSigner.h"

#include "platform/ProcessGroup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace {

constexpr int pollMilliseconds = 100;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A dangling symlink counts as present, because exists() follows the link while isSymLink() does
// not.
bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void removeOnce(const QString &path)
{
    const QFileInfo info(path);
    // A real folder is removed with its contents; a link, even one to a folder, is removed as a
    // file, so its target stays.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// Deletes the file or folder, trying again every 100 ms until the deadline.
bool removeWithin(const QString &path, const QDeadlineTimer &deadline)
{
    for (;;) {
        // Checked before the first try as well, so an absent path succeeds at once; an expired
        // deadline still allows one try.
        if (!present(path))
            return true;
        removeOnce(path);
        if (!present(path))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pollMilliseconds);
    }
}

// Waits, polling every 100 ms, until the file is there or the deadline has passed.
bool appearsWithin(const QString &path, const QDeadlineTimer &deadline)
{
    for (;;) {
        // Uses isFile, so a folder with that name does not count.
        if (QFileInfo(path).isFile())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(pollMilliseconds);
    }
}

// What is left of the deadline, as QProcess waits take it.
int waitMilliseconds(const QDeadlineTimer &deadline)
{
    // Clamped into int range and never below 0, so an expired deadline gives 0.
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()));
}

} // namespace

FileSigner::FileSigner(SignSettings settings)
    : m_settings(std::move(settings))
{
}

bool FileSigner::takesSwitches(const QString &program)
{
    // Trailing blanks are ignored and so is case: "C:/sign/Signer.exe " takes switches, while
    // "sign.cmd" runs as a script.
    return program.trimmed().endsWith(QStringLiteral(".EXE"), Qt::CaseInsensitive);
}

QDeadlineTimer FileSigner::limitFromNow() const
{
    // Each call starts a new deadline; a timeLimitSeconds of 30 gives 30000 ms from now.
    return QDeadlineTimer(qint64(m_settings.timeLimitSeconds) * 1000);
}

QString FileSigner::limitText() const
{
    return QStringLiteral("%1 s").arg(m_settings.timeLimitSeconds);
}

SignOutcome FileSigner::sign(const QString &xmlPath) const
{
    SignOutcome outcome;
    outcome.xmlPath = xmlPath;
    // The signer gets the absolute path, while messages and the outcome keep the path as the
    // caller gave it.
    const QString xml = QFileInfo(xmlPath).absoluteFilePath();
    const QString program = m_settings.program.trimmed();
    // Fills in the message and returns the outcome without setting signedOk.
    const auto skip = [&outcome](const QString &message) {
        outcome.message = message;
        return outcome;
    };

    if (program.isEmpty())
        return skip(QStringLiteral("%1 was not signed: no signer program is set").arg(shown(xmlPath)));
    const QFileInfo programInfo(program);
    if (!programInfo.isFile())
        return skip(QStringLiteral("%1 was not signed: the signer program %2 does not exist")
                        .arg(shown(xmlPath), shown(program)));
    if (!QFileInfo(xml).isFile())
        return skip(QStringLiteral("%1 was not signed: it does not exist").arg(shown(xmlPath)));

    // The old signed file is removed before the run, so a file found afterwards can only be this
    // run's.
    const QString signedFile = signedPathOf(xml);
    if (!removeWithin(signedFile, limitFromNow()))
        return skip(QStringLiteral("%1 was not signed: the old signed file %2 could not be deleted within %3")
                        .arg(shown(xmlPath), shown(signedFile), limitText()));

    const bool done = takesSwitches(program) ? signWithSwitches(xml, programInfo.absoluteFilePath(), outcome)
                                             : signWithScript(xml, programInfo.absoluteFilePath(), outcome);
    // signedPath is built from xmlPath as passed, in the caller's form of the path.
    if (done) {
        outcome.signedOk = true;
        outcome.signedPath = signedPathOf(xmlPath);
        outcome.message = QStringLiteral("%1 signed into %2").arg(shown(xmlPath), shown(outcome.signedPath));
    }
    return outcome;
}

QProcessEnvironment FileSigner::signerEnvironment(const QProcessEnvironment &caller)
{
    QProcessEnvironment result; // empty: nothing else is inherited
    // Only the listed names that the caller has are copied; a name the caller lacks is left out,
    // not set empty.
    for (const std::string &name : ChildEnvironmentNames()) {
        const QString key = QString::fromStdString(name);
        if (caller.contains(key))
            result.insert(key, caller.value(key));
    }
    return result;
}

bool FileSigner::runSigner(const QString &program, const QStringList &arguments, const QString &workingFolder,
    const QString &shownXml, SignOutcome &outcome) const
{
    // One deadline covers starting the signer, writing the PIN and waiting for it to end.
    const QDeadlineTimer deadline = limitFromNow();
    ProcessGroup group;
    // Without a process group the signer is not started at all.
    if (!group.error().empty()) {
        outcome.message = QStringLiteral("%1 was not signed: the signer could not be given a process group (%2)")
                              .arg(shownXml, QString::fromStdString(group.error()));
        return false;
    }
    QProcess process;
    process.setProgram(program);
    // A list, not one command line: each value stays one argument, blanks and all.
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.setProcessEnvironment(signerEnvironment(QProcessEnvironment::systemEnvironment()));
    // Everything the signer starts belongs to its group, which ends as a whole.
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([&group](QProcess::CreateProcessArguments *creation) {
        // Lets the group adjust the startup information and creation flags before Windows creates
        // the process.
        void *startupInfo = creation->startupInfo;
        group.prepare(startupInfo, creation->flags);
        creation->startupInfo = static_cast<Q_STARTUPINFO *>(startupInfo);
    });
#else
    // On other systems the child enters its own group between fork and exec.
    process.setChildProcessModifier(&ProcessGroup::enterOwnGroup);
#endif
    // Nobody reads its output: a signer never fills a pipe. Its input is the
    // PIN when it takes it there, else nothing to wait for.
    if (!pinOnInput())
        process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(waitMilliseconds(deadline))) {
        // The error text names the program, never its arguments.
        outcome.message = QStringLiteral("%1 was not signed: the signer program %2 could not be started (%3)")
                              .arg(shownXml, shown(program), process.errorString());
        // A half-started process is killed and given at most 1 s to end.
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    // The group is given the pid only after the start has succeeded.
    group.started(process.processId());
    if (pinOnInput()) {
        // One line, then the end of the input. A signer that reads none of it
        // only loses it.
        process.write(m_settings.pin.toUtf8() + '\n');
        process.closeWriteChannel();
        // The wait for the PIN to be written comes out of the same deadline as the rest of the
        // run.
        process.waitForBytesWritten(waitMilliseconds(deadline));
    }
    if (!process.waitForFinished(waitMilliseconds(deadline))) {
        // The group is ended first, so any children the signer started end too; then the signer
        // itself is killed and given 5 s to go.
        group.end();
        process.kill();
        process.waitForFinished(5000);
        outcome.message = QStringLiteral("%1 was not signed: the signer did not end within %2 and was stopped")
                              .arg(shownXml, limitText());
        return false;
    }
    // What the signer left running in the background ends with it.
    group.end();
    // The exit code is not looked at; the callers judge the run by the files it leaves behind.
    return true;
}

bool FileSigner::signWithSwitches(const QString &xml, const QString &program, SignOutcome &outcome) const
{
    const QString shownXml = shown(outcome.xmlPath);
    const QString signedFile = signedPathOf(xml);
    // Example with the PIN not on input: /user:U, /pin:P, /infile:X, /outfile:S, /stealth:yes, so
    // the PIN comes right after the user.
    QStringList arguments { QStringLiteral("/user:") + m_settings.user, QStringLiteral("/infile:") + xml,
        QStringLiteral("/outfile:") + signedFile, QStringLiteral("/stealth:yes") };
    if (!pinOnInput())
        arguments.insert(1, QStringLiteral("/pin:") + m_settings.pin);
    // No working folder is set, so the signer runs in this process's current folder.
    if (!runSigner(program, arguments, QString(), shownXml, outcome)) {
        // What a stopped signer left behind is not a signed file.
        if (QFileInfo(signedFile).isFile())
            QFile::remove(signedFile);
        return false;
    }
    if (!QFileInfo(signedFile).isFile()) {
        // A normal end with no output counts as a failure, and the XML is kept.
        outcome.message
            = QStringLiteral("%1 was not signed: the signer wrote nothing, the file stays as it is").arg(shownXml);
        return false;
    }
    // The XML is deleted only once the signed file exists; if that deletion fails, the signed file
    // stays but the outcome is not marked signed.
    if (!removeWithin(xml, limitFromNow())) {
        outcome.message = QStringLiteral("%1 was signed into %2 but could not be deleted within %3")
                              .arg(shownXml, shown(signedFile), limitText());
        return false;
    }
    return true;
}

bool FileSigner::signWithScript(const QString &xml, const QString &program, SignOutcome &outcome) const
{
    const QString shownXml = shown(outcome.xmlPath);
    const QString signedFile = signedPathOf(xml);
    // The script's output name is the XML path with .p7s appended.
    const QString p7s = xml + QStringLiteral(".p7s");
    // An output left by an earlier run must not pass for this run's.
    if (!removeWithin(p7s, limitFromNow())) {
        outcome.message = QStringLiteral("%1 was not signed: the old signer output %2 could not be deleted within %3")
                              .arg(shownXml, shown(p7s), limitText());
        return false;
    }
    // The arguments are positional: the XML, the user and, unless it goes on input, the PIN.
    QStringList arguments { xml, m_settings.user };
    if (!pinOnInput())
        arguments.append(m_settings.pin);
    // Runs in the script's own folder, so relative paths inside the script resolve there.
    if (!runSigner(program, arguments, QFileInfo(program).absolutePath(), shownXml, outcome))
        return false;
    // The output is polled for, with a fresh limit, after the script has ended.
    if (!appearsWithin(p7s, limitFromNow())) {
        outcome.message = QStringLiteral("%1 was not signed: the signer wrote no %2 within %3")
                              .arg(shownXml, shown(p7s), limitText());
        return false;
    }
    if (!removeWithin(xml, limitFromNow())) {
        outcome.message = QStringLiteral("%1 was signed into %2 but could not be deleted within %3")
                              .arg(shownXml, shown(p7s), limitText());
        return false;
    }
    // Makes one try to clear the target, because QFile::rename does not overwrite an existing
    // file.
    removeOnce(signedFile);
    // If the rename fails, the XML is already gone and the .p7s stays under its own name.
    if (!QFile::rename(p7s, signedFile)) {
        outcome.message = QStringLiteral("%1 was signed, but %2 could not be renamed to %3")
                              .arg(shownXml, shown(p7s), shown(signedFile));
        return false;
    }
    return true;
}

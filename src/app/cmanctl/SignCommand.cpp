/*
 * sign logs in, resolves each XML file name, and signs the files through SignBatch with the stored
 * sign settings. For each file it prints the signed path or the signer's message, then a summary,
 * and it exits 1 when fewer files were signed than were given.
 */
#include "SignCommand.h"

#include "CoreError.h"
#include "CtlLogin.h"
#include "TerminalText.h"
#include "documents/GenerationSettings.h"
#include "exchange/SignBatch.h"

#include <QDir>
#include <QFileInfo>

int SignCommand::run(const CtlContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    const QString user = takeOption(args, QStringLiteral("--user"));
    const QString box = takeOption(args, QStringLiteral("--box"));
    const QString folderOption = takeOption(args, QStringLiteral("--folder"));
    refuseOptions(args);
    if (user.isEmpty() || box.isEmpty() || args.isEmpty())
        throw UsageError("--user, --box and at least one XML file are needed");
    // A given --folder must exist before login; the stored folder is checked only when a relative
    // name needs it.
    if (!folderOption.isEmpty() && !QFileInfo(folderOption).isDir())
        throw InputError(QStringLiteral("The folder %1 does not exist").arg(QDir::toNativeSeparators(folderOption)));

    const CtlLogin session = LogInForCommand(context, user, box);
    const TDMD &dmd = *session.dmd;

    // Names without a folder are found in the given folder, else in the XML folder.
    const QString folder = !folderOption.isEmpty()
        ? folderOption
        : GenerationSettings::stored(dmd.iniPath(), dmd.pathSettingsFile()).outputFolder;
    QStringList files;
    for (const QString &file : std::as_const(args)) {
        if (QFileInfo(file).isAbsolute()) {
            files.append(file);
            continue;
        }
        // Checked inside the loop, so a call with only absolute paths works even when the folder
        // is missing.
        if (!QFileInfo(folder).isDir())
            throw InputError(QStringLiteral("The XML folder %1 does not exist").arg(QDir::toNativeSeparators(folder)));
        files.append(QDir(folder).filePath(file));
    }

    SignSettings settings = SignSettings::stored(dmd.iniPath(), dmd.pathSettingsFile());
    // A set CMAN_SIGN_PIN replaces the stored PIN, even when it is empty.
    if (qEnvironmentVariableIsSet("CMAN_SIGN_PIN"))
        settings.pin = qEnvironmentVariable("CMAN_SIGN_PIN");

    qsizetype signedCount = 0;
    SignBatch(settings).run(files, {}, [&context, &signedCount](const SignOutcome &outcome) {
        if (outcome.signedOk) {
            ++signedCount;
            context.out << PrintedPath(outcome.signedPath) << Qt::endl;
        } else {
            // The signer's own words may be in it.
            context.out << EscapeControls(outcome.message) << Qt::endl;
        }
    });
    context.out << QStringLiteral("%1 file(s): %2 signed, %3 not signed")
                       .arg(files.size())
                       .arg(signedCount)
                       .arg(files.size() - signedCount)
                << Qt::endl;
    // Each callback with signedOk counts once; e.g. 3 files with 2 signed print "2 signed, 1 not
    // signed" and exit 1.
    return signedCount == files.size() ? 0 : 1;
}

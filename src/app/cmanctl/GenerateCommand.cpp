/*
 * Writes manifests, or cancellations with --cancel, for the reference numbers given on the command
 * line. It checks the arguments and the output folder before logging in, fills the stored
 * generation settings with the session's box and user, and runs a GenerationBatch. Written files
 * and problems are reported whether the batch finishes or throws. Documents refused by the check
 * end the command with an InputError after the summary.
 */
#include "GenerateCommand.h"

#include "CoreError.h"
#include "CtlLogin.h"
#include "TerminalText.h"
#include "documents/GenerationBatch.h"

#include <QDir>
#include <QFileInfo>

int GenerateCommand::run(const CtlContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    const QString user = takeOption(args, QStringLiteral("--user"));
    const QString box = takeOption(args, QStringLiteral("--box"));
    const QString out = takeOption(args, QStringLiteral("--out"));
    const bool cancelMode = takeFlag(args, QStringLiteral("--cancel"));
    const bool allowProblems = takeFlag(args, QStringLiteral("--allow-problems"));
    refuseOptions(args);
    // All three are checked before any login, so a usage error never touches the database.
    if (user.isEmpty() || box.isEmpty() || args.isEmpty())
        throw UsageError("--user, --box and at least one reference number are needed");
    // A folder given here is used as it is: the stored fallback is for the stored folder only.
    if (!out.isEmpty() && !QFileInfo(out).isDir())
        throw InputError(
            GenerationBatch::folderMissingMessage() + QStringLiteral(": ") + QDir::toNativeSeparators(out));

    const CtlLogin session = LogInForCommand(context, user, box);
    const QSqlDatabase db = session.db();
    const TDMD &dmd = *session.dmd;

    GenerationSettings settings = GenerationSettings::stored(dmd.iniPath(), dmd.pathSettingsFile());
    settings.box = session.account.idBOX;
    settings.userLogin = session.account.idUser;
    settings.cancelMode = cancelMode;
    settings.allowProblems = allowProblems;
    // Without --out the stored output folder must exist; the error message names the folder
    // returned by storedFolder.
    if (!out.isEmpty())
        settings.outputFolder = out;
    else if (!QFileInfo(settings.outputFolder).isDir())
        throw InputError(GenerationBatch::folderMissingMessage() + QStringLiteral(": ")
            + QDir::toNativeSeparators(GenerationSettings::storedFolder(dmd.iniPath())));

    GenerationBatch batch(db, settings);
    // Both paths share this report, so files already written and problems already found are still
    // printed when the batch throws.
    const auto report = [&context, &batch, allowProblems] {
        for (const GeneratedFile &file : batch.files()) {
            context.out << PrintedPath(file.xmlPath) << Qt::endl;
            if (!file.jsonPath.isEmpty())
                context.out << PrintedPath(file.jsonPath) << Qt::endl;
        }
        // The element and the reason may quote the manifest's values.
        for (const GenerationProblem &problem : batch.report().problems)
            context.err << (allowProblems ? QStringLiteral("warning: ") : QString()) << EscapeControls(problem.refno)
                        << QStringLiteral(": ") << EscapeControls(problem.text()) << Qt::endl;
    };
    try {
        batch.run(args);
    } catch (const CoreError &) {
        report();
        // Rethrown unchanged, so the caller sets the exit status from the CoreError.
        throw;
    }
    report();
    // Example: two manifests written and one reference without items prints "2 manifests written;
    // without items, skipped: REF" on one line.
    context.out << QStringLiteral("%1 %2 written")
                       .arg(batch.files().size())
                       .arg(cancelMode ? QStringLiteral("cancellations") : QStringLiteral("manifests"));
    if (!batch.withoutItems().isEmpty())
        context.out << QStringLiteral("; without items, skipped: ")
                    << EscapeControls(batch.withoutItems().join(QStringLiteral(", ")));
    if (allowProblems && !batch.report().problems.isEmpty())
        context.out << QStringLiteral("; written with %1 problem(s)").arg(batch.report().problems.size());
    context.out << Qt::endl;
    // Thrown after the summary, so the written files are reported before the command fails.
    if (!batch.report().refused.isEmpty())
        throw InputError(QStringLiteral("Not written, their documents would not pass the check: %1 (--allow-problems "
                                        "writes them all the same)")
                             .arg(EscapeControls(batch.report().refused.join(QStringLiteral(", ")))));
    return 0;
}

/*
 * Runs the document check over each file named on the command line, printing one line per problem
 * and then a count, with the exit status telling whether any file had a problem.
 */
#include "CheckCommand.h"

#include "TerminalText.h"
#include "documents/DocumentCheck.h"

int CheckCommand::run(const CtlContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    // The option is taken out before refuseOptions, so only unknown options are left to refuse;
    // --max-bytes without a value throws UsageError.
    const QString maxBytesText = takeOption(args, QStringLiteral("--max-bytes"));
    refuseOptions(args);
    if (args.isEmpty())
        throw UsageError("expected at least one document file");
    qint64 maxBytes = DocumentCheck::defaultMaxBytes;
    if (!maxBytesText.isEmpty()) {
        bool ok = false;
        maxBytes = maxBytesText.toLongLong(&ok);
        // toLongLong fails on text such as "10k", and a limit of zero or below is refused as well.
        if (!ok || maxBytes <= 0)
            throw UsageError("--max-bytes needs a positive whole number");
    }

    const DocumentCheck check(maxBytes);
    qsizetype faulty = 0;
    qsizetype problemCount = 0;
    for (const QString &file : args) {
        const QList<DocumentProblem> problems = check.check(file);
        for (const DocumentProblem &problem : problems) {
            // The element and the reason may quote the document.
            context.out << PrintedPath(problem.file) << ": ";
            if (!problem.element.isEmpty())
                context.out << EscapeControls(problem.element) << ": ";
            context.out << EscapeControls(problem.reason) << Qt::endl;
        }
        if (!problems.isEmpty())
            ++faulty;
        problemCount += problems.size();
    }
    // Example: three files, one of them with two problems, prints "3 file(s) checked: 2 sound, 1
    // with 2 problem(s)".
    context.out << QStringLiteral("%1 file(s) checked: %2 sound, %3 with %4 problem(s)")
                       .arg(args.size())
                       .arg(args.size() - faulty)
                       .arg(faulty)
                       .arg(problemCount)
                << Qt::endl;
    return faulty == 0 ? 0 : 1;
}

/*
 * Runs the document check and the signer over a list of XML paths, one file after another. signOne
 * decides for each file whether the signer is called at all. run loops over the list, calls the
 * optional callbacks before and after each file, and polls the stop flag between files.
 */
#include "exchange/SignBatch.h"

#include <QDir>
#include <utility>

SignBatch::SignBatch(SignSettings settings)
    : m_signer(std::move(settings))
{
}

SignOutcome SignBatch::signOne(const QString &xmlPath) const
{
    const QList<DocumentProblem> problems = DocumentCheck().check(xmlPath);
    if (problems.isEmpty())
        return m_signer.sign(xmlPath);

    SignOutcome outcome;
    outcome.xmlPath = xmlPath;
    outcome.problems = problems;
    QStringList reasons;
    // Each problem becomes "element: reason", or only the reason when it names no element, and the
    // problems are joined by "; ", giving for example "a: r1; r2".
    for (const DocumentProblem &problem : problems)
        reasons.append(
            problem.element.isEmpty() ? problem.reason : problem.element + QStringLiteral(": ") + problem.reason);
    outcome.message = QStringLiteral("%1 was not signed: %2")
                          .arg(QDir::toNativeSeparators(xmlPath), reasons.join(QStringLiteral("; ")));
    return outcome;
}

QList<SignOutcome> SignBatch::run(
    const QStringList &xmlPaths, const Started &started, const Done &done, const std::atomic_bool *stop) const
{
    QList<SignOutcome> outcomes;
    const int count = int(xmlPaths.size());
    for (int index = 0; index < count; ++index) {
        // The flag is looked at only before a file starts, so a file already started always
        // finishes and gets its outcome.
        if (stop && *stop)
            break;
        if (started)
            started(xmlPaths.at(index), index, count);
        outcomes.append(signOne(xmlPaths.at(index)));
        if (done)
            done(outcomes.constLast());
    }
    return outcomes;
}

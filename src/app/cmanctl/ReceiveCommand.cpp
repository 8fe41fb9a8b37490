/*
 * receive logs in, builds the exchange job from the session with the receive folder and the
 * mail-check setting, and fetches answers through MailExchange::receive. It prints a line for each
 * web API answer file and each mail message. A web API error, or a message that carries a message
 * text, counts as a failure. In web API mode the received files are processed at once. If the
 * mailbox could not be read, the run ends with a NetworkError after the earlier lines are printed;
 * otherwise a summary follows, and the exit code is 1 when anything failed.
 */
#include "ReceiveCommand.h"

#include "CoreError.h"
#include "CtlLogin.h"
#include "ProcessCommand.h"
#include "TerminalText.h"
#include "exchange/ExchangeSettings.h"
#include "exchange/MailExchange.h"

#include <QDir>

namespace {

QString kindText(AnswerKind kind)
{
    switch (kind) {
    case AnswerKind::Receipt:
        return QStringLiteral("receipt");
    case AnswerKind::Error:
        return QStringLiteral("error");
    case AnswerKind::Acknowledgement:
        return QStringLiteral("acknowledgement");
    case AnswerKind::None:
        break;
    }
    // None, and any value not listed, prints as none.
    return QStringLiteral("none");
}

} // namespace

int ReceiveCommand::run(const CtlContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    const QString user = takeOption(args, QStringLiteral("--user"));
    const QString box = takeOption(args, QStringLiteral("--box"));
    const QString folder = takeOption(args, QStringLiteral("--folder"));
    refuseOptions(args);
    if (user.isEmpty() || box.isEmpty() || !args.isEmpty())
        throw UsageError("--user and --box are needed, and no further arguments");

    const CtlLogin session = LogInForCommand(context, user, box);
    ExchangeJob job = session.dmd->exchangeJob(session.account.idUser, session.account.idBOX);
    job.receiveFolder = ReceiveFolderForCommand(session, folder);
    job.notCheckMail = ExchangeSettings::stored(session.dmd->iniPath(), session.dmd->pathSettingsFile()).notCheckMail;
    MailExchange exchange(session.db(), job);
    const ReceiveReport report = exchange.receive();

    int failed = 0;
    for (const QString &file : report.webApiAnswers)
        context.out << QStringLiteral("web API answer ") << PrintedPath(file) << Qt::endl;
    if (!report.webApiError.isEmpty()) {
        ++failed;
        // The same escaped text goes to both streams: the result line to standard output and a
        // prefixed error to standard error.
        const QString error = EscapeControls(report.webApiError);
        context.out << QStringLiteral("web API: ") << error << Qt::endl;
        context.err << QStringLiteral("cmanctl: web API: ") << error << Qt::endl;
    }
    for (const ReceivedMessage &message : report.messages) {
        QString line = QStringLiteral("message %1: %2").arg(message.number).arg(kindText(message.kind));
        if (!message.referenceNo.isEmpty())
            line += QLatin1Char(' ') + EscapeControls(message.referenceNo);
        // A non-empty message text takes priority over removed, so that message counts as failed
        // whatever else is set.
        if (!message.message.isEmpty()) {
            ++failed;
            line += QStringLiteral(", left on the server: ") + EscapeControls(message.message);
        } else if (message.removed && !message.keptAside.isEmpty()) {
            // Handled as far as it can be: no reason to fail the run, which a
            // stranger's mails could otherwise make fail every time.
            line += QStringLiteral(", kept aside in %1: %2")
                        .arg(PrintedPath(message.keptAside), EscapeControls(message.reason));
        } else if (message.removed) {
            line += QStringLiteral(", handled");
            for (const QString &file : message.storedFiles)
                line += QLatin1Char(' ') + PrintedPath(file);
        } else {
            line += QStringLiteral(", left on the server");
        }
        context.out << line << Qt::endl;
    }
    // After a web API exchange the receive folder is processed at once: each
    // handled answer gets its accept mark and the download log is purged.
    int processed = 0;
    if (report.webApiMode) {
        // A second MailExchange processes the folder on the same job, which now carries the web
        // API fields the report returned.
        job.webApiMode = true;
        job.webApiDocumentType = report.webApiDocumentType;
        job.webApiAnswerTypes = report.webApiAnswerTypes;
        AnswerProcessing::Callbacks callbacks;
        callbacks.fileHandled = [&](const AnswerFileOutcome &outcome) {
            ++processed;
            context.out << QStringLiteral("processed ") << ProcessCommand::describe(outcome) << Qt::endl;
        };
        MailExchange(session.db(), job).process(callbacks);
    }
    // This check comes after processing, so web API answers are processed and printed before a
    // failed mailbox read stops the run by throwing.
    if (!report.mailboxRead)
        throw NetworkError(report.error);
    if (report.webApiMode) {
        // No mailbox was read: the count is of the service's answers.
        context.out << QStringLiteral("%1 answer(s) from the web API service, %2 file(s) processed; answers in %3")
                           .arg(report.webApiAnswers.size())
                           .arg(processed)
                           .arg(PrintedPath(job.receiveFolder))
                    << Qt::endl;
        return failed == 0 ? 0 : 1;
    }
    // Messages kept aside are also removed, so they count as handled here.
    const qsizetype handled = std::count_if(
        report.messages.begin(), report.messages.end(), [](const ReceivedMessage &message) { return message.removed; });
    context.out << QStringLiteral("%1 of %2 messages handled; answers in %3")
                       .arg(handled)
                       .arg(report.onServer)
                       .arg(PrintedPath(job.receiveFolder))
                << Qt::endl;
    // Exit 1 when any failure was counted, even if the summary shows most messages handled.
    return failed == 0 ? 0 : 1;
}

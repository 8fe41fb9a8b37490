/*
 * process logs in and runs AnswerProcessing over the receive folder that ReceiveFolderForCommand
 * picks from the session and --folder. It prints one JSON line per file as each file is handled,
 * then a count on standard error. describeFile builds each line from the file, kind, reference
 * number, status and where the file went, and adds extra fields only when they carry something.
 */
#include "ProcessCommand.h"

#include "CoreError.h"
#include "CtlLogin.h"
#include "TerminalText.h"
#include "exchange/AnswerProcessing.h"
#include "exchange/ExchangeSettings.h"

#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace {

// Vanished leaves the switch and reaches the final return, which also covers any value not listed.
const char *kindText(AnswerFileKind kind)
{
    switch (kind) {
    case AnswerFileKind::Answers:
        return "answers";
    case AnswerFileKind::ErrorDocument:
        return "error document";
    case AnswerFileKind::NoAnswer:
        return "no answer";
    case AnswerFileKind::Malformed:
        return "malformed";
    case AnswerFileKind::Vanished:
        break;
    }
    return "vanished";
}

std::string text(const QString &value)
{
    return value.toStdString();
}

// The status is empty when nothing was written.
nlohmann::ordered_json describeFile(const AnswerFileOutcome &outcome)
{
    nlohmann::ordered_json line;
    line["file"] = text(outcome.fileName);
    line["kind"] = kindText(outcome.kind);
    QString referenceNo = outcome.referenceNo;
    QString status;
    // An error document gets status E only when its manifest was found; otherwise the status stays
    // empty.
    if (outcome.kind == AnswerFileKind::ErrorDocument && outcome.manifestFound)
        status = QStringLiteral("E");
    nlohmann::ordered_json answers = nlohmann::ordered_json::array();
    // Each answer overwrites referenceNo and status, so the top-level fields report the last
    // answer; e.g. with answer A (status X) followed by B whose manifest was not found, the line
    // shows B's number and an empty status.
    for (const AppliedAnswer &answer : outcome.answers) {
        referenceNo = answer.record.referenceNo;
        status = answer.manifestFound ? answer.status : QString();
        answers.push_back({ { "messageType", text(answer.record.messageType) }, { "referenceNo", text(referenceNo) },
            { "status", text(status) } });
    }
    line["referenceNo"] = text(referenceNo);
    line["status"] = text(status);
    if (outcome.kind == AnswerFileKind::ErrorDocument)
        line["error"] = text(outcome.errorText);
    switch (outcome.place) {
    case AnswerFilePlace::Backup:
    case AnswerFilePlace::Error:
        line["went"] = text(QDir::toNativeSeparators(outcome.finalPath));
        break;
    case AnswerFilePlace::Deleted:
        line["went"] = "deleted";
        break;
    case AnswerFilePlace::Left:
        line["went"] = "left";
        break;
    }
    // The answers array is written only for two or more answers, because a single answer is
    // already shown in the top-level fields.
    if (answers.size() > 1)
        line["answers"] = answers;
    if (outcome.repeated)
        line["repeated"] = true;
    if (!outcome.reason.isEmpty())
        line["reason"] = text(outcome.reason);
    return line;
}

} // namespace

// dump() without an indent gives a single line, so each file stays one line of output.
QString ProcessCommand::describe(const AnswerFileOutcome &outcome)
{
    // The writer escapes the C0 controls but leaves DEL and the C1 range.
    return EscapeControls(QString::fromStdString(describeFile(outcome).dump()), ControlForm::Json);
}

int ProcessCommand::run(const CtlContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    const QString user = takeOption(args, QStringLiteral("--user"));
    const QString box = takeOption(args, QStringLiteral("--box"));
    const QString folder = takeOption(args, QStringLiteral("--folder"));
    refuseOptions(args);
    if (user.isEmpty() || box.isEmpty() || !args.isEmpty())
        throw UsageError("--user and --box are needed, and no further arguments");

    const CtlLogin session = LogInForCommand(context, user, box);
    const TDMD &dmd = *session.dmd;
    AnswerProcessingJob job;
    job.receiveFolder = ReceiveFolderForCommand(session, folder);
    job.userLogin = session.account.idUser;
    job.box = session.account.idBOX;
    job.maxBytes = TfrmCusresXml::maxBytesSetting(dmd.iniPath());

    int dealtWith = 0;
    AnswerProcessing::Callbacks callbacks;
    // Each file as it is done, so that a run cut short still tells what it did.
    callbacks.fileHandled = [&](const AnswerFileOutcome &outcome) {
        dealtWith += outcome.dealtWith ? 1 : 0;
        context.out << describe(outcome) << Qt::endl;
    };
    // The exit code is 0 whatever the outcomes; the count goes to standard error so that standard
    // output holds only JSON lines.
    const QList<AnswerFileOutcome> outcomes = AnswerProcessing(session.db(), job, callbacks).run();
    context.err << QStringLiteral("%1 of %2 files dealt with in %3")
                       .arg(dealtWith)
                       .arg(outcomes.size())
                       .arg(PrintedPath(job.receiveFolder))
                << Qt::endl;
    return 0;
}

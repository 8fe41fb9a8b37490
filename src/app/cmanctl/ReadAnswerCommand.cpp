/*
 * read-answer parses one answer file with TfrmCusresXml, using the byte limit from cman.ini in the
 * home folder. It prints each message the file holds as one JSON object on its own line, with the
 * fields in a fixed order.
 */
#include "ReadAnswerCommand.h"

#include "TerminalText.h"
#include "documents/TfrmCusresXml.h"

#include <QDir>

#include <nlohmann/json.hpp>

int ReadAnswerCommand::run(const CtlContext &context, const QStringList &args)
{
    refuseOptions(args);
    // Exactly one file is accepted; none, or two, is a usage error.
    if (args.size() != 1)
        throw UsageError("expected one answer file");
    TfrmCusresXml reader;
    reader.GetMessage2(
        args.first(), TfrmCusresXml::maxBytesSetting(QDir(context.home).filePath(QStringLiteral("cman.ini"))));
    for (const TCusresMSG &message : reader.MSGCusres) {
        // ordered_json keeps insertion order, so the keys come out in the order they are put
        // below, not sorted.
        nlohmann::ordered_json record;
        const auto put = [&record](const char *name, const QString &value) { record[name] = value.toStdString(); };
        put("messageType", message.messageType);
        put("referenceNo", message.referenceNo);
        put("Timestamp", message.Timestamp);
        put("ReceivedControlNo", message.ReceivedControlNo);
        put("LocalPort", message.LocalPort);
        put("localPortType", message.localPortType);
        put("DocumentNo", message.DocumentNo);
        put("aMessage", message.aMessage);
        put("ErrorCode", message.ErrorCode);
        put("RegistrationID", message.RegistrationID);
        put("ItemNumber", message.ItemNumber);
        // The writer escapes the C0 controls but leaves DEL and the C1 range.
        context.out << EscapeControls(QString::fromStdString(record.dump()), ControlForm::Json) << Qt::endl;
    }
    return 0;
}

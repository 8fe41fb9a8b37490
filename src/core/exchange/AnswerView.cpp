/*
 * Builds what the user sees of customs answers. DescribeAnswer makes a titled text block for one
 * answer. AnswerGridColumns and LoadAnswerGrid fill the answer grid for one mailbox, and
 * AnswerOfGridRow turns a grid row back into a TCusresMSG for DescribeAnswer. AnswerFileLines sums
 * up one processed file as log lines.
 */
#include "exchange/AnswerView.h"

#include "manifest/StatusColors.h"

QString AnswerText::text() const
{
    // When title is empty, the joined text starts with an empty line.
    return (QStringList { title } + lines).join(QStringLiteral("\r\n"));
}

AnswerText DescribeAnswer(const TCusresMSG &answer)
{
    AnswerText text;
    // For any other type the title stays empty and no color is set, but the detail lines are still
    // written. Only the two reject types add the ErrorCode line and get the 'E' color.
    const QString type = answer.messageType;
    const bool reject = type == u"CMAR" || type == u"CAMR";
    if (type == u"CMAA")
        text.title = QStringLiteral("ManifestAccept : ");
    else if (type == u"CMAR")
        text.title = QStringLiteral("ManifestReject : ");
    else if (type == u"CAMA")
        text.title = QStringLiteral("CancelManifestAccept : ");
    else if (type == u"CAMR")
        text.title = QStringLiteral("CancelManifestReject : ");
    if (!text.title.isEmpty()) {
        text.title += answer.referenceNo;
        text.titleColor = GetDBGColor(reject ? u'E' : u'A');
    }
    if (reject)
        text.lines << QStringLiteral("ErrorCode : ") + answer.ErrorCode;
    text.lines << QStringLiteral("ReceivedControlNo : ") + answer.ReceivedControlNo
               << QStringLiteral("DocumentNo : ") + answer.DocumentNo
               << QStringLiteral("Port : ") + answer.localPortType + u':' + answer.LocalPort
               << QStringLiteral("ItemNo : ") + answer.ItemNumber << QStringLiteral("Message : ") + answer.aMessage;
    return text;
}

QList<GridColumnSpec> AnswerGridColumns()
{
    return { Column("idreferenceno", "Ref. No.", 90), Column("idstatus", "Status", 40, 'C'),
        Column("idreceivedcontrolno", "Received Control No", 110), Column("iddocnumber", "Documentno No", 80, 'C'),
        Column("iditem", "Item No", 60), Column("idmessage", "Message", 150), Column("iderrorcode", "Error Code", 150),
        Column("idtimestamp", "Time Stamp", 150, 'C') };
}

void LoadAnswerGrid(ResultTable &table, const QSqlDatabase &db, const QString &box)
{
    // The mailbox id is a bound prefix; its own "%", "_" and "!" match only themselves.
    QString prefix = box;
    // "!" is doubled first so the escapes added for "%" and "_" are not escaped again; for
    // example, box "A_1" binds as "A!_1%".
    prefix.replace(u'!', QStringLiteral("!!")).replace(u'%', QStringLiteral("!%")).replace(u'_', QStringLiteral("!_"));
    table.load(db,
        QStringLiteral("select * from cusresrec\nwhere idreferenceno like :prefix escape '!'\n"
                       "order by idtimestamp desc, idreferenceno desc"),
        { { QStringLiteral("prefix"), prefix + u'%' } });
}

TCusresMSG AnswerOfGridRow(const ResultTable &table, int row)
{
    const auto value = [&](const char *column) { return table.text(row, QString::fromLatin1(column)); };
    TCusresMSG answer;
    answer.messageType = value("idmessagetype");
    answer.referenceNo = value("idreferenceno");
    answer.Timestamp = value("idtimestamp");
    answer.ReceivedControlNo = value("idreceivedcontrolno");
    answer.LocalPort = value("idlocalport");
    answer.localPortType = value("idlocalporttype");
    answer.DocumentNo = value("iddocnumber");
    answer.aMessage = value("idmessage");
    answer.ErrorCode = value("iderrorcode");
    return answer;
}

QStringList AnswerFileLines(const AnswerFileOutcome &file)
{
    // Each answer gives one line, such as "a.xml: CMAA for R1 : status A". A single extra line
    // follows only for an error document or a malformed file; other kinds add nothing.
    const QString nothing = QStringLiteral("no manifest here, nothing written");
    QStringList lines;
    for (const AppliedAnswer &answer : file.answers)
        lines << QStringLiteral("%1: %2 for %3 : %4")
                     .arg(file.fileName, answer.record.messageType, answer.record.referenceNo,
                         answer.manifestFound ? QStringLiteral("status ") + answer.status : nothing);
    if (file.kind == AnswerFileKind::ErrorDocument)
        lines << QStringLiteral("%1: %2 for %3%4")
                     .arg(file.fileName, file.errorText, file.referenceNo,
                         file.manifestFound ? QString() : QStringLiteral(" : ") + nothing);
    else if (file.kind == AnswerFileKind::Malformed)
        lines << QStringLiteral("%1: %2").arg(file.fileName, file.reason);
    return lines;
}

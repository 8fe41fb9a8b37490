/*
 * print logs in as the given user and box, fills the chosen manifest template through ReportPrint
 * for each reference number in the order given, and writes the result as a PDF, a prepared report,
 * or both. Every option check, including that the output folders exist, comes before logging in,
 * so a bad call fails early.
 */
#include "PrintCommand.h"

#include "CoreError.h"
#include "CtlLogin.h"
#include "print/ReportPrint.h"

#include <QDir>
#include <QFileInfo>

int PrintCommand::run(const CtlContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    const QString user = takeOption(args, QStringLiteral("--user"));
    const QString box = takeOption(args, QStringLiteral("--box"));
    const QString templateName = takeOption(args, QStringLiteral("--template"));
    const QString vesselBy = takeOption(args, QStringLiteral("--vessel-by"));
    const QString pdf = takeOption(args, QStringLiteral("--pdf"));
    const QString save = takeOption(args, QStringLiteral("--save"));
    refuseOptions(args);
    if (user.isEmpty() || box.isEmpty() || (pdf.isEmpty() && save.isEmpty()) || args.isEmpty())
        throw UsageError("--user, --box, --pdf or --save, and at least one reference number are needed");
    // --template is required: an empty value matches neither name, so it is refused here as well.
    if (templateName != QLatin1String("cman") && templateName != QLatin1String("cmansbo"))
        throw UsageError("--template is cman or cmansbo");
    if (!vesselBy.isEmpty() && vesselBy != QLatin1String("freight") && vesselBy != QLatin1String("consignee"))
        throw UsageError("--vessel-by is freight or consignee");
    // --vessel-by goes only with cmansbo; e.g. --template cman --vessel-by freight is refused.
    if (!vesselBy.isEmpty() && templateName != QLatin1String("cmansbo"))
        throw UsageError("--vessel-by goes with --template cmansbo");
    // Checks the parent folder of each output file that was given; e.g. out/a.pdf needs out to
    // exist. An empty option is skipped.
    for (const QString &file : { pdf, save })
        if (!file.isEmpty() && !QFileInfo(QFileInfo(file).absolutePath()).isDir())
            throw InputError(
                QStringLiteral("No such folder: %1").arg(QDir::toNativeSeparators(QFileInfo(file).absolutePath())));

    const CtlLogin session = LogInForCommand(context, user, box);
    // The template file is the template name plus .html. Both flags are false when --vessel-by is
    // absent.
    const PrintVariant variant { {}, templateName + QStringLiteral(".html"), vesselBy == QLatin1String("freight"),
        vesselBy == QLatin1String("consignee") };
    const QList<FilledReport> reports
        = ReportPrint(session.db(), session.dmd->programFolder(), session.dmd->iniPath(), session.account.idBOX)
              .fill(variant, args);
    if (!pdf.isEmpty()) {
        ReportRenderer::WritePdf(reports, pdf);
        context.out << QStringLiteral("%1 manifests printed to %2").arg(reports.size()).arg(PrintedPath(pdf))
                    << Qt::endl;
    }
    if (!save.isEmpty()) {
        ReportRenderer::SavePrepared(reports, save);
        context.out << QStringLiteral("%1 manifests saved as a prepared report to %2")
                           .arg(reports.size())
                           .arg(PrintedPath(save))
                    << Qt::endl;
    }
    return 0;
}

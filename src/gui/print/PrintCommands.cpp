/*
 * Opens the print preview or the template designer for manifests, building a fresh ReportPrint
 * from the data module and the mailbox on each call. Errors in reading or filling are shown
 * through RunShowingErrors, and a fill that fails or comes back empty opens nothing.
 */
#include "print/PrintCommands.h"

#include "datamodule/TDMD.h"
#include "print/ReportPrint.h"
#include "print/TfrmDesigner.h"
#include "print/TfrmPreview.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/WaitCursor.h"

namespace {

ReportPrint printOf(const PrintInputs &inputs)
{
    return ReportPrint(inputs.dmd.UniCNT_CMAN.database(), inputs.dmd.programFolder(), inputs.dmd.iniPath(), inputs.BOX);
}

} // namespace

void ShowSinglePrint(
    QWidget *parent, const PrintInputs &inputs, const PrintVariant &variant, const QString &refNo, bool design)
{
    // Without design, the single print is the group print of one reference number.
    if (!design) {
        ShowGroupPrint(parent, inputs, variant, { refNo });
        return;
    }
    RunShowingErrors(parent, [&] {
        const ReportPrint print = printOf(inputs);
        const QString path = print.templatePath(variant);
        QByteArray text;
        ReportPrintData data;
        {
            // The wait cursor lasts only for the reads and is gone before the modal designer
            // opens.
            const WaitCursor busy;
            text = ReportRenderer::readTemplate(path);
            data = print.read(variant, { refNo });
        }
        // The designer previews the first manifest read.
        TfrmDesigner designer({ path, std::move(text), std::move(data.manifests.front()), data.variables }, parent);
        designer.exec();
    });
}

void ShowGroupPrint(QWidget *parent, const PrintInputs &inputs, const PrintVariant &variant, const QStringList &refNos)
{
    QList<FilledReport> reports;
    if (!RunShowingErrors(parent,
            [&] {
                const WaitCursor busy;
                reports = printOf(inputs).fill(variant, refNos);
            })
        || reports.isEmpty())
        return;
    TfrmPreview preview(std::move(reports), parent);
    preview.exec();
}

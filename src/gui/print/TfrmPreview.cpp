#include "print/TfrmPreview.h"

#include "widgets/ErrorDisplay.h"
#include "widgets/WaitCursor.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

TfrmPreview::TfrmPreview(QList<FilledReport> reports, QWidget *parent)
    : QDialog(parent)
    , tbTools(new QToolBar)
    , ibPage(new QSpinBox)
    , stPages(new QLabel)
    , m_reports(std::move(reports))
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setWindowTitle(QStringLiteral("Preview"));
    setModal(true);
    m_printer->setPageLayout(ReportRenderer::defaultPageLayout());
    m_printer->setDocName(QStringLiteral("cman"));
    pvPages = new QPrintPreviewWidget(m_printer.get());
    pvPages->setObjectName(QStringLiteral("pvPages"));
    tbTools->setObjectName(QStringLiteral("tbTools"));
    ibPage->setObjectName(QStringLiteral("ibPage"));
    stPages->setObjectName(QStringLiteral("stPages"));

    auto add = [this](const QString &name, const QString &caption, const QKeySequence &keys, auto slot) {
        QAction *action = tbTools->addAction(caption);
        action->setObjectName(name);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    aPrint = add(QStringLiteral("aPrint"), QStringLiteral("Print"), QKeySequence::Print, &TfrmPreview::print);
    aExportPdf = add(QStringLiteral("aExportPdf"), QStringLiteral("PDF"), QKeySequence::Save, &TfrmPreview::exportPdf);
    aExportPng = add(QStringLiteral("aExportPng"), QStringLiteral("PNG"), QKeySequence(), &TfrmPreview::exportPng);
    aPageSetup
        = add(QStringLiteral("aPageSetup"), QStringLiteral("Page Setup"), QKeySequence(), &TfrmPreview::pageSetup);
    tbTools->addSeparator();
    aZoomIn
        = add(QStringLiteral("aZoomIn"), QStringLiteral("Zoom +"), QKeySequence::ZoomIn, [this] { pvPages->zoomIn(); });
    aZoomOut = add(
        QStringLiteral("aZoomOut"), QStringLiteral("Zoom -"), QKeySequence::ZoomOut, [this] { pvPages->zoomOut(); });
    aFitWidth = add(
        QStringLiteral("aFitWidth"), QStringLiteral("Page Width"), QKeySequence(), [this] { pvPages->fitToWidth(); });
    tbTools->addSeparator();
    // Scrolling tells of a new current page, setCurrentPage does not.
    const auto go = [this](int page) {
        pvPages->setCurrentPage(page);
        showPosition();
    };
    aFirst = add(QStringLiteral("aFirst"), QStringLiteral("|<"), QKeySequence(), [go] { go(1); });
    aPrevious = add(QStringLiteral("aPrevious"), QStringLiteral("<"), QKeySequence(),
        [this, go] { go(pvPages->currentPage() - 1); });
    tbTools->addWidget(ibPage);
    tbTools->addWidget(stPages);
    aNext = add(
        QStringLiteral("aNext"), QStringLiteral(">"), QKeySequence(), [this, go] { go(pvPages->currentPage() + 1); });
    aLast
        = add(QStringLiteral("aLast"), QStringLiteral(">|"), QKeySequence(), [this, go] { go(pvPages->pageCount()); });

    ibPage->setKeyboardTracking(false);
    ibPage->setMinimum(1);
    connect(ibPage, &QSpinBox::valueChanged, this, go);

    lbOutline = new QListWidget;
    lbOutline->setObjectName(QStringLiteral("lbOutline"));
    lbOutline->setMaximumWidth(160);
    for (const FilledReport &report : m_reports)
        lbOutline->addItem(report.title);
    connect(lbOutline, &QListWidget::currentRowChanged, this, [this, go](int row) {
        if (row >= 0 && row < m_firstPages.size())
            go(m_firstPages.at(row));
    });

    auto *pages = new QHBoxLayout;
    pages->setContentsMargins(0, 0, 0, 0);
    pages->addWidget(lbOutline);
    pages->addWidget(pvPages, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbTools);
    layout->addLayout(pages, 1);

    connect(pvPages, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        const WaitCursor busy;
        ReportRenderer::Paint(m_reports, *printer, &m_firstPages);
    });
    connect(pvPages, &QPrintPreviewWidget::previewChanged, this, &TfrmPreview::showPosition);
    pvPages->setZoomMode(QPrintPreviewWidget::CustomZoom);
    pvPages->setZoomFactor(1.0);
    resize(900, 1000);
}

TfrmPreview::~TfrmPreview() = default;

void TfrmPreview::showPosition()
{
    const QSignalBlocker quiet(ibPage);
    ibPage->setMaximum(qMax(1, pvPages->pageCount()));
    ibPage->setValue(pvPages->currentPage());
    stPages->setText(QStringLiteral(" / %1 ").arg(pvPages->pageCount()));
}

void TfrmPreview::print()
{
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (ReportRenderer::Paint(m_reports, *m_printer) < 0)
        ShowError(this,
            QStringLiteral("Cannot print to %1")
                .arg(m_printer->outputFileName().isEmpty() ? m_printer->printerName()
                                                           : QDir::toNativeSeparators(m_printer->outputFileName())));
    // The print dialog may have changed the page.
    pvPages->updatePreview();
}

void TfrmPreview::exportPdf()
{
    QString path
        = QFileDialog::getSaveFileName(this, QStringLiteral("Export PDF"), QString(), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    RunShowingErrors(this, [&] { ReportRenderer::WritePdf(m_reports, path, m_printer->pageLayout()); });
}

// One PNG file per page: the name chosen, numbered ("form-1.png", "form-2.png" ...).
void TfrmPreview::exportPng()
{
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export PNG pages"), QString(), QStringLiteral("PNG (*.png)"));
    if (path.isEmpty())
        return;
    if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path.chop(4);
    RunShowingErrors(this, [&] { ReportRenderer::WritePngPages(m_reports, path, m_printer->pageLayout()); });
}

void TfrmPreview::pageSetup()
{
    QPageSetupDialog dialog(m_printer.get(), this);
    if (dialog.exec() == QDialog::Accepted)
        pvPages->updatePreview();
}

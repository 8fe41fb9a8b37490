/*
 * Shows filled reports as pages, with a toolbar for printing, PDF and PNG export, saving and
 * opening prepared reports, page setup, zoom, paging and text search. Painting goes through
 * ReportRenderer::Paint with m_extras. The preview then reads from m_extras where each report
 * starts, for the outline list, and which pages match the search text, for the find buttons. Page
 * moves go through go or goToMatch so the page box and page count stay in step, because
 * setCurrentPage alone does not report the change. Opening a prepared report replaces m_reports
 * and rebuilds the outline; printing and the exports use the reports as currently held.
 */
#include "print/TfrmPreview.h"

#include "widgets/ErrorDisplay.h"
#include "widgets/WaitCursor.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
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
    // The preview paints on m_printer, so this layout also sets the pages that print and the
    // exports start from.
    m_printer->setPageLayout(ReportRenderer::defaultPageLayout());
    m_printer->setDocName(QStringLiteral("cman"));
    pvPages = new QPrintPreviewWidget(m_printer.get());
    pvPages->setObjectName(QStringLiteral("pvPages"));
    tbTools->setObjectName(QStringLiteral("tbTools"));
    ibPage->setObjectName(QStringLiteral("ibPage"));
    stPages->setObjectName(QStringLiteral("stPages"));

    // Adds a named toolbar action; an empty QKeySequence leaves it without a shortcut, and slot
    // may be a member function or a lambda.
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
    aSave = add(QStringLiteral("aSave"), QStringLiteral("Save"), QKeySequence(), &TfrmPreview::savePrepared);
    aOpen = add(QStringLiteral("aOpen"), QStringLiteral("Open"), QKeySequence::Open, &TfrmPreview::openPrepared);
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

    // Without keyboard tracking, the page changes when editing ends, not at each digit typed.
    ibPage->setKeyboardTracking(false);
    ibPage->setMinimum(1);
    // Typed page numbers go through go just as the buttons do.
    connect(ibPage, &QSpinBox::valueChanged, this, go);

    lbOutline = new QListWidget;
    lbOutline->setObjectName(QStringLiteral("lbOutline"));
    lbOutline->setMaximumWidth(130);
    for (const FilledReport &report : m_reports)
        lbOutline->addItem(report.title);
    // firstPages is filled when the pages are painted; a row beyond it, for example before the
    // first paint, does nothing.
    connect(lbOutline, &QListWidget::currentRowChanged, this, [this, go](int row) {
        if (row >= 0 && row < m_extras.firstPages.size())
            go(m_extras.firstPages.at(row));
    });

    tbTools->addSeparator();
    tbFind = new QLineEdit;
    tbFind->setObjectName(QStringLiteral("tbFind"));
    tbFind->setPlaceholderText(QStringLiteral("Find"));
    tbFind->setClearButtonEnabled(true);
    tbFind->setMaximumWidth(180);
    tbTools->addWidget(tbFind);
    aFindPrevious = add(QStringLiteral("aFindPrevious"), QStringLiteral("Previous"), QKeySequence::FindPrevious,
        [this] { goToMatch(-1); });
    aFindNext
        = add(QStringLiteral("aFindNext"), QStringLiteral("Next"), QKeySequence::FindNext, [this] { goToMatch(1); });
    stFind = new QLabel;
    stFind->setObjectName(QStringLiteral("stFind"));
    tbTools->addWidget(stFind);
    auto *findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, tbFind, [this] {
        tbFind->setFocus();
        tbFind->selectAll();
    });
    // The pages are laid out again once typing pauses, not at every key.
    auto *typing = new QTimer(this);
    typing->setSingleShot(true);
    typing->setInterval(400);
    // Resetting m_match makes goToMatch start from the first match again; updatePreview repaints
    // with the new highlight so that matchPages is current before goToMatch reads it.
    const auto find = [this, typing] {
        typing->stop();
        // Leading and trailing spaces are dropped, so "  abc " searches for "abc", and blank text
        // leaves the highlight empty.
        m_extras.highlight = tbFind->text().trimmed();
        m_match = -1;
        pvPages->updatePreview();
        goToMatch(1);
    };
    connect(typing, &QTimer::timeout, this, find);
    connect(tbFind, &QLineEdit::textChanged, typing, qOverload<>(&QTimer::start));
    // Enter finds at once, or goes on to the next match.
    connect(tbFind, &QLineEdit::returnPressed, this, [this, typing, find] {
        if (typing->isActive())
            find();
        else
            goToMatch(1);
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

    // Each repaint of all reports runs under a wait cursor.
    connect(pvPages, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        const WaitCursor busy;
        ReportRenderer::Paint(m_reports, *printer, &m_extras);
    });
    // previewChanged keeps the page box and count in step after a repaint or a scroll.
    connect(pvPages, &QPrintPreviewWidget::previewChanged, this, &TfrmPreview::showPosition);
    pvPages->setZoomMode(QPrintPreviewWidget::CustomZoom);
    // Starts at actual size, factor 1.0, rather than fitting the width.
    pvPages->setZoomFactor(1.0);
    resize(1100, 1000);
}

TfrmPreview::~TfrmPreview() = default;

// The blocker keeps setValue from firing valueChanged, which would call go and come back here. The
// maximum never drops below 1, the minimum, so an empty preview still has a valid range.
void TfrmPreview::showPosition()
{
    const QSignalBlocker quiet(ibPage);
    ibPage->setMaximum(qMax(1, pvPages->pageCount()));
    ibPage->setValue(pvPages->currentPage());
    stPages->setText(QStringLiteral(" / %1 ").arg(pvPages->pageCount()));
}

void TfrmPreview::goToMatch(int step)
{
    const QList<int> &matches = m_extras.matchPages;
    // With no matches, the label says " not found " for a non-empty search and is cleared for an
    // empty one.
    if (matches.isEmpty()) {
        stFind->setText(m_extras.highlight.isEmpty() ? QString() : QStringLiteral(" not found "));
        return;
    }
    const int count = int(matches.size());
    // The first move goes to the first match (step 1) or the last one (step -1); later moves wrap
    // both ways. Example with 3 matches, m_match 0 and step -1: ((0 - 1) % 3 + 3) % 3 = 2, the
    // last match; adding count keeps C++'s negative remainder from giving index -1.
    m_match = m_match < 0 ? (step > 0 ? 0 : count - 1) : ((m_match + step) % count + count) % count;
    pvPages->setCurrentPage(matches.at(m_match));
    showPosition();
    // Shown one-based, for example " 3 / 3 ".
    stFind->setText(QStringLiteral(" %1 / %2 ").arg(m_match + 1).arg(count));
}

// Prints through m_printer after the dialog, so the choices made there stay for later prints and
// for the preview.
void TfrmPreview::print()
{
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A negative result from Paint counts as failure; the message names the output file when
    // printing to one, and otherwise the printer.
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
    // A name with no suffix gets ".pdf", so "manifest" becomes "manifest.pdf"; any other suffix is
    // kept as typed.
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
    // The ending is removed whatever its case, so "Form.PNG" becomes "Form", and WritePngPages
    // gets the bare base name to number.
    if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path.chop(4);
    RunShowingErrors(this, [&] { ReportRenderer::WritePngPages(m_reports, path, m_printer->pageLayout()); });
}

namespace {

// Shared by save and open, so both dialogs list the same .cmanrpt files.
const QString preparedFilter = QStringLiteral("Prepared report (*.cmanrpt)");

} // namespace

void TfrmPreview::savePrepared()
{
    QString path
        = QFileDialog::getSaveFileName(this, QStringLiteral("Save the prepared report"), QString(), preparedFilter);
    if (path.isEmpty())
        return;
    // As for PDF, only a name with no suffix gets ".cmanrpt".
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".cmanrpt");
    RunShowingErrors(this, [&] { ReportRenderer::SavePrepared(m_reports, path); });
}

// The pages of a saved prepared report take the place of those shown.
void TfrmPreview::openPrepared()
{
    const QString path
        = QFileDialog::getOpenFileName(this, QStringLiteral("Open a prepared report"), QString(), preparedFilter);
    if (path.isEmpty())
        return;
    RunShowingErrors(this, [&] {
        // If OpenPrepared throws, the assignment never happens and the old reports, outline and
        // pages stay.
        m_reports = ReportRenderer::OpenPrepared(path);
        lbOutline->clear();
        for (const FilledReport &report : m_reports)
            lbOutline->addItem(report.title);
        // Repainting before the move to page 1 gives the new reports' page count and start pages;
        // showPosition then updates the page box.
        pvPages->updatePreview();
        pvPages->setCurrentPage(1);
        showPosition();
    });
}

void TfrmPreview::pageSetup()
{
    QPageSetupDialog dialog(m_printer.get(), this);
    // Only an accepted setup repaints; the new layout stays on m_printer for later prints and
    // exports.
    if (dialog.exec() == QDialog::Accepted)
        pvPages->updatePreview();
}

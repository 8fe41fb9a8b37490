/*
 * Edits a report template as text next to a live preview of one manifest filled from it. Each edit
 * restarts a 400 ms single-shot timer whose timeout calls refresh. refresh parses the editor text
 * and, on success, replaces m_previewed and repaints; on a CoreError it shows the error and keeps
 * the last good pages. save writes the text back and clears the modified flag, and done asks about
 * unsaved changes before the dialog closes.
 */
#include "print/TfrmDesigner.h"

#include "widgets/ErrorDisplay.h"
#include "widgets/PlainText.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Typing pauses this long before the preview is filled again.
constexpr int refreshDelayMs = 400;

} // namespace

TfrmDesigner::TfrmDesigner(Inputs inputs, QWidget *parent)
    : QDialog(parent)
    , mmTemplate(new QPlainTextEdit)
    , stError(NewPlainLabel())
    , bSave(new QPushButton(QStringLiteral("&Save")))
    , bClose(new QPushButton(QStringLiteral("&Close")))
    , m_inputs(std::move(inputs))
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setWindowTitle(QStringLiteral("Designer - ") + QDir::toNativeSeparators(m_inputs.templatePath));
    setModal(true);
    mmTemplate->setObjectName(QStringLiteral("mmTemplate"));
    stError->setObjectName(QStringLiteral("stError"));
    bSave->setObjectName(QStringLiteral("bSave"));
    bClose->setObjectName(QStringLiteral("bClose"));
    // The preview paints through this printer, so the default page layout sets the size of the
    // previewed pages.
    m_printer->setPageLayout(ReportRenderer::defaultPageLayout());
    pvPages = new QPrintPreviewWidget(m_printer.get());
    pvPages->setObjectName(QStringLiteral("pvPages"));

    mmTemplate->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmTemplate->setPlainText(QString::fromUtf8(m_inputs.templateText));
    // The loaded text counts as unmodified, so closing without edits asks nothing.
    mmTemplate->document()->setModified(false);
    stError->setWordWrap(true);
    stError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stError->setStyleSheet(QStringLiteral("color: #b00000;"));
    stError->hide();

    auto *editorPane = new QWidget;
    auto *editorLayout = new QVBoxLayout(editorPane);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->addWidget(mmTemplate, 1);
    editorLayout->addWidget(stError);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bSave);
    buttons->addWidget(bClose);
    editorLayout->addLayout(buttons);

    auto *splitter = new QSplitter;
    splitter->addWidget(editorPane);
    splitter->addWidget(pvPages);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    // Until a template has filled without error, the html is empty and nothing is painted.
    connect(pvPages, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        if (!m_previewed.html.isEmpty())
            ReportRenderer::Paint({ m_previewed }, *printer);
    });
    pvPages->fitToWidth();
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(refreshDelayMs);
    connect(&m_refresh, &QTimer::timeout, this, &TfrmDesigner::refresh);
    // Each keystroke restarts the timer, so refresh runs only once typing has paused for
    // refreshDelayMs.
    connect(mmTemplate, &QPlainTextEdit::textChanged, &m_refresh, qOverload<>(&QTimer::start));
    connect(bSave, &QPushButton::clicked, this, &TfrmDesigner::save);
    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
    // The first fill runs at once rather than after the delay.
    refresh();
    resize(1400, 900);
}

// Defined here, where QPrinter is complete, because the header only declares QPrinter for the
// unique_ptr.
TfrmDesigner::~TfrmDesigner() = default;

bool TfrmDesigner::isModified() const
{
    return mmTemplate->document()->isModified();
}

void TfrmDesigner::refresh()
{
    // Stopping a pending timeout keeps a direct call from filling the same text a second time.
    m_refresh.stop();
    try {
        const ReportRenderer renderer(m_inputs.templatePath, mmTemplate->toPlainText().toUtf8());
        // m_previewed changes only after fill succeeds; a throw from parsing or filling leaves the
        // last good report in place.
        m_previewed = renderer.fill(m_inputs.manifest, m_inputs.variables);
        stError->clear();
        stError->hide();
        pvPages->updatePreview();
    } catch (const CoreError &error) {
        // When a detail exists it follows the message after a colon, as "message: detail".
        stError->setText(
            error.detail().isEmpty() ? error.message() : error.message() + QStringLiteral(": ") + error.detail());
        stError->show();
    }
}

bool TfrmDesigner::save()
{
    const bool saved = RunShowingErrors(
        this, [this] { ReportRenderer::saveTemplate(m_inputs.templatePath, mmTemplate->toPlainText().toUtf8()); });
    // A failed write leaves the modified flag set, so closing will ask again.
    if (saved)
        mmTemplate->document()->setModified(false);
    return saved;
}

void TfrmDesigner::done(int result)
{
    // Yes saves first and keeps the dialog open if the save fails; Cancel keeps it open; No closes
    // and drops the edits.
    if (isModified()) {
        const auto answer = PlainMessageBox::question(this, windowTitle(), QString::fromUtf8("ต้องการบันทึกการแก้ไขหรือไม่"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !save()))
            return;
    }
    QDialog::done(result);
}

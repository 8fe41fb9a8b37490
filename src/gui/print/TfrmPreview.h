#pragma once

#include "print/ReportRenderer.h"

#include <QDialog>
#include <QList>
#include <memory>

class QAction;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QSpinBox;
class QToolBar;

// The prepared pages of a print: printing, PDF export, zoom, page setup and
// page navigation. The pages cannot be edited.
class TfrmPreview : public QDialog
{
    Q_OBJECT

public:
    // reports are laid out on the printer's pages, A4 portrait to begin with.
    explicit TfrmPreview(QList<FilledReport> reports, QWidget *parent = nullptr);
    ~TfrmPreview() override;

    const QList<FilledReport> &reports() const { return m_reports; }
    QPrinter *printer() const { return m_printer.get(); }

    QToolBar *tbTools;
    QAction *aPrint;
    QAction *aExportPdf;
    QAction *aExportPng;
    QAction *aZoomIn;
    QAction *aZoomOut;
    QAction *aFitWidth;
    QAction *aFirst;
    QAction *aPrevious;
    QAction *aNext;
    QAction *aLast;
    QAction *aPageSetup;
    QSpinBox *ibPage;
    QLabel *stPages;
    QPrintPreviewWidget *pvPages;

private:
    void print();
    void exportPdf();
    void exportPng();
    void pageSetup();
    // The page number and the page count as the preview shows them.
    void showPosition();

    const QList<FilledReport> m_reports;
    std::unique_ptr<QPrinter> m_printer;
};

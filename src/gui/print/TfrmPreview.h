#pragma once

#include "print/ReportRenderer.h"

#include <QDialog>
#include <QList>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPrintPreviewWidget;
class QPrinter;
class QSpinBox;
class QToolBar;

// The prepared pages of a print: printing, PDF and PNG export, zoom, page
// setup, page navigation and an outline of the manifests. The pages cannot be
// edited.
class TfrmPreview : public QDialog
{
    Q_OBJECT

public:
    // reports are laid out on the printer's pages, A4 portrait to begin with.
    explicit TfrmPreview(QList<FilledReport> reports, QWidget *parent = nullptr);
    ~TfrmPreview() override;

    const QList<FilledReport> &reports() const { return m_reports; }
    QPrinter *printer() const { return m_printer.get(); }

private:
    QToolBar *tbTools;
    QAction *aPrint;
    QAction *aExportPdf;
    QAction *aExportPng;
    QAction *aSave; // the prepared report to a file the preview opens again
    QAction *aOpen;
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
    // One entry per manifest; a click goes to its first page.
    QListWidget *lbOutline;
    // Find (Ctrl+F): every match marked, next and previous across pages.
    QLineEdit *tbFind;
    QAction *aFindNext;
    QAction *aFindPrevious;
    QLabel *stFind; // "2 / 60"
private:
    void print();
    void exportPdf();
    void exportPng();
    void savePrepared();
    void openPrepared();
    void pageSetup();
    // The page number and the page count as the preview shows them.
    void showPosition();
    // Goes to the match step away from the current one, round the end.
    void goToMatch(int step);

    QList<FilledReport> m_reports;
    std::unique_ptr<QPrinter> m_printer;
    PaintExtras m_extras; // the find text, and the pages of reports and matches as last laid out
    int m_match = -1; // the match gone to
};

#pragma once

#include "print/ReportData.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

class QPagedPaintDevice;

// The filled template of one manifest: its HTML and the images the HTML names
// (the barcode, the check boxes).
struct FilledReport
{
    QString html;
    QList<QPair<QUrl, QImage>> images;
    QString title; // what an outline names it by: the manifest's reference number
};

// What a paint marks and tells besides the pages.
struct PaintExtras
{
    QString highlight; // every match, without regard to letter case, on a yellow ground
    QList<int> firstPages; // out: the page (from 1) each report begins on
    QList<int> matchPages; // out: the page of each match of highlight, in order
};

// A report template of the folder RPT (HTML with mustache tags) filled with
// the report data of manifests and painted onto paged devices: the printer,
// its preview, PDF files. Rendering needs a QGuiApplication.
class ReportRenderer
{
public:
    // Reads and parses the template. Throws FileError naming the file when it
    // is missing, cannot be read or is not a valid template.
    explicit ReportRenderer(const QString &templatePath);
    // Parses text as the template of templatePath, which errors name; the file
    // itself is not read.
    ReportRenderer(const QString &templatePath, const QByteArray &text);
    ~ReportRenderer();
    ReportRenderer(const ReportRenderer &) = delete;
    ReportRenderer &operator=(const ReportRenderer &) = delete;

    // The template file name in the folder RPT of a program folder.
    static QString templatePath(const QString &programFolder, const QString &fileName);
    // The text of a template file. Throws FileError naming the file when it is
    // missing or cannot be read.
    static QByteArray readTemplate(const QString &templatePath);
    // Replaces the template file by text, written under a temporary name and
    // renamed. Throws FileError naming the file.
    static void saveTemplate(const QString &templatePath, const QByteArray &text);
    // A4 portrait with margins of 10 mm: the page of a new print.
    static QPageLayout defaultPageLayout();

    // The template filled with one manifest. Throws FileError when the
    // template fails while filling, InputError when the reference number
    // cannot be drawn as a barcode.
    FilledReport fill(const ReportData &data, const ReportVariables &variables) const;
    // Renders filled reports, each from a new page, with the header rows of
    // their tables repeated on every page, to one PDF file on pages of layout.
    // The file is written under a temporary name and renamed at the end;
    // throws FileError.
    static void WritePdf(
        const QList<FilledReport> &reports, const QString &pdfPath, const QPageLayout &layout = defaultPageLayout());
    // Saves a prepared report whole, to open again as it was: the filled
    // text, images and title of each report in one JSON file (images as PNG
    // in Base64), written under a temporary name and renamed. Throws FileError.
    static void SavePrepared(const QList<FilledReport> &reports, const QString &path);
    // The reports of a file SavePrepared wrote. Throws FileError naming the
    // file when it cannot be read or is no such file.
    static QList<FilledReport> OpenPrepared(const QString &path);
    // Writes every page of the filled reports as one PNG image of the whole
    // sheet at dpi, named basePath + "-1.png", "-2.png" ... in page order, each
    // under a temporary name and renamed. Answers the files; throws FileError.
    static QStringList WritePngPages(const QList<FilledReport> &reports, const QString &basePath,
        const QPageLayout &layout = defaultPageLayout(), int dpi = 150);
    // Paints filled reports as WritePdf does onto device, on the page layout
    // the device has. Answers the number of pages painted, or -1 when the
    // device refuses to begin painting or to add a page.
    static int Paint(const QList<FilledReport> &reports, QPagedPaintDevice &device, PaintExtras *extras = nullptr);

private:
    struct Template;
    QString m_path;
    std::unique_ptr<Template> m_template;
};

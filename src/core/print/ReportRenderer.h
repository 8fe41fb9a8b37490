#pragma once

#include "print/ReportData.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

// The filled template of one manifest: its HTML and the images the HTML names
// (the barcode, the check boxes).
struct FilledReport
{
    QString html;
    QList<QPair<QUrl, QImage>> images;
};

// A report template of the folder RPT (HTML with mustache tags) filled with
// the report data of manifests and rendered to PDF, A4 portrait. Rendering
// needs a QGuiApplication.
class ReportRenderer
{
public:
    // Reads and parses the template. Throws FileError naming the file when it
    // is missing, cannot be read or is not a valid template.
    explicit ReportRenderer(const QString &templatePath);
    ~ReportRenderer();
    ReportRenderer(const ReportRenderer &) = delete;
    ReportRenderer &operator=(const ReportRenderer &) = delete;

    // The template file name in the folder RPT of a program folder.
    static QString templatePath(const QString &programFolder, const QString &fileName);

    // The template filled with one manifest. Throws FileError when the
    // template fails while filling, InputError when the reference number
    // cannot be drawn as a barcode.
    FilledReport fill(const ReportData &data, const ReportVariables &variables) const;
    // Fills the template for each manifest and writes all their pages, each
    // manifest from a new page, to one PDF file.
    void writePdf(
        const std::vector<ReportData> &manifests, const ReportVariables &variables, const QString &pdfPath) const;

    // Renders filled reports, each from a new page, with the header rows of
    // their tables repeated on every page, to one PDF file. The file is
    // written under a temporary name and renamed at the end; throws FileError.
    static void WritePdf(const QList<FilledReport> &reports, const QString &pdfPath);

private:
    struct Template;
    QString m_path;
    std::unique_ptr<Template> m_template;
};

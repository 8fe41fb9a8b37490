/*
 * Turns report data into finished pages. A ReportRenderer parses a mustache template once, and
 * fill builds a context from one manifest's master row, item rows, totals and print variables,
 * renders it to HTML, and attaches the barcode and check-box images under cman: URLs that the HTML
 * refers to. Paint lays each filled report out in a QTextDocument and paints its pages one after
 * another on a paged device; WritePdf uses it, and WritePngPages does the same into one image per
 * page. SavePrepared and OpenPrepared keep filled reports as JSON, with the images as base64 PNG,
 * so they can be shown again without the database.
 */
#include "ReportRenderer.h"

#include "CoreError.h"
#include "LimitedFile.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QMetaType>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <cstring>
#include <kainjow/mustache.hpp>
#include <nlohmann/json.hpp>
#include <zint.h>

namespace mustache = kainjow::mustache;

namespace {

// Templates are small; a larger file is not one of ours.
constexpr qint64 maxTemplateBytes = 4 * 1024 * 1024;
// Margins of 10 mm on every side of the default layout.
constexpr double pageMarginMm = 10;

// Made-up URLs: the filled HTML names them as image sources, and layOut registers the matching
// images under the same URLs before the HTML is set.
const QUrl barcodeUrl(QStringLiteral("cman:barcode"));
const QUrl checkedUrl(QStringLiteral("cman:checked"));
const QUrl uncheckedUrl(QStringLiteral("cman:unchecked"));

std::string utf8(const QString &text)
{
    // QString::toStdString gives UTF-8, the encoding the template and the JSON work in.
    return text.toStdString();
}

QString numberText(double value)
{
    return QString::number(value, 'f', 3);
}

mustache::data valueData(const QVariant &value)
{
    // Null values become empty text, so a template shows nothing for them.
    if (value.isNull())
        return mustache::data(std::string());
    switch (value.typeId()) {
    case QMetaType::Bool:
        return mustache::data(value.toBool());
    // Floating values always show three decimals: 12.5 becomes "12.500".
    case QMetaType::Double:
    case QMetaType::Float:
        return mustache::data(utf8(numberText(value.toDouble())));
    // Every other type goes as its QVariant::toString text.
    default:
        return mustache::data(utf8(value.toString()));
    }
}

// The Thai fonts draw a tone mark or vowel that has to move (below an upper
// vowel, clear of a tall letter) with a glyph of their own, which the font
// maps from a private-use code point; the PDF's text map then gives that code
// point, and text copied from the PDF loses the mark. The text maps (ToUnicode
// CMaps, written as plain text) get the mark's own code point instead: a
// replacement of the same length, so no offset of the file moves. The codes
// on the left of a map are the glyphs of the font's subset, numbered from 1,
// so a hex "F7xx" there would need some 63 000 glyphs in one document.
void restoreThaiMarks(QByteArray &pdf)
{
    // Indexed by code - 0xF700: the entry at index n replaces the private-use code U+F700 + n.
    static constexpr char16_t marks[] = { 0x0E10, 0x0E34, 0x0E35, 0x0E36, 0x0E37, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B,
        0x0E4C, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E0D, 0x0E31, 0x0E4D, 0x0E47, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B,
        0x0E4C, 0x0E38, 0x0E39, 0x0E3A }; // of U+F700 to U+F71A
    static const QByteArray begin("begincmap"), end("endcmap");
    // Only text inside each begincmap…endcmap pair is changed, and after a map the search goes on
    // from its end; a map without an end stops the work.
    for (qsizetype from = pdf.indexOf(begin); from >= 0; from = pdf.indexOf(begin, from)) {
        const qsizetype to = pdf.indexOf(end, from);
        if (to < 0)
            return;
        // A code must be a whole "<F7xx>" token inside the map: at + 6 <= to keeps all six bytes
        // before endcmap.
        for (qsizetype at = pdf.indexOf("<F7", from); at >= 0 && at + 6 <= to; at = pdf.indexOf("<F7", at + 1)) {
            bool ok = false;
            const uint code = pdf.mid(at + 1, 4).toUInt(&ok, 16);
            // Skipped when the four characters are not hex, the token has more than four digits,
            // or the code is outside the table, as <F72B> is.
            if (!ok || pdf.at(at + 5) != '>' || code < 0xF700 || code > 0xF71A)
                continue;
            // Written as four upper-case hex digits padded with zeros, so <F70A> gets the entry at
            // index 10 in the same six bytes, and no later offset moves.
            const QByteArray mark = QByteArray::number(uint(marks[code - 0xF700]), 16).toUpper().rightJustified(4, '0');
            pdf.replace(at + 1, 4, mark);
        }
        from = to;
    }
}

// The sum of a column per unit, in the order the units first come: "50 CT,
// 40 DR". Amounts of different units are never added up.
QString totalsPerUnit(const ReportRows &rows, const QString &amount, const QString &unit, bool whole)
{
    // Units are matched after trimming; an empty unit counts as a unit of its own.
    QStringList units;
    QList<double> sums;
    for (qsizetype row = 0; row < rows.rows.size(); ++row) {
        const QString name = rows.value(row, unit).toString().trimmed();
        qsizetype at = units.indexOf(name);
        if (at < 0) {
            at = units.size();
            units << name;
            sums << 0;
        }
        sums[at] += rows.value(row, amount).toDouble();
    }
    QStringList parts;
    for (qsizetype i = 0; i < units.size(); ++i) {
        // Rows (50, CT), (40, DR) and (10, CT) give "60 CT, 40 DR"; with whole set, the sum is
        // truncated rather than rounded, so 2.7 packages show as 2.
        const QString number = whole ? QString::number(qint64(sums.at(i))) : numberText(sums.at(i));
        parts << (units.at(i).isEmpty() ? number : number + u' ' + units.at(i));
    }
    // With no rows the result is "0", or "0.000" for the weights.
    return parts.isEmpty() ? (whole ? QStringLiteral("0") : numberText(0)) : parts.join(QStringLiteral(", "));
}

mustache::data rowData(const ReportRows &rows, qsizetype row)
{
    mustache::data object(mustache::data::type::object);
    const QVariantList &values = rows.rows.at(row);
    // A row shorter than its columns gives null, and so empty text, for the missing ones.
    for (qsizetype i = 0; i < rows.columns.size(); ++i)
        object.set(utf8(rows.columns.at(i)), valueData(values.value(i)));
    return object;
}

// A box of about 3.5 mm at 300 dpi, ticked or empty.
QImage checkBox(bool ticked)
{
    // 42 pixels make 3.56 mm at 300 dpi.
    constexpr int side = 42;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A border of a seventh of the side stays a line when a preview draws the box a few pixels wide.
    painter.setPen(QPen(Qt::black, 6));
    // Inset by half the pen width, 3 pixels, so the whole border lies inside the image.
    painter.drawRect(QRectF(3, 3, side - 6, side - 6));
    if (ticked) {
        painter.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tick runs from the left middle down to near the bottom and up to the top right,
        // inside the border.
        const QPointF tick[] = { { 9, 22 }, { 18, 32 }, { 34, 10 } };
        painter.drawPolyline(tick, 3);
    }
    return image;
}

// text as a Code 128 symbol drawn by zint, without the text under it.
QImage barcodeImage(const QString &text)
{
    // The deleter frees the symbol on every path out, the throws below included.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol)
        throw InputError(QStringLiteral("Cannot draw the barcode of %1").arg(text));
    symbol->symbology = BARCODE_CODE128;
    symbol->show_hrt = 0;
    symbol->height = 30;
    symbol->scale = 1;
    const QByteArray bytes = text.toUtf8();
    const int status = ZBarcode_Encode_and_Buffer(
        symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), 0);
    // Statuses below ZINT_ERROR are warnings and still give a bitmap; on an error, zint's own text
    // goes with the exception.
    if (status >= ZINT_ERROR || !symbol->bitmap)
        throw InputError(
            QStringLiteral("Cannot draw the barcode of %1").arg(text), QString::fromLatin1(symbol->errtxt));
    QImage image(symbol->bitmap_width, symbol->bitmap_height, QImage::Format_RGB888);
    // zint's bitmap is packed RGB at three bytes per pixel, while a QImage line can be padded to a
    // multiple of four bytes, so the lines are copied one by one rather than as one block.
    const qsizetype lineBytes = qsizetype(symbol->bitmap_width) * 3;
    for (int y = 0; y < symbol->bitmap_height; ++y)
        std::memcpy(image.scanLine(y), symbol->bitmap + y * lineBytes, size_t(lineBytes));
    return image;
}

} // namespace

// Keeps the mustache type inside this file; the renderer holds it only through a pointer.
struct ReportRenderer::Template
{
    explicit Template(const std::string &text)
        : mustache(text)
    {
    }
    mustache::mustache mustache;
};

// Reads the file first, then parses it in the other constructor; either step throws FileError.
ReportRenderer::ReportRenderer(const QString &templatePath)
    : ReportRenderer(templatePath, readTemplate(templatePath))
{
}

ReportRenderer::ReportRenderer(const QString &templatePath, const QByteArray &text)
    : m_path(templatePath)
    , m_template(std::make_unique<Template>(text.toStdString()))
{
    // A syntax error in the template shows up here, before any data is read.
    if (!m_template->mustache.is_valid())
        throw FileError(QStringLiteral("The report template %1 is broken").arg(QDir::toNativeSeparators(templatePath)),
            QString::fromStdString(m_template->mustache.error_message()));
}

ReportRenderer::~ReportRenderer() = default;

QString ReportRenderer::templatePath(const QString &programFolder, const QString &fileName)
{
    // A programFolder of C:/cman with cman.html gives C:/cman/RPT/cman.html.
    return QDir(programFolder).filePath(QStringLiteral("RPT/") + fileName);
}

QByteArray ReportRenderer::readTemplate(const QString &templatePath)
{
    QByteArray text;
    // The size limit goes to ReadLimitedFile, which answers an empty reason when text holds the
    // file.
    const QString why = ReadLimitedFile(templatePath, maxTemplateBytes, text);
    if (!why.isEmpty())
        throw FileError(QStringLiteral("The report template %1 cannot be read: %2")
                            .arg(QDir::toNativeSeparators(templatePath), why));
    return text;
}

void ReportRenderer::saveTemplate(const QString &templatePath, const QByteArray &text)
{
    const QString shown = QDir::toNativeSeparators(templatePath);
    QSaveFile file(templatePath);
    // QSaveFile writes to a temporary file and replaces the template only on commit, so a failed
    // save leaves the old template in place; a short write also counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw FileError(QStringLiteral("The report template %1 cannot be saved").arg(shown), file.errorString());
}

QPageLayout ReportRenderer::defaultPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(pageMarginMm, pageMarginMm, pageMarginMm, pageMarginMm), QPageLayout::Millimeter);
}

FilledReport ReportRenderer::fill(const ReportData &data, const ReportVariables &variables) const
{
    mustache::data context(mustache::data::type::object);
    // Without a header row DTSM is left out of the context altogether.
    if (!data.DTSM().rows.isEmpty())
        context.set("DTSM", rowData(data.DTSM(), 0));

    mustache::data items(mustache::data::type::list);
    const ReportRows &detail = data.DTSD();
    for (qsizetype row = 0; row < detail.rows.size(); ++row) {
        mustache::data item = rowData(detail, row);
        // lineNo counts from 1 in the order of the items.
        item.set("lineNo", utf8(QString::number(row + 1)));
        // True when either field is non-blank after trimming, values filled in from
        // dangerous-goods lines included.
        item.set("hasDangerousGoods",
            !detail.value(row, QStringLiteral("idunnumber")).toString().trimmed().isEmpty()
                || !detail.value(row, QStringLiteral("idimoclass")).toString().trimmed().isEmpty());
        items.push_back(item);
    }
    context.set("DTSD", items);
    if (!detail.rows.isEmpty())
        context.set("firstItem", rowData(detail, 0));
    context.set("hasItems", !detail.rows.isEmpty());
    // Counts go as strings, like every other number here, and the templates print them as they
    // stand.
    context.set("itemCount", utf8(QString::number(detail.rows.size())));
    context.set(
        "totalGross", utf8(totalsPerUnit(detail, QStringLiteral("idgross"), QStringLiteral("idgrossunit"), false)));
    context.set("totalNet", utf8(totalsPerUnit(detail, QStringLiteral("idnet"), QStringLiteral("idnetunit"), false)));
    context.set("totalPackages",
        utf8(totalsPerUnit(detail, QStringLiteral("idpackage"), QStringLiteral("idpackageunit"), true)));

    context.set("FTPAGE_PGINFO", utf8(variables.FTPAGE_PGINFO));
    context.set("pageInfo", utf8(variables.pageInfo));
    context.set("VesselByFreight", variables.VesselByFreight);
    context.set("VesselByConsignee", variables.VesselByConsignee);
    // Transhipment is the case with both flags clear, so each variant in PrintVariant::all ticks
    // exactly one of the three boxes.
    const bool byTranshipment = !variables.VesselByFreight && !variables.VesselByConsignee;
    context.set("VesselByTranshipment", byTranshipment);
    // A box is the URL of the ticked or the empty image, for use as an image source.
    const auto box = [](bool ticked) { return utf8((ticked ? checkedUrl : uncheckedUrl).toString()); };
    context.set("boxFreight", box(variables.VesselByFreight));
    context.set("boxConsignee", box(variables.VesselByConsignee));
    context.set("boxTranshipment", box(byTranshipment));
    context.set("barcode", utf8(barcodeUrl.toString()));
    context.set("refNo", utf8(data.refNo()));

    FilledReport filled;
    // The template's state is checked again after rendering, and an error found then throws just
    // as one found in parsing does.
    filled.html = QString::fromStdString(m_template->mustache.render(context));
    if (!m_template->mustache.is_valid())
        throw FileError(QStringLiteral("The report template %1 is broken").arg(QDir::toNativeSeparators(m_path)),
            QString::fromStdString(m_template->mustache.error_message()));
    // The check boxes are drawn once per process and shared by every report; the barcode is drawn
    // anew for each reference number.
    static const QImage checked = checkBox(true);
    static const QImage unchecked = checkBox(false);
    filled.images
        = { { barcodeUrl, barcodeImage(data.refNo()) }, { checkedUrl, checked }, { uncheckedUrl, unchecked } };
    filled.title = data.refNo();
    return filled;
}

void ReportRenderer::WritePdf(const QList<FilledReport> &reports, const QString &pdfPath, const QPageLayout &layout)
{
    const QString shown = QDir::toNativeSeparators(pdfPath);
    QByteArray pdf;
    {
        // The PDF goes to memory first, because its text maps must be changed before the file is
        // written.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("cman"));
        writer.setPageLayout(layout);
        if (Paint(reports, writer) < 0)
            throw FileError(QStringLiteral("Cannot write %1").arg(shown));
    }
    // Only once the block above has destroyed writer and buffer is the PDF complete in pdf.
    restoreThaiMarks(pdf);
    // Written through QSaveFile, so an existing file at pdfPath is replaced only by a complete
    // PDF.
    QSaveFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        throw FileError(QStringLiteral("Cannot write %1").arg(shown), file.errorString());
}

namespace {

// A filled report laid out in pages of body's size for device.
void layOut(QTextDocument &document, const FilledReport &report, QPaintDevice &device, const QSizeF &body)
{
    // The device is set before the HTML, so fonts and sizes are measured at the device's
    // resolution.
    document.documentLayout()->setPaintDevice(&device);
    for (const auto &[url, image] : report.images)
        document.addResource(QTextDocument::ImageResource, url, image);
    document.setHtml(report.html);
    // The page size splits the document into pages of the body's height, which paintPage then
    // draws one by one.
    document.setPageSize(body);
}

// Every match of text in a laid-out document gets a yellow ground; the page
// of each (from 1, after pagesBefore) goes to pages.
void markMatches(QTextDocument &document, const QString &text, qreal pageHeight, int pagesBefore, QList<int> &pages)
{
    if (text.isEmpty())
        return;
    QTextCharFormat marked;
    marked.setBackground(QColor(0xFF, 0xEB, 0x3B));
    // Each search starts after the previous match, so overlapping matches are not found; with no
    // flags given, QTextDocument::find ignores case.
    for (QTextCursor found = document.find(text); !found.isNull(); found = document.find(text, found)) {
        found.mergeCharFormat(marked);
        const QTextLayout *lines = found.block().layout();
        // The line that holds the start of the match gives its height within the block; if no line
        // is found, the block's top is used.
        const QTextLine line = lines->lineForTextPosition(found.selectionStart() - found.block().position());
        const qreal top
            = document.documentLayout()->blockBoundingRect(found.block()).top() + (line.isValid() ? line.y() : 0);
        // With pages 1000 pixels high, a match 2500 pixels down, after 3 earlier pages, is on page
        // 3 + 2 + 1 = 6.
        pages.append(pagesBefore + int(top / pageHeight) + 1);
    }
}

// One page of a laid-out document, painted at the painter's origin.
void paintPage(QPainter &painter, QTextDocument &document, int page, const QSizeF &body)
{
    painter.save();
    // Shifting up by whole page heights brings the page's part of the document to the origin: page
    // 2 of pages 1000 high is drawn from y 2000 to 3000 and lands at 0 to 1000.
    painter.translate(0, -page * body.height());
    document.drawContents(&painter, QRectF(QPointF(0, page * body.height()), body));
    painter.restore();
}

} // namespace

int ReportRenderer::Paint(const QList<FilledReport> &reports, QPagedPaintDevice &device, PaintExtras *extras)
{
    if (extras) {
        // Cleared first, so the lists describe only this call, even when it fails.
        extras->firstPages.clear();
        extras->matchPages.clear();
    }
    QPainter painter;
    if (!painter.begin(&device))
        return -1;
    // Images drawn smaller than they are (check boxes, barcodes on a screen) keep their thin lines.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The body is the page's paintable area in device pixels, the same for every report.
    const QSizeF body = device.pageLayout().paintRectPixels(device.logicalDpiX()).size();
    int painted = 0;
    for (const FilledReport &report : reports) {
        QTextDocument document;
        layOut(document, report, device, body);
        if (extras) {
            // The first page of each report, counted from 1 across all reports.
            extras->firstPages.append(painted + 1);
            markMatches(document, extras->highlight, body.height(), painted, extras->matchPages);
        }
        const int pages = document.pageCount();
        for (int page = 0; page < pages; ++page) {
            // A new page is started only between pages, since the device already has one for the
            // first; -1 when the device cannot add one.
            if (painted > 0 && !device.newPage())
                return -1;
            ++painted;
            paintPage(painter, document, page, body);
        }
    }
    painter.end();
    // The number of pages painted; no reports give 0.
    return painted;
}

namespace {

// Written into each prepared file and checked by OpenPrepared, which refuses any other format name
// or version.
const char *const preparedFormat = "cman prepared report";
constexpr int preparedVersion = 1;
// Far above the pages of a day's manifests with their barcodes.
constexpr qint64 maxPreparedBytes = 256 * 1024 * 1024;

} // namespace

void ReportRenderer::SavePrepared(const QList<FilledReport> &reports, const QString &path)
{
    // ordered_json keeps the keys in the order they are set.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const FilledReport &report : reports) {
        nlohmann::ordered_json images = nlohmann::ordered_json::array();
        for (const auto &[url, image] : report.images) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // Each image goes as PNG, base64 encoded, together with the URL the HTML names it by.
            image.save(&buffer, "PNG");
            images.push_back({ { "url", url.toString().toStdString() }, { "png", png.toBase64().toStdString() } });
        }
        list.push_back(
            { { "title", report.title.toStdString() }, { "html", report.html.toStdString() }, { "images", images } });
    }
    const nlohmann::ordered_json file
        = { { "format", preparedFormat }, { "version", preparedVersion }, { "reports", list } };
    const std::string text = file.dump();
    QSaveFile out(path);
    // A failed or short write leaves any older file at path in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), qint64(text.size())) != qint64(text.size())
        || !out.commit())
        throw FileError(QStringLiteral("Cannot write %1").arg(QDir::toNativeSeparators(path)), out.errorString());
}

QList<FilledReport> ReportRenderer::OpenPrepared(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    QByteArray data;
    // The file is read whole, up to 256 MiB.
    if (const QString why = ReadLimitedFile(path, maxPreparedBytes, data); !why.isEmpty())
        throw FileError(QStringLiteral("Cannot open %1: %2").arg(shown, why));
    // Any non-string where text is expected makes the file count as foreign.
    const auto text = [&shown](const nlohmann::json &value) {
        if (!value.is_string())
            throw FileError(QStringLiteral("%1 is not a prepared report of this program").arg(shown));
        return QString::fromStdString(value.get<std::string>());
    };
    QList<FilledReport> reports;
    try {
        const nlohmann::json file = nlohmann::json::parse(data.constData(), data.constData() + data.size());
        // The format name and the version must match exactly; a file without a version reads as 0
        // and so is refused.
        if (!file.is_object() || file.value("format", std::string()) != preparedFormat
            || file.value("version", 0) != preparedVersion || !file.contains("reports")
            || !file.at("reports").is_array())
            throw FileError(QStringLiteral("%1 is not a prepared report of this program").arg(shown));
        for (const nlohmann::json &entry : file.at("reports")) {
            FilledReport report;
            // at throws for a missing key, including a missing title, html or images, and the
            // handler below turns that into FileError.
            report.title = text(entry.at("title"));
            report.html = text(entry.at("html"));
            for (const nlohmann::json &image : entry.at("images")) {
                QImage picture;
                // Every image must decode as PNG; one that does not fails the whole open.
                if (!picture.loadFromData(QByteArray::fromBase64(text(image.at("png")).toLatin1()), "PNG"))
                    throw FileError(QStringLiteral("%1 holds an image that cannot be read").arg(shown));
                report.images.append({ QUrl(text(image.at("url"))), picture });
            }
            reports.append(report);
        }
    } catch (const nlohmann::json::exception &error) {
        throw FileError(
            QStringLiteral("%1 is not a prepared report of this program").arg(shown), QString::fromUtf8(error.what()));
    }
    return reports;
}

QStringList ReportRenderer::WritePngPages(
    const QList<FilledReport> &reports, const QString &basePath, const QPageLayout &layout, int dpi)
{
    // The image covers the whole sheet, and text goes into the paint rectangle inside the margins.
    const QRect sheet = layout.fullRectPixels(dpi);
    const QRect paintRect = layout.paintRectPixels(dpi);
    QImage page(sheet.size(), QImage::Format_RGB32);
    // Dots per meter carry the resolution into the saved PNG: 300 dpi gives 300 / 0.0254 ≈ 11811.
    const int dotsPerMeter = qRound(dpi / 0.0254);
    page.setDotsPerMeterX(dotsPerMeter);
    page.setDotsPerMeterY(dotsPerMeter);
    QStringList written;
    for (const FilledReport &report : reports) {
        QTextDocument document;
        // Laid out against the image itself, so fonts are measured at dpi.
        layOut(document, report, page, paintRect.size());
        const int pages = document.pageCount();
        for (int index = 0; index < pages; ++index) {
            // One image serves every page, so it is cleared to white before each one.
            page.fill(Qt::white);
            QPainter painter(&page);
            painter.setRenderHints(
                QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
            // Moving to the paint rectangle's corner leaves the margins blank.
            painter.translate(paintRect.topLeft());
            paintPage(painter, document, index, paintRect.size());
            // The painter is ended before saving, so every stroke is in the image.
            painter.end();
            // Pages are numbered across all reports: basePath-1.png, basePath-2.png and so on.
            const QString path = QStringLiteral("%1-%2.png").arg(basePath).arg(written.size() + 1);
            QSaveFile file(path);
            // Each page goes through QSaveFile; a failure throws and leaves the pages already
            // written in place.
            if (!file.open(QIODevice::WriteOnly) || !page.save(&file, "PNG") || !file.commit())
                throw FileError(
                    QStringLiteral("Cannot write %1").arg(QDir::toNativeSeparators(path)), file.errorString());
            written << path;
        }
    }
    return written;
}

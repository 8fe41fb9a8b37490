// Escaping of the manifest writer: one large manifest (Thai text, values with
// &, < and >) written by TfrmCarXml, whose text goes from UTF-16 to escaped
// UTF-8 in one pass, against pugixml writing the same document: each value
// converted to UTF-8, set on a node of a tree parsed beforehand from the
// writer's output (not timed, so pugixml builds no nodes in the run) and the
// tree saved with pugixml's own escaping. Both files are compared byte for
// byte. No database needed.
//
//   bench_xml_escape [ITEMS]   default 20000 items

#include "BenchSupport.h"
#include "documents/TfrmCarXml.h"
#include "support/DocumentValuesFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>
#include <pugixml.hpp>
#include <vector>

namespace {

// Values that need escaping in most elements, different in each item.
GoodsShipmentValues benchItem(int number)
{
    GoodsShipmentValues v = fullItem();
    const QString n = QString::number(number);
    v.vItemNumber = QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
    v.vHouseBillofLading = u8("HBL-") + n;
    v.vShipperName = u8("Mekong Agro & Sons <Lao> ") + n;
    v.vShipperNameAndAddress = u8("บริษัท ผู้ส่ง & ลูก จำกัด <สาขา ") + n + u8("> ถนนมิตรภาพ หนองคาย 43000");
    v.vConsigneeName = u8("บริษัท สาธิตอาหาร จำกัด ") + n;
    v.vConsigneeNameAndAddress = u8("บริษัท สาธิตอาหาร จำกัด 99/1 ถนนมิตรภาพ > หนองคาย ") + n;
    v.vTotalPackageShippingMark = u8("N/M & <") + n + u8(">");
    v.vGoodsDescription = u8("ข้าวสาร ล็อตที่ ") + n + u8(" (ถุง 5 กก. & 10 กก.)");
    return v;
}

struct Manifest
{
    DocumentControlValues control = fullControl();
    std::vector<GoodsShipmentValues> items;
    ContainerValues line = container("MSKU0000001");
    DangerousGoodsValues goods = dangerousGoods("DG & <1>");
};

double handWrittenSeconds(const Manifest &m, const QString &target)
{
    TfrmCarXml writer;
    QElapsedTimer timer;
    timer.start();
    // As the generation feeds it: the items go to the file as they come.
    writer.streamTo(target);
    writer.GenCMANDocumentControl(m.control);
    for (const GoodsShipmentValues &item : m.items) {
        writer.GenCMANContainerDetail(m.line);
        writer.GenCMANDangerousGoodsDetail(m.goods);
        writer.GenCMANGoodsShipment(item);
    }
    writer.GenCMANCustomsCarManifest(target);
    return timer.nsecsElapsed() / 1e9;
}

struct PugiDocument
{
    pugi::xml_document doc;
    std::vector<pugi::xml_node> texts; // every text node in document order
    std::vector<QString> values; // their values as the writer got them
};

void loadPugi(const QString &source, PugiDocument &d)
{
    if (!d.doc.load_file(QFile::encodeName(source).constData())) {
        std::fprintf(stderr, "cannot parse %s\n", qPrintable(source));
        std::exit(1);
    }
    for (pugi::xml_node node = d.doc.first_child(); node;) {
        if (node.type() == pugi::node_pcdata) {
            d.texts.push_back(node);
            d.values.push_back(QString::fromUtf8(node.value()));
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling())
            node = node.parent();
        if (node)
            node = node.next_sibling();
    }
}

struct SaveFileWriter : pugi::xml_writer
{
    explicit SaveFileWriter(QSaveFile &file)
        : file(file)
    {
    }
    void write(const void *data, size_t size) override
    {
        file.write(static_cast<const char *>(data), static_cast<qint64>(size));
    }
    QSaveFile &file;
};

double pugiSeconds(PugiDocument &d, const QString &target)
{
    QElapsedTimer timer;
    timer.start();
    for (std::size_t i = 0; i < d.texts.size(); ++i)
        d.texts[i].set_value(d.values[i].toUtf8().constData());
    // Saved like the writer saves: beside the target, then renamed into place.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        std::exit(1);
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    SaveFileWriter writer(file);
    d.doc.save(writer, "\t",
        pugi::format_indent | pugi::format_no_declaration | pugi::format_no_empty_element_tags
            | pugi::format_skip_control_chars,
        pugi::encoding_utf8);
    if (!file.commit())
        std::exit(1);
    return timer.nsecsElapsed() / 1e9;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 20000;
    QTemporaryDir dir;
    const QString hand = dir.filePath(QStringLiteral("hand.xml"));
    const QString pugi = dir.filePath(QStringLiteral("pugi.xml"));

    Manifest m;
    for (int i = 1; i <= items; ++i)
        m.items.push_back(benchItem(i));
    handWrittenSeconds(m, hand);
    PugiDocument d;
    loadPugi(hand, d);
    pugiSeconds(d, pugi);
    const QByteArray written = contents(hand);
    std::printf("manifest of %d items, %.1f MB, %zu text values; pugixml output %s\n", items, written.size() / 1e6,
        d.texts.size(), written == contents(pugi) ? "identical" : "DIFFERENT");

    std::vector<double> handTimes, pugiTimes;
    for (int run = 0; run < 7; ++run) {
        handTimes.push_back(handWrittenSeconds(m, hand));
        pugiTimes.push_back(pugiSeconds(d, pugi));
    }
    const double h = bench::median(handTimes), p = bench::median(pugiTimes);
    std::printf("%14s %14s %8s\n", "hand-written s", "pugixml s", "ratio");
    std::printf("%14.3f %14.3f %8.2f\n", h, p, h / p);
    return 0;
}

/*
 * Checks one file before it is sent, whether an XML customs car manifest, a cancellation or the
 * JSON envelope beside either, and reports every problem found rather than stopping at the first.
 * The file is read within a byte limit, and a ".json" name sends it to checkEnvelope. Otherwise it
 * is parsed with pugixml, and its root element picks a Kind whose nested Rule tables give each
 * element's order, count and form. Checker walks the tree against those tables and adds each
 * problem with the element's path to a list that check() returns. Manifests then get the
 * cross-field conditions of manifestConditions.
 */
#include "documents/DocumentCheck.h"

#include "LimitedFile.h"

#include "db/QueryHelpers.h"
#include "documents/ValuePreparation.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUtf8StringView>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <span>
#include <string_view>
#include <vector>

namespace {

// How many times an element may appear, judged by children() after a block is walked. Always and
// OneOrMore must appear, and Optional and Repeated need not. WithPrevious must appear exactly when
// the rule before it in the table did. Repeated and OneOrMore also get an index in their path and
// a check of their LastEntry mark.
enum class Need {
    Always,
    Optional, // written only with a value
    WithPrevious, // written exactly when the element before it is
    Repeated, // 0..n
    OneOrMore,
};

// What formFault accepts for a value; Block instead sends element() on into children().
enum class Form {
    Block, // holds elements
    Text,
    Code, // the code before the hyphen of a list entry
    Date, // yyyy-mm-dd
    Number, // as the number rule passes it
    AboveZero, // a number above zero (freight)
    Digits, // a whole number as stored (package amount)
    ItemNumber, // four digits
    Mark, // Y or N
    DocumentType, // the constant CMAN
};

// One element the writer may write: its name, when, its form, for a block
// its children in the writer's order, and whether it may stand empty (a field
// the editors leave optional inside a block that is written).
struct Rule
{
    std::string_view name;
    Need need;
    Form form = Form::Text;
    // Read only when form is Block; the tables it points into are static arrays, so the span stays
    // valid.
    std::span<const Rule> children = {};
    // Lets a blank value pass element() without any form check; whether the element must be there
    // at all is still decided by need.
    bool mayBeEmpty = false;
};

// Shorthands that keep the tables short; only MayBeEmpty sets mayBeEmpty, and it always gives the
// Text form.
constexpr Rule Always(std::string_view name, Form form = Form::Text)
{
    return { name, Need::Always, form };
}

constexpr Rule MayBeEmpty(std::string_view name, Need need = Need::Always)
{
    return { name, need, Form::Text, {}, true };
}

constexpr Rule Optional(std::string_view name, Form form = Form::Text)
{
    return { name, Need::Optional, form };
}

constexpr Rule Block(std::string_view name, Need need, std::span<const Rule> children)
{
    return { name, need, Form::Block, children };
}

// Shipper and consignee: name, company name, postcode and country are
// required fields of the item editor.
const Rule partyRules[] = {
    Always("Name"),
    Optional("TaxNumber"),
    MayBeEmpty("Branch", Need::WithPrevious),
    Always("NameAndAddress"),
    Optional("StreetAndNumber"),
    Optional("District"),
    Optional("SubProvince"),
    Optional("Province"),
    Always("Postcode"),
    Always("CountryCode"),
};

// The notify party is written for its name; the rest is optional.
const Rule notifyPartyRules[] = {
    Always("Name"),
    Optional("TaxNumber"),
    MayBeEmpty("Branch", Need::WithPrevious),
    MayBeEmpty("NameAndAddress"),
    Optional("StreetAndNumber"),
    Optional("District"),
    Optional("SubProvince"),
    Optional("Province"),
    MayBeEmpty("Postcode"),
    MayBeEmpty("CountryCode"),
};

const Rule applicantRules[] = {
    Always("TaxNumber"),
    Always("Branch"),
    Always("EnglishName"),
    Always("ThaiName"),
    Always("StreetAndNumber"),
    Optional("District"),
    Optional("SubProvince"),
    Optional("Province"),
    Always("Postcode"),
    Always("CountryCode"),
};

const Rule packageRules[] = { Always("Amount", Form::Digits), Always("UnitCode") };
const Rule grossWeightRules[] = { Always("Weight", Form::Number), Always("UnitCode") };
// Written with "0" when the amount is empty: the unit is needed above zero only.
const Rule netWeightRules[] = { Always("Weight", Form::Number), MayBeEmpty("UnitCode") };
const Rule quantityRules[] = { Always("Quantity", Form::Number), MayBeEmpty("UnitCode") };
const Rule freightRules[] = { Always("Value", Form::AboveZero), Always("CurrencyCode") };

const Rule dangerousGoodsRules[] = {
    Optional("Code"),
    Always("IMOClass"),
    Always("UNDGNumber"),
    Always("LastEntry", Form::Mark),
};

const Rule containerRules[] = {
    Always("Number"),
    Always("SizeAndTypeCode"),
    Always("StatusCode", Form::Code),
    Optional("SealNumber"),
    Always("LastEntry", Form::Mark),
};

// The order here is the order children() demands. Shipper and consignee share partyRules, and both
// freight blocks share freightRules.
const Rule goodsShipmentRules[] = {
    Always("Item", Form::ItemNumber),
    Always("HouseBL"),
    Block("ShipperInfo", Need::Always, partyRules),
    Optional("PlaceOfReceipt"),
    Optional("UCR"),
    Block("ConsigneeInfo", Need::Always, partyRules),
    Block("NotifyPartyInfo", Need::Optional, notifyPartyRules),
    Block("TranshipmentApplicantInfo", Need::Optional, applicantRules),
    Block("TotalPackageInfo", Need::Always, packageRules),
    Block("TotalNetWeightInfo", Need::Optional, netWeightRules),
    Block("TotalGrossWeightInfo", Need::Always, grossWeightRules),
    Block("TotalQuantityInfo", Need::Optional, quantityRules),
    Always("ShippingMarks"),
    Always("DescriptionOfGoods"),
    Always("CargoMovement", Form::Code),
    Always("GoodsCargoType", Form::Code),
    Block("TotalFreightInfo", Need::Optional, freightRules),
    Block("BasicFreightInfo", Need::Optional, freightRules),
    Always("LastEntry", Form::Mark),
    Block("DangerousGoodsDetail", Need::Repeated, dangerousGoodsRules),
    Block("ContainerDetail", Need::Repeated, containerRules),
};

// Shared by the freight forwarder, the company, the agent and the container operator.
const Rule taxNumberAndBranch[] = { Always("TaxNumber"), Always("Branch") };
const Rule driverRules[] = { Always("ID"), MayBeEmpty("Name") };
const Rule carRules[] = {
    Always("License"),
    Always("Type"),
    Optional("ProvinceCode"),
    Always("CountryCode"),
    Always("BrandName"),
};
const Rule trailerRules[] = { Always("License"), Always("ProvinceCode"), Always("CountryCode"), Always("BrandName") };
const Rule dateRules[] = { Optional("Arrival", Form::Date), Optional("Departure", Form::Date) };
const Rule portRules[] = { Always("Loading"), Always("Discharge"), Optional("BondedPort") };

const Rule manifestControlRules[] = {
    Always("ReferenceNumber"),
    Always("ModeOfTransport", Form::Code),
    Always("ProcessingIndicator", Form::Code),
    Always("MessageFunction", Form::Code),
    Always("MasterBL"),
    Block("FreightForwarderInfo", Need::Always, taxNumberAndBranch),
    Block("DriverInfo", Need::Optional, driverRules),
    Block("CarInfo", Need::Always, carRules),
    Optional("GpsID"),
    Block("TrailerInfo1", Need::Optional, trailerRules),
    Block("TrailerInfo2", Need::Optional, trailerRules),
    Block("DateInfo", Need::Optional, dateRules),
    Block("PortInfo", Need::Always, portRules),
    Optional("PlaceOfDelivery"),
    Always("ShedNumber"),
    Optional("TaxIncentivesID"),
    Optional("SealNumber"),
    Always("RegistrationID"),
};

// One DocumentControl followed by at least one GoodsShipment.
const Rule manifestRules[] = {
    Block("DocumentControl", Need::Always, manifestControlRules),
    Block("GoodsShipment", Need::OneOrMore, goodsShipmentRules),
};

const Rule cancelControlRules[] = {
    Always("ReferenceNumber"),
    Always("DocumentType", Form::DocumentType),
    Block("CompanyInfo", Need::Always, taxNumberAndBranch),
    Always("ReceivedControlNumber"),
    Always("PortOfDischarge"),
    Block("AgentInfo", Need::Optional, taxNumberAndBranch),
    Block("ContainerOperatorInfo", Need::Optional, taxNumberAndBranch),
    Optional("ContainerNumber"),
    Optional("BillOfLading"),
    Always("RegistrationID"),
};

const Rule cancelRules[] = { Block("DocumentControl", Need::Always, cancelControlRules) };

// A kind of document: its root, its file name prefix and its elements.
struct Kind
{
    std::string_view root;
    QLatin1StringView prefix;
    std::span<const Rule> rules;
};

// The root name chooses the Kind of an XML file; the prefix checks its file name and gives the
// envelope's action.
const Kind manifest { "CustomsCarManifest", QLatin1StringView("CMAN_"), manifestRules };
const Kind cancellation { "CustomsCancelManifest", QLatin1StringView("CANMAN_"), cancelRules };

// A string_view need not end in a null, so its size is passed.
QString name(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// An empty value passes, but element() reports a blank value before any form is checked.
bool allDigits(const QString &value)
{
    return std::all_of(value.begin(), value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Why the value is not in the form the writer produces; empty when it is.
QString formFault(Form form, const QString &value)
{
    switch (form) {
    case Form::Block:
    case Form::Text:
        return {};
    case Form::Code:
        return std::all_of(value.begin(), value.end(), isAsciiLetterOrDigit)
            ? QString()
            : QStringLiteral("\"%1\" is not a code (letters and digits)").arg(value);
    case Form::Date: {
        static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        return shape.match(value).hasMatch() && QDate::fromString(value, QStringLiteral("yyyy-MM-dd")).isValid()
            ? QString()
            : QStringLiteral("\"%1\" is not a date in the form yyyy-mm-dd").arg(value);
    }
    case Form::Number:
        return StrNullToZero(value) == value ? QString() : QStringLiteral("\"%1\" is not a number").arg(value);
    case Form::AboveZero: {
        bool ok = false;
        const double number = NumberFormat().toDouble(value.trimmed(), &ok);
        return StrNullToZero(value) == value && ok && number > 0
            ? QString()
            : QStringLiteral("\"%1\" is not a number above zero").arg(value);
    }
    case Form::Digits:
        return allDigits(value) ? QString() : QStringLiteral("\"%1\" is not a whole number").arg(value);
    case Form::ItemNumber:
        return value.size() == 4 && allDigits(value)
            ? QString()
            : QStringLiteral("\"%1\" is not an item number of four digits").arg(value);
    case Form::Mark:
        return value == u"Y" || value == u"N" ? QString() : QStringLiteral("\"%1\" is not the mark Y or N").arg(value);
    case Form::DocumentType:
        return value == u"CMAN" ? QString() : QStringLiteral("\"%1\" is not the document type CMAN").arg(value);
    }
    return {};
}

// Where an element stands: made into text only for a problem, since a large
// manifest has a million elements and few problems.
struct Path
{
    // Points to the caller's Path on the stack; text() must run while those frames live, which
    // addAt ensures by building the text at once.
    const Path *parent = nullptr;
    std::string_view name;
    int index = 0; // of a repeated element, from 1

    // Walks up the parents, e.g. to "CustomsCarManifest/GoodsShipment[2]/Item"; an index of 0 adds
    // no brackets.
    QString text() const
    {
        QString t = parent ? parent->text() + u'/' : QString();
        t += QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        if (index > 0)
            t += QStringLiteral("[%1]").arg(index);
        return t;
    }
};

// A value of ASCII characters only, with one of them visible: no decoding
// tells more about a text element than that it is not empty. A value of an
// element written only with a value that holds "N/A" is left to
// ValueIsNotEmpty.
bool plainlyPresent(std::string_view value, bool notNA)
{
    if (notNA && value.find("N/A") != std::string_view::npos)
        return false;
    bool visible = false;
    for (const char c : value) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
        visible = visible || (c > 0x20 && c < 0x7f);
    }
    return visible;
}

class Checker
{
public:
    // Holds a reference to the caller's problem list, which must outlive the Checker; check()
    // keeps both on its own stack.
    Checker(const QString &file, QList<DocumentProblem> &problems)
        : m_file(file)
        , m_problems(problems)
    {
    }

    // An empty element path stands for a problem with the file as a whole.
    void add(const QString &element, const QString &reason) { m_problems.append({ m_file, element, reason }); }
    void addAt(const Path &element, const QString &reason) { add(element.text(), reason); }

    // The children of node against rules, in the writer's order.
    void children(const pugi::xml_node &node, std::span<const Rule> rules, const Path &path)
    {
        // seen counts each rule's occurrences by its index in rules, and last is the highest index
        // met so far. In partyRules, a District (index 5) after a Postcode (index 8) therefore
        // "stands after Postcode".
        std::vector<int> seen(rules.size(), 0);
        std::ptrdiff_t last = -1;
        // The last valid item number among this node's GoodsShipment children, carried between
        // them by itemNumber.
        QString previousItem;
        // Text before the first child is the node's own value (parse_embed_pcdata).
        if (*node.value() && !QString::fromUtf8(node.value()).trimmed().isEmpty())
            addAt(path, QStringLiteral("holds text beside its elements"));
        for (const pugi::xml_node &child : node.children()) {
            // Only the first run of text is embedded in node.value(); any text after the first
            // child stays a node of its own.
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                if (!QString::fromUtf8(child.value()).trimmed().isEmpty())
                    addAt(path, QStringLiteral("holds text beside its elements"));
                continue;
            }
            // Comments and processing instructions are passed over.
            if (child.type() != pugi::node_element)
                continue;
            const std::string_view childName(child.name());
            const auto rule
                = std::find_if(rules.begin(), rules.end(), [&](const Rule &r) { return r.name == childName; });
            Path childPath { &path, childName };
            // An unknown element is reported once, and nothing inside it is checked.
            if (rule == rules.end()) {
                addAt(childPath, QStringLiteral("is not an element of this document here"));
                continue;
            }
            const std::ptrdiff_t at = rule - rules.begin();
            const bool repeats = rule->need == Need::Repeated || rule->need == Need::OneOrMore;
            // Counted from 1 among elements of the same rule, so the third GoodsShipment is shown
            // as GoodsShipment[3].
            if (repeats)
                childPath.index = seen[static_cast<std::size_t>(at)] + 1;
            // An extra copy of a single element is reported as such, and the order check is
            // skipped for it; its contents are still checked by element().
            if (seen[static_cast<std::size_t>(at)] > 0 && !repeats)
                addAt(childPath, QStringLiteral("appears more than once"));
            else if (at < last)
                addAt(
                    childPath, QStringLiteral("stands after %1").arg(name(rules[static_cast<std::size_t>(last)].name)));
            ++seen[static_cast<std::size_t>(at)];
            // last never falls, so the rules already passed stay behind it for every later
            // sibling.
            last = std::max(last, at);
            element(child, *rule, childPath);
            // Only repeated elements carry a LastEntry mark and an order check, and itemNumber
            // applies only to GoodsShipment.
            if (repeats) {
                lastEntry(child, childPath);
                if (rule->name == "GoodsShipment")
                    itemNumber(child, childPath, previousItem);
            }
        }
        // Counts are judged only after all children are seen. For Branch after TaxNumber:
        // TaxNumber without Branch is "missing beside TaxNumber", and Branch without TaxNumber
        // "stands without TaxNumber". A WithPrevious rule at index 0 never counts as having its
        // previous element.
        for (std::size_t i = 0; i < rules.size(); ++i) {
            const Rule &rule = rules[i];
            const Path rulePath { &path, rule.name };
            const bool previous = i > 0 && seen[i - 1] > 0;
            if (seen[i] == 0 && (rule.need == Need::Always || rule.need == Need::OneOrMore))
                addAt(rulePath, QStringLiteral("is missing"));
            else if (seen[i] == 0 && rule.need == Need::WithPrevious && previous)
                addAt(rulePath, QStringLiteral("is missing beside %1").arg(name(rules[i - 1].name)));
            else if (seen[i] > 0 && rule.need == Need::WithPrevious && !previous)
                addAt(rulePath, QStringLiteral("stands without %1").arg(name(rules[i - 1].name)));
        }
    }

    // The last-entry mark of a repeated element: Y on the last of its kind
    // among its siblings, N on the others.
    void lastEntry(const pugi::xml_node &node, const Path &path)
    {
        // A missing LastEntry gives an empty mark, which matches neither case here; children()
        // reports it missing, and formFault reports a mark other than Y or N.
        const QString mark = QString::fromUtf8(node.child("LastEntry").text().get());
        // Only a later sibling of the same name counts, so other elements between two
        // ContainerDetail do not make the first one the last.
        const bool isLast = !node.next_sibling(node.name());
        if (mark == (isLast ? u"N" : u"Y"))
            addAt(Path { &path, "LastEntry" },
                isLast ? QStringLiteral("is N, but the last %1 is marked Y").arg(QString::fromUtf8(node.name()))
                       : QStringLiteral("is Y, but only the last %1 is marked Y").arg(QString::fromUtf8(node.name())));
    }

    // Items follow in the order of their numbers, each number once.
    void itemNumber(const pugi::xml_node &node, const Path &path, QString &previous)
    {
        // Only four-digit numbers are compared, and for strings of equal length of digits the text
        // order is the numeric order, e.g. "0010" after "0009". An equal number is reported as
        // well. An invalid number neither compares nor replaces previous, so the next valid one is
        // measured against the last valid one.
        const QString number = QString::fromUtf8(node.child("Item").text().get());
        if (formFault(Form::ItemNumber, number).isEmpty()) {
            if (!previous.isEmpty() && number <= previous)
                addAt(Path { &path, "Item" },
                    QStringLiteral("\"%1\" does not follow the item number %2 before it").arg(number, previous));
            previous = number;
        }
    }

    void element(const pugi::xml_node &node, const Rule &rule, const Path &path)
    {
        // Only the first attribute is named; a second one adds no further problem.
        if (node.first_attribute())
            addAt(
                path, QStringLiteral("carries the attribute %1").arg(QString::fromUtf8(node.first_attribute().name())));
        // An empty block is reported, and children() still runs, so each required child is also
        // reported missing.
        if (rule.form == Form::Block) {
            if (!node.find_child([](const pugi::xml_node &n) { return n.type() == pugi::node_element; }))
                addAt(path, QStringLiteral("holds no elements"));
            children(node, rule.children, path);
            return;
        }
        // A value element holding elements is not looked into further.
        if (node.find_child([](const pugi::xml_node &n) { return n.type() == pugi::node_element; })) {
            addAt(path, QStringLiteral("holds elements instead of a value"));
            return;
        }
        // With parse_embed_pcdata, text() reads the value held in the element itself.
        const char *raw = node.text().get();
        if (rule.form == Form::Text && plainlyPresent(raw, rule.need == Need::Optional))
            return;
        const QString value = QString::fromUtf8(raw);
        // A blank value gets no form check; it is reported unless the rule lets it stand empty.
        if (value.trimmed().isEmpty()) {
            if (!rule.mayBeEmpty)
                addAt(path, QStringLiteral("is empty"));
            return;
        }
        // An Optional element is written only with a value, so one that ValueIsNotEmpty rejects is
        // not in the writer's form, and no form check follows.
        if (rule.need == Need::Optional && !ValueIsNotEmpty(value)) {
            addAt(path, QStringLiteral("holds \"%1\", but is written only with a value").arg(value));
            return;
        }
        if (const QString fault = formFault(rule.form, value); !fault.isEmpty())
            addAt(path, fault);
    }

private:
    QString m_file;
    QList<DocumentProblem> &m_problems;
};

// A missing node gives empty text, so the conditions below read absent elements as blank instead
// of failing.
QString textOf(const pugi::xml_node &node)
{
    return QString::fromUtf8(node.text().get()).trimmed();
}

// What the editors ask of a manifest beyond single fields, on the values as
// written: the seal of car type 1200, the province of a Thai car, the date
// the processing indicator needs, the bonded warehouse of a tax incentive, a
// unit for a net weight or quantity above zero, a dangerous-goods line for
// dangerous cargo and the transhipment applicant for the movements that need
// one.
void manifestConditions(Checker &checker, const pugi::xml_node &root, const QString &rootPath)
{
    // Each condition reads only the first element of a name, and most of them fire only when an
    // element is absent. A missing block such as CarInfo turns its condition off, and children()
    // reports the block itself.
    const pugi::xml_node control = root.child("DocumentControl");
    const QString controlPath = rootPath + QStringLiteral("/DocumentControl");
    const pugi::xml_node car = control.child("CarInfo");
    // Only the presence of SealNumber is demanded here; element() judges its value.
    if (car && textOf(car.child("Type")) == u"1200" && !control.child("SealNumber"))
        checker.add(controlPath + QStringLiteral("/SealNumber"), QStringLiteral("is missing: car type 1200 needs it"));
    if (car && textOf(car.child("CountryCode")).toUpper() == u"TH" && !car.child("ProvinceCode"))
        checker.add(controlPath + QStringLiteral("/CarInfo/ProvinceCode"),
            QStringLiteral("is missing: a car of country TH needs its province"));
    const QString indicator = textOf(control.child("ProcessingIndicator"));
    const pugi::xml_node dates = control.child("DateInfo");
    if (indicator == u"23" && !dates.child("Arrival"))
        checker.add(controlPath + QStringLiteral("/DateInfo/Arrival"),
            QStringLiteral("is missing: processing indicator 23 (import) needs the arrival date"));
    if (indicator == u"22" && !dates.child("Departure"))
        checker.add(controlPath + QStringLiteral("/DateInfo/Departure"),
            QStringLiteral("is missing: processing indicator 22 (export) needs the departure date"));
    // Checked only when PortInfo exists; without it, children() reports PortInfo missing.
    if (control.child("TaxIncentivesID") && control.child("PortInfo") && !control.child("PortInfo").child("BondedPort"))
        checker.add(controlPath + QStringLiteral("/PortInfo/BondedPort"),
            QStringLiteral("is missing: a tax incentives ID needs the bonded warehouse"));

    // Numbered from 1 as children() numbers them, so both report the same paths.
    int index = 0;
    for (const pugi::xml_node &item : root.children("GoodsShipment")) {
        const QString itemPath = rootPath + QStringLiteral("/GoodsShipment[%1]").arg(++index);
        // A net weight and a quantity share one check: a UnitCode that is present but blank is
        // reported when its amount reads above zero. With a Weight of "12.5" and an empty UnitCode
        // the check reports; with a Weight of "0" it does not. A missing UnitCode is left to
        // children().
        for (const auto &[block, amount] :
            { std::pair { "TotalNetWeightInfo", "Weight" }, std::pair { "TotalQuantityInfo", "Quantity" } }) {
            const pugi::xml_node node = item.child(block);
            bool ok = false;
            const double value = NumberFormat().toDouble(textOf(node.child(amount)), &ok);
            if (node.child("UnitCode") && textOf(node.child("UnitCode")).isEmpty() && ok && value > 0)
                checker.add(itemPath + u'/' + QLatin1StringView(block) + QStringLiteral("/UnitCode"),
                    QStringLiteral("is empty, but the %1 is above zero")
                        .arg(QLatin1StringView(amount).toString().toLower()));
        }
        if (textOf(item.child("GoodsCargoType")) == u"2" && !item.child("DangerousGoodsDetail"))
            checker.add(itemPath + QStringLiteral("/DangerousGoodsDetail"),
                QStringLiteral("is missing: cargo type 2 (dangerous) needs a dangerous-goods line"));
        const QString movement = textOf(item.child("CargoMovement"));
        if ((movement == u"3" || movement == u"7" || movement == u"L") && !item.child("TranshipmentApplicantInfo"))
            checker.add(itemPath + QStringLiteral("/TranshipmentApplicantInfo"),
                QStringLiteral("is missing: cargo movement %1 needs the transhipment applicant, written when its "
                               "Thai name is given")
                    .arg(movement));
    }
}

// The JSON envelope written beside a document for the web API route:
// fromId, toId, action, refNo and fileName, all text, the action and the
// reference number those of the file name, fileName the signed document's.
void checkEnvelope(Checker &checker, const QByteArray &data, const Kind &kind, const QString &named)
{
    // ordered_json keeps the file's order, so unknown members are reported in the order they
    // stand.
    nlohmann::ordered_json envelope;
    try {
        envelope = nlohmann::ordered_json::parse(data.constData(), data.constData() + data.size());
    } catch (const nlohmann::json::parse_error &e) {
        // parse_error is caught first, as it derives from json::exception.
        checker.add({}, QStringLiteral("it is not well-formed JSON: %1").arg(QString::fromUtf8(e.what())));
        return;
    } catch (const nlohmann::json::exception &e) {
        // Well-formed but beyond what can be read, as a number too large for a double.
        checker.add({}, QStringLiteral("it cannot be read as JSON: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    if (!envelope.is_object()) {
        checker.add({}, QStringLiteral("it is not a JSON object"));
        return;
    }
    // In the same order as the expected values below.
    const std::string_view members[] = { "fromId", "toId", "action", "refNo", "fileName" };
    for (const auto &[key, value] : envelope.items()) {
        if (std::find(std::begin(members), std::end(members), key) == std::end(members))
            checker.add(QString::fromStdString(key), QStringLiteral("is not a member of the envelope"));
    }
    // The prefix without its underscore: CMAN or CANMAN.
    const QString action = kind.prefix.chopped(1);
    // fromId and toId have no expected value; they need only be non-empty text. For CMAN_A1.json
    // the action must be CMAN, refNo A1 and fileName CMAN_A1.xml.sign.
    const QString expected[] = { {}, {}, action, named, kind.prefix + named + QStringLiteral(".xml.sign") };
    for (std::size_t i = 0; i < std::size(members); ++i) {
        const QString member = name(members[i]);
        const auto found = envelope.find(std::string(members[i]));
        if (found == envelope.end()) {
            checker.add(member, QStringLiteral("is missing"));
        } else if (!found->is_string()) {
            checker.add(member, QStringLiteral("is not text"));
        } else {
            const QString value = QString::fromStdString(found->get<std::string>());
            if (value.trimmed().isEmpty())
                checker.add(member, QStringLiteral("is empty"));
            else if (!expected[i].isEmpty() && value != expected[i])
                checker.add(
                    member, QStringLiteral("\"%1\" differs from \"%2\" of the file name").arg(value, expected[i]));
        }
    }
}

qsizetype lineOf(const QByteArray &data, std::ptrdiff_t offset)
{
    return data.first(std::clamp<qsizetype>(offset, 0, data.size())).count('\n') + 1;
}

} // namespace

// The limit applies to each file that check() reads.
DocumentCheck::DocumentCheck(qint64 maxBytes)
    : m_maxBytes(maxBytes)
{
}

QList<DocumentProblem> DocumentCheck::check(const QString &path) const
{
    QList<DocumentProblem> problems;
    Checker checker(path, problems);

    QByteArray data;
    // A file that cannot be read within the limit gets this single problem and no further checks.
    if (const QString fault = ReadLimitedFile(path, m_maxBytes, data); !fault.isEmpty()) {
        checker.add({}, fault);
        return problems;
    }
    const QString fileName = QFileInfo(path).fileName();
    const QLatin1StringView envelopeSuffix(".json");
    // An envelope is recognised by its name alone and is never parsed as XML.
    if (fileName.endsWith(envelopeSuffix)) {
        const Kind *kind = fileName.startsWith(cancellation.prefix) ? &cancellation
            : fileName.startsWith(manifest.prefix)                  ? &manifest
                                                                    : nullptr;
        // A name that is only the prefix and ".json" carries no reference number.
        if (!kind || fileName.size() == kind->prefix.size() + envelopeSuffix.size()) {
            checker.add(
                {}, QStringLiteral("the file name %1 is not CMAN_ or CANMAN_<reference number>.json").arg(fileName));
            return problems;
        }
        checkEnvelope(checker, data, *kind,
            fileName.sliced(kind->prefix.size(), fileName.size() - kind->prefix.size() - envelopeSuffix.size()));
        return problems;
    }
    // Every later QString::fromUtf8 then sees valid UTF-8.
    if (!QUtf8StringView(data).isValidUtf8()) {
        checker.add({}, QStringLiteral("the text is not valid UTF-8"));
        return problems;
    }
    pugi::xml_document document;
    // A value is kept in its element rather than in a node of its own: half the nodes.
    const pugi::xml_parse_result parsed = document.load_buffer(data.constData(), static_cast<std::size_t>(data.size()),
        pugi::parse_default | pugi::parse_embed_pcdata, pugi::encoding_utf8);
    if (!parsed) {
        checker.add({},
            QStringLiteral("it is not well-formed XML: %1 (line %2)")
                .arg(QString::fromUtf8(parsed.description()))
                .arg(lineOf(data, parsed.offset)));
        return problems;
    }

    const pugi::xml_node root = document.document_element();
    const std::string_view rootName(root.name());
    // The root alone picks the rules; the file name is only compared with the Kind afterwards.
    const Kind *kind = rootName == manifest.root ? &manifest : rootName == cancellation.root ? &cancellation : nullptr;
    if (!kind) {
        checker.add(name(rootName), QStringLiteral("is not the root of a customs manifest or cancellation"));
        return problems;
    }
    const QString rootPath = name(rootName);
    // A manifest may carry only xmlns, and a cancellation carries no attributes at all.
    for (const pugi::xml_attribute &attribute : root.attributes()) {
        const std::string_view attributeName(attribute.name());
        if (kind == &manifest && attributeName == "xmlns") {
            // Any host is accepted, as long as it holds no slash or space.
            static const QRegularExpression uri(QStringLiteral("^http://[^/\\s]+/schema/CustomsCarManifest_9_00$"));
            if (!uri.match(QString::fromUtf8(attribute.value())).hasMatch())
                checker.add(rootPath,
                    QStringLiteral("has the namespace \"%1\", not http://<host>/schema/CustomsCarManifest_9_00")
                        .arg(QString::fromUtf8(attribute.value())));
        } else {
            checker.add(rootPath, QStringLiteral("carries the attribute %1").arg(name(attributeName)));
        }
    }
    if (kind == &manifest && !root.attribute("xmlns"))
        checker.add(rootPath, QStringLiteral("has no namespace"));

    const QLatin1StringView suffix(".xml");
    // An XML file must bear its Kind's prefix, end in ".xml" and hold a reference number, e.g.
    // CMAN_A1.xml for a manifest.
    if (!fileName.startsWith(kind->prefix) || !fileName.endsWith(suffix)
        || fileName.size() == kind->prefix.size() + suffix.size()) {
        checker.add({},
            QStringLiteral("the file name %1 is not %2<reference number>.xml, as a %3 is named")
                .arg(fileName, kind->prefix, rootPath));
    } else {
        const QString named
            = fileName.sliced(kind->prefix.size(), fileName.size() - kind->prefix.size() - suffix.size());
        const pugi::xml_node reference = root.child("DocumentControl").child("ReferenceNumber");
        const QString inside = QString::fromUtf8(reference.text().get());
        // A blank ReferenceNumber is left for children() to report as empty. The comparison is
        // made untrimmed, so surrounding spaces count as a difference.
        if (!inside.trimmed().isEmpty() && inside != named)
            checker.add(rootPath + QStringLiteral("/DocumentControl/ReferenceNumber"),
                QStringLiteral("\"%1\" differs from the reference number %2 of the file name").arg(inside, named));
    }

    // The rule walk starts at the root, whose Path has no parent.
    checker.children(root, kind->rules, Path { nullptr, rootName });
    if (kind == &manifest)
        manifestConditions(checker, root, rootPath);
    return problems;
}

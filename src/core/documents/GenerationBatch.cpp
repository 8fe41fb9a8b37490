/*
 * Writes customs car manifests, or their cancellations, for chosen reference numbers of one
 * mailbox into an output folder. run checks the folder and the numbers, reads the mailbox's
 * ediuser row and envelope identifiers, makes a staging folder inside the output folder, then
 * hands each manifest to generate or cancel. Each document is written into staging, checked by
 * passes through DocumentCheck, moved out by publish, optionally given a JSON envelope by
 * writeEnvelope, and only then is the manifest's status set. m_report, reset by each run, gathers
 * the files written, the problems found, the manifests refused and those without items. Step
 * counts progress against the row total from progressTotal.
 */
#include "documents/GenerationBatch.h"

#include "Clock.h"
#include "CoreError.h"
#include "DateTexts.h"
#include "NoFollowFiles.h"
#include "db/NativeStatement.h"
#include "db/Sql.h"
#include "db/UnitOfWork.h"
#include "documents/DocumentCheck.h"
#include "documents/ManifestDocumentValues.h"
#include "documents/SubjectBuilder.h"
#include "documents/TfrmCarXml.h"
#include "manifest/LastEntryMarks.h"
#include "manifest/ManifestStatus.h"
#include "settings/SiteSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace {

// Bound as :idrefno in the header selects of generate and cancel.
const QString refnoKey = QStringLiteral("idrefno");

QVariantMap refnoParam(const QString &refno)
{
    return { { refnoKey, refno } };
}

// A statement prepared once and run for each manifest; selects are read
// forward once.
QSqlQuery prepared(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // A statement that fails to prepare becomes a Sql::failure exception, so callers always get a
    // ready statement or a throw.
    if (!query.prepare(sql))
        throw Sql::failure(query);
    return query;
}

// Binds afresh on each call, so one prepared statement serves every manifest; it returns the same
// query so callers read from it in place.
QSqlQuery &execute(QSqlQuery &query, const QVariantMap &params)
{
    Sql::bind(query, params);
    Sql::execPrepared(query);
    return query;
}

QSqlQuery selectRows(const QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    QSqlQuery query = prepared(db, sql);
    execute(query, params);
    return query;
}

// The rows of a manifest in a table of items or lines, in the order of item
// numbers and entry, with the key of the item number (ManifestMarks) last.
QString rowsSelect(const QString &table)
{
    // The key column comes after all of the table's own columns, so its index is record().count()
    // - 1, as ManifestLines and generate read it. For "ctndtail": select *, <key> from ctndtail
    // where (idrefno = ?) order by iditem, id.
    return QStringLiteral("select *, %1 from %2\nwhere (idrefno = ?)\norder by iditem, id")
        .arg(ManifestMarks::keyColumn(), table);
}

// A reference number that names a file in the output folder on every
// workstation: no folder separator, control character or other character that
// Windows refuses in file names, and no trailing dot or blank.
bool namesAFile(const QString &refno)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    // Only the final character is tested here: "AB 1" passes, "AB1." and "AB1 " do not.
    if (refno.endsWith(u'.') || refno.endsWith(u' '))
        return false;
    // Any character below U+0020 or in the refused set fails the number, for example "A/B" or
    // "A:B".
    return std::none_of(
        refno.cbegin(), refno.cend(), [](QChar c) { return c.unicode() < 0x20 || refused.contains(c); });
}

// Removes the files of a manifest whose status could not be set.
void removeWritten(const QString &xmlPath, const QString &jsonPath)
{
    // An empty path is skipped, as with no envelope or an envelope that failed before its path was
    // returned.
    QStringList left;
    for (const QString &path : { xmlPath, jsonPath })
        if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
            left << QDir::toNativeSeparators(path);
    // Called from a catch block, so this FileError takes the place of the error being rethrown
    // there.
    if (!left.isEmpty())
        throw FileError(QStringLiteral("%1 written, but the manifest is not marked as generated.")
                            .arg(left.join(QStringLiteral(", "))));
}

// The lines of one table of a manifest (rows of rowsSelect) with their
// renewed marks, each item's in the order of entry. An item's lines are those
// whose item number the database takes as equal to the item's (the key of
// ManifestMarks), as a select of the item's lines by iditem would find them.
template <typename Values> class ManifestLines
{
public:
    ManifestLines(NativeStatement &query, ManifestMarks::Lines lines, ManifestMarks &marks)
    {
        // Reads every row first and only then decides the marks, because whether a line is its
        // item's last depends on the row that follows it.
        const QSqlRecord layout = query.record();
        const RowValues<Values> read(layout);
        const int id = layout.indexOf(QStringLiteral("id"));
        const int mark = layout.indexOf(QStringLiteral("idlast"));
        // The key is the column rowsSelect appends last.
        const int key = layout.count() - 1;
        // Parallel to m_lines in read order, holding each row's id and its stored idlast, which
        // marks.line compares with the new mark.
        std::vector<std::pair<qint64, QVariant>> stored;
        while (query.next()) {
            stored.emplace_back(query.value(id).toLongLong(), query.value(mark));
            m_lines.push_back({ ManifestMarks::key(query.value(key)), read(query) });
        }
        // Releases the result set, so the statement can run again for the next manifest.
        query.finish();
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            // Rows arrive ordered by iditem and id, so an item's lines are adjacent. For keys A,
            // A, B the flags are false, true, true.
            const bool last = i + 1 == m_lines.size() || m_lines[i + 1].first != m_lines[i].first;
            // An engaged result replaces the mark the document will carry. This loop has to run
            // before the sort below, since stored matches m_lines only in read order.
            if (const auto renewed = marks.line(lines, stored[i].first, m_lines[i].first, stored[i].second, last))
                m_lines[i].second.vLastEntry = *renewed;
        }
        // Equal keys are adjacent in the database's order; the lookup needs them sorted as bytes.
        if (!std::is_sorted(m_lines.begin(), m_lines.end(), byItem))
            std::stable_sort(m_lines.begin(), m_lines.end(), byItem);
    }

    // The lines of an item, by its key. Items asked for in the order of their
    // numbers are found where the previous one ended.
    template <typename Visit> void forItem(const QByteArray &item, Visit visit) const
    {
        // Resumes at the line after the last one visited, so items asked for in their numbers'
        // order cost no search.
        auto from = m_lines.begin() + static_cast<std::ptrdiff_t>(m_next);
        // The fast path is taken only when that line has the key and begins its run; otherwise
        // lower_bound finds the first line of the key, or the place it would be.
        if (from == m_lines.end() || from->first != item || (from != m_lines.begin() && (from - 1)->first == item))
            from = std::lower_bound(m_lines.begin(), m_lines.end(), Line { item, {} }, byItem);
        // A key with no lines visits nothing and leaves m_next at the lower_bound position. With
        // keys A, A, B: asking for A visits 0 and 1 and sets m_next to 2, then B is found there at
        // once.
        auto to = from;
        for (; to != m_lines.end() && to->first == item; ++to)
            visit(to->second);
        m_next = static_cast<std::size_t>(to - m_lines.begin());
    }

private:
    using Line = std::pair<QByteArray, Values>;
    static bool byItem(const Line &a, const Line &b) { return a.first < b.first; }

    std::vector<Line> m_lines;
    // Mutable so that the const lookup can remember where it stopped.
    mutable std::size_t m_next = 0;
};

} // namespace

// The statements of a generation run, prepared once.
struct GenerationBatch::Statements
{
    // Built once per run in run and used only by generate. header takes a named parameter; the
    // native statements take refno positionally.
    explicit Statements(const QSqlDatabase &db)
        : header(prepared(db, QStringLiteral("select * from cmanhead\nwhere (idrefno = :idrefno)")))
        , itemMarks(db, ManifestMarks::itemSelect())
        , containers(db, rowsSelect(QStringLiteral("ctndtail")))
        , dangerousGoods(db, rowsSelect(QStringLiteral("dgdtail")))
        , items(db, rowsSelect(QStringLiteral("cmandetail")))
        , status(db)
    {
    }

    QSqlQuery header;
    // The many rows are read through the client library.
    NativeStatement itemMarks;
    NativeStatement containers;
    NativeStatement dangerousGoods;
    NativeStatement items;
    // Sets the manifest's generated status once its files exist.
    ManifestStatus status;
};

struct GenerationBatch::Mailbox
{
    // taxno and toemail come from the mailbox's ediuser row; taxno also goes into each document's
    // header values.
    QString taxno;
    QString toemail;
    // fromId and toId are filled only when envelopes are written, from BuildSubject; otherwise
    // they stay empty.
    QString fromId;
    QString toId;
    // Read from the site settings and given to every TfrmCarXml writer.
    QString namespaceHost;
};

struct GenerationBatch::Step
{
    // Advanced once for each container line, dangerous-goods line and item written, and once more
    // per manifest, the same rows progressTotal counts.
    int done = 0;
    int total = 0;
    const Progress *progress = nullptr;

    void advance()
    {
        ++done;
        // The callback is called only when it is set.
        if (progress && *progress)
            (*progress)(done, total);
    }
};

// Maps a problem's element path to the editors' label for it, or an empty string when the path has
// none.
QString GenerationProblem::field() const
{
    // The editors' labels of the fields whose values the elements carry.
    static const QHash<QString, QString> fields = [] {
        QHash<QString, QString> f {
            { QStringLiteral("ReferenceNumber"), QStringLiteral("Reference No") },
            { QStringLiteral("ModeOfTransport"), QStringLiteral("Mode of Transport") },
            { QStringLiteral("ProcessingIndicator"), QStringLiteral("Processing Indicator") },
            { QStringLiteral("MessageFunction"), QStringLiteral("Message Function") },
            { QStringLiteral("MasterBL"), QStringLiteral("Master Bill of Lading") },
            { QStringLiteral("FreightForwarderInfo/TaxNumber"), QStringLiteral("Freight Forwarder tax number") },
            { QStringLiteral("FreightForwarderInfo/Branch"), QStringLiteral("Freight Forwarder branch") },
            { QStringLiteral("DriverInfo/ID"), QStringLiteral("Driver ID") },
            { QStringLiteral("DriverInfo/Name"), QStringLiteral("Driver name") },
            { QStringLiteral("CarInfo/License"), QStringLiteral("Car licence") },
            { QStringLiteral("CarInfo/Type"), QStringLiteral("Car type") },
            { QStringLiteral("CarInfo/ProvinceCode"), QStringLiteral("Car province") },
            { QStringLiteral("CarInfo/CountryCode"), QStringLiteral("Car country") },
            { QStringLiteral("CarInfo/BrandName"), QStringLiteral("Car brand") },
            { QStringLiteral("GpsID"), QStringLiteral("GPS ID") },
            { QStringLiteral("DateInfo/Arrival"), QStringLiteral("Arrival date") },
            { QStringLiteral("DateInfo/Departure"), QStringLiteral("Departure date") },
            { QStringLiteral("PortInfo/Loading"), QStringLiteral("Port of loading") },
            { QStringLiteral("PortInfo/Discharge"), QStringLiteral("Port of discharge") },
            { QStringLiteral("PortInfo/BondedPort"), QStringLiteral("Bonded warehouse") },
            { QStringLiteral("PlaceOfDelivery"), QStringLiteral("Place of delivery") },
            { QStringLiteral("ShedNumber"), QStringLiteral("Shed") },
            { QStringLiteral("TaxIncentivesID"), QStringLiteral("Tax Incentives ID") },
            { QStringLiteral("SealNumber"), QStringLiteral("Seal Number (Car)") },
            { QStringLiteral("HouseBL"), QStringLiteral("House Bill of Lading") },
            { QStringLiteral("PlaceOfReceipt"), QStringLiteral("Port of receipt") },
            { QStringLiteral("UCR"), QStringLiteral("UCR") },
            { QStringLiteral("TranshipmentApplicantInfo"), QStringLiteral("Transhipment applicant") },
            { QStringLiteral("TotalPackageInfo/Amount"), QStringLiteral("Package") },
            { QStringLiteral("TotalPackageInfo/UnitCode"), QStringLiteral("Package unit") },
            { QStringLiteral("TotalNetWeightInfo/Weight"), QStringLiteral("Net Weight") },
            { QStringLiteral("TotalNetWeightInfo/UnitCode"), QStringLiteral("Net Weight unit") },
            { QStringLiteral("TotalGrossWeightInfo/Weight"), QStringLiteral("Gross Weight") },
            { QStringLiteral("TotalGrossWeightInfo/UnitCode"), QStringLiteral("Gross Weight unit") },
            { QStringLiteral("TotalQuantityInfo/Quantity"), QStringLiteral("Quantity") },
            { QStringLiteral("TotalQuantityInfo/UnitCode"), QStringLiteral("Quantity unit") },
            { QStringLiteral("ShippingMarks"), QStringLiteral("Shipping Mark") },
            { QStringLiteral("DescriptionOfGoods"), QStringLiteral("Description of goods") },
            { QStringLiteral("CargoMovement"), QStringLiteral("Cargo Movement") },
            { QStringLiteral("GoodsCargoType"), QStringLiteral("Cargo Type") },
            { QStringLiteral("TotalFreightInfo/Value"), QStringLiteral("Total Freight Value") },
            { QStringLiteral("TotalFreightInfo/CurrencyCode"), QStringLiteral("Total Freight currency") },
            { QStringLiteral("BasicFreightInfo/Value"), QStringLiteral("Basic Freight Value") },
            { QStringLiteral("BasicFreightInfo/CurrencyCode"), QStringLiteral("Basic Freight currency") },
            { QStringLiteral("DangerousGoodsDetail"), QStringLiteral("Dangerous Goods") },
            { QStringLiteral("DangerousGoodsDetail/Code"), QStringLiteral("Dangerous Code") },
            { QStringLiteral("DangerousGoodsDetail/IMOClass"), QStringLiteral("IMO Class") },
            { QStringLiteral("DangerousGoodsDetail/UNDGNumber"), QStringLiteral("UNDG Number") },
            { QStringLiteral("ContainerDetail/Number"), QStringLiteral("Container No") },
            { QStringLiteral("ContainerDetail/SizeAndTypeCode"), QStringLiteral("Container size code") },
            { QStringLiteral("ContainerDetail/StatusCode"), QStringLiteral("Container type") },
            { QStringLiteral("ContainerDetail/SealNumber"), QStringLiteral("Container seal number") },
            { QStringLiteral("ReceivedControlNumber"), QStringLiteral("Control number (ศบ.1)") },
            { QStringLiteral("PortOfDischarge"), QStringLiteral("Port of discharge") },
            { QStringLiteral("CompanyInfo/TaxNumber"), QStringLiteral("Freight Forwarder tax number") },
            { QStringLiteral("CompanyInfo/Branch"), QStringLiteral("Freight Forwarder branch") },
        };
        // Adds the two trailers' four fields, e.g. "TrailerInfo1/License" to "Trailer 1 licence".
        const std::pair<const char *, const char *> vehicles[]
            = { { "TrailerInfo1", "Trailer 1" }, { "TrailerInfo2", "Trailer 2" } };
        for (const auto &[element, label] : vehicles)
            for (const auto &[part, name] :
                { std::pair { "License", "licence" }, std::pair { "ProvinceCode", "province" },
                    std::pair { "CountryCode", "country" }, std::pair { "BrandName", "brand" } })
                f.insert(QStringLiteral("%1/%2").arg(QLatin1String(element), QLatin1String(part)),
                    QStringLiteral("%1 %2").arg(QLatin1String(label), QLatin1String(name)));
        const std::pair<const char *, const char *> parties[]
            = { { "ShipperInfo", "Shipper" }, { "ConsigneeInfo", "Consignee" }, { "NotifyPartyInfo", "Notify Party" },
                  { "TranshipmentApplicantInfo", "Transhipment applicant" } };
        const std::pair<const char *, const char *> partyFields[]
            = { { "Name", "name" }, { "TaxNumber", "tax number" }, { "Branch", "branch" },
                  { "NameAndAddress", "company name" }, { "EnglishName", "name" }, { "ThaiName", "company name" },
                  { "StreetAndNumber", "street" }, { "District", "district" }, { "SubProvince", "sub-province" },
                  { "Province", "province" }, { "Postcode", "postcode" }, { "CountryCode", "country" } };
        // Adds the twelve fields of each of the four parties, e.g. "NotifyPartyInfo/Postcode" to
        // "Notify Party postcode".
        for (const auto &[element, label] : parties)
            for (const auto &[part, name] : partyFields)
                f.insert(QStringLiteral("%1/%2").arg(QLatin1String(element), QLatin1String(part)),
                    QStringLiteral("%1 %2").arg(QLatin1String(label), QLatin1String(name)));
        return f;
    }();
    // Indexes are removed so every repeated element shares one label: "ContainerDetail[3]/Number"
    // becomes "ContainerDetail/Number", "Container No".
    static const QRegularExpression indexes(QStringLiteral("\\[\\d+\\]"));
    QString key = element;
    key.remove(indexes);
    // Header fields are labelled without their DocumentControl prefix:
    // "DocumentControl/CarInfo/License" looks up "CarInfo/License", "Car licence".
    if (key.startsWith(QLatin1StringView("DocumentControl/")))
        key.remove(0, qsizetype(std::strlen("DocumentControl/")));
    return fields.value(key);
}

// Joins item, field and reason, e.g. "item 0002, Shipper name (ShipperInfo/Name): <reason>". An
// element without a label is shown as it stands; with neither item nor element only the reason is
// left.
QString GenerationProblem::text() const
{
    QStringList where;
    if (!item.isEmpty())
        where << QStringLiteral("item %1").arg(item);
    if (const QString label = field(); !label.isEmpty())
        where << QStringLiteral("%1 (%2)").arg(label, element);
    else if (!element.isEmpty())
        where << element;
    return where.isEmpty() ? reason : where.join(QStringLiteral(", ")) + QStringLiteral(": ") + reason;
}

QList<GridColumnSpec> GenerationListColumns()
{
    return { Column("idrefno", "หมายเลขอ้างอิง", 100), Column("idstatus", "สถานะ", 35, 'C'),
        Column("idcontainerno", "Container No.", 70), Column("idcarlicense", "ทะเบียนรถ", 70, 'C') };
}

// Lists the mailbox's manifests, in cancel mode only those of status 'A', leaving out the chosen
// ones. Each chosen number gets its own parameter: {"X", "Y"} adds "and (idrefno <> :chosen0) and
// (idrefno <> :chosen1)".
GenerationList GenerationListStatement(const QString &box, bool cancelMode, const QStringList &chosen)
{
    GenerationList list;
    list.sql = QStringLiteral("select * from cmanhead\nwhere (idbox = :idbox)");
    list.params.insert(QStringLiteral("idbox"), box);
    if (cancelMode)
        list.sql += QStringLiteral(" and (idstatus = 'A')");
    for (int i = 0; i < chosen.size(); ++i) {
        const QString name = QStringLiteral("chosen%1").arg(i);
        list.sql += QStringLiteral(" and (idrefno <> :%1)").arg(name);
        list.params.insert(name, chosen.at(i));
    }
    return list;
}

GenerationBatch::GenerationBatch(const QSqlDatabase &db, GenerationSettings settings)
    : m_db(db)
    , m_settings(std::move(settings))
{
}

// The message run throws when the output folder is not a directory.
QString GenerationBatch::folderMissingMessage()
{
    return QStringLiteral("ไม่พบโฟล์เดอร์ปลายทาง");
}

QString GenerationReport::summary() const
{
    // For example, "3 manifest(s) written, 1 refused for problems".
    QStringList parts { QStringLiteral("%1 %2 written")
                            .arg(files.size())
                            .arg(cancelMode ? QStringLiteral("cancellation(s)") : QStringLiteral("manifest(s)")) };
    const QStringList withProblems = manifestsWithProblems();
    // A manifest with problems is either refused or written, depending on allowProblems, so only
    // one of these two counts is reported.
    if (!refused.isEmpty())
        parts << QStringLiteral("%1 refused for problems").arg(refused.size());
    else if (!withProblems.isEmpty())
        parts << QStringLiteral("%1 with problems written all the same").arg(withProblems.size());
    if (!withoutItems.isEmpty())
        parts << QStringLiteral("%1 without items skipped").arg(withoutItems.size());
    return parts.join(QStringLiteral(", "));
}

QStringList GenerationReport::manifestsWithProblems() const
{
    // Each manifest once, in the order its first problem was found.
    QStringList refnos;
    for (const GenerationProblem &problem : problems)
        if (!refnos.contains(problem.refno))
            refnos << problem.refno;
    return refnos;
}

QList<GenerationProblem> GenerationReport::problemsOf(const QString &refno) const
{
    QList<GenerationProblem> found;
    std::copy_if(problems.cbegin(), problems.cend(), std::back_inserter(found),
        [&refno](const GenerationProblem &p) { return p.refno == refno; });
    return found;
}

// For each manifest with problems, a heading saying whether it was written, then its problems
// indented; the manifests without items come last.
QStringList GenerationReport::lines() const
{
    QStringList lines;
    const QStringList withProblems = manifestsWithProblems();
    for (const QString &refno : withProblems) {
        lines << (refused.contains(refno)
                ? QStringLiteral("%1: not written, its document would not pass the check:").arg(refno)
                : QStringLiteral("%1: written with these problems:").arg(refno));
        for (const GenerationProblem &problem : problemsOf(refno))
            lines << QStringLiteral("    ") + problem.text();
    }
    for (const QString &refno : withoutItems)
        lines << QStringLiteral("%1: not written, it has no items").arg(refno);
    return lines;
}

void GenerationBatch::run(const QStringList &refnos, const Progress &progress)
{
    // The report is reset on every call; an empty list or an empty folder setting returns this
    // empty report without any error.
    m_report = {};
    m_report.cancelMode = m_settings.cancelMode;
    m_report.allowProblems = m_settings.allowProblems;
    if (refnos.isEmpty() || m_settings.outputFolder.isEmpty())
        return;
    if (!QFileInfo(m_settings.outputFolder).isDir())
        throw InputError(folderMissingMessage());

    // Every number is resolved and tested before any file is written, so a bad one stops the run
    // before its first document.
    const QStringList stored = storedRefnos(refnos);
    for (const QString &refno : stored)
        if (!namesAFile(refno))
            throw InputError(
                QStringLiteral("The reference number \"%1\" cannot name a file: it holds a folder separator, a "
                               "control character or one of : * ? \" < > |, or ends with a dot or a blank.")
                    .arg(refno));

    // Taken once, so every manifest of the run is stamped with the same date and time.
    const QDateTime now = Clock::now();
    m_runDate = DateTexts::storedDate(now.date());
    m_runTime = DateTexts::storedTime(now.time());

    QSqlQuery box = selectRows(m_db, QStringLiteral("select * from ediuser\nwhere idbox = :idbox"),
        { { QStringLiteral("idbox"), m_settings.box } });
    if (!box.next())
        throw InputError(
            QStringLiteral("The mailbox %1 has no row in ediuser; its tax number is needed for the documents.")
                .arg(m_settings.box));
    Mailbox mailbox;
    mailbox.taxno = box.value(QStringLiteral("taxno")).toString();
    mailbox.toemail = box.value(QStringLiteral("toemail")).toString();
    mailbox.namespaceHost = SiteSettings::read(m_settings.iniPath).namespaceHost;
    // Only fromId and toId of the subject's result are kept, for the envelopes.
    if (m_settings.writeEnvelope) {
        SubjectInput subject;
        subject.filePath = QStringLiteral("CMAN_0.xml");
        subject.recipientAddress = mailbox.toemail;
        subject.taxNo = mailbox.taxno;
        subject.receiverId = ReceiverIdentifier(
            m_settings.receiverIndex, IsCustomsTestAccount(m_settings.userLogin), m_settings.iniPath);
        subject.marks = MailHostMarks::read(m_settings.iniPath);
        const SubjectResult identifiers = BuildSubject(subject);
        mailbox.fromId = identifiers.fromId;
        mailbox.toId = identifiers.toId;
    }

    // Removed with what is left in it when the run ends.
    QTemporaryDir staging(QDir(m_settings.outputFolder).filePath(QStringLiteral(".cman-XXXXXX")));
    if (!staging.isValid())
        throw FileError(QStringLiteral("Cannot make a folder in %1: %2")
                            .arg(QDir::toNativeSeparators(m_settings.outputFolder), staging.errorString()));
    m_staging = staging.path();

    Step step;
    step.progress = &progress;
    // In cancel mode each manifest is one step; otherwise the rows of its four tables.
    step.total = m_settings.cancelMode ? static_cast<int>(stored.size()) : progressTotal(stored);
    if (m_settings.cancelMode) {
        // Cancellations need none of the prepared statements. An exception from cancel or generate
        // ends the run; manifests handled before it keep their files and statuses.
        for (const QString &refno : stored)
            cancel(refno, mailbox, step);
        return;
    }
    Statements statements(m_db);
    for (const QString &refno : stored)
        generate(refno, mailbox, statements, step);
}

// The numbers of the mailbox's manifests that the given ones select, in list
// order and each once; the others are refused. The database decides which
// stored number a given one selects.
QStringList GenerationBatch::storedRefnos(const QStringList &refnos) const
{
    // Up to 100 selects per statement, joined by UNION ALL.
    constexpr qsizetype perStatement = 100;
    // One null entry per given number; an entry still null after the selects is a number that
    // selected nothing.
    QStringList stored(refnos.size());
    for (qsizetype from = 0; from < refnos.size(); from += perStatement) {
        QStringList selects;
        QVariantMap params;
        for (qsizetype i = from; i < std::min(refnos.size(), from + perStatement); ++i) {
            // Each select tags its row with its index n in the chunk, so the stored spelling lands
            // at stored[from + n] whatever order the rows come back in.
            selects << QStringLiteral("SELECT %1 AS n, idrefno FROM cmanhead WHERE idbox = :b%1 AND idrefno = :r%1")
                           .arg(i - from);
            params.insert(QStringLiteral("b%1").arg(i - from), m_settings.box);
            params.insert(QStringLiteral("r%1").arg(i - from), refnos.at(i));
        }
        QSqlQuery found = Sql::exec(m_db, selects.join(QStringLiteral(" UNION ALL ")), params);
        while (found.next())
            stored[from + found.value(0).toInt()] = found.value(1).toString();
    }
    QStringList missing;
    QStringList unique;
    // Given numbers that select one stored number keep only the first: given A, B, A, all stored,
    // gives A, B. Later steps use the stored spelling for queries and file names.
    for (qsizetype i = 0; i < refnos.size(); ++i) {
        if (stored.at(i).isNull())
            missing << refnos.at(i);
        else if (!unique.contains(stored.at(i)))
            unique << stored.at(i);
    }
    // Any miss refuses the whole list, naming every missing number.
    if (!missing.isEmpty())
        throw InputError(
            QStringLiteral("Not in mailbox %1: %2").arg(m_settings.box, missing.join(QStringLiteral(", "))));
    return unique;
}

// Rows of cmanhead, cmandetail, dgdtail and ctndtail of each chosen manifest,
// summed over the list; a bounded number of manifests per statement.
int GenerationBatch::progressTotal(const QStringList &refnos) const
{
    // One statement per 100 manifests, with four counts for each.
    constexpr qsizetype perStatement = 100;
    const QString tables[] { QStringLiteral("cmanhead"), QStringLiteral("cmandetail"), QStringLiteral("dgdtail"),
        QStringLiteral("ctndtail") };
    int total = 0;
    for (qsizetype from = 0; from < refnos.size(); from += perStatement) {
        QStringList counts;
        QVariantMap params;
        for (qsizetype i = from; i < std::min(refnos.size(), from + perStatement); ++i) {
            const QString name = QStringLiteral("r%1").arg(i - from);
            params.insert(name, refnos.at(i));
            for (const QString &table : tables)
                counts << QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE idrefno = :%2)").arg(table, name);
        }
        total += Sql::scalar(m_db, QStringLiteral("SELECT ") + counts.join(QStringLiteral(" + ")), params).toInt();
    }
    return total;
}

// The marks are renewed first, decided from the rows read for the document,
// and only those that change are written; the lines read before show them
// renewed, the items are read after. The document goes to the file item by
// item.
void GenerationBatch::generate(const QString &refno, const Mailbox &mailbox, Statements &statements, Step &step)
{
    // One unit: a re-run reads the rows again and decides the marks anew.
    QSqlRecord headerRow;
    std::optional<ManifestLines<ContainerValues>> containers;
    std::optional<ManifestLines<DangerousGoodsValues>> dangerousGoods;
    RunUnitOfWork(m_db, [&] {
        // The header is copied out before finish, because the statement is run again for the next
        // manifest.
        QSqlQuery &header = execute(statements.header, refnoParam(refno));
        const bool exists = header.next();
        headerRow = header.record();
        header.finish();
        // Thrown inside the unit, so the unit ends without applying any marks.
        if (!exists)
            throw InputError(QStringLiteral("The manifest %1 does not exist.").arg(refno));
        // The item marks are read first, then both line tables consult them, and apply writes only
        // after every line's mark has been decided.
        ManifestMarks marks(m_db, statements.itemMarks.execute({ refno }));
        // Optional because the lines are built inside the unit but read after it, while the items
        // are written.
        containers.emplace(statements.containers.execute({ refno }), ManifestMarks::Containers, marks);
        dangerousGoods.emplace(statements.dangerousGoods.execute({ refno }), ManifestMarks::DangerousGoods, marks);
        marks.apply();
    });

    // Read after the unit, so the items carry the item marks just applied. The item key is the
    // last column, as in rowsSelect.
    NativeStatement &items = statements.items.execute({ refno });
    const RowValues<GoodsShipmentValues> readItem(items.record());
    const int itemKey = static_cast<int>(items.record().count()) - 1;
    // Named as DocumentCheck expects a manifest to be: "CMAN_" + reference number + ".xml".
    const QString stagedPath = QDir(m_staging).filePath(QStringLiteral("CMAN_") + refno + QStringLiteral(".xml"));
    TfrmCarXml writer(mailbox.namespaceHost);
    // The document control comes from the header row before the file is opened for streaming.
    writer.GenCMANDocumentControl(DocumentControlFromHeader(headerRow, mailbox.taxno));
    writer.streamTo(stagedPath);
    QStringList itemNumbers;
    while (items.next()) {
        const GoodsShipmentValues item = readItem(items);
        // Collected in document order, so passes can turn "GoodsShipment[n]" into the item's own
        // number.
        itemNumbers << item.vItemNumber;
        const QByteArray number = ManifestMarks::key(items.value(itemKey));
        // An item's container lines, then its dangerous-goods lines, are handed to the writer
        // before the item itself.
        containers->forItem(number, [&](const ContainerValues &line) {
            writer.GenCMANContainerDetail(line);
            step.advance();
        });
        dangerousGoods->forItem(number, [&](const DangerousGoodsValues &line) {
            writer.GenCMANDangerousGoodsDetail(line);
            step.advance();
        });
        writer.GenCMANGoodsShipment(item);
        step.advance();
    }
    items.finish();
    // The unfinished staged file is neither checked nor published; it goes with the staging folder
    // at the end of the run, and the status is left as it was.
    if (itemNumbers.isEmpty()) {
        m_report.withoutItems.append(refno);
        step.advance();
        return;
    }
    // Finishes the document in the staged file.
    writer.GenCMANCustomsCarManifest(stagedPath);
    // A refused manifest counts its last step but keeps its status and leaves no file in the
    // output folder.
    if (!passes(refno, stagedPath, itemNumbers)) {
        step.advance();
        return;
    }
    // Published before the envelope is written, and the status is set only after both files exist.
    const QString xmlPath = publish(stagedPath);
    QString jsonPath;
    try {
        jsonPath = writeEnvelope(xmlPath, QStringLiteral("CMAN"), refno, mailbox);
        RunUnitOfWork(m_db, [&] { statements.status.generated(refno, m_runDate, m_runTime); });
    } catch (const CoreError &) {
        removeWritten(xmlPath, jsonPath);
        throw;
    }
    m_report.files.append({ refno, xmlPath, jsonPath });
    step.advance();
}

void GenerationBatch::cancel(const QString &refno, const Mailbox &mailbox, Step &step)
{
    // A one-off statement, since cancel mode prepares no Statements.
    QSqlQuery header
        = selectRows(m_db, QStringLiteral("select * from cmanhead\nwhere (idrefno = :idrefno)"), refnoParam(refno));
    if (!header.next())
        throw InputError(QStringLiteral("The manifest %1 does not exist.").arg(refno));
    const QString stagedPath = QDir(m_staging).filePath(QStringLiteral("CANMAN_") + refno + QStringLiteral(".xml"));
    TfrmCarXml writer(mailbox.namespaceHost);
    // The cancellation is written whole in one call, named "CANMAN_" + reference number + ".xml".
    writer.GenCancelCMANXML(stagedPath, CancelFromHeader(header.record(), mailbox.taxno));
    // No item numbers: a cancellation has no GoodsShipment elements to map.
    if (!passes(refno, stagedPath, {})) {
        step.advance();
        return;
    }
    const QString xmlPath = publish(stagedPath);
    QString jsonPath;
    try {
        jsonPath = writeEnvelope(xmlPath, QStringLiteral("CANMAN"), refno, mailbox);
        // A ManifestStatus made for this call, inside its own unit.
        RunUnitOfWork(m_db, [&] { ManifestStatus(m_db).cancellationGenerated(refno); });
    } catch (const CoreError &) {
        removeWritten(xmlPath, jsonPath);
        throw;
    }
    m_report.files.append({ refno, xmlPath, jsonPath });
    step.advance();
}

// Checks the staged document and keeps its problems, each named by the item
// it is in. False when it is refused: the staged file is removed.
bool GenerationBatch::passes(const QString &refno, const QString &stagedPath, const QStringList &itemNumbers)
{
    // A document just written here is checked whole, however many items it has.
    const QList<DocumentProblem> found
        = DocumentCheck(std::max(DocumentCheck::defaultMaxBytes, QFileInfo(stagedPath).size())).check(stagedPath);
    static const QRegularExpression itemPath(QStringLiteral("^GoodsShipment\\[(\\d+)\\](?:/(.*))?$"));
    for (const DocumentProblem &problem : found) {
        GenerationProblem named { refno, {}, problem.element, problem.reason };
        // Below the root: "CustomsCarManifest/GoodsShipment[2]/..." or ".../DocumentControl/...".
        named.element = named.element.section(u'/', 1);
        if (const QRegularExpressionMatch match = itemPath.match(named.element); match.hasMatch()) {
            // Element indexes count from 1. With item numbers 0001, 0002, index 1 names item 0002
            // and the element becomes "ShipperInfo/Name"; "GoodsShipment[2]" alone becomes
            // "GoodsShipment".
            const qsizetype index = match.captured(1).toLongLong() - 1;
            // An index outside the items written leaves the element as it is, without an item.
            if (index >= 0 && index < itemNumbers.size()) {
                named.item = itemNumbers.at(index);
                named.element = match.captured(2).isEmpty() ? QStringLiteral("GoodsShipment") : match.captured(2);
            }
        }
        // Problems are kept in the report even when allowProblems lets the document through.
        m_report.problems.append(named);
    }
    if (found.isEmpty() || m_settings.allowProblems)
        return true;
    QFile::remove(stagedPath);
    m_report.refused.append(refno);
    return false;
}

// Moves a checked document from the staging folder into the output folder,
// replacing an earlier one of the same name.
QString GenerationBatch::publish(const QString &stagedPath) const
{
    // The staged file keeps its name in the output folder.
    const QString xmlPath = QDir(m_settings.outputFolder).filePath(QFileInfo(stagedPath).fileName());
    MoveFileNoFollow(stagedPath, xmlPath, true);
    return xmlPath;
}

QString GenerationBatch::writeEnvelope(
    const QString &xmlPath, const QString &action, const QString &refno, const Mailbox &mailbox) const
{
    // Without envelopes the path is empty, which removeWritten and the report both accept.
    if (!m_settings.writeEnvelope)
        return {};
    // An ordered object, so the members are written in the order set below.
    nlohmann::ordered_json envelope;
    envelope["fromId"] = mailbox.fromId.toStdString();
    envelope["toId"] = mailbox.toId.toStdString();
    envelope["action"] = action.toStdString();
    envelope["refNo"] = refno.toStdString();
    // The name the signed document will have: "CMAN_X.xml" gives "CMAN_X.xml.sign".
    envelope["fileName"] = (QFileInfo(xmlPath).fileName() + QStringLiteral(".sign")).toStdString();

    const QFileInfo xml(xmlPath);
    // Beside the document, with only the last suffix replaced: "CMAN_A.B.xml" gives
    // "CMAN_A.B.json".
    const QString jsonPath = xml.dir().filePath(xml.completeBaseName() + QStringLiteral(".json"));
    // QSaveFile writes to a temporary file and replaces an earlier envelope only on commit, so a
    // failed write leaves no partial file under this name.
    QSaveFile file(jsonPath);
    // Indented by two spaces and ended with a newline; toStdString gives UTF-8.
    const std::string text = envelope.dump(2) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0
        || !file.commit())
        throw FileError(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(jsonPath), file.errorString()));
    return jsonPath;
}

/*
 * Exchanges CMAN and CANMAN documents with a web message-handling service, in two directions.
 * Sending: Webapi_SEND reads the partner ids from the subject, then loads the mailbox's server,
 * user and access code. Webapi_Upload zips the file and posts it, and logAccepted records the
 * accepted upload and moves the file into BAK in one transaction of the manifest database.
 * Receiving: Webapi_Download stores granted payloads in the lazily opened exchange database and
 * tells the service about each one only after the commit. Webapi_GetRefnoAndFile then names the
 * stored payloads and writes their answers into the receive folder. Webapi_GetLoginServer must run
 * first, because it sets m_docType and the URLs that every later call reads.
 */
#include "exchange/WebApiRoute.h"

#include "Clock.h"
#include "CoreError.h"
#include "FileSync.h"
#include "NoFollowFiles.h"
#include "db/Sql.h"
#include "db/SqliteConnection.h"
#include "db/TransactionGuard.h"
#include "exchange/EDIUserStore.h"
#include "exchange/WebApiArchive.h"
#include "exchange/WebApiHttp.h"
#include "exchange/WebApiReply.h"
#include "exchange/WebApiSite.h"
#include "exchange/XmlRecLog.h"
#include "settings/SiteSettings.h"
#include "settings/SiteTlsSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace {

// xmlrec status of a refused payload, followed by the reason.
const QString refusedStatus = QStringLiteral("refused payload: ");
// facceptfile of a refused payload: neither pass looks at it again; the
// purge removes it.
constexpr int refusedMark = -1;
// Longest name of an extracted answer: the member name, "_" and the key of
// the transaction id; room is left for ".part" and the ".bak" of its backup.
constexpr qsizetype maxExtractNameLength = 200;
// The text columns of the download log that hold values of a payload.
constexpr qsizetype logColumnLength = 255;
// The longest res_desc the download log keeps; a longer one is stored blank.
constexpr qsizetype descriptionLength = 512;
// xmlrec's idrefno.
constexpr qsizetype logReferenceLength = 35;

// The comparison is exact and case-sensitive. For any other type Webapi_FindDBConnection gives
// nullopt and Webapi_GetRefnoAndFile returns an empty list.
bool hasRoute(const QString &documentType)
{
    return documentType == u"CMAN" || documentType == u"CANMAN";
}

// Whether the download log can store text from the service: printable ASCII
// and Thai (its character set), at most maxLength characters.
bool fitsLog(const QString &text, qsizetype maxLength)
{
    if (text.size() > maxLength)
        return false;
    // The second range is the Thai block. Tabs, newlines and every other character fail. An empty
    // text passes, because all_of holds on an empty range.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x20 && u < 0x7f) || (u >= 0x0e01 && u <= 0x0e5b);
    });
}

// The access code as the log tables keep it: its first 4 characters and a
// mask; a code of 8 characters or fewer is masked whole.
QString maskedAccessCode(const QString &code)
{
    // For example, "ABCD1234XY" (10 characters) becomes "ABCD****", while "ABCD1234" (8
    // characters) becomes "****". No part of a short code reaches the log.
    return (code.size() > 8 ? code.left(4) : QString()) + QStringLiteral("****");
}

QByteArray toJson(const json &value)
{
    // nlohmann writes "/" unescaped, so no "\/" reaches the service.
    return QByteArray::fromStdString(value.dump());
}

// QString::toStdString yields UTF-8, which is the encoding the JSON writer takes for its strings.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// The text after the first ":" (all of it when there is none), trimmed.
QString afterColon(const QString &text)
{
    // For example, "XML_DATA: D:R" gives "D:R". Only the first colon counts, so later colons stay
    // in the result.
    const qsizetype at = text.indexOf(u':');
    return (at < 0 ? text : text.mid(at + 1)).trimmed();
}

// Member name M of a payload and what follows from it with K.
struct Naming
{
    QString member; // M
    QString referenceNo; // R
    QString extractName; // E
};

// The reference number is the text between the last "_" and the next ".". The key goes in before
// the first dot. For example, member "A_B_123.xml" with key "K" gives reference "123" and extract
// name "A_B_123_K.xml". A member with no dot after its last underscore gets an empty reference. A
// member with no dot at all gets "_K" appended at its end.
Naming nameOf(const QString &member, const QString &key)
{
    Naming naming;
    naming.member = member;
    const qsizetype underscore = member.lastIndexOf(u'_');
    const qsizetype from = underscore < 0 ? 0 : underscore + 1;
    const qsizetype dot = member.indexOf(u'.', from);
    naming.referenceNo = dot < 0 ? QString() : member.mid(from, dot - from);
    const qsizetype firstDot = member.indexOf(u'.');
    naming.extractName = firstDot < 0 ? member + u'_' + key : member.left(firstDot) + u'_' + key + member.mid(firstDot);
    return naming;
}

// Why a payload's names cannot be used; "" when they can.
QString namingProblem(const Naming &naming)
{
    // The checks run in order: the member name, then its characters for the log, then the extract
    // name. The first failing check gives the reason.
    if (const QString problem = MemberNameProblem(naming.member, maxMemberNameLength); !problem.isEmpty())
        return QStringLiteral("member name ") + problem;
    if (!fitsLog(naming.member, maxMemberNameLength))
        return QStringLiteral("member name holds a character the exchange log cannot take");
    // The member name is sound: what remains comes from the transaction id.
    if (const QString problem = MemberNameProblem(naming.extractName, maxExtractNameLength); !problem.isEmpty())
        return QStringLiteral("answer file name ") + problem;
    return {};
}

QString transactionKey(const QString &transactionId)
{
    // For example, " ab12 @x" gives "ab12". An id without "@" gives an empty key, so the extract
    // name ends up as "A_B_123_.xml".
    const qsizetype at = transactionId.indexOf(u'@');
    return at < 0 ? QString() : transactionId.left(at).trimmed();
}

QByteArray decodePayload(const QString &content)
{
    // Any Base64 error aborts the whole decode, giving an empty array instead of partial bytes.
    const auto decoded = QByteArray::fromBase64Encoding(content.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// Removes a file when the scope ends.
class RemoveOnExit
{
public:
    // The file is removed however the scope ends, whether normally or by an exception. Copies are
    // deleted, so that only one object removes the path.
    explicit RemoveOnExit(QString path)
        : m_path(std::move(path))
    {
    }
    // The result of remove is ignored, so a path that was never created does no harm.
    ~RemoveOnExit() { QFile::remove(m_path); }
    RemoveOnExit(const RemoveOnExit &) = delete;
    RemoveOnExit &operator=(const RemoveOnExit &) = delete;

private:
    QString m_path;
};

} // namespace

// m_db is the manifest database, which holds mailboxes, manifests, send_webapi and xmlrec. The
// exchange connection and the HTTP client are made only on first use.
WebApiRoute::WebApiRoute(const QSqlDatabase &manifestDb, const WebApiJob &job, Callbacks callbacks)
    : m_db(manifestDb)
    , m_job(job)
    , m_callbacks(std::move(callbacks))
{
}

WebApiRoute::~WebApiRoute() = default;

// With no status callback set, the text is dropped.
void WebApiRoute::status(const QString &text) const
{
    if (m_callbacks.status)
        m_callbacks.status(text);
}

// The connection is opened once per route, from the site settings and TLS settings in
// m_job.iniPath, and reused after that. When configuration or opening fails, DatabaseError is
// thrown and m_exchange stays empty, so the next call tries again.
QSqlDatabase WebApiRoute::exchangeDb()
{
    if (!m_exchange) {
        TDBConnectParam param = SiteSettings::read(m_job.iniPath).webApiDb;
        SiteTlsSettings::read(m_job.iniPath).applyToWebApiDb(param);
        if (param.DBName.isEmpty())
            throw DatabaseError(
                QStringLiteral("The web API exchange database is not configured (Site/WebApiDBName in cman.ini)."));
        auto connection = std::make_unique<DbConnection>(UniqueConnectionName(QStringLiteral("webapi")));
        if (!connection->open(param))
            throw DatabaseError(
                QStringLiteral("Cannot open the web API exchange database: %1").arg(connection->lastError()));
        m_exchange = std::move(connection);
    }
    return m_exchange->database();
}

// A positive job timeout overrides the site's timeout; zero or a negative value falls back to the
// site setting.
WebApiHttp &WebApiRoute::http()
{
    if (!m_http) {
        const WebApiSite site = WebApiSite::read(m_job.iniPath);
        m_http = std::make_unique<WebApiHttp>(
            site.caFile, m_job.timeoutSeconds > 0 ? m_job.timeoutSeconds : site.timeoutSeconds);
    }
    return *m_http;
}

QString WebApiRoute::Webapi_GetTimeStamp()
{
    // The result is 17 digits, from the year down to milliseconds. Two calls in the same
    // millisecond give the same value.
    return Clock::now().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
}

bool WebApiRoute::Webapi_GetLoginServer(const QString &documentType)
{
    // All login state is cleared first, so a lookup that fails leaves nothing behind from a
    // previous document type or mailbox.
    m_server.clear();
    m_user.clear();
    m_password.clear();
    m_accessCode.clear();
    m_downloadUrl.clear();
    m_updateUrl.clear();
    m_uploadUrl.clear();
    m_docType = documentType;
    const std::optional<QSqlDatabase> db = Webapi_FindDBConnection();
    if (!db)
        return false;
    const std::optional<EDIUserSettings> mailbox = EDIUserStore(*db).load(m_job.box);
    if (!mailbox)
        return false;
    m_server = mailbox->webapiserver.trimmed();
    m_user = mailbox->webapiusername.trimmed();
    m_password = mailbox->webapipassword.trimmed();
    if (m_server.isEmpty())
        return false;
    // Only one trailing slash is chopped, so the paths appended below do not start with "//".
    if (m_server.endsWith(u'/'))
        m_server.chop(1);
    m_downloadUrl = m_server + QStringLiteral("/cloudms/msh/rest/tx/download");
    m_updateUrl = m_server + QStringLiteral("/cloudms/msh/rest/tx/update");
    m_uploadUrl = m_server + QStringLiteral("/cloudms/msh/rest/tx/upload");
    return true;
}

std::optional<QSqlDatabase> WebApiRoute::Webapi_FindDBConnection() const
{
    // m_docType must already be set, which Webapi_GetLoginServer does just before calling this.
    if (!hasRoute(m_docType))
        return std::nullopt;
    return m_db;
}

bool WebApiRoute::Webapi_GetAccessCode()
{
    status(QStringLiteral("Get Access Code..."));
    // The code is looked up by m_user, so this needs Webapi_GetLoginServer to have succeeded
    // first. An empty code counts as failure.
    m_accessCode = WebApiSite::read(m_job.iniPath).accessCodeFor(m_user);
    return !m_accessCode.isEmpty();
}

// Returns false only when login or the access code fails. An upload's CoreError is caught and true
// is still returned, so callers must read m_lastUpload for the outcome. m_webApiMode becomes true
// only on this path.
bool WebApiRoute::Webapi_SEND(
    const QString &file, const QString &subject, const QString &referenceNo, const QString &documentType)
{
    m_webApiMode = false;
    m_lastUpload = {};
    // "XML_DATA:D:R:taxno:receiver"; an underscore-subject form reads the same.
    QString ids = afterColon(afterColon(subject));
    ids.replace(u'_', u':');
    ids = afterColon(ids);
    // The split is at the first colon only, so the receiver keeps any later colons. With no colon,
    // the receiver is empty.
    const qsizetype colon = ids.indexOf(u':');
    m_senderPartnerId = (colon < 0 ? ids : ids.left(colon)).trimmed();
    m_receiptPartnerId = colon < 0 ? QString() : ids.mid(colon + 1).trimmed();

    if (!Webapi_GetLoginServer(documentType) || !Webapi_GetAccessCode())
        return false;
    try {
        Webapi_Upload(file, referenceNo);
    } catch (const CoreError &error) {
        // accepted stays set when an earlier object of the answer accepted the file.
        m_lastUpload.message
            = error.detail().isEmpty() ? error.message() : error.message() + QStringLiteral("\n") + error.detail();
    }
    m_webApiMode = true;
    return true;
}

void WebApiRoute::Webapi_Upload(const QString &file, const QString &referenceNo)
{
    m_lastUpload = {};
    status(m_docType + QStringLiteral(":Send File...") + referenceNo);
    const QFileInfo info(file);
    // What a link points at is never uploaded: the file could not be moved to BAK afterwards.
    if (info.isSymLink())
        throw FileError(QStringLiteral("The signed file %1 is a symbolic link.").arg(QDir::toNativeSeparators(file)));
    const QString name = info.fileName();
    QString archiveName = name;
    // The check is case-insensitive. "ABC.xml.sign" loses two extensions and becomes "ABC.zip".
    // "ABC.txt" loses one and also becomes "ABC.zip".
    if (name.toUpper().contains(QStringLiteral(".XML.SIGN"))) {
        for (int i = 0; i < 2; ++i) {
            const qsizetype dot = archiveName.lastIndexOf(u'.');
            if (dot >= 0)
                archiveName.truncate(dot);
        }
    } else {
        const qsizetype dot = archiveName.lastIndexOf(u'.');
        if (dot >= 0)
            archiveName.truncate(dot);
    }
    const QString stem = archiveName;
    archiveName += QStringLiteral(".zip");
    const QDir zipFolder(QDir(m_job.programFolder).filePath(QStringLiteral("ZIP")));
    if (!zipFolder.mkpath(QStringLiteral(".")))
        throw FileError(QStringLiteral("Cannot make the folder %1").arg(QDir::toNativeSeparators(zipFolder.path())));
    const QString archivePath = zipFolder.filePath(archiveName);
    // It is declared before the archive is created, so a partly written archive is removed too,
    // even when create throws.
    const RemoveOnExit removeArchive(archivePath);
    const QByteArray archive = WebApiArchive::create(file, archivePath);

    TWebapi_UploadXML record;
    record.faccessCode = m_accessCode;
    record.ftimestamp = Webapi_GetTimeStamp();
    // For example, stem "ABC" gives "ABC_" followed by the 17 timestamp digits.
    record.ftransactionId = stem + u'_' + record.ftimestamp;
    record.fdocumentType = m_docType;
    record.fsenderPartnerId = m_senderPartnerId;
    record.freceiptPartnerId = m_receiptPartnerId;
    record.freferenceNo = referenceNo;
    record.fdescription = referenceNo;
    // Base64 is pure ASCII, so fromLatin1 loses nothing here.
    record.fpayloadContent = QString::fromLatin1(archive.toBase64());
    record.fcontentType = QStringLiteral("text/xml");
    record.fpayloadFileName = name;
    // The log row stores the text "1", while the request at 385 sends a JSON true.
    record.fisPayloadCompress = QStringLiteral("1");
    m_lastUpload.transactionId = record.ftransactionId;

    json request;
    request["accessCode"] = utf8(record.faccessCode);
    request["transactionId"] = utf8(record.ftransactionId);
    request["documentType"] = utf8(record.fdocumentType);
    request["senderPartnerId"] = utf8(record.fsenderPartnerId);
    request["receiptPartnerId"] = utf8(record.freceiptPartnerId);
    request["referenceNo"] = utf8(record.freferenceNo);
    request["description"] = utf8(record.fdescription);
    request["payloadContent"] = utf8(record.fpayloadContent);
    request["contentType"] = utf8(record.fcontentType);
    request["payloadFileName"] = utf8(record.fpayloadFileName);
    request["isPayloadCompress"] = true;
    const QByteArray response = http().post(m_uploadUrl, toJson(request));
    const QString failed = m_docType + QStringLiteral(":Send File...Fail");
    // An answer of only whitespace counts as no answer.
    if (response.trimmed().isEmpty()) {
        status(failed);
        throw NetworkError(QStringLiteral("The web API service gave no answer to the upload of %1.").arg(name));
    }

    try {
        // Each answer object is checked in order. One whose res_code is not "00" throws, which
        // ends the walk. The first accepted object logs the file and moves it. Later accepted
        // objects only repeat the status, because m_lastUpload.accepted is already set.
        WebApiReply::upload(response, name, [&](const WebApiUploadReply &answer) {
            if (answer.resCode != u"00")
                throw NetworkError(QStringLiteral("Error sending the file to the server !!!"),
                    QStringLiteral("Filename : %1\nDescription : \n%2").arg(name, answer.resDesc.toLower()));
            status(m_docType + QStringLiteral(":Send File...OK"));
            if (!m_lastUpload.accepted)
                logAccepted(record, file, referenceNo);
        });
    } catch (const NetworkError &) {
        // Only NetworkError sets the failure status. A database or file error from logAccepted
        // passes through without it.
        status(failed);
        throw;
    }
}

void WebApiRoute::logAccepted(const TWebapi_UploadXML &record, const QString &file, const QString &referenceNo)
{
    const QFileInfo info(file);
    // BAK sits beside the signed file, and the file keeps its name there.
    const QString backup = info.dir().filePath(QStringLiteral("BAK"));
    MakeFolderNoFollow(backup);
    const QString target = QDir(backup).filePath(info.fileName());

    // The send_webapi row and the xmlrec row are written first, then the file is moved. Only after
    // that is the transaction committed.
    TransactionGuard guard(m_db);
    Sql::exec(m_db,
        QStringLiteral("INSERT INTO send_webapi (faccesscode, ftransactionid, fdocumenttype, fsenderpartnerid, "
                       "freceiptPartnerId, freferenceno, fdescription, fpayloadcontent, fcontenttype, "
                       "fpayloadfilename, fispayloadcompress, ftimestamp) VALUES (:faccesscode, :ftransactionid, "
                       ":fdocumenttype, :fsenderpartnerid, :freceiptPartnerId, :freferenceno, :fdescription, "
                       ":fpayloadcontent, :fcontenttype, :fpayloadfilename, :fispayloadcompress, :ftimestamp)"),
        { { QStringLiteral("faccesscode"), maskedAccessCode(record.faccessCode) },
            { QStringLiteral("ftransactionid"), record.ftransactionId },
            { QStringLiteral("fdocumenttype"), record.fdocumentType },
            { QStringLiteral("fsenderpartnerid"), record.fsenderPartnerId },
            { QStringLiteral("freceiptPartnerId"), record.freceiptPartnerId },
            { QStringLiteral("freferenceno"), record.freferenceNo },
            { QStringLiteral("fdescription"), record.fdescription },
            { QStringLiteral("fpayloadcontent"), record.fpayloadContent },
            { QStringLiteral("fcontenttype"), record.fcontentType },
            { QStringLiteral("fpayloadfilename"), record.fpayloadFileName },
            { QStringLiteral("fispayloadcompress"), record.fisPayloadCompress },
            { QStringLiteral("ftimestamp"), record.ftimestamp } });
    WriteXmlRec(m_db, { m_docType, referenceNo, m_job.userLogin, m_job.box, XmlRecStatus::Send });
    // The file moves only with its rows: a failed move rolls them back, a
    // failed commit moves it back.
    MoveFileNoFollow(file, target, true);
    try {
        guard.commit();
    } catch (const CoreError &) {
        try {
            MoveFileNoFollow(target, file, false);
        } catch (const FileError &) {
            // The commit's error is the one to tell; the file waits in BAK.
        }
        throw;
    }
    // These are set only after the commit, so a failure anywhere above leaves accepted false.
    m_lastUpload.accepted = true;
    m_lastUpload.backupPath = target;
}

bool WebApiRoute::Webapi_RECEIVE(const QString &documentType)
{
    m_webApiMode = false;
    m_lastReceipt = {};
    if (!Webapi_GetLoginServer(documentType) || !Webapi_GetAccessCode())
        return false;
    // Exceptions from the download propagate, leaving m_webApiMode false. When the download
    // returns false, extraction still runs, so payloads stored by earlier runs can still be
    // extracted.
    Webapi_Download();
    m_lastReceipt.extracted = Webapi_GetRefnoAndFile();
    m_webApiMode = true;
    return true;
}

bool WebApiRoute::Webapi_Download()
{
    json request;
    request["accessCode"] = utf8(m_accessCode);
    request["documentType"] = utf8(m_docType);
    request["limit"] = 5000;
    status(m_docType + QStringLiteral(":Download Cusres..."));
    const std::optional<WebApiDownloadReply> reply
        = WebApiReply::download(http().post(m_downloadUrl, toJson(request)), m_docType);
    // A nullopt reply (empty body) or a reply that announces no payloads gives false, and nothing
    // is stored or updated.
    if (!reply || reply->announced <= 0)
        return false;

    // A payload whose values the log cannot hold is refused on its own; the
    // service still hears it was taken, so that it does not come again.
    QList<TWebapi_DownloadResponse> records;
    QStringList unstorable;
    for (const WebApiPayload &payload : reply->payloads) {
        // The content is checked against its own length, so only its characters matter.
        if (!fitsLog(payload.transactionId, logColumnLength) || !fitsLog(payload.documentType, logColumnLength)
            || !fitsLog(payload.payloadContent, payload.payloadContent.size())) {
            unstorable << payload.transactionId;
            continue;
        }
        TWebapi_DownloadResponse record;
        record.faccesscode = maskedAccessCode(m_accessCode);
        record.fres_code = reply->resCode;
        // A res_desc the log cannot hold is stored blank. A payloadItem it cannot hold is replaced
        // by the parsed count.
        record.fres_desc = fitsLog(reply->resDesc, descriptionLength) ? reply->resDesc : QString();
        record.fpayloadItem
            = fitsLog(reply->payloadItem, logColumnLength) ? reply->payloadItem : QString::number(reply->announced);
        record.ftransactionId = payload.transactionId;
        // The first 8 characters are what Webapi_Updatestatus compares with a yyyyMMdd cutoff.
        record.ftransactionId2 = record.ftransactionId.left(8).trimmed();
        record.fdocumentType = payload.documentType;
        record.fpayloadContent = payload.payloadContent;
        record.fcontentType = fitsLog(payload.contentType, logColumnLength) ? payload.contentType : QString();
        // The reader lower-cases this value, and storeDownloaded stores 1 only for "true".
        record.fisPayloadCompress = payload.isPayloadCompress;
        records << record;
    }
    // Stored in one transaction, committed before the service hears of any.
    {
        // If storing or the commit throws, no update is posted, so the service keeps offering
        // these payloads.
        const QSqlDatabase db = exchangeDb();
        TransactionGuard guard(db);
        for (TWebapi_DownloadResponse &record : records)
            record.ftimestamp = Webapi_GetTimeStamp();
        storeDownloaded(records);
        guard.commit();
    }
    // stored is false because these payloads have no cusres_webapi row to mark.
    for (const QString &transactionId : std::as_const(unstorable))
        refuse(transactionId, {},
            QStringLiteral("the download log cannot hold its transaction id, document type or "
                           "content"),
            {}, false);
    // The reply to the update post is not read.
    const auto taken = [&](const QString &transactionId) {
        json update;
        update["accessCode"] = utf8(m_accessCode);
        update["transactionId"] = utf8(transactionId);
        update["transactionStatus"] = "DOWNLOADED";
        http().post(m_updateUrl, toJson(update));
    };
    // Every stored payload counts as downloaded, including one that storeDownloaded skipped as
    // already present.
    for (const TWebapi_DownloadResponse &record : std::as_const(records)) {
        taken(record.ftransactionId);
        ++m_lastReceipt.downloaded;
    }
    for (const QString &transactionId : std::as_const(unstorable))
        taken(transactionId);
    return true;
}

// Inserts run in chunks of 100 rows with 11 bound values each, which is at most 1100 parameters
// per statement. For example, 250 payloads make chunks of 100, 100 and 50. A transaction id
// already in the table, or repeated in the chunk, is skipped. Later chunks see the rows that
// earlier chunks inserted on the same connection.
void WebApiRoute::storeDownloaded(const QList<TWebapi_DownloadResponse> &payloads)
{
    static const QStringList columns = { QStringLiteral("faccesscode"), QStringLiteral("fres_code"),
        QStringLiteral("fres_desc"), QStringLiteral("fpayloaditem"), QStringLiteral("ftransactionid"),
        QStringLiteral("ftransactionid2"), QStringLiteral("fdocumenttype"), QStringLiteral("fpayloadcontent"),
        QStringLiteral("fcontenttype"), QStringLiteral("fispayloadcompress"), QStringLiteral("ftimestamp") };
    constexpr qsizetype rowsPerStatement = 100;
    const QSqlDatabase db = exchangeDb();
    for (qsizetype first = 0; first < payloads.size(); first += rowsPerStatement) {
        const QList<TWebapi_DownloadResponse> chunk = payloads.mid(first, rowsPerStatement);
        // A payload stored before, whose update did not reach the service, is not stored twice.
        QVariantMap params;
        QStringList holders;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            holders << QStringLiteral(":t%1").arg(i);
            params.insert(QStringLiteral("t%1").arg(i), chunk[i].ftransactionId);
        }
        QSet<QString> stored;
        QSqlQuery known = Sql::exec(db,
            QStringLiteral("SELECT ftransactionid FROM cusres_webapi WHERE ftransactionid IN (%1)")
                .arg(holders.join(u',')),
            params);
        while (known.next())
            stored.insert(known.value(0).toString());

        params.clear();
        QStringList rows;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            const TWebapi_DownloadResponse &payload = chunk[i];
            if (stored.contains(payload.ftransactionId))
                continue;
            // Adding the id here stops a second copy later in the same chunk.
            stored.insert(payload.ftransactionId);
            const QVariantList values
                = { payload.faccesscode, payload.fres_code, payload.fres_desc, payload.fpayloadItem,
                      payload.ftransactionId, payload.ftransactionId2, payload.fdocumentType, payload.fpayloadContent,
                      payload.fcontentType, payload.fisPayloadCompress == u"true" ? 1 : 0, payload.ftimestamp };
            QStringList row;
            for (qsizetype c = 0; c < columns.size(); ++c) {
                // The row index i is part of every parameter name, such as faccesscode_3, so the
                // names are unique within the statement.
                const QString name = QStringLiteral("%1_%2").arg(columns[c]).arg(i);
                row << u':' + name;
                params.insert(name, values[c]);
            }
            // Every new row starts with facceptfile 0 and fupdatestatus 0, the state that both
            // passes of Webapi_GetRefnoAndFile select.
            rows << u'(' + row.join(u',') + QStringLiteral(", 0, 0)");
        }
        // When a whole chunk was already stored, no INSERT is built for it.
        if (rows.isEmpty())
            continue;
        Sql::exec(db,
            QStringLiteral("INSERT INTO cusres_webapi (%1, facceptfile, fupdatestatus) VALUES %2")
                .arg(columns.join(QStringLiteral(", ")), rows.join(QStringLiteral(", "))),
            params);
    }
}

// The naming pass fills freferenceno and fextractfilename for rows with a blank reference. The
// extraction pass writes the answers of named rows. Extraction runs only when the naming pass saw
// at least one unnamed row.
QStringList WebApiRoute::Webapi_GetRefnoAndFile()
{
    QStringList extracted;
    if (!hasRoute(m_docType))
        return extracted;
    const QSqlDatabase db = exchangeDb();
    // LIKE with a trailing "%" matches any type that begins with m_docType.
    const QString typePattern = m_docType + u'%';

    // Naming pass.
    QSqlQuery unnamed = Sql::exec(db,
        QStringLiteral("SELECT ftransactionid, fpayloadcontent FROM cusres_webapi WHERE fdocumenttype LIKE "
                       ":fdocumenttype1 AND TRIM(freferenceno) = '' AND facceptfile = 0 AND fupdatestatus = 0 "
                       "ORDER BY ftransactionid"),
        { { QStringLiteral("fdocumenttype1"), typePattern } });
    bool named = false;
    // All naming updates, and the refusals marked in the exchange database, commit together. Each
    // refusal's xmlrec row goes to m_db, outside this transaction.
    TransactionGuard namingGuard(db);
    while (unnamed.next()) {
        if (!named)
            status(m_docType + QStringLiteral(":Extract Cusres File..."));
        named = true;
        const QString transactionId = unnamed.value(0).toString();
        const QString key = transactionKey(transactionId);
        const WebApiArchive archive(decodePayload(unnamed.value(1).toString()));
        const Naming name = nameOf(archive.firstMemberName(), key);
        // The row keeps its blank reference, so the next naming pass selects it again.
        if (name.member.isEmpty())
            continue; // no archive: named again at the next receive
        if (const QString problem = namingProblem(name); !problem.isEmpty()) {
            // The mark of -1 keeps both queries from ever selecting this row again.
            refuse(transactionId, name.referenceNo, problem);
            continue;
        }
        Sql::exec(db,
            QStringLiteral("UPDATE cusres_webapi SET fextractfilename = :fextractfilename, freferenceno = "
                           ":freferenceno WHERE ftransactionid = :ftransactionid"),
            { { QStringLiteral("fextractfilename"), name.extractName },
                { QStringLiteral("freferenceno"), name.referenceNo },
                { QStringLiteral("ftransactionid"), transactionId } });
    }
    namingGuard.commit();
    if (!named)
        return extracted;

    // Extraction pass: answers of this workstation's mailboxes whose manifest exists.
    WebApiCondition mailboxes = Webapi_GetMailBOX();
    // Webapi_GetMailBOX gives a condition with its own parameters. The document type pattern is
    // added to that same map for the query below.
    mailboxes.params.insert(QStringLiteral("fdocumenttype1"), typePattern);
    QSqlQuery pending = Sql::exec(db,
        QStringLiteral("SELECT ftransactionid, fpayloadcontent FROM cusres_webapi WHERE fdocumenttype LIKE "
                       ":fdocumenttype1 AND %1 AND facceptfile = 0 AND fupdatestatus = 0 ORDER BY ftransactionid")
            .arg(mailboxes.sql),
        mailboxes.params);
    const QDir receive(m_job.receiveFolder);
    // Each answer is written under a temporary name; once all are made
    // durable with one flush they take their names. An answer that cannot
    // be written or renamed is refused on its own.
    struct Written
    {
        QString transactionId;
        QString referenceNo;
        QString part;
        QString target;
    };
    QList<Written> written; // parts not renamed yet
    QSet<QString> taken;
    const auto cannotWrite = QStringLiteral("its answer cannot be written");
    try {
        while (pending.next()) {
            const QString transactionId = pending.value(0).toString();
            const WebApiArchive archive(decodePayload(pending.value(1).toString()));
            const Naming naming = nameOf(archive.firstMemberName(), transactionKey(transactionId));
            if (const QString problem = namingProblem(naming); !problem.isEmpty()) {
                refuse(transactionId, naming.referenceNo, problem);
                continue;
            }
            const QString target = receive.filePath(naming.extractName);
            // A reference with no manifest yet leaves the row as it is for a later receive. A
            // second row aiming at the same target waits likewise, so an earlier answer is never
            // overwritten.
            if (!Webapi_CheckRefno(naming.referenceNo) || taken.contains(target))
                continue;
            QByteArray answer;
            try {
                answer = archive.readFirstMember(maxAnswerBytes);
            } catch (const FileError &error) {
                // Damaged or too large: refused, so that it holds up no other answer.
                refuse(
                    transactionId, naming.referenceNo, QStringLiteral("its archive cannot be read"), error.message());
                continue;
            }
            const QString part = target + QStringLiteral(".part");
            try {
                // A regular file left by a killed run goes; a link there refuses the answer.
                const QFileInfo stale(part);
                if (!stale.isSymLink() && stale.isFile())
                    QFile::remove(part);
                WriteNewFileNoFollow(part, answer);
            } catch (const FileError &error) {
                refuse(transactionId, naming.referenceNo, cannotWrite, error.message());
                continue;
            }
            taken.insert(target);
            written.append({ transactionId, naming.referenceNo, part, target });
        }
        QStringList parts;
        for (const Written &file : std::as_const(written))
            parts << file.part;
        // One flush makes all parts durable before any of them is renamed, so no answer appears
        // under its final name unflushed.
        SyncWrittenFiles(parts);
        while (!written.isEmpty()) {
            // takeFirst keeps written limited to the parts not yet renamed. On an exception the
            // catch below removes only those, and answers already renamed stay.
            const Written file = written.takeFirst();
            try {
                MoveFileNoFollow(file.part, file.target, true);
            } catch (const FileError &error) {
                QFile::remove(file.part);
                refuse(file.transactionId, file.referenceNo, cannotWrite, error.message());
                continue;
            }
            extracted << file.target;
        }
    } catch (const CoreError &) {
        for (const Written &file : std::as_const(written))
            QFile::remove(file.part);
        throw;
    }
    return extracted;
}

void WebApiRoute::refuse(
    const QString &transactionId, const QString &referenceNo, const QString &reason, const QString &detail, bool stored)
{
    // With stored false, only the log and status are written, because no exchange row exists.
    if (stored)
        Sql::exec(exchangeDb(),
            QStringLiteral(
                "UPDATE cusres_webapi SET facceptfile = :facceptfile WHERE ftransactionid = :ftransactionid"),
            { { QStringLiteral("facceptfile"), refusedMark }, { QStringLiteral("ftransactionid"), transactionId } });
    WriteXmlRec(m_db,
        { m_docType, fitsLog(referenceNo, logReferenceLength) ? referenceNo : QString(), m_job.userLogin, m_job.box,
            refusedStatus + reason });
    // The id shown and kept in m_lastReceipt.refused is cut to 255 characters.
    const QString shown = transactionId.left(logColumnLength);
    status(QStringLiteral("%1:Refused payload %2: %3").arg(m_docType, shown, detail.isEmpty() ? reason : detail));
    m_lastReceipt.refused << shown;
}

void WebApiRoute::Webapi_UpAcceptfile(const QString &extractedFileName)
{
    // Every row with this extract name gets facceptfile 1, and neither pass of
    // Webapi_GetRefnoAndFile selects such rows again.
    Sql::exec(exchangeDb(),
        QStringLiteral(
            "UPDATE cusres_webapi SET facceptfile = :facceptfile WHERE fextractfilename = :fextractfilename"),
        { { QStringLiteral("facceptfile"), 1 }, { QStringLiteral("fextractfilename"), extractedFileName } });
    status({});
}

int WebApiRoute::Webapi_Updatestatus()
{
    // The cutoff is 7 days before today, as yyyyMMdd. The text comparison keeps any value that
    // begins with the cutoff day or a later day. A 17-digit timestamp from the cutoff day sorts
    // above the 8-digit cutoff, so it stays.
    const QString before = Clock::now().date().addDays(-7).toString(QStringLiteral("yyyyMMdd"));
    // By the date its transaction id begins with, or else by the day it was downloaded.
    QSqlQuery query = Sql::exec(exchangeDb(),
        QStringLiteral(
            "DELETE FROM cusres_webapi WHERE ftransactionid2 < :ftransactionid2 OR ftimestamp < :ftimestamp"),
        { { QStringLiteral("ftransactionid2"), before }, { QStringLiteral("ftimestamp"), before } });
    status({});
    return query.numRowsAffected();
}

bool WebApiRoute::Webapi_CheckRefno(const QString &referenceNo) const
{
    // A blank reference gives false without a query.
    if (referenceNo.trimmed().isEmpty())
        return false;
    return Sql::scalar(m_db, QStringLiteral("SELECT 1 FROM cmanhead WHERE idrefno = :idrefno LIMIT 1"),
        { { QStringLiteral("idrefno"), referenceNo } })
        .isValid();
}

WebApiCondition WebApiRoute::Webapi_GetMailBOX() const
{
    WebApiCondition condition;
    QStringList terms;
    // Each mailbox id becomes a prefix: references that begin with any of them match.
    QSqlQuery boxes = Sql::exec(m_db, QStringLiteral("SELECT idbox FROM ediuser ORDER BY idbox"));
    while (boxes.next()) {
        QString prefix = boxes.value(0).toString();
        // "!" is doubled first, so the escapes added for "%" and "_" are not doubled again. For
        // example, box "A_1%" gives the pattern "A!_1!%%".
        prefix.replace(u'!', QStringLiteral("!!"))
            .replace(u'%', QStringLiteral("!%"))
            .replace(u'_', QStringLiteral("!_"));
        const QString name = QStringLiteral("mailbox%1").arg(terms.size());
        terms << QStringLiteral("freferenceno LIKE :%1 ESCAPE '!'").arg(name);
        condition.params.insert(name, prefix + u'%');
    }
    // With no mailboxes, "(1 = 0)" matches nothing, and the extraction pass selects no rows.
    condition.sql = terms.isEmpty() ? QStringLiteral("(1 = 0)") : u'(' + terms.join(QStringLiteral(" OR ")) + u')';
    return condition;
}

/*
 * Applies the customs answer files waiting in the receive folder to the database, then moves each
 * one out of the way. run() lists RC and passes each file name to processFile(). processFile()
 * reads the file within maxBytes, hashes its name and content into a key, and sends it down one of
 * three routes: applyErrorDocument(), applyAnswers() or malformed(). Both apply routes do their
 * writes inside RunUnitOfWork and check cusresrec for the key before writing, so a file that was
 * already applied is only moved. Statements is prepared once on m_db and reused for the whole run,
 * and moveTo() relocates a file only after its writes are done.
 */
#include "exchange/AnswerProcessing.h"

#include "Clock.h"
#include "CoreError.h"
#include "LimitedFile.h"
#include "NoFollowFiles.h"
#include "db/NativeStatement.h"
#include "db/UnitOfWork.h"
#include "exchange/XmlRecLog.h"
#include "manifest/ManifestStatus.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace {

// Accept types (CMAA, CAMA) map to the accepted status and reject types (CMAR, CAMR) to the
// rejected one; CAMA and CAMR are the cancellations.
const QString manifestAccept = QStringLiteral("CMAA");
const QString manifestReject = QStringLiteral("CMAR");
const QString cancelAccept = QStringLiteral("CAMA");
const QString cancelReject = QStringLiteral("CAMR");
const QString &accepted = ManifestStatus::Accepted;
const QString &rejected = ManifestStatus::Rejected;
// idxmltype of the log row of a file that cannot be read.
const QString answerDocumentType = QStringLiteral("CMAN");

// The mark has no "<", so it matches both the opening and the closing tag, with or without a
// namespace prefix.
const QByteArray errorMessageMark = QByteArrayLiteral("ErrorMessage>");
// These trading-partner codes make a file an error document even when it has no ErrorMessage
// element.
const QByteArray senderInvalid = QByteArrayLiteral("<errorCode>Trading Partner _SENDER_INVALID_PROVIDER</errorCode>");
const QByteArray receiverNotFound = QByteArrayLiteral("<errorCode>Trading Partner _RECEIVER_NOT_FOUND</errorCode>");

// Server errors of a value the tables cannot hold: the file cannot be applied as it is.
constexpr int unstorableText = 1366;
constexpr int textTooLong = 1406;
// Raised when a row with the same key is inserted twice, which applyAnswers and applyErrorDocument
// treat as a file already recorded by another run.
constexpr int duplicateKey = 1062;

// The first mark found wins. A document holding both ERR_PKI and the sender-invalid code reads as
// "PKI ERROR", and one holding none of the marks still reads as "XML FORMAT ERROR".
QString errorTextOf(const QByteArray &content)
{
    if (content.contains("<ErrorType>ERR_TRANS</ErrorType>") || content.contains("<ErrorType>ERR_TP</ErrorType>"))
        return QStringLiteral("XML FORMAT ERROR");
    if (content.contains("<ErrorType>ERR_PKI</ErrorType>"))
        return QStringLiteral("PKI ERROR");
    if (content.contains(senderInvalid))
        return QStringLiteral("SENDER INVALID PROVIDER");
    if (content.contains(receiverNotFound))
        return QStringLiteral("RECEIVER NOT FOUND");
    return QStringLiteral("XML FORMAT ERROR");
}

// The key of a received file: its name and content.
QString fileKey(const QString &fileName, const QByteArray &content)
{
    // The NUL byte between name and content keeps the two fields apart in the hash. A renamed copy
    // of the same file therefore gets a different key, and the result is 64 hex characters.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(fileName.toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(content);
    return QString::fromLatin1(hash.result().toHex());
}

// Empty text rather than NULL, as the answer holds it.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The cmanhead row of a reference number; preArrival is true only when idmsgfnindex is not NULL
// and its text reads as 0.
struct Head
{
    bool preArrival = false; // idmsgfnindex 0
    QString storedControl; // idreceivedcontrol
};

// The header's values of an answer; its time stamp reads yyyy-MM-ddTHH:mm:ss.
ManifestStatus::Answer answerValues(const TCusresMSG &r)
{
    // When the stamp has no "T", t is -1: date comes out empty and mid(0, 8) takes the first eight
    // characters of the whole stamp. Otherwise the date gets "/" instead of "-" and the time is
    // the eight characters after the "T".
    const qsizetype t = r.Timestamp.indexOf(u'T');
    const QString date = t < 0 ? QString() : r.Timestamp.left(t).replace(u'-', u'/');
    return { r.DocumentNo, r.ReceivedControlNo, date, r.Timestamp.mid(t + 1, 8) };
}

} // namespace

// Checks the raw bytes anywhere in the file, which is why processFile calls it before the XML
// parser ever sees the file.
bool IsErrorDocument(const QByteArray &content)
{
    return content.contains(errorMessageMark) || content.contains(senderInvalid) || content.contains(receiverNotFound);
}

QString ErrorDocumentReference(const QByteArray &content)
{
    static const QByteArray mark = QByteArrayLiteral("<ReferenceNo>");
    const qsizetype at = content.indexOf(mark);
    if (at < 0)
        return {};
    // 52 bytes are enough for 13 characters even if each takes the full four bytes of UTF-8; the
    // cut to 13 characters happens after the line end is dropped.
    QString text = QString::fromUtf8(content.mid(at + mark.size(), 13 * 4));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\r' || text.at(i) == u'\n') {
            text.truncate(i);
            break;
        }
    }
    return text.left(13);
}

// The statements of a run, prepared once on its connection and run through
// the client library: each execution is one round trip.
class AnswerProcessing::Statements
{
public:
    // Each statement is prepared once here, and every query method reads its rows and then calls
    // finish() before the same statement runs again.
    explicit Statements(const QSqlDatabase &db)
        : m_recorded(db, QStringLiteral("SELECT idanswerindex FROM cusresrec WHERE idanswerfile = ?"))
        , m_head(db, QStringLiteral("SELECT idmsgfnindex, idreceivedcontrol FROM cmanhead WHERE idrefno = ?"))
        , m_insert(db,
              QStringLiteral("INSERT INTO cusresrec (idmessagetype, idreferenceno, idtimestamp, idreceivedcontrolno, "
                             "idlocalport, idlocalporttype, iddocnumber, idmessage, iderrorcode, idstatus, "
                             "idanswerfile, idanswerindex) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"))
        , m_downloaded(db,
              QStringLiteral("SELECT freferenceno FROM cusres_webapi WHERE fextractfilename = ? AND facceptfile = 0 "
                             "AND fupdatestatus = 0 ORDER BY ftransactionid LIMIT 1"))
        , m_status(db)
    {
    }

    // The places in the file of the answers recorded under key.
    QSet<int> recorded(const QString &key)
    {
        m_recorded.execute({ key });
        QSet<int> indexes;
        while (m_recorded.next())
            indexes.insert(m_recorded.text(0).toInt());
        m_recorded.finish();
        return indexes;
    }
    std::optional<Head> head(const QString &referenceNo)
    {
        m_head.execute({ referenceNo });
        std::optional<Head> head;
        // Only the first row counts, and an empty optional means no manifest with that reference
        // number exists.
        if (m_head.next())
            head = Head { !m_head.isNull(0) && m_head.text(0).toInt() == 0, m_head.text(1) };
        m_head.finish();
        return head;
    }
    void insert(const TCusresMSG &r, const QString &status, const QString &key, int index)
    {
        // The twelve values are bound in the column order of the INSERT; the place in the file is
        // written as decimal text.
        m_insert.run({ r.messageType, r.referenceNo, r.Timestamp, r.ReceivedControlNo, r.LocalPort, r.localPortType,
            r.DocumentNo, r.aMessage, r.ErrorCode, status, key, QString::number(index) });
    }
    ManifestStatus &status() { return m_status; }
    // freferenceno of the download log row that the file was extracted from.
    QString downloadedReference(const QString &fileName)
    {
        m_downloaded.execute({ fileName });
        // The oldest transaction for this file that is neither accepted nor updated wins; the
        // result is empty when there is none.
        const QString reference = m_downloaded.next() ? m_downloaded.text(0) : QString();
        m_downloaded.finish();
        return reference;
    }

private:
    NativeStatement m_recorded, m_head, m_insert, m_downloaded;
    ManifestStatus m_status;
};

AnswerProcessing::AnswerProcessing(const QSqlDatabase &db, AnswerProcessingJob job, Callbacks callbacks)
    : m_db(db)
    , m_job(std::move(job))
    , m_callbacks(std::move(callbacks))
{
}

AnswerProcessing::~AnswerProcessing() = default;

// Worked cases: "12345" is cut to "1234" and stays "1234"; "-7" becomes "-0007"; "-123" becomes
// "-0123"; "A12", "+3" or " 3" fail the pattern and come back unchanged.
QString AnswerProcessing::itemKey(const QString &itemNumber)
{
    const QString key = itemNumber.left(4);
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]+$"));
    if (!whole.match(key).hasMatch())
        return key;
    const int number = key.toInt();
    return (number < 0 ? QStringLiteral("-") : QString())
        + QStringLiteral("%1").arg(std::abs(number), 4, 10, QChar(u'0'));
}

QString AnswerProcessing::pathOf(const QString &fileName) const
{
    return QDir(m_job.receiveFolder).filePath(fileName);
}

QList<AnswerFileOutcome> AnswerProcessing::run()
{
    const QDir rc(m_job.receiveFolder);
    if (!rc.exists())
        throw FileError(QStringLiteral("The receive folder %1 does not exist.").arg(native(m_job.receiveFolder)));
    // The names are sorted, and the loop walks them from the end. progress() gets the count
    // already handled before each file, then total/total at the end. An exception from processFile
    // leaves run() without returning the outcomes it collected, although fileHandled has already
    // seen them.
    const QStringList names = rc.entryList({ QStringLiteral("*.xml") }, QDir::Files, QDir::Name);
    const int total = int(names.size());
    QList<AnswerFileOutcome> outcomes;
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        if (m_callbacks.progress)
            m_callbacks.progress(int(outcomes.size()), total);
        outcomes.append(processFile(names.at(i)));
        if (m_callbacks.fileHandled)
            m_callbacks.fileHandled(outcomes.back());
    }
    if (m_callbacks.progress)
        m_callbacks.progress(total, total);
    return outcomes;
}

AnswerFileOutcome AnswerProcessing::processFile(const QString &fileName)
{
    // Created lazily, so processFile can also be called on its own, without run().
    if (!m_statements)
        m_statements = std::make_unique<Statements>(m_db);
    AnswerFileOutcome outcome;
    outcome.fileName = fileName;
    const QString path = pathOf(fileName);
    QByteArray content;
    // A non-empty problem means the file could not be read or is too large. A file that is already
    // gone is counted as Vanished, with no log row and no move.
    const QString problem
        = ReadLimitedFile(path, m_job.maxBytes, content, QStringLiteral(" (AnswerMaxBytes in section XML)"));
    if (!problem.isEmpty()) {
        if (!QFileInfo::exists(path))
            outcome.kind = AnswerFileKind::Vanished;
        else
            malformed(problem, outcome);
        return outcome;
    }
    const QString key = fileKey(fileName, content);
    // Error documents are handled before parsing, so TfrmCusresXml never reads them.
    if (IsErrorDocument(content)) {
        applyErrorDocument(key, content, outcome);
        return outcome;
    }

    TfrmCusresXml reader;
    try {
        // The parser reads the file a second time under the same limit, so the file can still
        // vanish in between. The reason given has the full path swapped for the bare file name.
        reader.GetMessage2(path, m_job.maxBytes);
    } catch (const FileError &error) {
        if (!QFileInfo::exists(path))
            outcome.kind = AnswerFileKind::Vanished;
        else
            malformed(QString(error.message()).replace(native(path), fileName), outcome);
        return outcome;
    }
    // Record types other than the four are ignored, and manifestFound stays false until
    // applyAnswers sets it.
    for (const TCusresMSG &record : std::as_const(reader.MSGCusres)) {
        const QString &type = record.messageType;
        if (type == manifestAccept || type == cancelAccept)
            outcome.answers.append({ record, accepted, false });
        else if (type == manifestReject || type == cancelReject)
            outcome.answers.append({ record, rejected, false });
    }
    // A file with none of the four types gets no log row and is not moved, so every later run
    // reads it again.
    if (outcome.answers.isEmpty()) {
        outcome.kind = AnswerFileKind::NoAnswer;
        return outcome;
    }
    outcome.kind = AnswerFileKind::Answers;
    // A value the tables cannot hold turns the file into a malformed one: its answers are cleared
    // and the file goes to ERR. Any other database error propagates, and the file stays in RC.
    try {
        applyAnswers(key, outcome);
    } catch (const DatabaseError &error) {
        if (error.serverCode() != unstorableText && error.serverCode() != textTooLong)
            throw;
        outcome.answers.clear();
        malformed(error.message(), outcome);
        return outcome;
    }
    // This also holds for a repeated file, whose found flags come from the recorded indexes.
    const bool known = std::any_of(outcome.answers.cbegin(), outcome.answers.cend(),
        [](const AppliedAnswer &answer) { return answer.manifestFound; });
    if (known && m_callbacks.acceptMark)
        m_callbacks.acceptMark(fileName);
    // dealtWith is set even if the move then fails; in that case moveTo leaves place as Left with
    // a reason.
    outcome.dealtWith = true;
    moveTo(QStringLiteral("BAK"), fileName + QStringLiteral(".bak"), AnswerFilePlace::Backup, outcome);
    return outcome;
}

void AnswerProcessing::applyAnswers(const QString &key, AnswerFileOutcome &outcome)
{
    Statements &st = *m_statements;
    // For example, with three answers and recorded indexes {0, 2}, answers 0 and 2 count as found
    // and answer 1 does not.
    const auto markRecorded = [&](const QSet<int> &indexes) {
        outcome.repeated = true;
        for (qsizetype i = 0; i < outcome.answers.size(); ++i)
            outcome.answers[i].manifestFound = indexes.contains(int(i));
    };
    try {
        RunUnitOfWork(m_db, [&] {
            // If any row already carries the key, the file was applied earlier and nothing is
            // written again.
            if (const QSet<int> indexes = st.recorded(key); !indexes.isEmpty()) {
                markRecorded(indexes);
                return;
            }
            for (qsizetype i = 0; i < outcome.answers.size(); ++i) {
                AppliedAnswer &answer = outcome.answers[i];
                const TCusresMSG &r = answer.record;
                const QString &s = answer.status;
                const std::optional<Head> head = st.head(r.referenceNo);
                answer.manifestFound = head.has_value();
                // For an unknown manifest the answer writes no row and changes no status.
                if (!head)
                    continue;
                // The place i stored with the key lets a rerun tell which answers of the file were
                // applied.
                st.insert(r, s, key, int(i));
                ManifestStatus &status = st.status();
                const QString &refNo = r.referenceNo;
                const auto headAnswer = [&] {
                    const ManifestStatus::Answer values = answerValues(r);
                    if (s == rejected)
                        status.rejected(refNo, values);
                    else
                        status.accepted(refNo, values);
                };
                // The branch order decides the status change. Cancellations come first, whatever
                // their status. Next come rejects, then accepts that carry a control number (all
                // items). After that come pre-arrival manifests and manifests with no stored
                // control (one item each). An accept without a control number on a manifest that
                // has one writes only the cusresrec row.
                if (r.messageType == cancelAccept || r.messageType == cancelReject) {
                    status.cancelled(refNo, s);
                } else if (s == rejected) {
                    headAnswer();
                    status.itemEntered(refNo, itemKey(r.ItemNumber));
                } else if (!r.ReceivedControlNo.trimmed().isEmpty()) {
                    headAnswer();
                    status.itemsAccepted(refNo);
                } else if (head->preArrival) {
                    headAnswer();
                    status.itemEntered(refNo, itemKey(r.ItemNumber));
                } else if (head->storedControl.trimmed().isEmpty()) {
                    headAnswer();
                    status.itemAccepted(refNo, itemKey(r.ItemNumber));
                }
            }
        });
    } catch (const DatabaseError &error) {
        // Another run recorded the same file first.
        if (error.serverCode() != duplicateKey)
            throw;
        // The recorded places are read again after the failed unit of work, to report what the
        // other run wrote.
        markRecorded(st.recorded(key));
    }
}

void AnswerProcessing::applyErrorDocument(const QString &key, const QByteArray &content, AnswerFileOutcome &outcome)
{
    Statements &st = *m_statements;
    outcome.kind = AnswerFileKind::ErrorDocument;
    outcome.errorText = errorTextOf(content);
    // The download log decides the reference first; the file's own <ReferenceNo> is the fallback.
    outcome.referenceNo = st.downloadedReference(outcome.fileName).trimmed();
    if (outcome.referenceNo.isEmpty())
        outcome.referenceNo = ErrorDocumentReference(content);
    const QString &r = outcome.referenceNo;
    try {
        RunUnitOfWork(m_db, [&] {
            outcome.repeated = !st.recorded(key).isEmpty();
            // A repeated file counts as found without looking up cmanhead again.
            outcome.manifestFound = outcome.repeated || st.head(r).has_value();
            if (outcome.repeated || !outcome.manifestFound)
                return;
            // text() turns a missing type into an empty string instead of NULL.
            const QString documentType = m_job.downloadTypes.value(outcome.fileName, m_job.documentType);
            WriteXmlRec(m_db, { text(documentType), r, m_job.userLogin, m_job.box, outcome.errorText });
            TCusresMSG row;
            row.messageType = manifestReject;
            row.referenceNo = r;
            // The stamp uses the same yyyy-MM-ddTHH:mm:ss form that answerValues splits.
            row.Timestamp = Clock::now().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
            row.aMessage = outcome.errorText;
            // An error document gives a single row, so its place is always 0.
            st.insert(row, rejected, key, 0);
            st.status().rejected(r);
        });
    } catch (const DatabaseError &error) {
        if (error.serverCode() != duplicateKey)
            throw;
        // The other run applied the file, so it is still moved to ERR and marked.
        outcome.repeated = outcome.manifestFound = true;
    }
    // For an unknown manifest the file is deleted, with no accept mark and dealtWith left false. A
    // file that is already gone also counts as Deleted; a file that cannot be removed stays Left
    // with a reason.
    if (!outcome.manifestFound) {
        const QString path = pathOf(outcome.fileName);
        if (QFile::remove(path) || !QFileInfo::exists(path))
            outcome.place = AnswerFilePlace::Deleted;
        else
            outcome.reason = QStringLiteral("The file %1 cannot be deleted.").arg(native(path));
        return;
    }
    if (m_callbacks.acceptMark)
        m_callbacks.acceptMark(outcome.fileName);
    outcome.dealtWith = true;
    moveTo(QStringLiteral("ERR"), outcome.fileName, AnswerFilePlace::Error, outcome);
}

void AnswerProcessing::malformed(const QString &reason, AnswerFileOutcome &outcome)
{
    outcome.kind = AnswerFileKind::Malformed;
    outcome.reason = reason;
    // The log row has type CMAN and an empty reference; the file keeps its name when it moves to
    // ERR.
    WriteXmlRec(m_db,
        { answerDocumentType, QStringLiteral(""), m_job.userLogin, m_job.box,
            XmlRecText(QStringLiteral("malformed %1: %2").arg(outcome.fileName, reason)) });
    outcome.dealtWith = true;
    moveTo(QStringLiteral("ERR"), outcome.fileName, AnswerFilePlace::Error, outcome);
}

void AnswerProcessing::moveTo(
    const QString &folder, const QString &name, AnswerFilePlace place, AnswerFileOutcome &outcome)
{
    const QString from = pathOf(outcome.fileName);
    const QString to = QDir(pathOf(folder)).filePath(name);
    // exists() follows links, so a dangling symbolic link would look missing; isSymLink() keeps
    // such a link counted as present, so it is moved rather than treated as gone.
    if (!QFileInfo::exists(from) && !QFileInfo(from).isSymLink()) {
        outcome.place = AnswerFilePlace::Left; // another run moved it
        return;
    }
    try {
        // The target folder is created when needed. Any FileError here leaves the file in RC, with
        // the error message as the reason.
        MakeFolderNoFollow(pathOf(folder));
        MoveFileNoFollow(from, to, true);
    } catch (const FileError &error) {
        outcome.place = AnswerFilePlace::Left;
        outcome.reason = error.message();
        return;
    }
    outcome.place = place;
    outcome.finalPath = to;
}

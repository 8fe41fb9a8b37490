/*
 * AnswerMailBatch files customs answer mails one at a time and records them in one database step.
 * add classifies the subject and skips mails for unknown manifests. It writes XML attachments
 * under ".part" names and reads each back to check that it answers the subject's manifest. Only
 * then does it move them to the receive folder or its ERR subfolder. A mail from another sender,
 * or one with a foreign answer, is kept aside whole as ".eml". commit syncs the files, writes the
 * queued log rows and marks errored manifests; every file a batch wrote is removed when commit
 * fails or the batch is destroyed first.
 */
#include "exchange/AnswerMailStore.h"

#include "Clock.h"
#include "CoreError.h"
#include "FileSync.h"
#include "NoFollowFiles.h"
#include "db/Sql.h"
#include "db/UnitOfWork.h"
#include "exchange/AnswerProcessing.h"
#include "exchange/ReceivedMail.h"
#include "exchange/SentFiles.h"
#include "exchange/XmlRecLog.h"
#include "manifest/ManifestStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString documentType = QStringLiteral("CMAN");
// An attachment holding these bytes turns the mail into an Error answer. The change sticks, so
// later attachments also go to ERR with ErrorFormat rows.
const QByteArray errorMarker = QByteArrayLiteral("<ErrorMessage>");

// folder/<stamp><rest>, or when anything stands there or at its temporary
// name, a link included (two answers of one name in the same millisecond),
// folder/<stamp>_2_<rest>, _3_, ...; a rest that starts with "." gets
// <stamp>_2<rest>.
QString unusedPath(const QDir &folder, const QString &stamp, const QString &rest)
{
    // isSymLink also catches a dangling link, which exists() does not report. With stamp S and
    // "Sa.xml" taken, the next tries are "S_2_a.xml" and "S_3_a.xml". For ".eml" they are
    // "S_2.eml" and "S_3.eml".
    const auto taken = [](const QString &path) {
        for (const QFileInfo &info : { QFileInfo(path), QFileInfo(path + QStringLiteral(".part")) })
            if (info.exists() || info.isSymLink())
                return true;
        return false;
    };
    const QString gap = rest.startsWith(u'.') ? QString() : QStringLiteral("_");
    QString path = folder.filePath(stamp + rest);
    for (int n = 2; taken(path); ++n)
        path = folder.filePath(stamp + QStringLiteral("_%1").arg(n) + gap + rest);
    return path;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// Files written for answer mails; removed again unless kept.
class AnswerMailBatch::Files
{
public:
    // Any path not kept is removed when the owner goes, so an exception leaves none of these files
    // behind.
    ~Files()
    {
        if (!m_kept)
            removeAll();
    }
    void adopt(const QString &path) { m_paths << path; }
    QStringList paths() const { return m_paths; }
    void keep() { m_kept = true; }
    void removeAll()
    {
        for (const QString &path : std::as_const(m_paths))
            QFile::remove(path);
        m_paths.clear();
    }

private:
    QStringList m_paths;
    bool m_kept = false;
};

// An attachment written under its temporary name, to be read before it
// takes its own.
struct AnswerMailBatch::Stored
{
    QString name; // as the mail names it, made safe
    QString part; // written
    QString path; // where it goes once the mail is trusted
    QByteArray content;
};

namespace {

bool manifestExists(const QSqlDatabase &db, const QString &referenceNo)
{
    return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM cmanhead WHERE idrefno = :refno"),
               { { QStringLiteral("refno"), referenceNo } })
               .toInt()
        > 0;
}

} // namespace

AnswerMailBatch::AnswerMailBatch(AnswerMailContext context)
    : m_context(std::move(context))
    , m_files(std::make_unique<Files>())
{
}

AnswerMailBatch::~AnswerMailBatch() = default;

AnswerMailOutcome AnswerMailBatch::add(const QByteArray &raw)
{
    const ReceivedMail mail = ReceivedMail::parse(raw);
    const AnswerSubject subject = ClassifySubject(mail.subject, m_context.renamingHost);
    AnswerMailOutcome outcome;
    outcome.kind = subject.kind;
    outcome.referenceNo = subject.referenceNo;
    if (subject.kind == AnswerKind::None)
        return outcome;
    // Answers come several to a manifest: each is looked up once a batch.
    auto known = m_known.constFind(subject.referenceNo);
    if (known == m_known.cend())
        known = m_known.insert(subject.referenceNo, manifestExists(m_context.db, subject.referenceNo));
    if (!*known)
        return outcome;

    Pending pending { subject.referenceNo, {} };
    if (!m_context.site.trustsSender(mail.from, m_context.customsAddress)) {
        keepAside(raw,
            QStringLiteral("not from customs: %1")
                .arg(mail.from.isEmpty() ? QStringLiteral("no single sender address") : mail.from),
            pending, outcome);
        return outcome;
    }

    const QDir rc(m_context.rcFolder);
    if (!rc.exists())
        throw FileError(QStringLiteral("The receive folder %1 cannot be used.").arg(native(rc.path())));
    MakeFolderNoFollow(rc.filePath(QStringLiteral("ERR")));
    const QDir err(rc.filePath(QStringLiteral("ERR")));

    Files parts; // written under their temporary names
    QList<Stored> stored;
    int notStored = 0;
    // One row a part, as many as an ordinary mail has and no more.
    const qsizetype maxRows = qsizetype(m_context.site.maxAttachments) + 1;
    for (const ReceivedPart &part : mail.parts) {
        if (part.attachment && outcome.kind != AnswerKind::Acknowledgement) {
            const QString name = SafeAttachmentName(part.fileName);
            if (!name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive)
                || stored.size() >= m_context.site.maxAttachments) {
                ++notStored;
                continue;
            }
            // If this throws, the mail's .part files are removed by the destructor of parts.
            if (part.content.size() > m_context.maxPartBytes)
                throw FileError(QStringLiteral("The attachment %1 of the answer for %2 is larger than %3 bytes.")
                                    .arg(name, subject.referenceNo)
                                    .arg(m_context.maxPartBytes));
            if (part.content.contains(errorMarker))
                outcome.kind = AnswerKind::Error;
            const QString path
                = unusedPath(outcome.kind == AnswerKind::Receipt ? rc : err, FileTimeStamp(Clock::now()), name);
            // Writing under .part first means no file stands under its final name until the mail
            // has passed untrusted.
            const QString partPath = path + QStringLiteral(".part");
            WriteNewFileNoFollow(partPath, part.content);
            parts.adopt(partPath);
            stored.append({ name, partPath, path, part.content });
        }
        if (pending.statuses.size() >= maxRows)
            continue;
        if (outcome.kind == AnswerKind::Receipt)
            pending.statuses << XmlRecStatus::Receive;
        else if (outcome.kind == AnswerKind::Error)
            pending.statuses << XmlRecStatus::ErrorFormat;
    }
    // An untrusted mail loses its written parts and its Error marking. The subject's kind is
    // reported, and the whole raw mail is kept aside.
    if (const QString reason = untrusted(stored, subject.referenceNo); !reason.isEmpty()) {
        parts.removeAll();
        outcome.kind = subject.kind;
        keepAside(raw, reason, pending, outcome);
        return outcome;
    }
    if (notStored > 0)
        pending.statuses << QStringLiteral("%1 attachment(s) not stored").arg(notStored);
    if (outcome.kind == AnswerKind::Acknowledgement)
        pending.statuses << XmlRecStatus::Process;

    // If a move throws, parts removes the .part files not yet moved and files removes those
    // already moved. After keep, m_files owns the final paths until commit.
    Files files;
    for (const Stored &file : std::as_const(stored)) {
        MoveFileNoFollow(file.part, file.path, false);
        files.adopt(file.path);
    }
    parts.keep(); // moved away: nothing stands under those names that is ours
    files.keep();
    for (const QString &path : files.paths())
        m_files->adopt(path);
    m_pending.append(pending);
    outcome.storedFiles = files.paths();
    outcome.answersArrived = pending.statuses.contains(XmlRecStatus::Receive);
    outcome.remove = true;
    return outcome;
}

QString AnswerMailBatch::untrusted(const QList<Stored> &stored, const QString &referenceNo) const
{
    // As the database compares reference numbers.
    const auto other = [&referenceNo](const QString &named) {
        // " ab12 " and "AB12" name the same manifest.
        return named.trimmed().compare(referenceNo.trimmed(), Qt::CaseInsensitive) != 0;
    };
    for (const Stored &file : stored) {
        // Read as the processing will read it.
        if (IsErrorDocument(file.content)) {
            // An error document that names no reference is let through.
            const QString named = ErrorDocumentReference(file.content);
            if (!named.isEmpty() && other(named))
                return QStringLiteral("error document for %1 under subject %2").arg(named.trimmed(), referenceNo);
            continue;
        }
        TfrmCusresXml reader;
        try {
            reader.GetMessage2(file.part, m_context.maxAnswerBytes);
        } catch (const FileError &error) {
            // The temporary path in the parser's message is replaced by the attachment's name.
            return QString(error.message()).replace(native(file.part), file.name);
        }
        if (reader.MSGCusres.isEmpty())
            return QStringLiteral("%1 holds no answer").arg(file.name);
        for (const TCusresMSG &record : std::as_const(reader.MSGCusres))
            if (other(record.referenceNo))
                return QStringLiteral("answer for %1 under subject %2").arg(record.referenceNo.trimmed(), referenceNo);
    }
    return {};
}

void AnswerMailBatch::keepAside(
    const QByteArray &raw, const QString &reason, Pending &pending, AnswerMailOutcome &outcome)
{
    // The mail is refused before anything is written, and nothing is queued.
    if (m_context.quarantineFolder.isEmpty())
        throw FileError(QStringLiteral("The mail for %1 is not trusted (%2) and there is no folder to keep it aside.")
                            .arg(pending.referenceNo, XmlRecText(reason)));
    MakeFolderNoFollow(m_context.quarantineFolder);
    const QString path
        = unusedPath(QDir(m_context.quarantineFolder), FileTimeStamp(Clock::now()), QStringLiteral(".eml"));
    WriteNewFileNoFollow(path, raw);
    // The batch owns this file, so a failed commit or a dropped batch removes the kept copy as
    // well.
    m_files->adopt(path);
    outcome.reason = XmlRecText(reason);
    outcome.keptAside = path;
    outcome.remove = true;
    // The reason replaces any rows gathered so far and becomes the mail's only row.
    pending.statuses = QStringList { outcome.reason };
    m_pending.append(pending);
}

void AnswerMailBatch::commit()
{
    if (m_pending.isEmpty())
        return;
    try {
        // The files are synced before the rows that point to them are written.
        SyncWrittenFiles(m_files->paths());
        QList<XmlRecEntry> rows;
        QStringList failed; // manifests whose answers are errors
        for (const Pending &mail : std::as_const(m_pending)) {
            for (const QString &status : mail.statuses)
                rows.append({ documentType, mail.referenceNo, m_context.userLogin, m_context.box, status });
            // failed holds each reference at most once, so a manifest with several error mails is
            // marked once.
            if (mail.statuses.contains(XmlRecStatus::ErrorFormat) && !failed.contains(mail.referenceNo))
                failed << mail.referenceNo;
        }
        ManifestStatus status(m_context.db);
        RunUnitOfWork(m_context.db, [&] {
            WriteXmlRecs(m_context.db, rows);
            for (const QString &referenceNo : std::as_const(failed))
                status.error(referenceNo);
        });
    } catch (...) {
        m_files->removeAll();
        m_pending.clear();
        m_known.clear();
        throw;
    }
    // The written files stay. A fresh Files starts the next batch, so its own files can still be
    // removed if that batch fails.
    m_files->keep();
    m_files = std::make_unique<Files>();
    m_pending.clear();
    m_known.clear();
}

// This is a batch of one mail. If commit throws, the mail's files are removed and the exception
// passes on.
AnswerMailOutcome StoreAnswerMail(const AnswerMailContext &context, const QByteArray &raw)
{
    AnswerMailBatch batch(context);
    AnswerMailOutcome outcome = batch.add(raw);
    batch.commit();
    return outcome;
}

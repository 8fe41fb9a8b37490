#include "exchange/AnswerMailStore.h"

#include "Clock.h"
#include "CoreError.h"
#include "FileSync.h"
#include "db/Sql.h"
#include "db/UnitOfWork.h"
#include "exchange/ReceivedMail.h"
#include "exchange/SentFiles.h"
#include "exchange/XmlRecLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString documentType = QStringLiteral("CMAN");
const QByteArray errorMarker = QByteArrayLiteral("<ErrorMessage>");
// Room for the stamp and ".BAK" within the 255 bytes of a file name.
constexpr qsizetype maxNameBytes = 200;

// A file name from outside made safe to put into the receive folder: the text
// after the last "/" or "\", without control characters and without those
// that Windows refuses; "attachment" when nothing usable is left.
QString safeFileName(const QString &outside)
{
    QString name = outside.mid(std::max(outside.lastIndexOf(u'/'), outside.lastIndexOf(u'\\')) + 1);
    for (QChar &c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("<>:\"|?*").contains(c))
            c = u'_';
    name = name.trimmed();
    while (name.toUtf8().size() > maxNameBytes)
        name.remove(0, name.at(0).isHighSurrogate() ? 2 : 1);
    if (name.isEmpty() || name.count(u'.') == name.size())
        return QStringLiteral("attachment");
    return name;
}

// folder/name, or when a file stands there (two answers of one name in the
// same millisecond) folder/<stamp>_2_<name>, _3_, ...
QString unusedPath(const QDir &folder, const QString &stampedName, qsizetype stampLength)
{
    QString path = folder.filePath(stampedName);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(
            stampedName.left(stampLength) + QStringLiteral("_%1_").arg(n) + stampedName.mid(stampLength));
    return path;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Written under a temporary name and renamed, so that no half file ever
// stands under the answer's name; made durable by the batch's commit.
void writeFile(const QString &path, const QByteArray &content)
{
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
    const QString problem = file.errorString();
    file.close();
    if (!written || !QFile::rename(part, path)) {
        QFile::remove(part);
        throw FileError(QStringLiteral("The received file %1 cannot be written.").arg(native(path)), problem);
    }
}

} // namespace

// Files written for answer mails; removed again unless kept.
class AnswerMailBatch::Files
{
public:
    ~Files()
    {
        if (!m_kept)
            for (const QString &path : std::as_const(m_paths))
                QFile::remove(path);
    }
    void write(const QString &path, const QByteArray &content)
    {
        writeFile(path, content);
        m_paths << path;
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

    const QDir rc(m_context.rcFolder);
    const QDir err(rc.filePath(QStringLiteral("ERR")));
    if (!rc.exists() || !err.mkpath(QStringLiteral(".")))
        throw FileError(QStringLiteral("The receive folder %1 cannot be used.").arg(native(rc.path())));

    Files stored;
    Pending pending { subject.referenceNo, {} };
    for (const ReceivedPart &part : mail.parts) {
        if (part.attachment) {
            const QString stamp = FileTimeStamp(Clock::now());
            const QString name = stamp + safeFileName(part.fileName);
            if (part.content.size() > m_context.maxPartBytes)
                throw FileError(QStringLiteral("The attachment %1 of the answer for %2 is larger than %3 bytes.")
                                    .arg(name, subject.referenceNo)
                                    .arg(m_context.maxPartBytes));
            if (part.content.contains(errorMarker))
                outcome.kind = AnswerKind::Error;
            if (outcome.kind == AnswerKind::Receipt)
                stored.write(unusedPath(rc, name, stamp.size()), part.content);
            else if (outcome.kind == AnswerKind::Error)
                stored.write(unusedPath(err, name, stamp.size()), part.content);
        }
        if (outcome.kind == AnswerKind::Receipt)
            pending.statuses << XmlRecStatus::Receive;
        else if (outcome.kind == AnswerKind::Error)
            pending.statuses << XmlRecStatus::ErrorFormat;
    }
    if (outcome.kind == AnswerKind::Acknowledgement)
        pending.statuses << XmlRecStatus::Process;

    stored.keep();
    for (const QString &path : stored.paths())
        m_files->adopt(path);
    m_pending.append(pending);
    outcome.storedFiles = stored.paths();
    outcome.answersArrived = pending.statuses.contains(XmlRecStatus::Receive);
    outcome.remove = true;
    return outcome;
}

void AnswerMailBatch::commit()
{
    if (m_pending.isEmpty())
        return;
    try {
        SyncWrittenFiles(m_files->paths());
        QList<XmlRecEntry> rows;
        QStringList failed; // manifests whose answers are errors
        for (const Pending &mail : std::as_const(m_pending)) {
            for (const QString &status : mail.statuses)
                rows.append({ documentType, mail.referenceNo, m_context.userLogin, m_context.box, status });
            if (mail.statuses.contains(XmlRecStatus::ErrorFormat) && !failed.contains(mail.referenceNo))
                failed << mail.referenceNo;
        }
        RunUnitOfWork(m_context.db, [&] {
            WriteXmlRecs(m_context.db, rows);
            for (const QString &referenceNo : std::as_const(failed))
                Sql::exec(m_context.db, QStringLiteral("UPDATE cmanhead SET idstatus = 'E' WHERE idrefno = :refno"),
                    { { QStringLiteral("refno"), referenceNo } });
        });
    } catch (...) {
        m_files->removeAll();
        m_pending.clear();
        m_known.clear();
        throw;
    }
    m_files->keep();
    m_files = std::make_unique<Files>();
    m_pending.clear();
    m_known.clear();
}

AnswerMailOutcome StoreAnswerMail(const AnswerMailContext &context, const QByteArray &raw)
{
    AnswerMailBatch batch(context);
    AnswerMailOutcome outcome = batch.add(raw);
    batch.commit();
    return outcome;
}

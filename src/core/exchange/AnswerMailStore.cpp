#include "exchange/AnswerMailStore.h"

#include "Clock.h"
#include "CoreError.h"
#include "LimitedFile.h"
#include "db/Sql.h"
#include "db/UnitOfWork.h"
#include "exchange/ReceivedMail.h"
#include "exchange/SentFiles.h"
#include "exchange/XmlRecLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

void writeFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw FileError(
            QStringLiteral("The received file %1 cannot be written.").arg(native(path)), file.errorString());
}

// Writes the files of one mail; removes them again unless kept.
class StoredFiles
{
public:
    ~StoredFiles()
    {
        if (!m_kept)
            for (const QString &path : std::as_const(m_paths))
                QFile::remove(path);
    }
    void write(const QString &path, const QByteArray &content)
    {
        m_paths << path;
        writeFile(path, content);
    }
    QStringList paths() const { return m_paths; }
    void keep() { m_kept = true; }

private:
    QStringList m_paths;
    bool m_kept = false;
};

// Saves the part as a ".BAK" file and reads it back: whether it holds the error marker.
bool holdsErrorMessage(const QString &bakPath, const QByteArray &content, qint64 maxBytes)
{
    writeFile(bakPath, content);
    QByteArray readBack;
    const QString problem = ReadLimitedFile(bakPath, maxBytes, readBack);
    QFile::remove(bakPath);
    if (!problem.isEmpty())
        throw FileError(QStringLiteral("The received file %1 cannot be read back: %2.").arg(native(bakPath), problem));
    return readBack.contains(errorMarker);
}

bool manifestExists(const QSqlDatabase &db, const QString &referenceNo)
{
    return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM cmanhead WHERE idrefno = :refno"),
               { { QStringLiteral("refno"), referenceNo } })
               .toInt()
        > 0;
}

} // namespace

AnswerMailOutcome StoreAnswerMail(const AnswerMailContext &context, const QByteArray &raw)
{
    const ReceivedMail mail = ReceivedMail::parse(raw);
    const AnswerSubject subject = ClassifySubject(mail.subject, context.renamingHost);
    AnswerMailOutcome outcome;
    outcome.kind = subject.kind;
    outcome.referenceNo = subject.referenceNo;
    if (subject.kind == AnswerKind::None || !manifestExists(context.db, subject.referenceNo))
        return outcome;

    const QDir rc(context.rcFolder);
    const QDir err(rc.filePath(QStringLiteral("ERR")));
    if (!rc.exists() || !err.mkpath(QStringLiteral(".")))
        throw FileError(QStringLiteral("The receive folder %1 cannot be used.").arg(native(rc.path())));

    StoredFiles stored;
    QStringList statuses; // one log row each
    for (const ReceivedPart &part : mail.parts) {
        if (part.attachment) {
            const QString stamp = FileTimeStamp(Clock::now());
            const QString name = stamp + safeFileName(part.fileName);
            if (part.content.size() > context.maxPartBytes)
                throw FileError(QStringLiteral("The attachment %1 of the answer for %2 is larger than %3 bytes.")
                                    .arg(name, subject.referenceNo)
                                    .arg(context.maxPartBytes));
            if (holdsErrorMessage(rc.filePath(name + QStringLiteral(".BAK")), part.content, context.maxPartBytes))
                outcome.kind = AnswerKind::Error;
            if (outcome.kind == AnswerKind::Receipt)
                stored.write(unusedPath(rc, name, stamp.size()), part.content);
            else if (outcome.kind == AnswerKind::Error)
                stored.write(unusedPath(err, name, stamp.size()), part.content);
        }
        if (outcome.kind == AnswerKind::Receipt)
            statuses << XmlRecStatus::Receive;
        else if (outcome.kind == AnswerKind::Error)
            statuses << XmlRecStatus::ErrorFormat;
    }
    if (outcome.kind == AnswerKind::Acknowledgement)
        statuses << XmlRecStatus::Process;

    RunUnitOfWork(context.db, [&] {
        for (const QString &status : std::as_const(statuses))
            WriteXmlRec(context.db, { documentType, subject.referenceNo, context.userLogin, context.box, status });
        if (statuses.contains(XmlRecStatus::ErrorFormat))
            Sql::exec(context.db, QStringLiteral("UPDATE cmanhead SET idstatus = 'E' WHERE idrefno = :refno"),
                { { QStringLiteral("refno"), subject.referenceNo } });
    });
    stored.keep();
    outcome.storedFiles = stored.paths();
    outcome.answersArrived = statuses.contains(XmlRecStatus::Receive);
    outcome.remove = true;
    return outcome;
}

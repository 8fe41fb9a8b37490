/*
 * Packs one file into a ZIP for upload and reads the first member of a downloaded ZIP, both
 * through libzip, and checks member names before they become file names. create writes the archive
 * to disk and returns its bytes. An instance keeps the payload bytes with an archive opened over
 * them, and readFirstMember checks the announced size against a limit and against what is actually
 * read.
 */
#include "exchange/WebApiArchive.h"

#include "CoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <zip.h>

namespace {

QString zipError(zip_t *zip)
{
    return QString::fromUtf8(zip_strerror(zip));
}

} // namespace

QByteArray WebApiArchive::create(const QString &file, const QString &archivePath)
{
    const QString shown = QDir::toNativeSeparators(archivePath);
    // A leftover archive is removed first; ZIP_TRUNCATE would also start it empty.
    QFile::remove(archivePath);
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        throw FileError(QStringLiteral("Cannot create the archive %1").arg(shown));
    // The range 0 and -1 covers the whole file. libzip reads the file only when the archive is
    // written at zip_close.
    zip_source_t *source = zip_source_file(zip, QFile::encodeName(file).constData(), 0, -1);
    const QByteArray name = QFileInfo(file).fileName().toUtf8();
    // A failed source gives index -1, so both failures take the same path below.
    zip_int64_t index = source ? zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_GUESS) : -1;
    if (index < 0) {
        const QString reason = zipError(zip);
        // A source that zip_file_add refused still belongs to the caller and is freed here. A
        // source it accepted belongs to the archive.
        if (source)
            zip_source_free(source);
        // zip_discard drops the archive without writing it.
        zip_discard(zip);
        throw FileError(
            QStringLiteral("Cannot put %1 into the archive %2").arg(QDir::toNativeSeparators(file), shown), reason);
    }
    // Level 1 is the fastest deflate. If zip_close fails, the archive stays open and still has to
    // be discarded.
    if (zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) != 0 || zip_close(zip) != 0) {
        const QString reason = zipError(zip);
        zip_discard(zip);
        // A partly written file is removed so that no broken archive is left behind.
        QFile::remove(archivePath);
        throw FileError(QStringLiteral("Cannot write the archive %1").arg(shown), reason);
    }
    // The bytes are read back from disk, so the caller gets exactly what was written.
    QFile archive(archivePath);
    if (!archive.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot read the archive %1").arg(shown), archive.errorString());
    return archive.readAll();
}

WebApiArchive::WebApiArchive(const QByteArray &payload)
    : m_payload(payload)
{
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 the source borrows m_payload's bytes and never frees them.
    zip_source_t *source = zip_source_buffer_create(m_payload.constData(), zip_uint64_t(m_payload.size()), 0, &error);
    if (source) {
        m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        // If opening fails, the source is still the caller's and is freed here. If it succeeds,
        // the archive owns it and zip_discard in the destructor frees it.
        if (!m_zip)
            zip_source_free(source);
    }
    // Only the error object is released. A payload that fails to open leaves m_zip null and isOpen
    // false.
    zip_error_fini(&error);
}

WebApiArchive::~WebApiArchive()
{
    if (m_zip)
        zip_discard(m_zip);
}

QString WebApiArchive::firstMemberName() const
{
    // Index 0 is the first entry of the archive's directory.
    if (!m_zip || zip_get_num_entries(m_zip, 0) < 1)
        return {};
    const char *name = zip_get_name(m_zip, 0, ZIP_FL_ENC_GUESS);
    return name ? QString::fromUtf8(name) : QString();
}

QByteArray WebApiArchive::readFirstMember(qint64 maxBytes) const
{
    if (!m_zip || zip_get_num_entries(m_zip, 0) < 1)
        throw FileError(QStringLiteral("The payload holds no file."));
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Without a known size, neither the limit nor the length check below could be made.
    if (zip_stat_index(m_zip, 0, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw FileError(QStringLiteral("The payload's file cannot be read."), zipError(m_zip));
    // The check comes before allocating, so a header announcing a huge size costs no memory. With
    // maxBytes 1000, a size of 1001 is refused and 1000 passes.
    if (stat.size > zip_uint64_t(maxBytes))
        throw FileError(QStringLiteral("The payload's file is larger than the limit of %1 bytes.").arg(maxBytes));
    zip_file_t *member = zip_fopen_index(m_zip, 0, 0);
    if (!member)
        throw FileError(QStringLiteral("The payload's file cannot be read."), zipError(m_zip));
    QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
    // A short read or an error (-1) leaves read below the size, and that fails below.
    const zip_int64_t read = zip_fread(member, data.data(), stat.size);
    // One byte more than announced would mean a lying header.
    char extra = 0;
    // The extra read happens only after a full read; otherwise more stays 0 and the short read
    // alone fails.
    const zip_int64_t more = read == zip_int64_t(stat.size) ? zip_fread(member, &extra, 1) : 0;
    zip_fclose(member);
    if (read != zip_int64_t(stat.size) || more != 0)
        throw FileError(QStringLiteral("The payload's file is damaged."));
    return data;
}

QString MemberNameProblem(const QString &name, qsizetype maxLength)
{
    if (name.isEmpty())
        return QStringLiteral("is empty");
    // size counts UTF-16 code units, so a character outside the basic plane counts twice.
    if (name.size() > maxLength)
        return QStringLiteral("is longer than %1 characters").arg(maxLength);
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (const QChar c : name) {
        // Below 0x20 are the control characters, and 0x7f is DEL.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c))
            return QStringLiteral("holds a character a file name cannot");
    }
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return QStringLiteral("ends in a dot or blank");
    // The stem is the text before the first dot. Without a dot, indexOf gives -1 and left(-1)
    // keeps the whole name. "con.txt" gives "CON" and " nul .xml" gives "NUL".
    const QString stem = name.left(name.indexOf(u'.')).trimmed().toUpper();
    static const QStringList devices
        = { QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL") };
    // Exactly four characters are required, so "COM1" and "lpt9.txt" are refused and "COM10" is
    // not.
    const bool numbered = stem.size() == 4 && (stem.startsWith(u"COM") || stem.startsWith(u"LPT")) && stem[3] >= u'0'
        && stem[3] <= u'9';
    if (devices.contains(stem) || numbered)
        return QStringLiteral("is a device name");
    return {};
}

bool IsPlainMemberName(const QString &name)
{
    return MemberNameProblem(name, maxMemberNameLength).isEmpty();
}

/*
 * Tests the two file steps around a mailing. PrepareAttachment gives the path to attach and, for
 * the renaming host only, moves the signed file to a name built from the tag. MoveToSentBackup
 * moves an attachment into a BAK folder under a name stamped with the clock's time. Both throw
 * FileError for a missing file or for links in the folder or BAK. A fixed Clock makes the stamps
 * predictable, and TearDown resets it after every test.
 */
#include "exchange/SentFiles.h"
#include "Clock.h"
#include "CoreError.h"
#include "support/TestText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString tag = QStringLiteral("CMAN-A001670100001-0105551234567-ES3770079843716227979529374F5");

class SentFilesTest : public ::testing::Test
{
protected:
    void TearDown() override { Clock::setFixed({}); }

    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Returns a marker instead of failing, so a missing file shows up as a plain content mismatch.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList filesIn(const QString &folder) const
    {
        // Names are sorted, so the comparisons do not depend on directory order.
        return QDir(m_dir.filePath(folder)).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir m_dir;
};

TEST_F(SentFilesTest, AttachmentRenamedOnlyForTheRenamingHost)
{
    // When renaming, the name becomes the tag plus an extension taken from the signed name:
    // .xml.sign and .sign.xml.sign both give .xml, a space before .sign is dropped, and
    // .tar.gz.sign keeps .tar.gz.
    const struct
    {
        const char *name;
        bool renaming;
        QString expected;
    } cases[] = {
        { "CMAN_A001670100001.xml.sign", true, tag + QStringLiteral(".xml") },
        { "CMAN_A001670100001.xml.sign", false, QStringLiteral("CMAN_A001670100001.xml.sign") },
        { "CANMAN_A001670100001.sign.xml.sign", true, tag + QStringLiteral(".xml") },
        { "CMAN_A001670100001.xml .sign", true, tag + QStringLiteral(".xml") },
        { "CMAN_A001670100001.tar.gz.sign", true, tag + QStringLiteral(".tar.gz") },
        { "NODOT.sign", true, tag + QStringLiteral("NODOT") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromUtf8(c.name), "<signed/>");
        const QString attachment = PrepareAttachment(path, tag, c.renaming);
        EXPECT_EQ(str(attachment), str(m_dir.filePath(c.expected)));
        EXPECT_EQ(read(attachment), QByteArray("<signed/>"));
        // Renaming moves the file, so the signed file is gone; without renaming, the attachment is
        // the signed file itself and stays.
        EXPECT_EQ(QFile::exists(path), !c.renaming);
        // Removing the attachment lets the next case, with the same signed name, start from an
        // empty folder.
        QFile::remove(attachment);
    }
}

TEST_F(SentFilesTest, RenamingReplacesALeftoverOfAFailedMailing)
{
    // A file already at the renamed name is replaced rather than causing an error, and it is the
    // only file left afterwards.
    write(tag + QStringLiteral(".xml"), "<old/>");
    const QString path = write(QStringLiteral("CMAN_A001670100001.xml.sign"), "<new/>");
    EXPECT_EQ(read(PrepareAttachment(path, tag, true)), QByteArray("<new/>"));
    EXPECT_EQ(strs(filesIn(QStringLiteral("."))), strs({ tag + QStringLiteral(".xml") }));
}

TEST_F(SentFilesTest, MissingSignedFileThrows)
{
    for (const bool renaming : { false, true })
        EXPECT_THROW(PrepareAttachment(m_dir.filePath(QStringLiteral("CMAN_X.xml.sign")), tag, renaming), FileError);
}

TEST_F(SentFilesTest, BackupNamedWithTheTimeStamp)
{
    // The stamp is the date and time followed by the milliseconds without leading zeros:
    // 09:05:07.045 on 2026-12-14 gives 2026121409050745, as the expected name shows.
    Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7, 45)));
    const QString attachment = write(QStringLiteral("CMAN_A001670100001.xml.sign"), "<first/>");
    const QString backup = MoveToSentBackup(attachment, m_dir.path());
    EXPECT_EQ(str(backup), str(m_dir.filePath(QStringLiteral("BAK/CMAN_A001670100001.xml.sign.2026121409050745.bak"))));
    EXPECT_EQ(read(backup), QByteArray("<first/>"));
    EXPECT_FALSE(QFile::exists(attachment));
}

TEST_F(SentFilesTest, SecondMailingOfOneNameKeepsTheFirstUnlessTheStampsMeet)
{
    const QString name = QStringLiteral("CMAN_A001670100001.xml.sign");
    Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7, 45)));
    MoveToSentBackup(write(name, "<first/>"), m_dir.path());
    // At 450 ms the stamp ends in 07450 instead of 0745, so the second backup of the same name
    // gets its own file.
    Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7, 450)));
    MoveToSentBackup(write(name, "<second/>"), m_dir.path());
    EXPECT_EQ(strs(filesIn(QStringLiteral("BAK"))),
        strs({ name + QStringLiteral(".2026121409050745.bak"), name + QStringLiteral(".20261214090507450.bak") }));

    // The clock is still at 450 ms, so this stamp equals the second one; its backup replaces that
    // file, the count stays at 2, and the path holds the third content.
    const QString same = MoveToSentBackup(write(name, "<third/>"), m_dir.path());
    EXPECT_EQ(filesIn(QStringLiteral("BAK")).size(), 2);
    EXPECT_EQ(read(same), QByteArray("<third/>"));
}

// Links in the XML folder or its BAK are refused: nothing is mailed or moved through them.
TEST_F(SentFilesTest, LinksAreRefusedAndTheFileStays)
{
    Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7, 45)));
    const QString name = QStringLiteral("CMAN_A001670100001.xml.sign");
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));

    // The signed file is a link to a file elsewhere.
    const QString secret = write(QStringLiteral("outside/secret"), "secret");
    // The signed name is a link to a file outside the folder; both modes must refuse it.
    ASSERT_TRUE(QFile::link(secret, m_dir.filePath(name)));
    for (const bool renaming : { false, true })
        EXPECT_THROW(PrepareAttachment(m_dir.filePath(name), tag, renaming), FileError);
    ASSERT_TRUE(QFile::remove(m_dir.filePath(name)));

    // A dangling link where the backup goes, then BAK itself a link.
    const QString attachment = write(name, "<signed/>");
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("BAK")));
    const QString planted = m_dir.filePath(QStringLiteral("BAK/") + name + QStringLiteral(".2026121409050745.bak"));
    // A dangling link sits at the exact backup name; the move must fail without creating the file
    // the link points to.
    ASSERT_TRUE(QFile::link(QDir(outside).filePath(QStringLiteral("made")), planted));
    EXPECT_THROW(MoveToSentBackup(attachment, m_dir.path()), FileError);
    EXPECT_FALSE(QFile::exists(QDir(outside).filePath(QStringLiteral("made"))));
    ASSERT_TRUE(QFile::remove(planted) && QDir(m_dir.filePath(QStringLiteral("BAK"))).removeRecursively());
    // BAK itself now links outside; the move fails, the attachment keeps its content, and the
    // outside folder still holds only the secret.
    ASSERT_TRUE(QFile::link(outside, m_dir.filePath(QStringLiteral("BAK"))));
    EXPECT_THROW(MoveToSentBackup(attachment, m_dir.path()), FileError);
    EXPECT_EQ(read(attachment), QByteArray("<signed/>"));
    EXPECT_EQ(strs(QDir(outside).entryList(QDir::Files)), strs({ QStringLiteral("secret") }));
}

TEST_F(SentFilesTest, MovingAMissingFileThrows)
{
    EXPECT_THROW(MoveToSentBackup(m_dir.filePath(QStringLiteral("gone.xml")), m_dir.path()), FileError);
}

} // namespace

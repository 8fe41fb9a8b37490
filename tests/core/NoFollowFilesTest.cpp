/*
 * Tests for MoveFileNoFollow, WriteNewFileNoFollow and MakeFolderNoFollow. They check that a
 * symbolic link at either end is refused and neither followed nor replaced, that an existing file
 * is overwritten only on request, that a move to another file system is refused rather than
 * copied, and that nested folders are created. The fixture gives each test its own temporary
 * directory. Its helpers build paths, write files and read them back, with "<missing>" marking a
 * file that cannot be opened.
 */
#include "NoFollowFiles.h"
#include "CoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class NoFollowFilesTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Truncates any file already at that name and returns its full path, so a case can write and
    // keep the path in one step. An open failure is a non-fatal expectation, so the test goes on
    // and fails later at the comparison.
    QString write(const QString &name, const QByteArray &content) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path(name);
    }
    // The "<missing>" sentinel keeps an absent file apart from an empty one when contents are
    // compared.
    static QByteArray read(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    // Created per fixture instance and removed with its contents afterwards, so no test sees
    // another test's files.
    QTemporaryDir m_dir;
};

TEST_F(NoFollowFilesTest, MoveRefusesLinksAndKeepsTheFile)
{
    const QString target = path(QStringLiteral("target"));
    // "target" is what every link points to. When targetExists is false the link dangles, which
    // checks that nothing is created through it.
    const struct
    {
        const char *what;
        bool linkAtSource;
        bool linkAtDestination;
        bool targetExists;
    } cases[] = {
        { "a link to move", true, false, true },
        { "a dangling link at the destination", false, true, false },
        { "a link to a file at the destination", false, true, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // All cases reuse the same names, so the target is cleared first and recreated only when
        // the case needs it.
        QFile::remove(target);
        if (c.targetExists)
            write(QStringLiteral("target"), "target");
        const QString from = path(QStringLiteral("from"));
        const QString to = path(QStringLiteral("to"));
        if (c.linkAtSource) {
            // QFile::link makes "from" a symbolic link to the target. Because this is an ASSERT, a
            // failure ends the whole test, not just this case.
            ASSERT_TRUE(QFile::link(target, from));
        } else {
            write(QStringLiteral("from"), "moved");
        }
        if (c.linkAtDestination) {
            ASSERT_TRUE(QFile::link(target, to));
        }

        // A move that returns at all is a failure. Replace is requested, so the refusal can only
        // come from the link check, and the error text must say so.
        try {
            MoveFileNoFollow(from, to, true);
            ADD_FAILURE() << "moved";
        } catch (const FileError &error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("symbolic link"))) << error.message().toStdString();
        }
        // The source is left as it was: it is still the link, or still the regular file holding
        // "moved".
        EXPECT_TRUE(QFileInfo(from).isSymLink() || read(from) == "moved");
        EXPECT_EQ(QFileInfo(to).isSymLink(), c.linkAtDestination);
        // The link's target is never written through: it keeps "target", or stays absent in the
        // dangling case.
        EXPECT_EQ(read(target), c.targetExists ? QByteArray("target") : QByteArray("<missing>"));
        // Cleared so that the next case's QFile::link does not fail on a name that already exists.
        QFile::remove(from);
        QFile::remove(to);
    }
}

TEST_F(NoFollowFilesTest, MoveReplacesOnlyWhenAskedAndNeverCopies)
{
    const QString from = write(QStringLiteral("from"), "new");
    const QString to = write(QStringLiteral("to"), "old");
    // With replace off, an existing destination makes the move throw and leaves "old" in place.
    EXPECT_THROW(MoveFileNoFollow(from, to, false), FileError);
    EXPECT_EQ(read(to), "old");
    MoveFileNoFollow(from, to, true);
    EXPECT_EQ(read(to), "new");
    EXPECT_FALSE(QFile::exists(from));
    // The source is gone after the successful move, so moving it again must throw.
    EXPECT_THROW(MoveFileNoFollow(from, path(QStringLiteral("other")), true), FileError); // gone

    // Another file system: refused, not copied.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/cman-test-XXXXXX"));
    ASSERT_TRUE(elsewhere.isValid());
    // Guards against the test passing vacuously: the second directory must be on a different
    // device from the fixture's directory.
    ASSERT_NE(QStorageInfo(elsewhere.path()).device(), QStorageInfo(m_dir.path()).device());
    const QString away = elsewhere.filePath(QStringLiteral("away"));
    // Across devices the move has to throw instead of falling back to copy and delete. The next
    // two checks show that nothing was created and the source still holds "new".
    EXPECT_THROW(MoveFileNoFollow(to, away, true), FileError);
    EXPECT_FALSE(QFile::exists(away));
    EXPECT_EQ(read(to), "new");
}

TEST_F(NoFollowFilesTest, WriteNewRefusesWhateverStandsThere)
{
    const QString dangling = path(QStringLiteral("dangling"));
    // "dangling" points at "made", which does not exist yet.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("made")), dangling));
    EXPECT_THROW(WriteNewFileNoFollow(dangling, "bytes"), FileError);
    // The write refused the link and did not create its target through it.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("made"))));

    const QString existing = write(QStringLiteral("existing"), "old");
    EXPECT_THROW(WriteNewFileNoFollow(existing, "bytes"), FileError);
    EXPECT_EQ(read(existing), "old");

    const QString fresh = path(QStringLiteral("fresh"));
    // The length is given explicitly so the array keeps the embedded NUL and all ten bytes. The
    // read-back then shows that the content is written in full and not cut at the NUL.
    WriteNewFileNoFollow(fresh, QByteArray("bytes\0more", 10));
    EXPECT_EQ(read(fresh), QByteArray("bytes\0more", 10));
}

TEST_F(NoFollowFilesTest, FolderIsMadeUnlessALinkStandsThere)
{
    // "a" does not exist yet, so the intermediate folder must be created too.
    MakeFolderNoFollow(path(QStringLiteral("a/b")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("a/b"))).isDir());
    // A folder that already exists is not an error.
    MakeFolderNoFollow(path(QStringLiteral("a/b"))); // already there

    // The link resolves to a real directory, yet it must still be refused.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("a")), path(QStringLiteral("link"))));
    EXPECT_THROW(MakeFolderNoFollow(path(QStringLiteral("link"))), FileError);
}

} // namespace

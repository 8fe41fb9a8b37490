/*
 * Tests two lookups against one temporary answer file: CheckWordInFile says whether a word occurs,
 * and GetWordInFile returns up to a given number of characters after the word's first occurrence.
 * A table of cases drives both functions on the same file. A second test expects FileError when
 * the path is missing or names a directory.
 */
#include "lookups/WordInFile.h"
#include "CoreError.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class WordInFileTest : public ::testing::Test
{
protected:
    // Throwing on a failed open or a short write stops the test here, so a half-written file
    // cannot make the lookup cases fail for the wrong reason.
    QString write(const QByteArray &content)
    {
        const QString path = dir.filePath(QStringLiteral("answer.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            throw std::runtime_error("cannot write the test file");
        return path;
    }
    // Each fixture gets its own directory, so every test starts without answer.txt.
    QTemporaryDir dir;
};

TEST_F(WordInFileTest, FindsTheWordAndTheCharactersAfterIt)
{
    // The CRLF and bare LF endings and the UTF-8 Thai line show that matching works on decoded
    // text, one line at a time.
    const QString file = write("Subject: CMAN answer\r\n"
                               "Status=OK;Ref=AB0100000001;Status=NG\r\n"
                               "หมายเลข:AB01ผ่าน\r\n"
                               "Ref=ZZ\n");
    struct Case
    {
        const char *word;
        int length;
        bool found;
        const char *following;
    };
    const Case cases[] = {
        { "Ref=", 12, true, "AB0100000001" }, // first line holding it, first place in it
        { "Status=", 2, true, "OK" },
        { "Ref=", 40, true, "AB0100000001;Status=NG" }, // fewer at the end of the line, no line break
        { "Status=OK", 0, true, "" },
        { "หมายเลข:", 4, true, "AB01" },
        { "status=", 2, false, "" }, // case counts
        { "answer\r\nStatus", 2, false, "" }, // one line at a time
        { "Missing", 3, false, "" },
        { "", 3, false, "" },
    };
    for (const Case &c : cases) {
        const QString word = QString::fromUtf8(c.word);
        EXPECT_EQ(CheckWordInFile(word, file), c.found) << c.word;
        // A word that is not found yields an empty string, which is what every not-found case
        // expects.
        EXPECT_EQ(GetWordInFile(word, file, c.length).toStdString(), c.following) << c.word;
    }
}

TEST_F(WordInFileTest, AFileThatCannotBeOpenedIsAFileError)
{
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    EXPECT_THROW(CheckWordInFile(QStringLiteral("Ref="), missing), FileError);
    EXPECT_THROW(GetWordInFile(QStringLiteral("Ref="), missing, 4), FileError);
    // The directory path itself must also fail to open as a file.
    EXPECT_THROW(CheckWordInFile(QStringLiteral("Ref="), dir.path()), FileError);
}

} // namespace

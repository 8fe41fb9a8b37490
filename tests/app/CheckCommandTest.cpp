/*
 * Tests the check command of cmanctl. Documents from the test data are copied under the file names
 * the generation gives them, then checked, and the exit code, the per-problem lines on stdout and
 * the closing summary are compared. Sound files give exit 0 and files with problems or missing
 * files give 1. Wrong use of the command gives 2, with a message on stderr and nothing on stdout.
 */
#include "CtlRunner.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Copies a document of tests/data under the name the generation gives it.
QString copyDocument(const TempHome &home, const char *source, const QString &name)
{
    const QString path = home.file(name);
    // The target name matters, because the check compares the reference number in the file name
    // with the one inside the document.
    if (!QFile::copy(QStringLiteral(CMAN_TEST_DATA_DIR "/documents/") + QLatin1String(source), path))
        throw std::runtime_error(std::string("cannot copy ") + source);
    return path;
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

TEST(CheckCommand, SoundDocumentsExitZero)
{
    TempHome home;
    const QString manifest = copyDocument(home, "CMAN_all_blocks.xml", QStringLiteral("CMAN_ABCD000000001.xml"));
    const QString cancel = copyDocument(home, "CANMAN_with_agent.xml", QStringLiteral("CANMAN_ABCD000000001.xml"));

    const CtlResult result = cmanctl(home.path(), { QStringLiteral("check"), manifest, cancel });
    EXPECT_EQ(result.exitCode, 0) << str(result.out) << str(result.err);
    EXPECT_EQ(str(result.out), "2 file(s) checked: 2 sound, 0 with 0 problem(s)\n");
    EXPECT_EQ(str(result.err), "");
}

TEST(CheckCommand, PrintsOneLinePerProblemAndExitsOne)
{
    TempHome home;
    const QString sound = copyDocument(home, "CMAN_all_blocks.xml", QStringLiteral("CMAN_ABCD000000001.xml"));
    // Three edits make one file with two problems. The reference number is changed to match the
    // new name, so that check passes. The arrival date is put in day/month/year form. The HouseBL
    // element holding HBL-0002 is removed entirely, which makes it missing.
    const QString faulty = home.write(QStringLiteral("CMAN_ABCD000000003.xml"),
        readText(sound)
            .replace(QStringLiteral("ABCD000000001"), QStringLiteral("ABCD000000003"))
            .replace(QStringLiteral("<Arrival>2024-03-05</Arrival>"), QStringLiteral("<Arrival>05/03/2024</Arrival>"))
            .replace(QStringLiteral("<HouseBL>HBL-0002</HouseBL>"), QString()));
    // Copied under reference ABCD000000002 while the document itself holds ABCD000000001, so the
    // name check reports a mismatch.
    const QString misnamed = copyDocument(home, "CANMAN_with_agent.xml", QStringLiteral("CANMAN_ABCD000000002.xml"));
    // Never created, so it yields the line that says the file does not exist.
    const QString missing = home.file(QStringLiteral("CMAN_ABCD000000004.xml"));

    const CtlResult result = cmanctl(home.path(), { QStringLiteral("check"), sound, faulty, misnamed, missing });
    EXPECT_EQ(result.exitCode, 1) << str(result.err);
    // The trailing newline leaves an empty last element after the split, matched by the empty
    // QString. The four problems come from three files: two from faulty, and one each from
    // misnamed and missing.
    EXPECT_EQ(strs(result.out.split(u'\n')),
        strs({
            faulty
                + u8(": CustomsCarManifest/DocumentControl/DateInfo/Arrival: \"05/03/2024\" is not a date in the "
                     "form yyyy-mm-dd"),
            faulty + u8(": CustomsCarManifest/GoodsShipment[2]/HouseBL: is missing"),
            misnamed
                + u8(": CustomsCancelManifest/DocumentControl/ReferenceNumber: \"ABCD000000001\" differs from the "
                     "reference number ABCD000000002 of the file name"),
            missing + u8(": it does not exist"),
            u8("4 file(s) checked: 1 sound, 3 with 4 problem(s)"),
            QString(),
        }));
}

TEST(CheckCommand, SizeLimitAndWrongUse)
{
    TempHome home;
    const QString manifest = copyDocument(home, "CMAN_all_blocks.xml", QStringLiteral("CMAN_ABCD000000001.xml"));

    const CtlResult limited = cmanctl(
        home.path(), { QStringLiteral("check"), QStringLiteral("--max-bytes"), QStringLiteral("100"), manifest });
    EXPECT_EQ(limited.exitCode, 1);
    // startsWith is used because the summary line follows the size message.
    EXPECT_TRUE(limited.out.startsWith(manifest + u8(": it is larger than the limit of 100 bytes\n")))
        << str(limited.out);

    const struct
    {
        QStringList args;
        const char *message;
    } wrongUses[] = {
        { { QStringLiteral("check") }, "expected at least one document file" },
        { { QStringLiteral("check"), QStringLiteral("--max-bytes"), QStringLiteral("0"), manifest },
            "--max-bytes needs a positive whole number" },
        { { QStringLiteral("check"), QStringLiteral("--strict"), manifest }, "unknown option --strict" },
    };
    // Zero is refused alongside the missing file list and an unknown option, so --max-bytes takes
    // only whole numbers from 1 up. Every such case is wrong use and prints nothing on stdout.
    for (const auto &use : wrongUses) {
        const CtlResult result = cmanctl(home.path(), use.args);
        EXPECT_EQ(result.exitCode, 2) << use.message;
        EXPECT_TRUE(result.err.contains(u8(use.message))) << str(result.err);
        EXPECT_EQ(str(result.out), "");
    }
}

} // namespace

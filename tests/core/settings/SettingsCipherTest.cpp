#include "settings/SettingsCipher.h"
#include "BuildSettings.h"
#include "CoreError.h"

#include <gtest/gtest.h>

#include <random>

namespace {

QString fromCodes(const std::vector<int> &codes)
{
    QString text;
    for (int code : codes)
        text += QChar(code);
    return text;
}

// 4 symbols per full 3 characters, 2 or 3 for a remainder of 1 or 2, then ".".
qsizetype storedLength(qsizetype n)
{
    static const qsizetype remainder[] = { 0, 2, 3 };
    return n / 3 * 4 + remainder[n % 3] + 1;
}

TEST(CipherRoundTrip, EveryLengthUpTo255)
{
    std::mt19937 random(20240229);
    std::uniform_int_distribution<int> code(0, 255);
    for (int length = 0; length <= 255; ++length) {
        std::vector<int> codes(length);
        for (int &c : codes)
            c = code(random);
        const QString text = fromCodes(codes);
        const QString stored = EncryptText(text);
        ASSERT_EQ(stored.size(), storedLength(length)) << "length " << length;
        ASSERT_EQ(stored.indexOf(QLatin1Char('.')), stored.size() - 1) << "length " << length;
        ASSERT_EQ(DecryptText(stored), text) << "length " << length;
    }
}

TEST(CipherRoundTrip, EveryCharacterValue)
{
    std::vector<int> up(255), down(255);
    for (int n = 0; n < 255; ++n) {
        up[n] = n;
        down[n] = 255 - n;
    }
    for (const QString &text : { fromCodes(up), fromCodes(down) })
        EXPECT_EQ(DecryptText(EncryptText(text)), text);
}

TEST(CipherStoredForm, MatchesAnIndependentComputation)
{
    // Written once by a separate implementation of the same steps with the
    // project's default key: files written before stay readable.
    if (QStringLiteral(CMAN_SETTINGS_KEY) != QStringLiteral("739104582613097458216"))
        GTEST_SKIP() << "built with another settings key";
    const struct
    {
        const char *plain;
        const char *stored;
    } cases[] = {
        { "", "." },
        { "ab", "Epj." },
        { "cmanuser", "GrslxaBLUcD." },
        { "db.example.internal", "HsjqxRMZUUBLERkGp0SAIis3QG." },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(EncryptText(QString::fromLatin1(c.plain)), QString::fromLatin1(c.stored)) << c.plain;
        EXPECT_EQ(DecryptText(QString::fromLatin1(c.stored)), QString::fromLatin1(c.plain)) << c.stored;
    }
}

TEST(CipherRefusal, TooLongOrOutsideLatin1)
{
    EXPECT_NO_THROW(EncryptText(QString(255, QLatin1Char('x'))));
    EXPECT_THROW(EncryptText(QString(256, QLatin1Char('x'))), InputError);
    EXPECT_THROW(EncryptText(QStringLiteral("pass") + QChar(0x100)), InputError);
    EXPECT_THROW(EncryptText(QStringLiteral("รหัส")), InputError);
}

TEST(CipherGarbage, TooLongThrowsShortDecryptsToSomething)
{
    // 342 symbols decode to 256 bytes, 341 to 255.
    EXPECT_THROW(DecryptText(QString(342, QLatin1Char('A'))), InputError);
    EXPECT_THROW(DecryptText(QStringLiteral("~").repeated(400) + QLatin1Char('.')), InputError);

    const QString shortGarbage[] = {
        QString(),
        QStringLiteral("."),
        QStringLiteral("A"),
        QStringLiteral("!!!!!!"),
        QStringLiteral("localhost"),
        QStringLiteral("รหัสผ่าน"),
        QString(341, QLatin1Char('z')),
    };
    for (const QString &stored : shortGarbage) {
        QString plain;
        EXPECT_NO_THROW(plain = DecryptText(stored)) << stored.toStdString();
        EXPECT_EQ(plain.size(), DecodeSixBit(stored).size()) << stored.toStdString();
    }
}

TEST(CipherSixBit, RoundTripOfEveryByteValue)
{
    QByteArray all;
    for (int n = 0; n < 256; ++n)
        all += static_cast<char>(n);
    for (qsizetype length : { 0, 1, 2, 3, 4, 5, 256 }) {
        const QByteArray bytes = all.right(length);
        EXPECT_EQ(DecodeSixBit(EncodeSixBit(bytes)), bytes) << "length " << length;
    }
}

TEST(CipherSixBit, HighBitsLeadTheGroup)
{
    // Top bits 11, 01, 10 of the three bytes make the value 110110 = 0x36.
    const QString group = EncodeSixBit(QByteArray("\xC0\x40\x80", 3));
    const QString lowSymbol = EncodeSixBit(QByteArray("\x36", 1)).mid(1, 1);
    EXPECT_EQ(group.left(1), lowSymbol);
}

TEST(CipherSixBit, DecodingStopsAtTheFirstDotAndCountsEverySymbol)
{
    const struct
    {
        const char *text;
        qsizetype bytes;
    } cases[] = {
        { "", 0 }, { ".", 0 }, { "A", 0 }, // a lone symbol yields no byte
        { "AB", 1 }, { "ABCD", 3 }, { "ABCDE", 3 }, { "ABCDEF", 4 }, { "localhost", 6 }, { "192.168.1.10", 2 },
        { "!?*~!", 3 }, // symbols outside the alphabet still count
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeSixBit(QString::fromLatin1(c.text)).size(), c.bytes) << c.text;
    EXPECT_EQ(DecodeSixBit(QStringLiteral("abc.def")), DecodeSixBit(QStringLiteral("abc")));
}

} // namespace

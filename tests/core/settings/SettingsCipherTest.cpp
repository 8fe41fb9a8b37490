/*
 * Tests the settings cipher through its public functions. EncryptText seals Latin-1 text of up to
 * 255 characters into a marked form that DecryptText reverses, and DecryptText still reads
 * unmarked older text. EncodeSixBit and DecodeSixBit turn bytes into symbols and back. The
 * round-trip tests fix the exact stored length and a single closing dot. The stored-form tests
 * require a different result on every call, an InputError for any altered, cut or wrong-key value,
 * and an older form that reads the same under any key, while the refusal and garbage tests fix
 * where input becomes an InputError.
 */
#include "settings/SettingsCipher.h"
#include "BuildSettings.h"
#include "CoreError.h"
#include "settings/SettingsKey.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Each code becomes one QChar, so codes 0 to 255 give Latin-1 text, the range EncryptText accepts.
QString fromCodes(const std::vector<int> &codes)
{
    QString text;
    for (int code : codes)
        text += QChar(code);
    return text;
}

// ".1", then 4 symbols per full 3 bytes of nonce (24), text and tag (16), 2 or 3 for a remainder, then ".".
qsizetype storedLength(qsizetype n)
{
    // Symbols for the bytes left after full groups: one byte needs two six-bit symbols and two
    // bytes need three.
    static const qsizetype remainder[] = { 0, 2, 3 };
    const qsizetype bytes = 24 + n + 16;
    // For n = 0 the 40 bytes give 13 groups of 4 symbols plus 2 for the leftover byte, so 2 + 52 +
    // 2 + 1 = 57; for n = 255 the 295 bytes give 2 + 392 + 2 + 1 = 397.
    return 2 + bytes / 3 * 4 + remainder[bytes % 3] + 1;
}

TEST(CipherRoundTrip, EveryLengthUpTo255)
{
    // A fixed seed makes the random text the same on every run, so a failing length can be
    // reproduced.
    std::mt19937 random(20240229);
    std::uniform_int_distribution<int> code(0, 255);
    for (int length = 0; length <= 255; ++length) {
        std::vector<int> codes(length);
        for (int &c : codes)
            c = code(random);
        const QString text = fromCodes(codes);
        const QString stored = EncryptText(text);
        ASSERT_TRUE(IsSealedText(stored)) << "length " << length;
        ASSERT_EQ(stored.size(), storedLength(length)) << "length " << length;
        // Searching from index 1 skips the marker's leading dot, so the first dot found must be
        // the closing one and the body holds no dot.
        ASSERT_EQ(stored.indexOf(QLatin1Char('.'), 1), stored.size() - 1) << "length " << length;
        ASSERT_EQ(DecryptText(stored), text) << "length " << length;
    }
}

TEST(CipherRoundTrip, EveryCharacterValue)
{
    // The ascending text covers codes 0 to 254 and the descending text covers 255 down to 1, so
    // together they use every Latin-1 value, each at the maximum length of 255.
    std::vector<int> up(255), down(255);
    for (int n = 0; n < 255; ++n) {
        up[n] = n;
        down[n] = 255 - n;
    }
    for (const QString &text : { fromCodes(up), fromCodes(down) })
        EXPECT_EQ(DecryptText(EncryptText(text)), text);
}

TEST(CipherStoredForm, OlderFormIsStillRead)
{
    // Written once by a separate implementation of the older cipher with the
    // project's default key: files written before stay readable.
    if (QStringLiteral(CMAN_SETTINGS_KEY) != QStringLiteral("739104582613097458216"))
        GTEST_SKIP() << "built with another settings key";
    // These stored strings lack the marker, so DecryptText reads them as the older form; the empty
    // value is stored as a lone dot.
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
        EXPECT_EQ(DecryptText(QString::fromLatin1(c.stored)), QString::fromLatin1(c.plain)) << c.stored;
        EXPECT_EQ(DecryptText(QString::fromLatin1(c.stored), SettingsKey::random()), QString::fromLatin1(c.plain))
            << "the older form does not depend on the key file: " << c.stored;
    }
}

// The attack on a fixed keystream: the stored bytes of a known value, XORed
// with that value, give the stream that reveals any other value.
TEST(CipherStoredForm, KnownValueRevealsNoOther)
{
    const QByteArray known = "127.0.0.1";
    const QByteArray secret = "s3cret-pass";
    // Drops the two-character marker when present and decodes the rest, giving the raw stored
    // bytes in which the XOR is tried.
    const auto body = [](const QString &stored) { return DecodeSixBit(IsSealedText(stored) ? stored.mid(2) : stored); };
    const QByteArray knownStored = body(EncryptText(QString::fromLatin1(known)));
    const QByteArray secretStored = body(EncryptText(QString::fromLatin1(secret)));
    // Wherever the text sits in the stored bytes.
    for (qsizetype at = 0; at + known.size() <= std::min(knownStored.size(), secretStored.size()); ++at) {
        // At each offset, a known stored byte XOR its plain byte is the stream byte a fixed
        // keystream would use, and XOR with the secret's stored byte would then give the secret's
        // plain byte.
        QByteArray guess(known.size(), '\0');
        for (qsizetype n = 0; n < known.size(); ++n)
            guess[n] = static_cast<char>(knownStored[at + n] ^ known[n] ^ secretStored[at + n]);
        EXPECT_NE(guess, secret.left(known.size())) << "revealed at byte " << at;
    }
    // Two encryptions of one value must differ, so every call has to mix in fresh data such as the
    // nonce counted in storedLength.
    EXPECT_NE(EncryptText(QString::fromLatin1(secret)), EncryptText(QString::fromLatin1(secret)))
        << "the same value must not be stored the same way twice";
}

TEST(CipherStoredForm, ChangedOrCutValuesAreErrors)
{
    const QString plain = QStringLiteral("p@ssw0rd");
    const QString stored = EncryptText(plain);
    QStringList damaged;
    for (qsizetype at = 0; at < stored.size(); ++at) {
        for (const QChar other : { QLatin1Char('A'), QLatin1Char('B'), QLatin1Char('!'), QLatin1Char('.') }) {
            // Writing a symbol over itself changes nothing, so that pair is skipped.
            if (stored.at(at) == other || (at < 2 && other == QLatin1Char('.')))
                continue;
            QString changed = stored;
            changed[at] = other;
            damaged << changed;
        }
    }
    // The cut forms are: the closing dot dropped, one or three body symbols dropped before a
    // restored dot, only the first 20 characters kept, a bare marker with no body, and a symbol
    // appended after the closing dot. Each must throw rather than decode to shorter text.
    damaged << stored.left(stored.size() - 1) << stored.left(stored.size() - 2) + QLatin1Char('.')
            << stored.left(stored.size() - 4) + QLatin1Char('.') << stored.left(20) + QLatin1Char('.')
            << QStringLiteral(".1.") << stored + QLatin1Char('A');
    for (const QString &text : damaged) {
        if (!IsSealedText(text))
            continue; // the marker changed: read as the older form
        EXPECT_THROW(DecryptText(text), InputError) << text.toStdString();
    }

    const SettingsKey key = SettingsKey::random();
    EXPECT_EQ(DecryptText(EncryptText(plain, key), key), plain);
    // A sealed value opens only with the key it was written with, checked in both directions.
    EXPECT_THROW(DecryptText(EncryptText(plain, key)), InputError) << "written with another key";
    EXPECT_THROW(DecryptText(stored, key), InputError) << "written with the build's key";
}

TEST(CipherRefusal, TooLongOrOutsideLatin1)
{
    // 255 characters is the upper limit, and one more character, or any character above U+00FF, is
    // refused before anything is encrypted.
    EXPECT_NO_THROW(EncryptText(QString(255, QLatin1Char('x'))));
    EXPECT_THROW(EncryptText(QString(256, QLatin1Char('x'))), InputError);
    EXPECT_THROW(EncryptText(QStringLiteral("pass") + QChar(0x100)), InputError);
    EXPECT_THROW(EncryptText(QStringLiteral("รหัส")), InputError);
}

TEST(CipherGarbage, TooLongThrowsShortDecryptsToSomething)
{
    // 342 symbols decode to 256 bytes, 341 to 255.
    EXPECT_THROW(DecryptText(QString(342, QLatin1Char('A'))), InputError);
    // Without the marker this is read as the older form, where symbols outside the alphabet still
    // count, so 400 of them decode past 255 bytes.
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
    // Unmarked text of at most 341 symbols is read as the older form without error, giving one
    // character per decoded byte. For example, six '!' are 36 bits, which gives 4 characters.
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
    // right(length) takes the last bytes, so the short cases start at 0xFF; the lengths cover all
    // three group remainders and the full 256 bytes.
    for (qsizetype length : { 0, 1, 2, 3, 4, 5, 256 }) {
        const QByteArray bytes = all.right(length);
        EXPECT_EQ(DecodeSixBit(EncodeSixBit(bytes)), bytes) << "length " << length;
    }
}

TEST(CipherSixBit, HighBitsLeadTheGroup)
{
    // Top bits 11, 01, 10 of the three bytes make the value 110110 = 0x36.
    const QString group = EncodeSixBit(QByteArray("\xC0\x40\x80", 3));
    // A lone byte 0x36 encodes as a leading symbol for its top bits 00 and a second symbol for its
    // low six bits 110110, so mid(1, 1) is the symbol for the value 0x36.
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
    // Text after the first dot is ignored here, unlike the sealed form, where a symbol after the
    // closing dot is an error.
    EXPECT_EQ(DecodeSixBit(QStringLiteral("abc.def")), DecodeSixBit(QStringLiteral("abc")));
}

} // namespace

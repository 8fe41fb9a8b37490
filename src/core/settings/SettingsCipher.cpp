/*
 * Turns settings text into stored form and back, in two forms. EncryptText writes the
 * authenticated form: up to 255 Latin-1 bytes sealed with XChaCha20-Poly1305 under a SettingsKey
 * and a random nonce, stored as the ".1" marker and then nonce, ciphertext and tag as six-bit
 * symbols ending in ".". DecryptText opens that form after checking that the symbols re-encode
 * exactly. Text without the marker is read in the older form: its six-bit symbols are decoded and
 * run through RC4, keyed with a 255-byte block built from the build's settings key. Plaintext
 * buffers are zeroed after use.
 */
#include "settings/SettingsCipher.h"

#include "BuildSettings.h"
#include "CoreError.h"
#include "settings/SettingsKey.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace {

// Both the RC4 key block and the data block are 255 bytes, which bounds old-form values and the
// text latin1Bytes accepts.
constexpr int blockSize = 255;
using Block = std::array<std::uint8_t, blockSize>;

constexpr std::string_view settingsKey = CMAN_SETTINGS_KEY;
static_assert(settingsKey.size() <= blockSize, "the settings key must fit the 255-byte key block");

// Alphabet order: letters, digits, "-", "_" (no ".", no space, nothing INI treats specially).
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// "." must stay out of the 64 symbols because EncodeSixBit writes it as the end mark and
// DecodeSixBit stops at it.
static_assert(alphabet.size() == 64 && alphabet.find('.') == std::string_view::npos);

// Starting value of the generator when the key is empty.
constexpr std::int32_t fallbackSeed = 271828;

// Maps a character code to its six-bit value; every code outside the alphabet maps to 0, so
// DecodeSixBit reads a stray character like "A".
constexpr std::array<std::uint8_t, 256> symbolValues()
{
    std::array<std::uint8_t, 256> values {};
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return values;
}
constexpr auto symbolValue = symbolValues();

template <typename T> void wipe(T &object)
{
    // Writing through a volatile pointer keeps the compiler from dropping these stores as dead
    // writes.
    volatile auto *bytes = reinterpret_cast<volatile unsigned char *>(&object);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = 0;
}

// The decimal codes of the first three key characters read as one number,
// times the code of the last character, wrapping in 32 bits.
std::int32_t keySeed(std::string_view key)
{
    if (key.empty())
        return fallbackSeed;
    std::uint32_t digits = 0;
    for (std::size_t i = 0; i < key.size() && i < 3; ++i) {
        const unsigned code = static_cast<unsigned char>(key[i]);
        // Each code is appended in decimal, shifting by as many digits as the code has. For key
        // "A~": 65, then 65*1000+126 = 65126, times the last code 126 gives 8205876.
        digits = digits * (code >= 100 ? 1000u : code >= 10 ? 100u : 10u) + code;
    }
    return static_cast<std::int32_t>(digits * static_cast<unsigned char>(key.back()));
}

// 32-bit LCG (multiplier 1664525, increment 1013904223); a draw maps the
// state's high bits to 0..254.
Block keyBlock()
{
    Block block;
    // The generator fills the whole block, and the second loop then overwrites the first
    // settingsKey.size() bytes. A short key therefore still yields a full 255-byte block.
    std::uint32_t state = static_cast<std::uint32_t>(keySeed(settingsKey));
    for (auto &byte : block) {
        state = state * 1664525u + 1013904223u;
        // Scales the 32-bit state to 0..254 from its high bits; state 0x80000000 gives
        // (2^31*255)>>32 = 127.
        byte = static_cast<std::uint8_t>((std::uint64_t { state } * blockSize) >> 32);
    }
    for (std::size_t i = 0; i < settingsKey.size(); ++i)
        block[i] = static_cast<std::uint8_t>(settingsKey[i]);
    return block;
}

struct Rc4
{
    std::array<std::uint8_t, 256> s;
    std::uint8_t i = 0;
    std::uint8_t j = 0;

    // Key bytes repeat cyclically over the 256 steps, and k wraps modulo 256 through its uint8_t
    // type.
    Rc4(const std::uint8_t *key, std::size_t length)
    {
        if (length < 1 || length > 256)
            throw InputError(QStringLiteral("RC4: Invalid key length"));
        for (int n = 0; n < 256; ++n)
            s[n] = static_cast<std::uint8_t>(n);
        std::uint8_t k = 0;
        for (int n = 0; n < 256; ++n) {
            k = static_cast<std::uint8_t>(k + s[n] + key[n % length]);
            std::swap(s[n], s[k]);
        }
    }
    ~Rc4() { wipe(*this); }
    Rc4(const Rc4 &) = delete;
    Rc4 &operator=(const Rc4 &) = delete;

    // Each byte advances i and j, swaps their entries and XORs in the entry they select; all index
    // sums wrap through the uint8_t casts.
    void apply(std::uint8_t *data, std::size_t length)
    {
        for (std::size_t n = 0; n < length; ++n) {
            ++i;
            j = static_cast<std::uint8_t>(j + s[i]);
            std::swap(s[i], s[j]);
            data[n] ^= s[static_cast<std::uint8_t>(s[i] + s[j])];
        }
    }
};

// Runs the cipher over the space-filled block holding the first n bytes; RC4 is its own inverse.
QByteArray transform(const QByteArray &input)
{
    Block data;
    data.fill(' ');
    // The input must be at most 255 bytes, which DecryptOldText checks, since it is copied into
    // the fixed block. The space padding is run through the cipher too, but only the first
    // input.size() bytes are returned.
    std::copy(input.begin(), input.end(), data.begin());
    Block key = keyBlock();
    {
        // Scoped so the cipher's destructor wipes its state before the output is built.
        Rc4 rc4(key.data(), key.size());
        rc4.apply(data.data(), data.size());
    }
    QByteArray output(reinterpret_cast<const char *>(data.data()), input.size());
    wipe(data);
    wipe(key);
    return output;
}

// Text of at most 255 characters up to U+00FF as one byte each.
QByteArray latin1Bytes(const QString &text)
{
    if (text.size() > blockSize)
        throw InputError(
            QStringLiteral("A value of %1 characters cannot be stored encrypted; the limit is 255.").arg(text.size()));
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype n = 0; n < text.size(); ++n) {
        const char16_t code = text.at(n).unicode();
        if (code > 255) {
            // Bytes already converted are zeroed before throwing, so partial plaintext is not left
            // behind.
            bytes.fill(0);
            throw InputError(QStringLiteral(
                "The character \"%1\" (U+%2) cannot be stored encrypted; only characters up to U+00FF can.")
                                 .arg(text.at(n))
                                 .arg(static_cast<uint>(code), 4, 16, QLatin1Char('0')));
        }
        bytes[n] = static_cast<char>(code);
    }
    return bytes;
}

// The authenticated form: the marker, then nonce, ciphertext and tag as
// six-bit symbols closed by ".". The marker is its additional data.
const QString sealedMarker = QStringLiteral(".1");
constexpr std::size_t nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t tagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

const QByteArray &sealedAdditionalData()
{
    static const QByteArray data = sealedMarker.toLatin1();
    return data;
}

bool inAlphabet(QChar symbol)
{
    return symbol.unicode() < 128 && alphabet.find(static_cast<char>(symbol.unicode())) != std::string_view::npos;
}

QString seal(const QByteArray &plain, const SettingsKey &key)
{
    // The nonce comes first, and libsodium writes the ciphertext followed by the tag from out +
    // nonceBytes. With 24 + 16 overhead, 10 bytes of text give 50 bytes, which become 67 symbols
    // plus ".".
    QByteArray sealed(static_cast<qsizetype>(nonceBytes + plain.size() + tagBytes), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(out, nonceBytes);
    const QByteArray &ad = sealedAdditionalData();
    unsigned long long length = 0;
    // The nullptr is the unused nsec argument; out, holding the random bytes just written, is the
    // nonce.
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + nonceBytes, &length,
        reinterpret_cast<const unsigned char *>(plain.constData()), static_cast<unsigned long long>(plain.size()),
        reinterpret_cast<const unsigned char *>(ad.constData()), static_cast<unsigned long long>(ad.size()), nullptr,
        out, key.data());
    return sealedMarker + EncodeSixBit(sealed);
}

QString openSealed(const QString &stored, const SettingsKey &key)
{
    // Exactly what EncodeSixBit writes: a changed symbol never decodes to the same bytes.
    const QString symbols = stored.mid(sealedMarker.size());
    // Everything before the final "." must be an alphabet symbol, because DecodeSixBit would
    // silently read a stray one as 0.
    const bool wellFormed
        = symbols.endsWith(QLatin1Char('.')) && std::all_of(symbols.begin(), symbols.end() - 1, inAlphabet);
    const QByteArray sealed = wellFormed ? DecodeSixBit(symbols) : QByteArray();
    // The re-encoding must match exactly. This rejects, for example, a trailing lone high symbol
    // or high bits set for bytes the group does not hold, both of which DecodeSixBit ignores.
    if (!wellFormed || EncodeSixBit(sealed) != symbols)
        throw InputError(QStringLiteral("The encrypted value is damaged: it is not a complete six-bit text."));
    // Even empty text seals to 40 bytes (nonce plus tag), so anything shorter cannot be opened.
    if (sealed.size() < static_cast<qsizetype>(nonceBytes + tagBytes))
        throw InputError(QStringLiteral("The encrypted value is damaged: it is cut short."));
    const auto *in = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray plain(sealed.size() - static_cast<qsizetype>(nonceBytes + tagBytes), Qt::Uninitialized);
    const QByteArray &ad = sealedAdditionalData();
    unsigned long long length = 0;
    // The length passed covers ciphertext and tag together, everything after the nonce. A nonzero
    // result, from changed bytes or another key, throws.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(plain.data()), &length, nullptr,
            in + nonceBytes, static_cast<unsigned long long>(sealed.size()) - nonceBytes,
            reinterpret_cast<const unsigned char *>(ad.constData()), static_cast<unsigned long long>(ad.size()), in,
            key.data())
        != 0)
        throw InputError(QStringLiteral(
            "The encrypted value has been changed, or it was written with another key than the one in use."));
    // Each byte maps back to one character U+0000..U+00FF, the inverse of latin1Bytes.
    const QString text = QString::fromLatin1(plain);
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return text;
}

// The older form: the RC4 cipher of the build key, not authenticated.
QString DecryptOldText(const QString &stored)
{
    const QByteArray bytes = DecodeSixBit(stored);
    // More than 255 decoded bytes would overrun the fixed block in transform.
    if (bytes.size() > blockSize)
        throw InputError(
            QStringLiteral("The encrypted value is damaged: it holds %1 characters, more than the 255 possible.")
                .arg(bytes.size()));
    QByteArray plain = transform(bytes);
    const QString text = QString::fromLatin1(plain);
    plain.fill(0);
    return text;
}

} // namespace

bool IsSealedText(const QString &stored)
{
    // Old-form text cannot carry this prefix: EncodeSixBit output starts with an alphabet symbol,
    // or is just "." for no bytes.
    return stored.startsWith(sealedMarker);
}

QString EncryptText(const QString &text, const SettingsKey &key)
{
    QByteArray bytes = latin1Bytes(text);
    const QString stored = seal(bytes, key);
    sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    return stored;
}

QString DecryptText(const QString &stored, const SettingsKey &key)
{
    return IsSealedText(stored) ? openSealed(stored, key) : DecryptOldText(stored);
}

QString EncryptText(const QString &text)
{
    // Still writes the authenticated form, only keyed by SettingsKey::fromBuild() instead of a
    // given key.
    return EncryptText(text, SettingsKey::fromBuild());
}

QString DecryptText(const QString &stored)
{
    return DecryptText(stored, SettingsKey::fromBuild());
}

// Each group of up to three bytes becomes one symbol of their top two bits, first byte in bits
// 5..4, followed by one symbol per byte for its low six bits. For example, 0xFF 0x41 give high
// (3<<4)|(1<<2) = 52 → "0", then "_" and "B", so "0_B.".
QString EncodeSixBit(const QByteArray &bytes)
{
    QString text;
    // Four symbols per started group, plus the closing ".".
    text.reserve((bytes.size() + 2) / 3 * 4 + 1);
    for (qsizetype start = 0; start < bytes.size(); start += 3) {
        const qsizetype count = std::min<qsizetype>(3, bytes.size() - start);
        unsigned high = 0;
        for (qsizetype n = 0; n < count; ++n)
            high |= (static_cast<unsigned char>(bytes[start + n]) >> 6) << (4 - 2 * n);
        text += QLatin1Char(alphabet[high]);
        for (qsizetype n = 0; n < count; ++n)
            text += QLatin1Char(alphabet[static_cast<unsigned char>(bytes[start + n]) & 0x3F]);
    }
    text += QLatin1Char('.');
    return text;
}

QByteArray DecodeSixBit(const QString &text)
{
    QByteArray bytes;
    unsigned high = 0;
    int position = 0; // within the group of four symbols
    for (const QChar symbol : text) {
        if (symbol == QLatin1Char('.'))
            break;
        // A character outside the alphabet, including anything above U+00FF, reads as 0 rather
        // than failing.
        const unsigned value = symbol.unicode() < 256 ? symbolValue[symbol.unicode()] : 0;
        if (position == 0) {
            high = value;
        } else {
            // Symbol 1, 2 or 3 of a group takes bits 4..5, 2..3 or 0..1 of the high symbol, the
            // mirror of the shift in EncodeSixBit.
            const unsigned top = (high >> (6 - 2 * position)) & 0x3;
            bytes += static_cast<char>((top << 6) | value);
        }
        position = (position + 1) % 4;
    }
    return bytes;
}

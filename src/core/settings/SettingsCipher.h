#pragma once

#include <QByteArray>
#include <QString>

class SettingsKey;

// Cipher of the secrets in cman.ini. A value of at most 255 characters, each
// in the range 0..255, is stored authenticated (XChaCha20-Poly1305 with a
// fresh random nonce) as ".1" followed by six-bit symbols closed by ".". The
// older form, six-bit symbols of the value XORed with the build key's RC4
// stream, is still read.

// Throws InputError for a text longer than 255 characters or with a character above 255.
QString EncryptText(const QString &text, const SettingsKey &key);

// Either form. Throws InputError when an authenticated value is damaged,
// cut short or was written with another key, and when an older value decodes
// to more than 255 bytes; other older values always decrypt to some text.
QString DecryptText(const QString &stored, const SettingsKey &key);

// With the key derived from the build's settings key only. Settings files
// find their key with SettingsKey::forSettingsFile.
QString EncryptText(const QString &text);
QString DecryptText(const QString &stored);

// Whether stored has the authenticated form's marker.
bool IsSealedText(const QString &stored);

// Three bytes become four symbols (high bits first); always ends with ".".
QString EncodeSixBit(const QByteArray &bytes);

// Reads up to the first "." or the end. A symbol outside the alphabet counts
// as value 0; a single trailing symbol yields no byte.
QByteArray DecodeSixBit(const QString &text);

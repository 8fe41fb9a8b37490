#pragma once

#include <QByteArray>
#include <QString>

// Cipher of the secrets in cman.ini. A value of at most 255 characters, each
// in the range 0..255, is encrypted with the build's settings key and stored
// as six-bit symbols closed by ".".

// Throws InputError for a text longer than 255 characters or with a character above 255.
QString EncryptText(const QString &text);

// Throws InputError when the stored text decodes to more than 255 bytes;
// other malformed input decrypts to some text.
QString DecryptText(const QString &stored);

// Three bytes become four symbols (high bits first); always ends with ".".
QString EncodeSixBit(const QByteArray &bytes);

// Reads up to the first "." or the end. A symbol outside the alphabet counts
// as value 0; a single trailing symbol yields no byte.
QByteArray DecodeSixBit(const QString &text);

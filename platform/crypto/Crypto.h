#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>

namespace vimo::crypto {

// Thin wrappers over OpenSSL 3. Every failure raises vimo::Exception with a short English text
// (callers that speak to the user put their own words in front).

// PBKDF2 with HMAC-SHA1 (PKCS #5 v2.0).
QByteArray pbkdf2HmacSha1(const QByteArray &password, const QByteArray &salt, int iterations,
                          int keyLength);

// AES-128 in CBC mode with PKCS#5 padding. key and iv are 16 bytes each.
QByteArray aes128CbcEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain);
// Raises when the ciphertext is not a whole number of blocks or its padding is invalid.
QByteArray aes128CbcDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher);

// AES-128 in CBC mode without padding: data must be whole 16-byte blocks. With a zero IV and
// one block this is the plain block cipher.
QByteArray aes128CbcRawEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &data);
QByteArray aes128CbcRawDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &data);

// Bytes from OpenSSL's cryptographically secure generator.
QByteArray randomBytes(int count);

// Standard Base64 on one line, with "=" padding.
QByteArray toBase64(const QByteArray &bytes);
// Skips spaces, tabs and line breaks; any other character outside the alphabet, or misplaced
// padding, raises.
QByteArray fromBase64(const QByteArray &text);

}  // namespace vimo::crypto

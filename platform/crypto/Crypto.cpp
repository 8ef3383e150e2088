/*
 * Wraps OpenSSL for PBKDF2-HMAC-SHA1 key derivation, AES-128-CBC with and without padding, random
 * bytes and Base64, and turns each failed OpenSSL call into an Exception. The four AES functions
 * check block alignment where they need it and then all go through runCipher. runCipher checks the
 * key and IV lengths, builds a fresh context for each call and releases it through CipherCtx on
 * every path, throws included. raiseOpenSsl reads OpenSSL's error queue, so it must run right
 * after the call that failed.
 */
#include "platform/crypto/Crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace vimo::crypto {

namespace {

constexpr int kAesBlock = 16;

[[noreturn]] void raiseOpenSsl(const char *what)
{
    // Takes the earliest queued error and then empties the queue, so leftover errors are not
    // reported by a later, unrelated failure.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    QString text = QString::fromLatin1(what);
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += QStringLiteral(" (") + QString::fromLatin1(buffer) + QLatin1Char(')');
    }
    throw Exception(text);
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

void checkKeyAndIv(const QByteArray &key, const QByteArray &iv)
{
    if (key.size() != kAesBlock || iv.size() != kAesBlock)
        throw Exception(QStringLiteral("AES-128 needs a 16-byte key and a 16-byte IV"));
}

QByteArray runCipher(bool encrypt, const QByteArray &key, const QByteArray &iv,
                     const QByteArray &input, bool padding = true)
{
    checkKeyAndIv(key, iv);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        raiseOpenSsl("Cannot create cipher context");
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1)
        raiseOpenSsl("Cannot set up AES-128-CBC");
    if (!padding)
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // One block of headroom covers the padding that encryption can add: 20 plain bytes become 32,
    // and 16 bytes also become 32 because a full block of padding is added. Decryption writes at
    // most the input size.
    QByteArray out(input.size() + kAesBlock, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), o, &written,
                         reinterpret_cast<const unsigned char *>(input.constData()),
                         int(input.size())) != 1)
        raiseOpenSsl("AES-128-CBC failed");
    int last = 0;
    // Flushes the last block. When decrypting with padding, this is where a wrong key or damaged
    // data shows up, as padding that does not check out.
    if (EVP_CipherFinal_ex(ctx.get(), o + written, &last) != 1)
        raiseOpenSsl(encrypt ? "AES-128-CBC failed" : "Invalid padding or wrong key");
    // Shrinks the buffer to the bytes that Update and Final actually produced together.
    out.truncate(written + last);
    return out;
}

}  // namespace

QByteArray pbkdf2HmacSha1(const QByteArray &password, const QByteArray &salt, int iterations,
                          int keyLength)
{
    QByteArray key(keyLength, Qt::Uninitialized);
    // OpenSSL wants a non-null salt pointer even for an empty salt.
    static const unsigned char noSalt = 0;
    const auto *s = salt.isEmpty() ? &noSalt
                                   : reinterpret_cast<const unsigned char *>(salt.constData());
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), s, int(salt.size()),
                          iterations, EVP_sha1(), keyLength,
                          reinterpret_cast<unsigned char *>(key.data())) != 1)
        raiseOpenSsl("PBKDF2 failed");
    return key;
}

QByteArray aes128CbcEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain)
{
    return runCipher(true, key, iv, plain);
}

QByteArray aes128CbcDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher)
{
    // Padded ciphertext holds at least one block, so an empty input is refused here along with a
    // partial block.
    if (cipher.isEmpty() || cipher.size() % kAesBlock != 0)
        throw Exception(QStringLiteral("Ciphertext is not a whole number of AES blocks"));
    return runCipher(false, key, iv, cipher);
}

QByteArray aes128CbcRawEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    // With padding off, OpenSSL cannot handle a partial block, so the length is checked up front;
    // an empty input passes this check.
    if (data.size() % kAesBlock != 0)
        throw Exception(QStringLiteral("Data is not a whole number of AES blocks"));
    return runCipher(true, key, iv, data, false);
}

QByteArray aes128CbcRawDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    if (data.size() % kAesBlock != 0)
        throw Exception(QStringLiteral("Ciphertext is not a whole number of AES blocks"));
    return runCipher(false, key, iv, data, false);
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        raiseOpenSsl("No random bytes available");
    return bytes;
}

QByteArray toBase64(const QByteArray &bytes)
{
    return bytes.toBase64();
}

QByteArray fromBase64(const QByteArray &text)
{
    QByteArray compact;
    compact.reserve(text.size());
    // Whitespace is dropped first because the strict decode below would otherwise reject
    // line-wrapped Base64.
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            compact.append(c);
    }
    // The result converts to false when decoding failed, and its payload is read only after that
    // check.
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw Exception(QStringLiteral("Invalid Base64 text"));
    return *result;
}

}  // namespace vimo::crypto

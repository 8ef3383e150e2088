/*
 * Encrypts and decrypts text as Base64 of AES-128-CBC ciphertext followed by its IV, with the key
 * derived from a pass phrase. Encryption takes a fresh random IV, and decryption reads the IV back
 * from the last 16 bytes. Guarded rethrows any failure inside as one vimo::Exception with a
 * prefix, and the bool overloads turn any exception into a flag and an empty result.
 */
#include "foundation/VimoCommonEncryptDecrypt.h"

#include "platform/core/Exception.h"
#include "platform/crypto/Crypto.h"

#include <exception>

namespace {

const QString DefaultPassPhrase =
    QStringLiteral("Kq7#mZt2!vLw9(Rb4%yPn8,Hc6/Jd3&Gs5*Xf1@Tk0)Wm2Qa7Zr4Ev9Bn6Lp3x");

// The AES block, the IV and the key all have this length in bytes.
constexpr int kBlockSize = 16;
constexpr int kIterations = 2048;

QByteArray Utf16Le(const QString &AText)
{
    // The string's UTF-16 code units as raw bytes, two per character, as QString stores them.
    return QByteArray(reinterpret_cast<const char *>(AText.utf16()), AText.size() * 2);
}

QString FromUtf16Le(const QByteArray &ABytes)
{
    // An odd trailing byte is dropped by the division by two.
    return QString(reinterpret_cast<const QChar *>(ABytes.constData()), ABytes.size() / 2);
}

// A vimo::Exception gives its Message; any other std::exception gives its what() text, read as
// UTF-8.
QString CauseText(const std::exception &AError)
{
    if (const auto *own = dynamic_cast<const vimo::Exception *>(&AError))
        return own->Message();
    return QString::fromUtf8(AError.what());
}

// Runs AWork and returns its result. Any std::exception becomes a vimo::Exception whose text is
// APrefix followed by the cause.
template <typename F>
auto Guarded(const QString &APrefix, F AWork)
{
    try {
        return AWork();
    } catch (const std::exception &e) {
        throw vimo::Exception(APrefix + CauseText(e));
    }
}

}  // namespace

TVimoCommonEncryptDecrypt::TKeyMaterial
TVimoCommonEncryptDecrypt::CreateKeyMaterial(const QString &APwd, const QByteArray &AIV)
{
    TKeyMaterial material;
    // The salt is empty, so the same pass phrase always gives the same key; only the IV varies
    // between encryptions.
    material.Key = vimo::crypto::pbkdf2HmacSha1(APwd.toUtf8(), {}, kIterations, kBlockSize);
    // An empty IV means encrypting, which needs a new random one; decryption passes the IV read
    // from the data.
    material.IV = AIV.isEmpty() ? vimo::crypto::randomBytes(kBlockSize) : AIV;
    return material;
}

QByteArray TVimoCommonEncryptDecrypt::DecryptBytes(const QByteArray &ABytes, const QString &APwd)
{
    // The data needs at least one byte besides the 16-byte IV, so 16 bytes or fewer cannot hold
    // both.
    if (ABytes.size() <= kBlockSize)
        throw vimo::Exception(QStringLiteral("No ciphertext before the IV"));
    const TKeyMaterial material = CreateKeyMaterial(APwd, ABytes.right(kBlockSize));
    return vimo::crypto::aes128CbcDecrypt(material.Key, material.IV,
                                          ABytes.left(ABytes.size() - kBlockSize));
}

QString TVimoCommonEncryptDecrypt::CryptAStr(const QString &AStr)
{
    return CryptAStr(AStr, DefaultPassPhrase);
}

QString TVimoCommonEncryptDecrypt::CryptAStr(const QString &AStr, const QString &APwd)
{
    return Guarded(QStringLiteral("Krypterings fel: "), [&] {
        if (AStr.isEmpty())
            throw vimo::Exception(QStringLiteral("Nothing to encrypt"));
        const TKeyMaterial material = CreateKeyMaterial(APwd);
        const QByteArray cipher =
            vimo::crypto::aes128CbcEncrypt(material.Key, material.IV, Utf16Le(AStr));
        // The IV goes after the ciphertext, not in front of it.
        return QString::fromLatin1(vimo::crypto::toBase64(cipher + material.IV));
    });
}

QString TVimoCommonEncryptDecrypt::DeCryptAStr(const QString &AStr)
{
    return DeCryptAStr(AStr, DefaultPassPhrase);
}

QString TVimoCommonEncryptDecrypt::DeCryptAStr(const QString &AStr, bool &AIsCipherErr)
{
    return DeCryptAStr(AStr, DefaultPassPhrase, AIsCipherErr);
}

QString TVimoCommonEncryptDecrypt::DeCryptAStr(const QString &AStr, const QString &APwd)
{
    return Guarded(QStringLiteral("Dekrypterings fel: "), [&] {
        // Only ASCII can be Base64; anything else must fail, not be narrowed into a valid letter.
        for (QChar c : AStr) {
            if (c.unicode() > 0x7F)
                throw vimo::Exception(QStringLiteral("Invalid Base64 text"));
        }
        const QByteArray bytes = vimo::crypto::fromBase64(AStr.toLatin1());
        return FromUtf16Le(DecryptBytes(bytes, APwd));
    });
}

QString TVimoCommonEncryptDecrypt::DeCryptAStr(const QString &AStr, const QString &APwd,
                                               bool &AIsCipherErr)
{
    try {
        const QString result = DeCryptAStr(AStr, APwd);
        AIsCipherErr = false;
        return result;
    } catch (const std::exception &) {
        // Any failure, whether in Base64, key derivation or decryption, gives an empty string with
        // AIsCipherErr set.
        AIsCipherErr = true;
        return QString();
    }
}

QString TVimoCommonEncryptDecrypt::DecryptAStream(QIODevice &AStream)
{
    QByteArray text;
    Guarded(QStringLiteral("Dekrypterings fel: "), [&] {
        // Sequential devices cannot seek back and are read from where they stand; a random-access
        // device that cannot seek to 0 is refused.
        if (!AStream.seek(0) && !AStream.isSequential())
            throw vimo::Exception(QStringLiteral("Cannot read the stream from its start"));
        text = AStream.readAll();
        return 0;
    });
    // Read as Latin-1 because Base64 is ASCII, and DeCryptAStr refuses anything above 0x7F anyway.
    // The default pass phrase is used.
    return DeCryptAStr(QString::fromLatin1(text));
}

/*
 * Encrypts and decrypts text under a pass phrase. The text goes through UTF-16LE bytes, and the
 * key is the MD5 of the phrase. A random start block heads the output and chains the CBC blocks.
 * Padding ends in a byte count, and the whole result is Base64. The Get* wrappers pick a built-in
 * pass phrase for each purpose, and the three-argument DeCryptAStr turns any raise into a flag.
 */
#include "messaging/PwdUtils.h"

#include "foundation/VimoBaseExceptions.h"
#include "foundation/VimoCommonStringUtils.h"
#include "platform/core/Exception.h"
#include "platform/crypto/Crypto.h"

#include <QCryptographicHash>

namespace {

// The AES block size in bytes; it is also the length of the start block and the key.
constexpr int CBlock = 16;

// Each of these phrases is passed as AKey by one wrapper below.
const char *const CVimoKomPhrase = "t#W6$jdN@";
const char *const CHSAPhrase = "%Bz=oe42*";
const char *const CWebPwdPhrase = "hm59ky+,#";
const char *const CFixedPhrase = "?((+348äqtmzbnvuyrw_;:;_pfghdjk";
// Made with CryptAStr under CFixedPhrase.
const char *const CFixedCipher = "h0cLum67fbTw7o1BHFIDNlhZwE2YXS0DsO7/X3FnsfI=";

// Low byte first, so 'A' (0x0041) becomes the bytes 41 00. A character outside the basic plane
// arrives as two surrogates, and each is written separately.
QByteArray Utf16Le(const QString &AText)
{
    QByteArray bytes;
    bytes.reserve(AText.size() * 2);
    for (QChar c : AText) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// A trailing odd byte is dropped.
QString FromUtf16Le(const QByteArray &ABytes)
{
    QString text;
    text.reserve(ABytes.size() / 2);
    for (qsizetype i = 0; i + 1 < ABytes.size(); i += 2)
        text.append(QChar(char16_t(quint8(ABytes[i]) | (quint8(ABytes[i + 1]) << 8))));
    return text;
}

// MD5 yields exactly 16 bytes, the key length AES-128 needs.
QByteArray KeyOf(const QString &APassPhrase)
{
    return QCryptographicHash::hash(Utf16Le(APassPhrase), QCryptographicHash::Md5);
}

[[noreturn]] void InvalidBase64() { throw vimo::Exception(QStringLiteral("Invalid Base64 Character")); }
[[noreturn]] void InvalidFormat() { throw vimo::Exception(QStringLiteral("Invalid file format")); }

// Strict Base64: only the alphabet, with at most two "=" at the end. Anything else would
// otherwise be read as bits that were never written.
QByteArray DecodeBase64(const QString &AText)
{
    qsizetype end = AText.size();
    // At most two "=" are stripped, so a third one reaches the loop and is rejected as an invalid
    // character.
    for (int fill = 0; fill < 2 && end > 0 && AText[end - 1] == QLatin1Char('='); ++fill)
        --end;
    QByteArray bytes;
    bytes.reserve(end * 3 / 4);
    quint32 bits = 0;
    int count = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = AText[i].unicode();
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else
            InvalidBase64();
        bits = (bits << 6) | quint32(value);
        count += 6;
        // Each character adds 6 bits, and a byte is emitted once 8 are pending. For example,
        // "QQ==" gives two values of 16; the second brings 12 bits, and the top 8 give 0x41 ('A').
        // The last 4 bits are discarded.
        if (count >= 8) {
            count -= 8;
            bytes.append(char((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace

QString TPwdUtils::CryptAStr(const QString &AStr, const QString &AKey)
{
    const QByteArray key = KeyOf(AKey);
    const QByteArray zeroIv(CBlock, '\0');
    // A random block is encrypted under an all-zero chaining value. The result becomes the
    // chaining value for the text and is stored in front of it, so equal texts encrypt differently
    // each time.
    const QByteArray start = vimo::crypto::aes128CbcRawEncrypt(key, zeroIv, vimo::crypto::randomBytes(CBlock));
    QByteArray plain = Utf16Le(AStr);
    // Padding always adds at least one byte. A 10-byte text gets 5 zeros and then the byte 10,
    // making 16. A 16-byte text gets a whole extra block of 15 zeros and a 0.
    const int rest = int(plain.size() % CBlock);
    plain.append(QByteArray(CBlock - 1 - rest, '\0'));
    plain.append(char(rest));
    return QString::fromLatin1((start + vimo::crypto::aes128CbcRawEncrypt(key, start, plain)).toBase64());
}

QString TPwdUtils::DeCryptAStr(const QString &AStr, const QString &AKey)
{
    const QByteArray bytes = DecodeBase64(AStr);
    // Trailing bytes that do not fill a whole block are ignored. At least the start block and one
    // data block are needed.
    const qsizetype blocks = bytes.size() / CBlock;
    if (blocks < 2)
        InvalidFormat();
    const QByteArray plain = vimo::crypto::aes128CbcRawDecrypt(KeyOf(AKey), bytes.left(CBlock),
                                                               bytes.mid(CBlock, (blocks - 1) * CBlock));
    // The last byte gives how many bytes of the last block are text; a last byte of 10 keeps 10 of
    // its 16 bytes. Only values of 16 or more are rejected.
    const int rest = quint8(plain.back());
    if (rest >= CBlock)
        InvalidFormat();
    return FromUtf16Le(plain.left(plain.size() - CBlock + rest));
}

QString TPwdUtils::DeCryptAStr(const QString &AStr, const QString &AKey, bool &AIsCipherErr)
{
    try {
        QString text = DeCryptAStr(AStr, AKey);
        AIsCipherErr = false;
        return text;
    } catch (...) {
        AIsCipherErr = true;
        return QString();
    }
}

QString TPwdUtils::GetVimoKomStr(const QString &AStr, TCryptKind AKind)
{
    const QString phrase = QString::fromUtf8(CVimoKomPhrase);
    // Any kind other than ckCrypt decrypts.
    return AKind == TCryptKind::ckCrypt ? CryptAStr(AStr, phrase) : DeCryptAStr(AStr, phrase);
}

QString TPwdUtils::GetHSAStr(const QString &AStr) { return DeCryptAStr(AStr, QString::fromUtf8(CHSAPhrase)); }

QString TPwdUtils::GetWebPwd(const QString &APwd, TCryptKind AKind)
{
    const QString phrase = QString::fromUtf8(CWebPwdPhrase);
    if (AKind == TCryptKind::ckCrypt)
        return CryptAStr(APwd, phrase);
    // An empty text goes to RaiseInfoInstr before any decryption is tried.
    if (APwd.isEmpty())
        RaiseInfoInstr(QString::fromUtf8("Fel i dekryptering"), QString::fromUtf8("Kan inte dekryptera tom sträng"));
    return DeCryptAStr(APwd, phrase);
}

QString TPwdUtils::GetFixedStr()
{
    // The start block is part of the stored cipher text, so this yields the same text on every
    // run.
    return DeCryptAStr(QString::fromLatin1(CFixedCipher), QString::fromUtf8(CFixedPhrase));
}

QString TPwdUtils::CryptADate(const QDateTime &ADate, const QString &AKey)
{
    return CryptAStr(FormatDateByKind(0, ADate), AKey);
}

bool TPwdUtils::IsDecryptedCorrectDate(const QDateTime &ADate, const QString &AValue,
                                       const QString &AKey, bool &AIsCipherErr)
{
    // On a cipher error, the empty text is what gets compared with the formatted date.
    return DeCryptAStr(AValue, AKey, AIsCipherErr) == FormatDateByKind(0, ADate);
}

QString TPwdUtils::NobodysBussines()
{
    return QString::fromUtf8("xäpmrtv415263qwzb864yeuch7qmwnbvmcn5pzzu3qwertya");
}

QString TPwdUtils::RetTheFish()
{
    return QStringLiteral("Kd8Zr2Lq/Xw5Nv7Tb1+Hm3Pc9Gs4Fj6Yu0Ea2Wo8Ri5Tk1Ml7Dn3Vb9Qs6Cx4Zh0");
}

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

enum class TCryptKind { ckCrypt, ckDecrypt };

// The string cipher of the stored connection strings: AES-128 with the MD5 of the pass phrase's
// UTF-16LE bytes as key, a starting block as chaining value, the text's UTF-16LE bytes in
// cipher-block chaining and a last block that carries the count of its bytes; all in Base64.
// A class of class operations only.
class TPwdUtils {
public:
    TPwdUtils() = delete;

    static QString CryptAStr(const QString &AStr, const QString &AKey);
    // Raises "Invalid Base64 Character" or "Invalid file format" for a text that is not a
    // cipher text.
    static QString DeCryptAStr(const QString &AStr, const QString &AKey);
    // Any error sets AIsCipherErr and gives an empty text.
    static QString DeCryptAStr(const QString &AStr, const QString &AKey, bool &AIsCipherErr);

    // With the message server's pass phrase.
    static QString GetVimoKomStr(const QString &AStr, TCryptKind AKind);
    static QString GetHSAStr(const QString &AStr);
    static QString GetWebPwd(const QString &APwd, TCryptKind AKind);
    static QString GetFixedStr();
    static QString CryptADate(const QDateTime &ADate, const QString &AKey);
    static bool IsDecryptedCorrectDate(const QDateTime &ADate, const QString &AValue,
                                       const QString &AKey, bool &AIsCipherErr);
    static QString NobodysBussines();
    static QString RetTheFish();
};

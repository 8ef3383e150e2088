#pragma once

#include <QIODevice>
#include <QString>

// The tool's printable encrypted text: Base64 of (AES-128-CBC ciphertext of the UTF-16LE text,
// then the 16-byte IV), keyed by PBKDF2-HMAC-SHA1 of the pass phrase (UTF-8, empty salt, 2048
// iterations, 16 bytes). Failures raise vimo::Exception with "Krypterings fel: " or
// "Dekrypterings fel: " in front of the cause. Safe to call from any thread.
class TVimoCommonEncryptDecrypt {
public:
    TVimoCommonEncryptDecrypt() = delete;

    static QString CryptAStr(const QString &AStr);
    static QString CryptAStr(const QString &AStr, const QString &APwd);

    static QString DeCryptAStr(const QString &AStr);
    static QString DeCryptAStr(const QString &AStr, bool &AIsCipherErr);
    static QString DeCryptAStr(const QString &AStr, const QString &APwd);
    static QString DeCryptAStr(const QString &AStr, const QString &APwd, bool &AIsCipherErr);

    // Reads the whole device from its start (the Base64 text is plain ASCII).
    static QString DecryptAStream(QIODevice &AStream);

private:
    struct TKeyMaterial {
        QByteArray Key;
        QByteArray IV;
    };
    static TKeyMaterial CreateKeyMaterial(const QString &APwd, const QByteArray &AIV = {});
    static QByteArray DecryptBytes(const QByteArray &ABytes, const QString &APwd);
};

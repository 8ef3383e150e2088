/*
 * Checks the text encryption against the openssl command line in both directions. The format is
 * AES-128-CBC with a key derived from the password, the plaintext taken as UTF-16 bytes, and
 * Base64 of the ciphertext followed by its 16-byte IV. Further tests cover sizes, a fresh IV on
 * every call, skipped whitespace, the raising and flag error forms, and the stream reader.
 */
#include "foundation/VimoCommonEncryptDecrypt.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The passphrase the password-less forms must use: text that openssl encrypts with it also
// decrypts without a password.
const QString DefaultPhrase =
    QStringLiteral("Kq7#mZt2!vLw9(Rb4%yPn8,Hc6/Jd3&Gs5*Xf1@Tk0)Wm2Qa7Zr4Ev9Bn6Lp3x");

// Raw UTF-16 code units of the string, two bytes each, in the host's byte order.
QByteArray Utf16Le(const QString &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

// The openssl command line derives the key the same way (PBKDF2-HMAC-SHA1, empty salt, 2048
// rounds; AES-128 uses the first 16 bytes), so it is an independent judge of the format.
QByteArray RunOpenSsl(const QStringList &extra, const QByteArray &input)
{
    // Password and IV come in extra; -nosalt matches the empty salt, so openssl writes the bare
    // ciphertext.
    QProcess p;
    p.start(QStringLiteral("openssl"),
            QStringList{QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"),
                        QStringLiteral("-pbkdf2"), QStringLiteral("-iter"), QStringLiteral("2048"),
                        QStringLiteral("-md"), QStringLiteral("sha1"), QStringLiteral("-nosalt")}
                + extra);
    // Closing the write channel ends openssl's input so it can finish.
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Returns the error message so a caller can inspect it; a successful decryption is recorded as a
// failure and gives an empty text.
QString ExpectDecryptError(const QString &text, const QString &pwd)
{
    try {
        TVimoCommonEncryptDecrypt::DeCryptAStr(text, pwd);
    } catch (const vimo::Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Dekrypterings fel: ")))
            << e.what();
        return e.Message();
    }
    ADD_FAILURE() << "decrypted " << text.toStdString();
    return {};
}

TEST(EncryptedText, OpenSslCiphertextDecrypts)
{
    struct Row {
        QString pwd, plain;
    } rows[] = {
        {DefaultPhrase, QStringLiteral("Hemligt lösenord")},
        {QStringLiteral("lösen€"), QStringLiteral("åäö\r\nrad två")},
        {QStringLiteral("x"), QStringLiteral("12345678")},
    };
    // A fixed IV makes openssl's output deterministic; it is appended after the ciphertext, as the
    // format expects.
    const QString iv = QStringLiteral("00112233445566778899aabbccddeeff");
    for (const Row &r : rows) {
        const QByteArray cipher = RunOpenSsl(
            {QStringLiteral("-pass"), QStringLiteral("pass:") + r.pwd, QStringLiteral("-iv"), iv},
            Utf16Le(r.plain));
        const QString text =
            QString::fromLatin1((cipher + QByteArray::fromHex(iv.toLatin1())).toBase64());
        EXPECT_EQ(TVimoCommonEncryptDecrypt::DeCryptAStr(text, r.pwd), r.plain);
        if (r.pwd == DefaultPhrase)
            EXPECT_EQ(TVimoCommonEncryptDecrypt::DeCryptAStr(text), r.plain);
    }
}

TEST(EncryptedText, OurCiphertextDecryptsWithOpenSsl)
{
    const QString plain = QStringLiteral("Skript med å, ä och ö");
    // The default phrase goes through the one-argument CryptAStr, any other through the
    // two-argument form.
    for (const QString &pwd : {DefaultPhrase, QStringLiteral("lösen")}) {
        const QString text = pwd == DefaultPhrase ? TVimoCommonEncryptDecrypt::CryptAStr(plain)
                                                  : TVimoCommonEncryptDecrypt::CryptAStr(plain, pwd);
        // The Base64 carries no line breaks.
        EXPECT_FALSE(text.contains(QLatin1Char('\n')));
        const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
        // The IV is the last 16 decoded bytes, and the ciphertext is everything before them.
        const QByteArray iv = bytes.right(16);
        const QByteArray out = RunOpenSsl({QStringLiteral("-d"), QStringLiteral("-pass"),
                                           QStringLiteral("pass:") + pwd, QStringLiteral("-iv"),
                                           QString::fromLatin1(iv.toHex())},
                                          bytes.left(bytes.size() - 16));
        EXPECT_EQ(out, Utf16Le(plain));
    }
}

TEST(EncryptedText, SizesAndFreshIvs)
{
    // "a" is 2 UTF-16 bytes padded to one 16-byte block, plus the 16-byte IV: 32. "12345678" is
    // exactly 16 bytes, so padding adds a whole block: 32 + 16 = 48. "123456789" is 18 bytes,
    // which gives two blocks plus the IV: also 48.
    struct Row {
        QString plain;
        int decodedSize;
    } rows[] = {
        {QStringLiteral("a"), 32},          // one block and the IV
        {QStringLiteral("12345678"), 48},   // 16 bytes: a full block of padding
        {QStringLiteral("123456789"), 48},
    };
    for (const Row &r : rows) {
        const QString first = TVimoCommonEncryptDecrypt::CryptAStr(r.plain);
        const QString second = TVimoCommonEncryptDecrypt::CryptAStr(r.plain);
        // Each call draws a new IV, so the same plaintext gives different texts that both decrypt.
        EXPECT_NE(first, second);
        EXPECT_EQ(QByteArray::fromBase64(first.toLatin1()).size(), r.decodedSize);
        EXPECT_EQ(TVimoCommonEncryptDecrypt::DeCryptAStr(first), r.plain);
        EXPECT_EQ(TVimoCommonEncryptDecrypt::DeCryptAStr(second), r.plain);
    }
}

TEST(EncryptedText, WhitespaceInsideTheBase64IsSkipped)
{
    QString text = TVimoCommonEncryptDecrypt::CryptAStr(QStringLiteral("radbruten"));
    // CR, LF, tab and space inside the Base64 are ignored by the decoder.
    text.insert(10, QStringLiteral("\r\n\t "));
    EXPECT_EQ(TVimoCommonEncryptDecrypt::DeCryptAStr(text), QStringLiteral("radbruten"));
}

TEST(EncryptedText, EmptyTextCannotBeEncrypted)
{
    try {
        TVimoCommonEncryptDecrypt::CryptAStr(QString());
        ADD_FAILURE() << "encrypted an empty text";
    } catch (const vimo::Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Krypterings fel: "))) << e.what();
    }
}

TEST(EncryptedText, BrokenTextsFailWithTheDecryptionError)
{
    const QString good = TVimoCommonEncryptDecrypt::CryptAStr(QStringLiteral("text"));
    const QByteArray raw = QByteArray::fromBase64(good.toLatin1());
    // Empty text, a lone IV, a length that is not whole blocks, a "*" and a non-ASCII character
    // must each raise the decryption error rather than give text.
    const QString cases[] = {
        QString(),
        QString::fromLatin1(QByteArray(16, 'x').toBase64()),      // the IV alone
        QString::fromLatin1(raw.left(raw.size() - 1).toBase64()),  // not whole blocks
        good.left(10) + QStringLiteral("*") + good.mid(11),        // outside the alphabet
        good.left(10) + QStringLiteral("é") + good.mid(11),        // not even ASCII
    };
    for (const QString &c : cases)
        ExpectDecryptError(c, DefaultPhrase);
}

TEST(EncryptedText, NonRaisingFormsReportThroughTheFlag)
{
    const QString text = TVimoCommonEncryptDecrypt::CryptAStr(QStringLiteral("hemligt"),
                                                              QStringLiteral("rätt"));
    bool err = true;
    // The overload taking a bool reference reports errors through it instead of throwing.
    EXPECT_EQ(TVimoCommonEncryptDecrypt::DeCryptAStr(text, QStringLiteral("rätt"), err),
              QStringLiteral("hemligt"));
    EXPECT_FALSE(err);
    // A wrong key almost always breaks the padding; seldom it happens to be valid.
    int flagged = 0;
    for (int i = 0; i < 20; ++i) {
        const QString other = TVimoCommonEncryptDecrypt::CryptAStr(QStringLiteral("hemligt"),
                                                                   QStringLiteral("rätt"));
        // Decrypted without a password, so with the default phrase rather than the one used: a
        // wrong key. When that is caught, the flag is set and the result is empty.
        const QString result = TVimoCommonEncryptDecrypt::DeCryptAStr(other, err);
        if (err) {
            EXPECT_TRUE(result.isEmpty());
            ++flagged;
        }
    }
    // At least half of the twenty must be flagged, leaving room for the seldom valid padding.
    EXPECT_GE(flagged, 10);
    // Text that is not Base64 also sets the flag and gives an empty string.
    EXPECT_EQ(TVimoCommonEncryptDecrypt::DeCryptAStr(QStringLiteral("!!"), err), QString());
    EXPECT_TRUE(err);
}

TEST(EncryptedText, StreamIsReadFromItsStart)
{
    QByteArray data = TVimoCommonEncryptDecrypt::CryptAStr(QStringLiteral("CREATE PROC x")).toLatin1();
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // Reading must not depend on the device's current position: the decryption starts from the
    // beginning although the buffer sits halfway.
    buffer.seek(data.size() / 2);
    EXPECT_EQ(TVimoCommonEncryptDecrypt::DecryptAStream(buffer), QStringLiteral("CREATE PROC x"));
}

}  // namespace

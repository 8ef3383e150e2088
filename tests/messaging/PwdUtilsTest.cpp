/*
 * Tests TPwdUtils text encryption. CryptAStr output is Base64 of a 16-byte starting block followed
 * by AES-128-CBC blocks of the text's UTF-16LE bytes, keyed by the MD5 of the pass phrase in
 * UTF-16LE. The tests check round trips, cipher length, a fresh starting block per call, and the
 * layout as read by the openssl tool. Ciphers forged with vimo::crypto then probe which inputs
 * DeCryptAStr refuses. The last test covers the wrappers with fixed pass phrases and the date
 * check.
 */
#include "messaging/PwdUtils.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/crypto/Crypto.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The pass phrase used by every test here. KeyOf turns it into the key the tests expect the
// library to use.
const QString CPhrase = QStringLiteral("t#W6$jdN@");

QByteArray Utf16Le(const QString &AText)
{
    QByteArray bytes;
    for (QChar c : AText) {
        // Writes the low byte, then the high byte, of each UTF-16 code unit, so a character
        // outside the basic plane appears as its two surrogates.
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// MD5 yields exactly 16 bytes, the AES-128 key length.
QByteArray KeyOf(const QString &APhrase) { return QCryptographicHash::hash(Utf16Le(APhrase), QCryptographicHash::Md5); }

// Returns the exception message, or "no error" when decryption succeeds, so tables can compare
// both outcomes as text.
QString ErrorOf(const QString &ACipher)
{
    try {
        TPwdUtils::DeCryptAStr(ACipher, CPhrase);
    } catch (const vimo::Exception &e) {
        return e.Message();
    }
    return QStringLiteral("no error");
}

TEST(PwdUtilsTest, TextsComeBackAndTheCipherHasTheBlockLayoutsLength)
{
    const QString texts[] = {"", "a", "abcdefgh", "abcdefghijklmnopqrstuvwx", QString::fromUtf8("åäö € 𝄞"),
                             QString::fromUtf8("stomp+ssl://h:61614;VIMOKOM.%s;anv;lösen")};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString cipher = TPwdUtils::CryptAStr(text, CPhrase);
        const qsizetype bytes = QByteArray::fromBase64(cipher.toLatin1()).size();
        // The length is 16 bytes of starting block plus one block more than the text's whole
        // UTF-16 blocks. "abcdefgh" is 16 bytes and takes two blocks, 48 in all, and the empty
        // text takes one block, 32 in all.
        EXPECT_EQ(bytes, 16 + 16 * (text.size() * 2 / 16 + 1));
        EXPECT_FALSE(cipher.contains('\n'));
        EXPECT_EQ(TPwdUtils::DeCryptAStr(cipher, CPhrase), text);
    }
    // "12345678" gives 16 + 32 = 48 bytes, whose Base64 is 64 characters.
    EXPECT_EQ(TPwdUtils::CryptAStr("12345678", CPhrase).size(), 64);
    // A new starting block each time.
    EXPECT_NE(TPwdUtils::CryptAStr("x", CPhrase), TPwdUtils::CryptAStr("x", CPhrase));
}

// The layout read back by OpenSSL's own tool: the first block is the chaining value, the text's
// UTF-16LE bytes follow, and the last block's 16th byte counts its bytes.
TEST(PwdUtilsTest, OpenSslReadsTheLayoutWithTheMd5OfTheUtf16PassPhrase)
{
    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (openssl.isEmpty())
        GTEST_SKIP() << "openssl not installed";
    const QString text = QString::fromUtf8("Värdnamn;kö.%s");
    const QByteArray raw = QByteArray::fromBase64(TPwdUtils::CryptAStr(text, CPhrase).toLatin1());
    QProcess proc;
    // -nopad keeps the last block as decrypted so its count byte can be checked. The key is the
    // hex MD5 and the IV is the first 16 bytes.
    proc.start(openssl, {"enc", "-d", "-aes-128-cbc", "-nopad", "-K", QString::fromLatin1(KeyOf(CPhrase).toHex()),
                         "-iv", QString::fromLatin1(raw.left(16).toHex())});
    ASSERT_TRUE(proc.waitForStarted());
    proc.write(raw.mid(16));
    proc.closeWriteChannel();
    ASSERT_TRUE(proc.waitForFinished());
    const QByteArray plain = proc.readAllStandardOutput();
    const QByteArray expected = Utf16Le(text);  // 28 bytes: one whole block and 12 in the last
    ASSERT_EQ(plain.size(), 32);
    EXPECT_EQ(plain.left(28), expected);
    // The bytes between the text and the final byte are zero, and the final byte, 12, counts the
    // text bytes in that block.
    EXPECT_EQ(plain.mid(28, 3), QByteArray(3, '\0'));
    EXPECT_EQ(int(plain[31]), 12);
}

// Cipher bytes made by hand: a starting block and the given plain blocks, chained.
QString Forge(const QByteArray &APlainBlocks)
{
    const QByteArray key = KeyOf(CPhrase);
    // A fixed starting block of 'S' bytes serves as both the first cipher block and the chaining
    // value, so forged ciphers are reproducible.
    const QByteArray start(16, 'S');
    return QString::fromLatin1((start + vimo::crypto::aes128CbcRawEncrypt(key, start, APlainBlocks)).toBase64());
}

TEST(PwdUtilsTest, TextsThatAreNotCipherTextsAreRefused)
{
    const QString good = TPwdUtils::CryptAStr("abc", CPhrase);
    // Any character outside Base64, including a comma, '@', a line break or '=' mid-text, gives
    // one message. A length that is no whole number of blocks (31 bytes), an empty text, or a last
    // block whose count byte is 16 or more give "Invalid file format".
    const struct {
        QString Cipher, Error;
    } cases[] = {
        {good.left(10) + "," + good.mid(11), "Invalid Base64 Character"},
        {good.left(10) + "@" + good.mid(11), "Invalid Base64 Character"},
        {good.left(10) + "\n" + good.mid(11), "Invalid Base64 Character"},
        {good.left(10) + "=" + good.mid(11), "Invalid Base64 Character"},
        {QString::fromLatin1(QByteArray(31, 'x').toBase64()), "Invalid file format"},
        {"", "Invalid file format"},
        // A last block that claims 16 bytes or more of its 15.
        {Forge(QByteArray(15, 'a') + char(16)), "Invalid file format"},
        {Forge(QByteArray(15, 'a') + char(255)), "Invalid file format"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ErrorOf(c.Cipher), c.Error) << c.Cipher.toStdString();
    // Bytes after the last whole block are ignored; 15 is the largest count.
    EXPECT_EQ(TPwdUtils::DeCryptAStr(Forge(QByteArray("a\0b\0c\0\0\0\0\0\0\0\0\0", 15) + char(6)), CPhrase), "abc");
    EXPECT_EQ(ErrorOf(Forge(QByteArray(15, 'a') + char(15))), "no error");

    bool isErr = false;
    // This overload returns an empty text and sets the flag instead of throwing, and a later
    // success clears the flag again.
    EXPECT_EQ(TPwdUtils::DeCryptAStr("!!!", CPhrase, isErr), "");
    EXPECT_TRUE(isErr);
    EXPECT_EQ(TPwdUtils::DeCryptAStr(good, CPhrase, isErr), "abc");
    EXPECT_FALSE(isErr);
}

TEST(PwdUtilsTest, TheFixedPassPhrasesAndDates)
{
    EXPECT_EQ(TPwdUtils::GetVimoKomStr(TPwdUtils::GetVimoKomStr("x;y", TCryptKind::ckCrypt), TCryptKind::ckDecrypt), "x;y");
    // The connection-string form can be read with this file's pass phrase as well as through
    // GetVimoKomStr.
    EXPECT_EQ(TPwdUtils::DeCryptAStr(TPwdUtils::GetVimoKomStr("x;y", TCryptKind::ckCrypt), CPhrase), "x;y");
    EXPECT_EQ(TPwdUtils::GetWebPwd(TPwdUtils::GetWebPwd("pwd", TCryptKind::ckCrypt), TCryptKind::ckDecrypt), "pwd");
    try {
        // An empty text raises EVimoInfo with its own heading and message rather than the format
        // error.
        TPwdUtils::GetWebPwd("", TCryptKind::ckDecrypt);
        FAIL();
    } catch (const EVimoInfo &e) {
        EXPECT_EQ(e.Instr(), "Fel i dekryptering");
        EXPECT_EQ(e.Message(), QString::fromUtf8("Kan inte dekryptera tom sträng"));
    }
    EXPECT_FALSE(TPwdUtils::GetFixedStr().isEmpty());
    EXPECT_EQ(TPwdUtils::NobodysBussines().size(), 48);
    EXPECT_EQ(TPwdUtils::RetTheFish().size(), 64);

    const QDateTime day(QDate(2024, 2, 29), QTime(13, 0));
    bool isErr = true;
    // isErr starts true to show that a successful check clears it. The same cipher checked against
    // a day later reports false.
    EXPECT_TRUE(TPwdUtils::IsDecryptedCorrectDate(day, TPwdUtils::CryptADate(day, "k"), "k", isErr));
    EXPECT_FALSE(isErr);
    EXPECT_FALSE(TPwdUtils::IsDecryptedCorrectDate(day.addDays(1), TPwdUtils::CryptADate(day, "k"), "k", isErr));
}

}  // namespace

/*
 * Talks to the download server over one HTTP client. Connect fetches a challenge, sends the hash
 * of challenge and password, and accepts only an OK reply. Text requests are appended to FUrl and
 * decoded as ANSI, while file downloads stream their chunks straight into a device. The info,
 * add-on and news texts are fetched once and then served from fields.
 */
#include "update/Downloader.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/codepage/Codepage.h"
#include "platform/core/Format.h"
#include "platform/http/HttpClient.h"

#include <QIODevice>
#include <QUrl>

#include <openssl/evp.h>

namespace {

const char *const SHello = "dl.php?op=HELLO";
const char *const SLogin = "dl.php?op=LOGIN&hash=";
const char *const SInfo = "dl.php?op=INF";
const char *const SGet = "dl.php?op=GET&fil=";

bool MustEncode(uchar AByte)
{
    // Bytes up to 32 cover controls and the blank; bytes from 128 cover every byte of a multi-byte
    // UTF-8 character.
    static const QByteArray kReserved = "*<>#%\"{}|\\^[]`";
    return AByte <= 32 || AByte >= 128 || kReserved.contains(static_cast<char>(AByte));
}

QByteArray AsciiBytes(const QString &AText)
{
    QByteArray bytes;
    bytes.reserve(AText.size());
    // Characters past ASCII become '?', so a password containing 'å' hashes as if it had '?'
    // there.
    for (const QChar c : AText)
        bytes.append(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '?');
    return bytes;
}

}  // namespace

TDownloader::TDownloader() : FWebber(std::make_unique<vimo::HttpClient>()) {}

TDownloader::~TDownloader() = default;

QString TDownloader::MakeLoginHash(const QString &AChallenge, const QString &APassword)
{
    const QByteArray data = AsciiBytes(AChallenge + APassword);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest answers 1 on success; the 16 MD5 bytes turn into 32 upper-case hex characters.
    if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), digest, &length, EVP_md5(),
                   nullptr) != 1)
        throw vimo::Exception(QStringLiteral("MD5 kunde inte beräknas"));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), static_cast<int>(length)).toHex().toUpper());
}

QString TDownloader::EncodeQueryValue(const QString &AValue)
{
    QByteArray out;
    for (const char ch : AValue.toUtf8()) {
        const auto byte = static_cast<uchar>(ch);
        // Example: 'é' is UTF-8 C3 A9 and becomes %C3%A9; a tab, byte 9, is padded to %09.
        if (MustEncode(byte))
            out += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        else
            out += ch;
    }
    return QString::fromLatin1(out);
}

// The body is ANSI text whatever the server's headers say.
QString TDownloader::HttpGetText(const QString &ARequest)
{
    return vimo::ansiToUnicode(FWebber->get(QUrl(FUrl + ARequest, QUrl::TolerantMode)));
}

void TDownloader::Connect()
{
    const QString challenge = HttpGetText(QString::fromLatin1(SHello));
    const QString reply =
        HttpGetText(QString::fromLatin1(SLogin) + MakeLoginHash(challenge, FPassword));
    // Only the text OK, ignoring surrounding blanks, counts as logged in.
    if (reply.trimmed() != QLatin1String("OK"))
        RaiseInfoInstr(QStringLiteral("Ej OK anslutning"),
                       QString::fromUtf8("Kunde inte koppla till nedladdningsservern. Tips: går din dators klocka rätt?"));
}

QString TDownloader::FetchFileContent(const QString &AFileName)
{
    Connect();
    return HttpGetText(QString::fromLatin1(SGet) + AFileName);
}

void TDownloader::DownloadFileToStream(const QString &AFileName, QIODevice &AStream)
{
    const QUrl url(FUrl + QString::fromLatin1(SGet) + EncodeQueryValue(AFileName),
                   QUrl::TolerantMode);
    // Each chunk is written as it arrives; a short write stops the download with the device's
    // error.
    FWebber->get(url, [&AStream](const QByteArray &chunk) {
        if (AStream.write(chunk) != chunk.size())
            throw vimo::Exception(AStream.errorString());
    });
    // The size is the whole device's, so an empty download is caught only when the stream started
    // empty.
    if (AStream.size() == 0)
        RaiseInfoInstr(QStringLiteral("Fil saknas"),
                       vimo::Format(QString::fromUtf8("Filen \"%s\" kan inte hämtas från VIMOs server"),
                                    AFileName));
}

QString TDownloader::GetInfo()
{
    if (FInfo.isEmpty()) {
        Connect();
        FInfo = HttpGetText(QString::fromLatin1(SInfo));
    }
    return FInfo;
}

QString TDownloader::CachedText(QString &ACache, const QString &AFileName)
{
    // An empty reply leaves the cache empty, so the next call connects and fetches again.
    if (ACache.isEmpty()) {
        Connect();
        ACache = FetchFileContent(AFileName);
    }
    return ACache;
}

QString TDownloader::GetAddOns()
{
    return CachedText(FAddOns, QStringLiteral("addons.json"));
}

QString TDownloader::GetNews()
{
    return CachedText(FNews, QStringLiteral("news.rtf"));
}

QString GetDownloadBaseUrl(const QString &AHost, bool AUseTestDownload)
{
    // The address ends in a slash, so request texts such as dl.php?op=HELLO append to it directly.
    return QStringLiteral("http://") + AHost + QStringLiteral("/DUX/VimoDUXv8")
           + (AUseTestDownload ? QStringLiteral("_Test") : QString()) + QStringLiteral("/");
}

/*
 * Checks the update downloader against a local download server fixture: the login with a challenge
 * hash, fetching and caching the file list, fetching news and add-ons, and streaming single files
 * into a caller's stream. A fixture class points a fresh TDownloader at the server's base URL and
 * accepted password before each test. Each test steers the server through replies, failures and
 * stored files, then reads its per-command counters and request log to see what the downloader
 * sent. User-facing errors are checked through their instruction and message texts, and transport
 * errors as vimo::HttpError.
 */
#include "update/Downloader.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/http/HttpClient.h"
#include "tests/support/DownloadServerFixture.h"

#include <QBuffer>

#include <gtest/gtest.h>

using Failure = DownloadServerFixture::Failure;

namespace {

class Downloader : public ::testing::Test {
protected:
    // Runs before every TEST_F body, so each test starts with a downloader that already knows the
    // server and the password it accepts; tests that need a wrong password overwrite it
    // afterwards.
    Downloader()
    {
        FDownloader.SetURL(FServer.baseUrl());
        FDownloader.SetPassword(DownloadServerFixture::defaultPassword());
    }

    // The instruction and message of the information error that f raises.
    template <typename F>
    std::pair<QString, QString> infoErrorOf(F f)
    {
        // Returns the instruction and message of the first EVimoInfo that f throws; any other
        // exception escapes to gtest and fails the test there. If f returns normally, the test is
        // marked failed and an empty pair comes back, so the caller's own comparisons fail too.
        try {
            f();
        } catch (const EVimoInfo &e) {
            return {e.Instr(), e.Message()};
        }
        ADD_FAILURE() << "no information error";
        return {};
    }

    // Declared before the downloader, so it is destroyed after the object that talks to it.
    DownloadServerFixture FServer;
    TDownloader FDownloader;
};

}  // namespace

TEST(DownloaderHash, IsUpperCaseMd5OfChallengeAndPassword)
{
    // "a" and "bc" join to "abc", and the expected text is the upper-case hex MD5 of that, so
    // challenge and password are hashed back to back with nothing between. Empty inputs still give
    // a full 32-character digest, not an empty string.
    EXPECT_EQ(TDownloader::MakeLoginHash(QStringLiteral("a"), QStringLiteral("bc")),
              QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_EQ(TDownloader::MakeLoginHash(QString(), QString()),
              QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
}

TEST(DownloaderUrl, BaseAddressWithAndWithoutTheTestSwitch)
{
    // The switch only changes the last path segment; the host is inserted as given, between the
    // http scheme and a fixed path with a trailing slash.
    EXPECT_EQ(GetDownloadBaseUrl(QStringLiteral("dl.example"), false),
              QStringLiteral("http://dl.example/DUX/VimoDUXv8/"));
    EXPECT_EQ(GetDownloadBaseUrl(QStringLiteral("dl.example"), true),
              QStringLiteral("http://dl.example/DUX/VimoDUXv8_Test/"));
}

TEST_F(Downloader, ChallengeIsHashedExactlyAsReceived)
{
    // The challenge ends in CR LF and must be hashed unchanged; Connect succeeding after exactly
    // one LOGIN shows the server accepted the hash built from it.
    FServer.setChallenge("challenge with line break\r\n");
    EXPECT_NO_THROW(FDownloader.Connect());
    EXPECT_EQ(FServer.count(QStringLiteral("LOGIN")), 1);
}

TEST_F(Downloader, LoginReplyMustBeOkApartFromSurroundingBlanks)
{
    // Only blanks around the reply are ignored. Lower case, extra characters or an empty reply all
    // refuse the login, and every refusal raises the same instruction and message.
    const struct {
        QByteArray reply;
        bool accepted;
    } cases[] = {{" OK\r\n", true}, {"OK", true}, {"ok", false}, {"OK.", false}, {"", false}};
    // The same downloader connects once per case, so each Connect must log in anew and not rely on
    // an earlier accepted login.
    for (const auto &c : cases) {
        FServer.setLoginReply(c.reply);
        if (c.accepted) {
            EXPECT_NO_THROW(FDownloader.Connect()) << c.reply.constData();
            continue;
        }
        const auto [instr, message] = infoErrorOf([this]() { FDownloader.Connect(); });
        EXPECT_EQ(instr, QStringLiteral("Ej OK anslutning")) << c.reply.constData();
        EXPECT_EQ(message, QString::fromUtf8("Kunde inte koppla till nedladdningsservern. Tips: "
                                             "går din dators klocka rätt?"));
    }
}

TEST_F(Downloader, WrongSecretOrRefusedHashIsRefused)
{
    // A wrong password and a server that refuses a correct hash end in the same refusal; the INF
    // count of 0 shows GetInfo stops after the failed login and never asks for the list.
    FDownloader.SetPassword(QStringLiteral("wrong"));
    EXPECT_EQ(infoErrorOf([this]() { FDownloader.GetInfo(); }).first,
              QStringLiteral("Ej OK anslutning"));
    FDownloader.SetPassword(DownloadServerFixture::defaultPassword());
    FServer.setFailure(QStringLiteral("LOGIN"), Failure::WrongHash);
    EXPECT_EQ(infoErrorOf([this]() { FDownloader.GetInfo(); }).first,
              QStringLiteral("Ej OK anslutning"));
    EXPECT_EQ(FServer.count(QStringLiteral("INF")), 0);
}

TEST_F(Downloader, FileListIsFetchedOnceAndReadAsAnsi)
{
    // The body holds single bytes above 127 that are not valid UTF-8, yet the accented word must
    // come out, so the list is decoded as an 8-bit code page. The second call must return the same
    // text from the cache: one HELLO and one INF for both calls.
    FServer.setFileList("[files]\r\ncount=1\r\n[file1]\r\ndescription=R\xe4ksm\xf6rg\xe5s\r\n");
    const QString first = FDownloader.GetInfo();
    EXPECT_TRUE(first.contains(QString::fromUtf8("Räksmörgås"))) << first.toStdString();
    EXPECT_EQ(FDownloader.GetInfo(), first);
    EXPECT_EQ(FServer.count(QStringLiteral("HELLO")), 1);
    EXPECT_EQ(FServer.count(QStringLiteral("INF")), 1);
}

TEST_F(Downloader, EmptyOrFailedAnswerIsNotCached)
{
    // A failed request throws and caches nothing. An empty body is not cached either, so the third
    // call asks again and sees the list set in between: three INF requests in all.
    FServer.setFailure(QStringLiteral("INF"), Failure::NotFound);
    EXPECT_THROW(FDownloader.GetInfo(), vimo::HttpError);
    FServer.setFailure(QStringLiteral("INF"), Failure::None);
    EXPECT_EQ(FDownloader.GetInfo(), QString());  // no list set: empty body
    FServer.setFileList("[files]\r\ncount=0\r\n");
    EXPECT_EQ(FDownloader.GetInfo(), QStringLiteral("[files]\r\ncount=0\r\n"));
    EXPECT_EQ(FServer.count(QStringLiteral("INF")), 3);
}

TEST_F(Downloader, NewsAndAddOnsLogInTwiceOnFirstFetchOnly)
{
    // The first GetNews logs in twice, the second adds neither a login nor a GET, so news is kept
    // after the first fetch. GetAddOns then logs in twice more (count 4), and the two GETs are one
    // per resource.
    FServer.setFile(QStringLiteral("news.rtf"), "{\\rtf1 Nyheter}");
    FServer.setFile(QStringLiteral("addons.json"), "[]");
    EXPECT_EQ(FDownloader.GetNews(), QStringLiteral("{\\rtf1 Nyheter}"));
    EXPECT_EQ(FDownloader.GetNews(), QStringLiteral("{\\rtf1 Nyheter}"));
    EXPECT_EQ(FServer.count(QStringLiteral("LOGIN")), 2);
    EXPECT_EQ(FDownloader.GetAddOns(), QStringLiteral("[]"));
    EXPECT_EQ(FServer.count(QStringLiteral("LOGIN")), 4);
    EXPECT_EQ(FServer.count(QStringLiteral("GET")), 2);
}

TEST_F(Downloader, FileNamesAreEncodedForTheRequest)
{
    // Spaces and non-ASCII characters are percent-encoded from UTF-8; the query delimiters & = + ?
    // / pass through raw; other unsafe ASCII is encoded in upper-case hex. Only the tail after
    // "fil=" is checked.
    const struct {
        QString name;
        QByteArray sent;
    } cases[] = {
        {QStringLiteral("a b.cab"), "a%20b.cab"},
        {QString::fromUtf8("å.cab"), "%C3%A5.cab"},
        {QStringLiteral("x&y=z+?/.cab"), "x&y=z+?/.cab"},
        {QStringLiteral("*<>#%\"{}|\\^[]`"), "%2A%3C%3E%23%25%22%7B%7D%7C%5C%5E%5B%5D%60"},
    };
    FDownloader.Connect();
    for (const auto &c : cases) {
        FServer.setFile(c.name, "content of " + c.name.toUtf8());
        // Clearing the log per case leaves exactly one request target belonging to this download.
        FServer.clearLog();
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        FDownloader.DownloadFileToStream(c.name, stream);
        ASSERT_EQ(FServer.requestTargets().size(), 1);
        EXPECT_TRUE(FServer.requestTargets().first().endsWith("fil=" + c.sent))
            << FServer.requestTargets().first().constData();
        EXPECT_EQ(stream.data(), "content of " + c.name.toUtf8());
    }
}

TEST_F(Downloader, DownloadAppendsAtTheStreamPositionAndRefusesEmptyFiles)
{
    // The body is written after the six bytes already in the stream, and the position stays at the
    // end. An empty file raises "Fil saknas" naming the file, and a missing one throws HttpError
    // with nothing written, so an error page never lands in the caller's stream.
    FServer.setFile(QStringLiteral("data.cab"), QByteArray(300000, 'd'));
    FServer.setFile(QStringLiteral("empty.cab"), QByteArray());
    FDownloader.Connect();

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    stream.write("prefix");
    FDownloader.DownloadFileToStream(QStringLiteral("data.cab"), stream);
    EXPECT_EQ(stream.data(), "prefix" + QByteArray(300000, 'd'));
    EXPECT_EQ(stream.pos(), stream.size()) << "the stream must not be rewound";

    QBuffer empty;
    empty.open(QIODevice::ReadWrite);
    const auto [instr, message] = infoErrorOf(
        [&]() { FDownloader.DownloadFileToStream(QStringLiteral("empty.cab"), empty); });
    EXPECT_EQ(instr, QStringLiteral("Fil saknas"));
    EXPECT_EQ(message, QString::fromUtf8("Filen \"empty.cab\" kan inte hämtas från VIMOs server"));

    QBuffer missing;
    missing.open(QIODevice::ReadWrite);
    EXPECT_THROW(FDownloader.DownloadFileToStream(QStringLiteral("missing.cab"), missing),
                 vimo::HttpError);
    EXPECT_EQ(missing.size(), 0) << "an error page was written into the stream";
}

TEST_F(Downloader, SilentServerEndsWithAnErrorAndTheNextCallTriesAgain)
{
    // A short timeout makes the stalled INF request fail quickly. The next call, with the stall
    // removed, must succeed, so a timed-out request leaves no state that blocks a retry.
    FDownloader.Webber().setTimeout(300);
    FServer.setFileList("[files]\r\ncount=0\r\n");
    FServer.setFailure(QStringLiteral("INF"), Failure::Stall);
    EXPECT_THROW(FDownloader.GetInfo(), vimo::HttpError);
    FServer.setFailure(QStringLiteral("INF"), Failure::None);
    EXPECT_EQ(FDownloader.GetInfo(), QStringLiteral("[files]\r\ncount=0\r\n"));
}

/*
 * Tests the web-information fetcher against a loopback download server. The fixture points the
 * fetcher's global web host at that server and sets a Swedish default locale. Each test then
 * places pages at fixed paths and checks the version texts, dates, link-menu text and request log
 * the fetcher produces. Separate tests cover the quoted-value scan, date parsing under several
 * locales, decoding as UTF-8 or the Windows code page, redirects, and failed fetches answering
 * empty texts.
 */
#include "update/WebInfoFetching.h"
#include "update/VimoGetWebContent.h"

#include "platform/core/Exception.h"
#include "tests/support/DownloadServerFixture.h"

#include <QLocale>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// These are the paths the fetcher requests below the web host. A path with no page set answers
// 404.
const QByteArray CVersionPath = "/DUX/VimoInfoDUXv8/VimoDuxInfoDatum.html";
const QByteArray CMenuPath = "/DUX/VimoInfoDUXv8/LinkMenu.json";

// Each meta mark carries its value in its content attribute. The quoted text in the body lies
// after every mark's own value, so it is never the first quoted text found.
const QByteArray CVersionPage = R"PAGE(<html><head>
<meta ZORBVersion content="8.4">
<meta DUXVersionDate content="2026-03-05">
<meta DUXVersionFull content="8.4.2.117 (mars)">
<meta ZORBDatum content="2026-03-07 9:05">
</head><body>Ver "8.0" gäller inte</body></html>
)PAGE";

// The fetcher pointed at the loopback server, and back at its default host afterwards.
class WebInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host is global static state, so its previous value is saved here and restored in
        // TearDown. Otherwise later tests would keep fetching from a server that no longer exists.
        FDefaultHost = TVimoWebFetcher::WebHost();
        TVimoWebFetcher::SetWebHost(QStringLiteral("127.0.0.1:%1").arg(FServer.port()));
        // Dates are parsed in the default locale's format, so each test starts from the Swedish
        // locale, which uses the year-month-day form of the version page.
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    }
    void TearDown() override
    {
        TVimoWebFetcher::SetWebHost(FDefaultHost);
        // Resets to the C locale, not to the value found at SetUp.
        QLocale::setDefault(QLocale::c());
    }

    DownloadServerFixture FServer;
    QString FDefaultHost;
};

// An address on which nothing listens: the port of a server that has just closed.
QString ClosedAddress()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port. Once the server is closed nothing listens there,
    // so a connection is refused unless another process takes the port in between.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1/page.html").arg(port);
}

}  // namespace

TEST_F(WebInfo, PagesLieUnderTheInformationFolderOfTheWebHost)
{
    TVimoWebFetcher::SetWebHost(QStringLiteral("dl.example"));
    EXPECT_EQ(TVimoWebFetcher::GetVimoInfoUrl(),
              QStringLiteral("http://dl.example/DUX/VimoInfoDUXv8/VimoDuxInfo.html"));
    EXPECT_EQ(TVimoWebFetcher::GetVimoVersionUrl(),
              QStringLiteral("http://dl.example/DUX/VimoInfoDUXv8/VimoDuxInfoDatum.html"));
    EXPECT_EQ(TVimoWebFetcher::GetVimoJsonMenuUrl(),
              QStringLiteral("http://dl.example/DUX/VimoInfoDUXv8/LinkMenu.json"));
}

TEST_F(WebInfo, WithoutAHostNothingIsFetched)
{
    FServer.setPage(CVersionPath, CVersionPage);
    // With an empty host the fetcher answers empty without any request, and the empty
    // requestTargets list confirms that.
    TVimoWebFetcher::SetWebHost(QString());
    EXPECT_EQ(TVimoWebFetcher::GetVimoLongVersion(), QString());
    EXPECT_TRUE(FServer.requestTargets().isEmpty());
}

TEST(WebInfoScan, TheValueIsTheFirstQuotedTextAfterTheFirstMark)
{
    // In the third case the first quote after the mark opens the empty value "", so the quoted
    // text before the mark and the "later" text after it are both ignored. The last case shows the
    // mark matched as a prefix of ZORBVersionX, with the value ending at the next quote.
    const struct {
        const char *text;
        const char *value;
    } cases[] = {
        {R"(<meta ZORBVersion content="8.4">)", "8.4"},
        {R"(<meta ZORBVersion content="8.4"><meta ZORBVersion content="9.9">)", "8.4"},
        {R"(x="before" <meta ZORBVersion = "" and "later")", ""},
        {R"(<meta ZORBVersion content="8.4)", ""},            // quote never closed
        {R"(<meta ZORBVersion content=8.4>)", ""},             // no quotes at all
        {R"(<meta zorbversion content="8.4">)", ""},           // the mark is matched as written
        {R"(<meta ZORBVersionX content="a b"c")", "a b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVimoGetWebContent::ScanQuotedAfter(QString::fromUtf8(c.text),
                                                      QStringLiteral("<meta ZORBVersion")),
                  QString::fromUtf8(c.value))
            << c.text;
}

TEST_F(WebInfo, TheVersionPageAnswersEachOfItsFourMarks)
{
    FServer.setPage(CVersionPath, CVersionPage);
    // The four results come from four different marks. The version date has no time, so it is
    // midnight, and the last info date carries hours and minutes with a one-digit hour.
    EXPECT_EQ(TVimoWebFetcher::GetVimoShortVersion(), QStringLiteral("8.4"));
    EXPECT_EQ(TVimoWebFetcher::GetVimoLongVersion(), QStringLiteral("8.4.2.117 (mars)"));
    EXPECT_EQ(TVimoWebFetcher::GetVimoVersionDate(), QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
    EXPECT_EQ(TVimoWebFetcher::GetLastWebInfoDate(), QDateTime(QDate(2026, 3, 7), QTime(9, 5)));
    // Every operation reads the page anew.
    EXPECT_EQ(FServer.requestTargets().count(CVersionPath), 4);
}

TEST_F(WebInfo, APageWithoutTheMarksAnswersEmptyTextsAndNullDates)
{
    // The page loads but holds none of the marks, so the texts are empty and the dates are null,
    // with no exception.
    FServer.setPage(CVersionPath, "<html><body>Underhåll pågår</body></html>");
    EXPECT_EQ(TVimoWebFetcher::GetVimoShortVersion(), QString());
    EXPECT_EQ(TVimoWebFetcher::GetVimoLongVersion(), QString());
    EXPECT_TRUE(TVimoWebFetcher::GetVimoVersionDate().isNull());
    EXPECT_TRUE(TVimoWebFetcher::GetLastWebInfoDate().isNull());
}

TEST_F(WebInfo, AMissingPageAnswersEmptyTextsAndNullDatesWithoutRaising)
{
    // No page set: the server answers 404.
    EXPECT_EQ(TVimoWebFetcher::GetVimoLongVersion(), QString());
    EXPECT_TRUE(TVimoWebFetcher::GetVimoVersionDate().isNull());
    EXPECT_EQ(TVimoWebFetcher::GetVimoJsonMenuText(), QString());
}

TEST_F(WebInfo, ADateValueThatIsNoDateRaisesTheConversionError)
{
    // Here the value is present but is not a date. Unlike a missing mark, this raises
    // vimo::Exception with the conversion message.
    FServer.setPage(CVersionPath, R"(<meta DUXVersionDate content="snart">)");
    try {
        TVimoWebFetcher::GetVimoVersionDate();
        // This line is reached only if nothing was thrown.
        ADD_FAILURE() << "no conversion error";
    } catch (const vimo::Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'snart' is not a valid date and time"));
    }
}

TEST_F(WebInfo, DatesFollowTheUserSettingsAndAcceptShortForms)
{
    const struct {
        QLocale locale;
        const char *text;
        QDateTime expected;
    } cases[] = {
        {QLocale(QLocale::Swedish, QLocale::Sweden), "2026-03-05", {QDate(2026, 3, 5), QTime(0, 0)}},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "2026-3-5", {QDate(2026, 3, 5), QTime(0, 0)}},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "2026-03-05 14:30:15", {QDate(2026, 3, 5), QTime(14, 30, 15)}},
        {QLocale(QLocale::German, QLocale::Germany), "05.03.26", {QDate(2026, 3, 5), QTime(0, 0)}},
    };
    for (const auto &c : cases) {
        // Each case sets the default locale before parsing, and the fixture's TearDown restores C.
        // The German case reads a day.month.year form with a two-digit year.
        QLocale::setDefault(c.locale);
        EXPECT_EQ(TVimoWebFetcher::StrToDateTime(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

TEST_F(WebInfo, TheLinkMenuIsTheTrimmedTextOfItsPage)
{
    // Trimming removes the CR/LF and spaces around the JSON; the spaces inside it stay.
    FServer.setPage(CMenuPath, "\r\n  [{\"URL\": \"u\"}]  \r\n");
    EXPECT_EQ(TVimoWebFetcher::GetVimoJsonMenuText(), QStringLiteral("[{\"URL\": \"u\"}]"));
}

TEST_F(WebInfo, PageTextIsUtf8WhenValidElseTheWindowsCodePage)
{
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(FServer.port());
    FServer.setPage("/utf8.html", QString::fromUtf8("Gällande åäö").toUtf8());
    // Single high bytes are invalid UTF-8, so this page is decoded with the Windows code page. The
    // last byte becomes the '€' in the expected text.
    FServer.setPage("/ansi.html", QByteArray("G\xe4llande \xe5\xe4\xf6 \x80"));
    EXPECT_EQ(TVimoGetWebContent::GetWebContent(base + QStringLiteral("/utf8.html")),
              QString::fromUtf8("Gällande åäö"));
    EXPECT_EQ(TVimoGetWebContent::GetWebContent(base + QStringLiteral("/ansi.html")),
              QString::fromUtf8("Gällande åäö €"));
}

TEST_F(WebInfo, AMovedPageIsFollowedToItsNewAddress)
{
    // The old path answers with a redirect; the fetcher follows it and reads the marks from the
    // new path.
    FServer.setPageRedirect(CVersionPath, "/nytt/VimoDuxInfoDatum.html");
    FServer.setPage("/nytt/VimoDuxInfoDatum.html", CVersionPage);
    EXPECT_EQ(TVimoWebFetcher::GetVimoShortVersion(), QStringLiteral("8.4"));
}

TEST(WebContent, FetchesThatFailAnswerEmptyTexts)
{
    // These are three kinds of failure: a refused connection, a URL with no host and an unknown
    // scheme. Both GetWebContent and GetWebDataStr answer empty for each of them without throwing.
    const QString addresses[] = {ClosedAddress(), QStringLiteral("http://"),
                                 QStringLiteral("nonsense:/x")};
    for (const QString &address : addresses) {
        EXPECT_EQ(TVimoGetWebContent::GetWebContent(address), QString()) << address.toStdString();
        EXPECT_EQ(TVimoGetWebContent::GetWebDataStr(address, QStringLiteral("<meta")), QString())
            << address.toStdString();
    }
}

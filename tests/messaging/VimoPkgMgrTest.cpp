/*
 * Tests the argument checks, tracing and JSON handling of TVimoPkgMgrSend and TVimoPkgMgrBase
 * without a server. MqError runs an action and returns the message and code of the
 * EVimoMqException it raises, so each case can compare the exact text. Sending to an unconnected
 * TVimoMqQueue lets a call pass every argument check and fail only when the queue is used, which
 * shows the order of the checks. Other tests read responses with PkgFromJson, write requests with
 * PkgToJson and capture the trace through TTraceCapture.
 */
#include "messaging/VimoPkgMgr.h"

#include "foundation/VimoCsLogging.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Collects the trace while it lives.
class TTraceCapture {
public:
    // Installs the viewer before enabling logging, so no entry is produced without a receiver. The
    // lambda holds this, so the viewer must be removed before the object dies.
    TTraceCapture()
    {
        TVimoCsLogging::InstallViewer([this](const TVimoCsLogEntry &AEntry) { Entries.push_back(AEntry); });
        TVimoCsLogging::EnableLogging(true);
    }
    ~TTraceCapture()
    {
        // Disables logging before removing the viewer, the reverse of the constructor, so the
        // lambda pointing at this object is gone before the object is.
        TVimoCsLogging::EnableLogging(false);
        TVimoCsLogging::InstallViewer({});
    }
    std::vector<TVimoCsLogEntry> Entries;
};

// The message and code of the EVimoMqException that AAction raises.
std::pair<QString, int> MqError(const std::function<void()> &AAction)
{
    try {
        AAction();
    } catch (const EVimoMqException &e) {
        return {e.Message(), e.Code()};
    }
    // An action that returns normally yields "no error" with code 0, which matches none of the
    // expected texts here.
    return {QStringLiteral("no error"), 0};
}

constexpr auto Low = TVimoMqMessagePriority::mprLow;
constexpr auto NonPersistent = TVimoMqMessageDeliveryMode::mdmNonPersistent;

TEST(VimoPkgMgrTest, ArgumentsAreCheckedBeforeAnyMessageIsMade)
{
    TVimoMqQueue unconnected;  // passes the queue check; any message asked of it fails
    TVimoPkgDataAdm101 data;
    TVimoPkgReq<TVimoPkgDataAdm101> pkg(false, &data);
    // The cases run in order and each expects code 0. A missing queue, a missing package, a
    // negative time to live and a negative time-out are all refused before the queue is touched.
    const struct {
        const char *Case;
        std::function<void()> Action;
        QString Expected;
    } cases[] = {
        {"no queue", [&] { TVimoPkgMgrSend::MessageSend(nullptr, &pkg, Low, NonPersistent, 0); },
         QString::fromUtf8("Ingen kö angiven")},
        {"no package", [&] { TVimoPkgMgrSend::MessageSend(&unconnected, nullptr, Low, NonPersistent, 0); },
         QString::fromUtf8("Inget paket angivet")},
        {"negative time to live", [&] { TVimoPkgMgrSend::MessageSend(&unconnected, &pkg, Low, NonPersistent, -1); },
         QString::fromUtf8("Paketets maximala livstid är felaktigt angiven.")},
        {"negative time-out",
         [&] {
             TVimoPkgMgrSend::MessageSendReceive<TVimoPkgDataAdm101, TVimoPkgDataAdm201>(&unconnected, &pkg, Low,
                                                                                       NonPersistent, 0, -1);
         },
         QString::fromUtf8("Paketets tid att vänta på svarspaket är felaktigt angiven.")},
        {"no queue for a request",
         [&] {
             // The data form of MessageSendReceive wraps the caller's data in a request package
             // itself, yet a null queue is still refused with the same text.
             TVimoPkgMgrSend::MessageSendReceive<TVimoPkgDataAdm101, TVimoPkgDataAdm201>(nullptr, &data, {}, Low,
                                                                                       NonPersistent, 0, 0);
         },
         QString::fromUtf8("Ingen kö angiven")},
        // Zero time to live and time-out pass the checks and reach the queue.
        {"zero values", [&] { TVimoPkgMgrSend::MessageSend(&unconnected, &pkg, Low, NonPersistent, 0); },
         QString::fromUtf8("Vi är inte anslutna till servern")},
        {"zero values for a request",
         [&] {
             TVimoPkgMgrSend::MessageSendReceive<TVimoPkgDataAdm101, TVimoPkgDataAdm201>(&unconnected, &pkg, Low,
                                                                                       NonPersistent, 0, 0);
         },
         QString::fromUtf8("Vi är inte anslutna till servern")},
    };
    for (const auto &c : cases) {
        const auto [message, code] = MqError(c.Action);
        EXPECT_EQ(message, c.Expected) << c.Case;
        EXPECT_EQ(code, 0) << c.Case;
    }
}

TEST(VimoPkgMgrTest, EntryAndExitAreTracedAlsoWhenACheckFails)
{
    TVimoPkgDataKwd103 data;
    TTraceCapture trace;
    // A null queue makes the call fail after its entry is traced, so the trace also shows what is
    // written on the way out.
    MqError([&] {
        TVimoPkgMgrSend::MessageSend<TVimoPkgDataKwd103>(nullptr, &data, {}, Low, NonPersistent, 0);
    });
    std::vector<std::pair<TVimoCsEntryKind, QString>> seen;
    for (const auto &entry : trace.Entries)
        seen.push_back({entry.Kind, entry.Kind == TVimoCsEntryKind::Send ? entry.Msg + " | " + entry.Value : entry.Msg});
    // There are five entries: the data form's entry, the Send entry with the package description,
    // the entry of the plain form it calls, then the exits of the plain form and the data form,
    // innermost first.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].first, TVimoCsEntryKind::EnterMethod);
    EXPECT_TRUE(seen[0].second.contains("MessageSend(")) << seen[0].second.toStdString();
    // The entry text ends with the values of the call's three trailing arguments.
    EXPECT_TRUE(seen[0].second.endsWith(", 1, 1, 0)")) << seen[0].second.toStdString();
    EXPECT_EQ(seen[1].second, QString::fromUtf8("Sänder paketdata till kö | Begäran av SPARA WEBDOWNLOAD UTFALL i server, ny version"));
    EXPECT_EQ(seen[2].first, TVimoCsEntryKind::EnterMethod);  // the plain form
    EXPECT_EQ(seen[3].first, TVimoCsEntryKind::ExitMethod);
    EXPECT_TRUE(seen[3].second.contains("MessageSend()"));
    EXPECT_EQ(seen[4].first, TVimoCsEntryKind::ExitMethod);
}

TEST(VimoPkgMgrTest, ResponsesThatCannotBeReadTellWhy)
{
    const struct {
        const char *Body;
        QString Expected;
    } cases[] = {
        {"", QString::fromUtf8("Misslyckade att avkoda paketet pga tomt innehåll")},
        {"null", QString::fromUtf8("Ogiltigt paketinnehåll i meddelande")},
        {"{\"StatusMsg\":\"OK\"}", QString::fromUtf8("Misslyckade att avkoda paketet")},
        {"{\"StatusCode\":0,", QString::fromUtf8("Misslyckade att avkoda paketet")},
        {"[1,2]", QString::fromUtf8("Misslyckade att avkoda paketet")},
        {"{\"StatusCode\":0,\"PkgData\":{\"PingDb\":true,\"PingTime\":\"2020-13-01 00:00:00\"}}",
         QString::fromUtf8("Misslyckade att avkoda paketet")},
    };
    for (const auto &c : cases) {
        const auto [message, code] = MqError([&] { TVimoPkgMgrSend::PkgFromJson<TVimoPkgDataAdm201>(QString::fromUtf8(c.Body)); });
        EXPECT_EQ(message, c.Expected) << c.Body;
        EXPECT_EQ(code, 0);
    }
    // Beyond their text, the first two cases raise their own exception classes.
    EXPECT_THROW(TVimoPkgMgrSend::PkgFromJson<TVimoPkgDataAdm201>(""), EVimoMqDeserializeFailed);
    EXPECT_THROW(TVimoPkgMgrSend::PkgFromJson<TVimoPkgDataAdm201>("null"), EVimoMqIllegalPackage);

    // A response that reads well but carries a nonzero status is not an error until
    // CheckPkgStatus. That call raises with the package's own message and status code.
    const auto resp = TVimoPkgMgrSend::PkgFromJson<TVimoPkgDataAdm201>(
        R"({"StatusCode":-4,"StatusMsg":"Egen text","PkgData":{"PingDb":false,"PingTime":"2020-10-13 14:05:09"}})");
    const auto [message, code] = MqError([&] { TVimoPkgMgrBase::CheckPkgStatus(resp.get()); });
    EXPECT_EQ(message, "Egen text");
    EXPECT_EQ(code, -4);
    EXPECT_EQ(MqError([] { TVimoPkgMgrBase::CheckPkgStatus(nullptr); }).first, QString::fromUtf8("Inget paket angivet"));
}

// A reply of a few hundred kilobytes may nest a member far deeper than any package does; it is
// refused as unreadable rather than followed down to the bottom of the stack.
TEST(VimoPkgMgrTest, AResponseNestedFarBeyondAnyPackageIsUnreadable)
{
    // 200,000 opening brackets, then as many closing ones: a few hundred kilobytes of valid JSON
    // nested 200,000 levels deep.
    const int depth = 200000;
    const QString nested = QString(depth, '[') + QString(depth, ']');
    const QString pingData = QStringLiteral("{\"PingDb\":true,\"PingTime\":\"2020-10-13 14:05:09\"}");
    // The deep member is put both beside PkgData and inside it, so both levels of reading must
    // refuse it.
    for (const QString &body : {"{\"StatusCode\":0,\"Extra\":" + nested + ",\"PkgData\":" + pingData + "}",
                                "{\"PkgData\":{\"Extra\":" + nested + ",\"PingDb\":true},\"StatusCode\":0}"}) {
        const auto [message, code] = MqError([&] { TVimoPkgMgrSend::PkgFromJson<TVimoPkgDataAdm201>(body); });
        EXPECT_EQ(message, QString::fromUtf8("Misslyckade att avkoda paketet")) << body.left(40).toStdString();
        EXPECT_EQ(code, 0);
    }
}

TEST(VimoPkgMgrTest, PackagesAreWrittenAsCompactJsonWithTheirOwnCharacters)
{
    // A null package is written as empty text.
    EXPECT_EQ(TVimoPkgMgrSend::PkgToJson(nullptr), "");
    TVimoPkgDataKwd103 data;
    data.WebDlKomp.push_back({QString::fromUtf8("Dux åäö \"citat\""), "8.1", 0, {}, {}, false, 3});
    TVimoPkgReq<TVimoPkgDataKwd103> pkg(false, &data);
    // Sets the addresses "0" and "4711" and the system numbers 9 and 0 with an empty correlation
    // id, so a new id is made that begins with '{'.
    SetPkgReqParams(pkg, "0", "4711", 9, 0, "");
    const QString text = TVimoPkgMgrSend::PkgToJson(&pkg);
    // The output is compact, with no line breaks and no space after a colon. Non-ASCII letters are
    // kept as they are, while quotation marks are escaped.
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_FALSE(text.contains(": "));
    EXPECT_TRUE(text.contains(QString::fromUtf8("\"Beskrivning\":\"Dux åäö \\\"citat\\\"\""))) << text.toStdString();
    // Envelope members are written in a fixed order, starting with the access code and the package
    // name.
    EXPECT_TRUE(text.startsWith("{\"AccessCode\":\"\",\"PkgName\":\"KWD103\",\"AddrFrom\":\"0\",\"AddrTo\":\"4711\","
                                "\"SystemFrom\":9,\"SystemTo\":0,\"CorrelationId\":\"{"));
}

}  // namespace

/*
 * Checks TVimoMqMessage, TVimoMqCommon::GetUniqueId and TVimoMqLogging without any network.
 * Received builds a message the way one arrives, by wrapping a STOMP MESSAGE frame, so the mapping
 * from frame headers to message properties can be checked. NewText builds an outgoing text message
 * from scratch. ScopedTimeZone moves the process into a zone with summer time while times are
 * read. The logging test installs a viewer callback, collects its entries and removes the viewer
 * again before it ends.
 */
#include "messaging/VimoMqCommon.h"
#include "messaging/VimoMqLogging.h"
#include "messaging/VimoMqMessage.h"
#include "foundation/VimoCsLogging.h"
#include "platform/stomp/StompFrame.h"
#include "platform/stomp/StompMessage.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimeZone>

#include <ctime>
#include <optional>

using vimo::stomp::StompFrame;
using vimo::stomp::StompMessage;

namespace {

// A message as it arrives from a broker, with the given extra headers.
TVimoMqMessage Received(const QList<QPair<QByteArray, QByteArray>> &AHeaders, bool ABytes = false)
{
    // A message-id header is always set before the caller's headers are applied.
    StompFrame frame("MESSAGE");
    frame.setHeader("message-id", "ID:1");
    for (const auto &h : AHeaders)
        frame.setHeader(h.first, h.second);
    // A content-length header makes the message a bytes message: Received({}, true) later reads as
    // mptBinary.
    if (ABytes)
        frame.setHeader("content-length", "0");
    return TVimoMqMessage(StompMessage::fromFrame(frame, {}));
}

// Puts the process in a time zone for the lifetime of the object and restores the one before;
// tzset() makes the C library, and so the local times of Qt, take the change at once.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray &AZone)
    {
        // FEnv is optional so the constructor can create the ScopedEnv in place and the destructor
        // can end it explicitly. tzset follows each change so the C library rereads TZ.
        FEnv.emplace("TZ", AZone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        // The order matters: TZ must be restored before tzset, or the C library would keep the
        // test zone.
        FEnv.reset();
        tzset();
    }

private:
    std::optional<vimo::ScopedEnv> FEnv;
};

TVimoMqMessage NewText()
{
    return TVimoMqMessage(std::make_shared<StompMessage>(StompMessage::BodyKind::Text));
}

}  // namespace

TEST(VimoMqCommon, UniqueIdsAreBracedUpperCaseGuidsAndNeverRepeat)
{
    // The pattern is a braced, upper-case hex GUID in 8-4-4-4-12 groups: 32 hex digits, 4 hyphens
    // and 2 braces make 38 characters. The queue tests check that same length on generated
    // correlation ids.
    const QRegularExpression guid(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    const QString first = TVimoMqCommon::GetUniqueId();
    const QString second = TVimoMqCommon::GetUniqueId();
    EXPECT_TRUE(guid.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(guid.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
}

TEST(VimoMqMessage, MimeTypeReadsJsonInAnyCaseAndNothingElse)
{
    const struct {
        QByteArray stored;
        bool present;
        TVimoMqMessageMimeType expected;
    } cases[] = {
        {"JSON", true, TVimoMqMessageMimeType::mmtJson},
        {"json", true, TVimoMqMessageMimeType::mmtJson},
        {"Json", true, TVimoMqMessageMimeType::mmtJson},
        {"XML", true, TVimoMqMessageMimeType::mmtUnknown},
        {"", true, TVimoMqMessageMimeType::mmtUnknown},
        {"", false, TVimoMqMessageMimeType::mmtUnknown},
    };
    // Only JSON is matched, and in any case. Other values, an empty value and an absent header all
    // read as mmtUnknown.
    for (const auto &c : cases) {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (c.present)
            headers << qMakePair(QByteArray("VimoMessageMimeType"), c.stored);
        EXPECT_EQ(Received(headers).MimeType(), c.expected) << c.stored.constData();
    }
}

TEST(VimoMqMessage, WritingUnknownMimeTypeLeavesAnEmptyProperty)
{
    TVimoMqMessage message = NewText();
    message.SetMimeType(TVimoMqMessageMimeType::mmtJson);
    EXPECT_EQ(message.GetPropertyString(QStringLiteral("VimoMessageMimeType")), QStringLiteral("JSON"));
    // Writing mmtUnknown keeps the property with an empty value instead of removing it, and
    // reading it back still gives mmtUnknown.
    message.SetMimeType(TVimoMqMessageMimeType::mmtUnknown);
    EXPECT_TRUE(message.CheckProperty(QStringLiteral("VimoMessageMimeType")));
    EXPECT_EQ(message.GetPropertyString(QStringLiteral("VimoMessageMimeType")), QString());
    EXPECT_EQ(message.MimeType(), TVimoMqMessageMimeType::mmtUnknown);
}

TEST(VimoMqMessage, HeaderPrioritiesFallIntoThreeBands)
{
    // The expected bands are 0 to 3 low, exactly 4 normal, and 5 to 9 high.
    for (int p = 0; p <= 9; ++p) {
        const TVimoMqMessagePriority expected = p < 4    ? TVimoMqMessagePriority::mprLow
                                                : p == 4 ? TVimoMqMessagePriority::mprNormal
                                                         : TVimoMqMessagePriority::mprHigh;
        EXPECT_EQ(Received({{"priority", QByteArray::number(p)}}).Priority(), expected) << p;
    }
}

TEST(VimoMqMessage, DeliveryModeFromTheBroker)
{
    EXPECT_EQ(Received({{"persistent", "true"}}).DeliveryMode(), TVimoMqMessageDeliveryMode::mdmPersistent);
    // A message without a persistent header reads as non-persistent.
    EXPECT_EQ(Received({}).DeliveryMode(), TVimoMqMessageDeliveryMode::mdmNonPersistent);
}

TEST(VimoMqMessage, TimesAreLocalWithTheOffsetOfTheirOwnDate)
{
    // A timestamp of 0 and a missing expires header both read as a null QDateTime, not as the
    // epoch.
    EXPECT_TRUE(Received({{"timestamp", "0"}}).Timestamp().isNull());
    EXPECT_TRUE(Received({}).Expiration().isNull());

    // Under UTC every date has the same offset and a time read with the wrong one would pass:
    // the zone here has summer time.
    const ScopedTimeZone zone("Europe/Stockholm");
    const struct {
        QDate date;
        int offset;  // seconds east of UTC on that date
        const char *wallClock;  // of noon UTC
    } cases[] = {{QDate(2026, 6, 21), 7200, "14:00"}, {QDate(2026, 12, 21), 3600, "13:00"}};
    // Noon UTC is used on a summer and a winter date: 12:00 plus 7200 s is 14:00, and 12:00 plus
    // 3600 s is 13:00. Both Timestamp and Expiration must give the same instant as local time,
    // with the offset of their own date.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const QDateTime utc(c.date, QTime(12, 0), QTimeZone::utc());
        const QByteArray ms = QByteArray::number(utc.toMSecsSinceEpoch());
        const TVimoMqMessage message = Received({{"timestamp", ms}, {"expires", ms}});
        for (const QDateTime &time : {message.Timestamp(), message.Expiration()}) {
            EXPECT_EQ(time.toMSecsSinceEpoch(), utc.toMSecsSinceEpoch());
            EXPECT_EQ(time.timeSpec(), Qt::LocalTime);
            EXPECT_EQ(time.offsetFromUtc(), c.offset);
            EXPECT_EQ(time.toString(QStringLiteral("HH:mm")).toStdString(), c.wallClock);
        }
    }
}

TEST(VimoMqMessage, ReplyToNamesQueuesByKind)
{
    const struct {
        QByteArray header;
        QString expected;
    } cases[] = {
        {"/temp-queue/tmp-1", QStringLiteral("temp-queue://tmp-1")},
        {"/remote-temp-queue/ID:host-1:2:3", QStringLiteral("temp-queue://ID:host-1:2:3")},
        {"/queue/VimoKom.Svar", QStringLiteral("queue://VimoKom.Svar")},
        {"/topic/News", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Received({{"reply-to", c.header}}).ReplyTo(), c.expected) << c.header.constData();
    EXPECT_EQ(Received({}).ReplyTo(), QString());
}

TEST(VimoMqMessage, PropertiesAreCaseSensitiveAndKeepTheirOrder)
{
    TVimoMqMessage message = NewText();
    // The typed setters write Vimo-prefixed properties. GetPropertyNames lists them in the order
    // they were first set, with the custom Flag last.
    message.SetAddrFrom(QStringLiteral("0"));
    message.SetSystemFrom(9);
    message.SetStatusCode(-3);
    message.SetPropertyBoolean(QStringLiteral("Flag"), true);
    EXPECT_TRUE(message.CheckProperty(QStringLiteral("VimoAddrFrom")));
    EXPECT_FALSE(message.CheckProperty(QStringLiteral("vimoaddrfrom")));
    EXPECT_EQ(message.GetPropertyNames(),
              (TArrayOfString{QStringLiteral("VimoAddrFrom"), QStringLiteral("VimoSystemFrom"),
                              QStringLiteral("VimoStatusCode"), QStringLiteral("Flag")}));
    EXPECT_EQ(message.SystemFrom(), 9);
    EXPECT_EQ(message.StatusCode(), -3);
    EXPECT_TRUE(message.GetPropertyBoolean(QStringLiteral("Flag")));
}

TEST(VimoMqMessage, SystemNumberOutsideAByteIsARangeError)
{
    // SystemTo accepts 0 to 255. The error comes when the property is read, not when the frame is
    // wrapped.
    for (const QByteArray &value : {QByteArray("256"), QByteArray("-1")})
        EXPECT_THROW(Received({{"VimoSystemTo", value}}).SystemTo(), vimo::ERangeError) << value.constData();
    EXPECT_EQ(Received({{"VimoSystemTo", "255"}}).SystemTo(), 255);
}

TEST(VimoMqMessage, BodyOfTheOtherKindAndMissingInnerMessageAreRefused)
{
    TVimoMqMessage text = NewText();
    EXPECT_EQ(text.PayloadType(), TVimoMqMessagePayloadType::mptText);
    text.SetPayloadText(QStringLiteral("åäö"));
    EXPECT_EQ(text.PayloadText(), QStringLiteral("åäö"));
    TVimoMqMessage bytes = Received({}, true);
    EXPECT_EQ(bytes.PayloadType(), TVimoMqMessagePayloadType::mptBinary);
    bytes.SetPayloadBytes({0, 1, 255});
    EXPECT_EQ(bytes.PayloadBytes(), (TArrayOfByte{0, 1, 255}));

    // The helper also requires the exception's Code to be 0. It returns "no error" when nothing is
    // thrown, so a missing throw fails the comparison.
    const auto message = [](const std::function<void()> &AAction) {
        try {
            AAction();
        } catch (const EVimoMqException &e) {
            EXPECT_EQ(e.Code(), 0);
            return e.Message();
        }
        return QStringLiteral("no error");
    };
    EXPECT_EQ(message([&] { bytes.PayloadText(); }), QStringLiteral("Felaktig typ av meddelande"));
    EXPECT_EQ(message([&] { text.SetPayloadBytes({1}); }), QStringLiteral("Felaktig typ av meddelande"));
    // A default-constructed TVimoMqMessage has no inner message. Accessors, acknowledgement and
    // send logging all refuse it with the same error.
    TVimoMqMessage empty;
    EXPECT_EQ(message([&] { empty.Name(); }), QStringLiteral("Inre meddelande saknas"));
    EXPECT_EQ(message([&] { empty.Acknowledge(); }), QStringLiteral("Inre meddelande saknas"));
    EXPECT_EQ(message([&] { TVimoMqLogging::MessageSendLog(&empty); }), QStringLiteral("Inre meddelande saknas"));
}

TEST(VimoMqLogging, SendAndReceiveLinesCarryTheAddressing)
{
    QList<TVimoCsLogEntry> entries;
    // The viewer appends to a local list. It is uninstalled at the end so later logging cannot
    // call a lambda that refers to a destroyed local.
    TVimoCsLogging::InstallViewer([&](const TVimoCsLogEntry &AEntry) { entries << AEntry; });
    TVimoCsLogging::EnableLogging(true);
    TVimoMqMessage message = NewText();
    message.SetName(QStringLiteral("KWD103"));
    message.SetAddrFrom(QStringLiteral("0"));
    message.SetSystemFrom(9);
    message.SetAddrTo(QStringLiteral("4711"));
    message.SetSystemTo(0);
    TVimoMqLogging::MessageSendLog(&message);
    message.SetCorrelationId(QStringLiteral("{X}"));
    TVimoMqLogging::MessageReceiveLog(&message);
    // Logging a null message writes no entry and does not throw, which is why exactly two entries
    // are expected.
    TVimoMqLogging::MessageSendLog(nullptr);
    TVimoCsLogging::EnableLogging(false);
    TVimoCsLogging::InstallViewer({});

    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].Category, CsInfo->Category());
    EXPECT_EQ(entries[0].Msg, QStringLiteral("Meddelande till kö"));
    // The value quotes the name, each address followed by its system number in parentheses, and
    // the correlation id, which is empty before SetCorrelationId.
    EXPECT_EQ(entries[0].Value,
              QStringLiteral("Namn: \"KWD103\", Från: \"0\" (9), Till: \"4711\" (0), Korr.Id: \"\""));
    EXPECT_EQ(entries[1].Msg, QStringLiteral("Meddelande från kö"));
    EXPECT_EQ(entries[1].Value,
              QStringLiteral("Namn: \"KWD103\", Från: \"0\" (9), Till: \"4711\" (0), Korr.Id: \"{X}\""));
}

/*
 * Tests the STOMP frame code byte for byte: header-value escaping in both directions, the bytes
 * encode() writes, and how StompFrameParser turns a byte stream into frames. The parser is driven
 * by feed() and then next() until it yields nothing. next() gives an empty optional while a frame
 * is still incomplete and throws StompProtocolError for malformed or oversized input. Most parser
 * tests feed their bytes through parseAll in pieces of several sizes, so a frame cut at any byte
 * must come out the same as one that arrives whole. expectEncodingReadsBack re-parses what
 * encode() writes, and a seeded generator runs that check over thousands of awkward inputs.
 */
#include "platform/stomp/StompError.h"
#include "platform/stomp/StompFrame.h"
#include "platform/stomp/StompFrameParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>

using namespace vimo::stomp;

namespace {

// Built from a count and a byte because a QByteArray made from a C string literal stops at its
// first NUL.
QByteArray nul()
{
    return QByteArray(1, '\0');
}

// Every frame the parser yields for the bytes, fed in pieces of the given size.
QList<StompFrame> parseAll(const QByteArray &bytes, qsizetype pieceSize, qsizetype limit = 1 << 20)
{
    // The limit is the largest frame the parser accepts. The default, 1 << 20 = 1048576 bytes, is
    // far above every frame these tests build.
    StompFrameParser parser(limit);
    QList<StompFrame> frames;
    // The last piece may be shorter: 10 bytes in pieces of 3 are fed as 3, 3, 3 and 1.
    for (qsizetype i = 0; i < bytes.size(); i += pieceSize) {
        parser.feed(bytes.mid(i, pieceSize));
        // next() is drained after each feed because one piece can complete several frames. Taking
        // only the first would leave the rest waiting for a later feed, and after the last piece
        // nothing would collect them.
        while (std::optional<StompFrame> frame = parser.next())
            frames << *frame;
    }
    // Protocol errors are not caught here, so a test that expects frames fails when the parser
    // throws.
    return frames;
}

void expectSameFrame(const StompFrame &actual, const StompFrame &expected, const QByteArray &what)
{
    // Percent encoding makes NUL and line-end bytes readable in the failure message.
    EXPECT_EQ(actual.command(), expected.command()) << what.toPercentEncoding().constData();
    EXPECT_EQ(actual.headers(), expected.headers()) << what.toPercentEncoding().constData();
    EXPECT_EQ(actual.body(), expected.body()) << what.toPercentEncoding().constData();
}

// Whatever the parser made of a frame, the bytes encode() writes for it must read back as the
// same frame: command, headers in their order and body.
void expectEncodingReadsBack(const StompFrame &frame, const QByteArray &origin)
{
    const QByteArray wire = frame.encode();
    // The largest limit means the re-read can be refused only for its content, never for its size.
    StompFrameParser parser(std::numeric_limits<qsizetype>::max());
    parser.feed(wire);
    std::optional<StompFrame> back;
    try {
        // A throw is caught and reported with both the wire bytes and the origin, so the failing
        // input is named and the exception does not escape the test.
        back = parser.next();
    } catch (const StompProtocolError &e) {
        ADD_FAILURE() << "re-reading " << wire.toPercentEncoding().constData() << " of "
                      << origin.toPercentEncoding().constData() << ": " << e.Message().toStdString();
        return;
    }
    ASSERT_TRUE(back) << wire.toPercentEncoding().constData();
    expectSameFrame(*back, frame, "from " + origin + " via " + wire);
    // The encoding must hold exactly one frame. Bytes left over would mean encode() wrote more
    // than one frame's worth.
    EXPECT_FALSE(parser.hasPartialFrame()) << wire.toPercentEncoding().constData();
}

}  // namespace

TEST(StompHeaderEscaping, EachSpecialCharacterHasItsEscapeAndComesBack)
{
    const struct {
        QByteArray raw;
        QByteArray escaped;
    } cases[] = {
        {"/remote-temp-queue/ID:host-4711-1:1:2", "/remote-temp-queue/ID\\chost-4711-1\\c1\\c2"},
        {"line\nbreak", "line\\nbreak"},
        {"carriage\rreturn", "carriage\\rreturn"},
        {"back\\slash", "back\\\\slash"},
        {"\\c is not a colon", "\\\\c is not a colon"},
        {"plain text åäö", "plain text åäö"},
    };
    // Each pair is checked in both directions, so escape and unescape must be exact inverses. The
    // "\c is not a colon" case needs its literal backslash doubled, or unescaping would read it as
    // a colon. The non-ASCII bytes pass through unchanged.
    for (const auto &c : cases) {
        EXPECT_EQ(escapeHeaderValue(c.raw), c.escaped) << c.raw.constData();
        EXPECT_EQ(unescapeHeaderValue(c.escaped), c.raw) << c.escaped.constData();
    }
}

TEST(StompHeaderEscaping, UnknownOrUnfinishedEscapeIsAProtocolError)
{
    // A backslash followed by t is no STOMP escape, and a trailing backslash has nothing after it.
    // Both must throw rather than pass through.
    for (const QByteArray &bad : {QByteArray("tab\\there"), QByteArray("ends in \\")})
        EXPECT_THROW(unescapeHeaderValue(bad), StompProtocolError) << bad.constData();
}

TEST(StompFrameEncoding, HeadersAreEscapedExceptInConnectFrames)
{
    StompFrame send("SEND");
    send.setHeader("reply-to", "/temp-queue/ID:1:2");
    send.setBody("x");
    // Expected bytes: the command line, the header with its colons escaped, a blank line, the body
    // and the NUL. No content-length is written, because the body "x" holds no NUL.
    EXPECT_EQ(send.encode(), "SEND\nreply-to:/temp-queue/ID\\c1\\c2\n\nx" + nul());

    StompFrame connect("CONNECT");
    connect.setHeader("passcode", "a:b");
    // CONNECT headers are written unescaped, so the colon in the value goes out as written.
    EXPECT_EQ(connect.encode(), "CONNECT\npasscode:a:b\n\n" + nul());
}

TEST(StompFrameEncoding, ConnectWithANamelessHeaderIsUnwritableWhateverTheVersion)
{
    // The connection builds CONNECT from names of its own, so only the frame itself can show
    // that CONNECT is held to the same rule as every other frame.
    StompFrame connect("CONNECT");
    connect.setHeader("host", "broker");
    connect.addHeader("", "v");
    for (const QString &version : {QStringLiteral("1.0"), QStringLiteral("1.1"), QStringLiteral("1.2")}) {
        // The nameless header must be reported for each of the three versions, and not the named
        // host header beside it.
        const std::optional<StompHeader> header = connect.unwritableHeader(version);
        ASSERT_TRUE(header) << version.toStdString();
        EXPECT_EQ(*header, StompHeader("", "v")) << version.toStdString();
    }
}

TEST(StompFrameEncoding, BodyWithNulGetsItsLengthAndTextDoesNot)
{
    StompFrame text("SEND");
    text.setBody("{\"a\":1}");
    // A body without NUL is ended by the frame's own NUL, so no length header is needed.
    EXPECT_FALSE(text.encode().contains("content-length"));

    StompFrame binary("SEND");
    binary.setBody(QByteArray("a\0b", 3));
    // Read one byte at a time, the parser meets the NUL inside the body before the end of the
    // frame. Only the content-length of 3 tells it that this byte is still body.
    const QList<StompFrame> back = parseAll(binary.encode(), 1);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.first().header("content-length"), "3");
    EXPECT_EQ(back.first().body(), QByteArray("a\0b", 3));
}

TEST(StompFrameParser, FramesComeOutWholeHoweverTheBytesArrive)
{
    // The stream opens with blank lines before the first frame, uses CR-LF line ends in that
    // frame, escapes a colon in reply-to, puts blank lines between frames, and ends with a body of
    // four NUL bytes followed by the frame's NUL and a newline.
    const QByteArray stream = "\n\r\nMESSAGE\r\nsubscription:sub-1\r\nreply-to:/temp-queue/ID\\c9\r\n\r\nfirst"
                              + nul() + "\n\nRECEIPT\nreceipt-id:r1\n\n" + nul()
                              + "MESSAGE\ncontent-length:4\nx:1\nx:2\n\n" + QByteArray(4, '\0') + nul() + "\n";
    // Pieces of 3 and 7 bytes cut lines, escapes and the counted body at different points. The
    // whole stream checks the case where nothing is cut.
    for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(7), stream.size()}) {
        const QList<StompFrame> frames = parseAll(stream, piece);
        ASSERT_EQ(frames.size(), 3) << "piece size " << piece;
        EXPECT_EQ(frames[0].command(), "MESSAGE");
        EXPECT_EQ(frames[0].header("reply-to"), "/temp-queue/ID:9");
        EXPECT_EQ(frames[0].body(), "first");
        EXPECT_EQ(frames[1].command(), "RECEIPT");
        EXPECT_EQ(frames[1].header("receipt-id"), "r1");
        // This body is four NUL bytes, which only its content-length of 4 keeps from ending the
        // frame early.
        EXPECT_EQ(frames[2].body(), QByteArray(4, '\0'));
        EXPECT_EQ(frames[2].header("x"), "1") << "the first of repeated headers wins";
    }
}

TEST(StompFrameParser, ConnectedHeadersAreTakenAsWritten)
{
    // In any other frame the backslash-y pair would be an unknown escape and throw. CONNECTED
    // headers are taken unescaped, so both characters come through.
    const QList<StompFrame> frames = parseAll("CONNECTED\nserver:x\\y\n\n" + nul(), 5);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first().header("server"), "x\\y");
}

TEST(StompFrameParser, UnfinishedFrameIsHeldUntilTheRestArrives)
{
    StompFrameParser parser;
    parser.feed("MESSAGE\nsubscription:1\n\nhalf a bo");
    // No NUL has arrived yet, so next() yields nothing and the parser keeps the bytes it has.
    EXPECT_FALSE(parser.next());
    EXPECT_TRUE(parser.hasPartialFrame());
    // The frame is completed from both feeds together.
    parser.feed(QByteArray("dy") + nul());
    const std::optional<StompFrame> frame = parser.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->body(), "half a body");
    EXPECT_FALSE(parser.hasPartialFrame());
}

TEST(StompFrameParser, BrokenOrOversizedFramesAreProtocolErrors)
{
    const qsizetype limit = 1024;
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"body beyond the limit without NUL yet", "MESSAGE\n\n" + QByteArray(2000, 'x')},
        {"headers beyond the limit without an end", "MESSAGE\n" + QByteArray(2000, 'h')},
        {"content-length beyond the limit", "MESSAGE\ncontent-length:5000\n\nabc"},
        {"content-length frame without its NUL end", "MESSAGE\ncontent-length:3\n\nabcX" + nul()},
        {"negative content-length", "MESSAGE\ncontent-length:-1\n\n" + nul()},
        {"header line without colon", "MESSAGE\nnocolon\n\n" + nul()},
        {"unknown escape", "MESSAGE\nh:a\\qb\n\n" + nul()},
    };
    for (const auto &c : cases) {
        // A fresh parser for each case, so a failure in one case cannot spill into the next.
        StompFrameParser parser(limit);
        parser.feed(c.bytes);
        EXPECT_THROW(parser.next(), StompProtocolError) << c.name;
    }
}

TEST(StompFrameParser, ContentLengthNearTheLargestNumberIsRefusedAtAnyLimit)
{
    const qsizetype largest = std::numeric_limits<qsizetype>::max();
    const struct {
        QByteArray length;
        qsizetype limit;
        // When false, the declared length cannot fit, even with the largest limit, once the header
        // bytes are added.
        bool fits;  // the frame could be within the limit: the parser waits for its body
    } cases[] = {
        {"9223372036854775807", 1024, false},
        {"9223372036854775807", StompFrameParser::DefaultMaxFrameSize, false},
        {"9223372036854775807", largest, false},
        {"9223372036854775806", largest, false},
        {"9223372036854775790", largest, false},
        {"9223372036854775808", largest, false},
        {"4611686018427387904", StompFrameParser::DefaultMaxFrameSize, false},
        {"4611686018427387904", largest, true},
    };
    for (const auto &c : cases) {
        StompFrameParser parser(c.limit);
        // The body "abc" is far shorter than every declared length, so the parser decides from the
        // header alone.
        parser.feed("MESSAGE\ncontent-length:" + c.length + "\n\nabc" + nul());
        // Values at and just around the largest qsizetype plus the header bytes exceed what
        // qsizetype can hold, so they must throw at every limit. Only the smaller value with the
        // largest limit may wait for its body.
        if (c.fits) {
            EXPECT_FALSE(parser.next()) << c.length.constData();
            EXPECT_TRUE(parser.hasPartialFrame());
        } else {
            EXPECT_THROW(parser.next(), StompProtocolError) << c.length.constData() << " limit " << c.limit;
        }
    }
}

TEST(StompFrameParser, FrameJustWithinTheLimitPasses)
{
    const QByteArray head = "MESSAGE\n\n";
    // The head is 9 bytes, so 1014 x's and the NUL make exactly 1024.
    const QByteArray frame = head + QByteArray(1024 - head.size() - 1, 'x') + nul();
    ASSERT_EQ(frame.size(), 1024);
    EXPECT_EQ(parseAll(frame, 100, 1024).size(), 1);

    // "999" only sizes the header. This head is 28 bytes, so bodySize = 1024 - 28 - 1 = 995, which
    // also has three digits and keeps the header the same length.
    const QByteArray lengthHead = "MESSAGE\ncontent-length:999\n\n";
    const qsizetype bodySize = 1024 - lengthHead.size() - 1;
    const QByteArray counted = "MESSAGE\ncontent-length:" + QByteArray::number(bodySize) + "\n\n"
                               + QByteArray(bodySize, '\0') + nul();
    ASSERT_EQ(counted.size(), 1024);
    EXPECT_EQ(parseAll(counted, 100, 1024).size(), 1);
    // The same 1024 bytes at a limit of 1023 must throw, which shows that the limit counts the
    // whole frame: command, headers, body and NUL.
    StompFrameParser parser(1023);
    parser.feed(counted);
    EXPECT_THROW(parser.next(), StompProtocolError) << "one byte over the limit";
}

TEST(StompFrameParser, OnlyTheLastCarriageReturnOfALineBelongsToItsEnd)
{
    const struct {
        QByteArray wire;
        QByteArray command;
        QByteArray header;  // the value of "h", or of "server" in CONNECTED
    } cases[] = {
        {"A\r\r\n\n" + nul(), "A\r", {}},
        {"\r\r\n\n" + nul(), "\r", {}},
        {"\r\r\r\nh:v\n\n" + nul(), "\r\r", "v"},
        {"CONNECTED\r\nserver:x\r\r\n\r\n" + nul(), "CONNECTED", "x\r"},
        {"CONNECTED\nserver:\r\r\n\n" + nul(), "CONNECTED", "\r"},
        {"MESSAGE\nh:x\r\r\n\n" + nul(), "MESSAGE", "x\r"},
    };
    for (const auto &c : cases) {
        const QList<StompFrame> frames = parseAll(c.wire, 1);
        ASSERT_EQ(frames.size(), 1) << c.wire.toPercentEncoding().constData();
        EXPECT_EQ(frames.first().command(), c.command) << c.wire.toPercentEncoding().constData();
        EXPECT_EQ(frames.first().header(c.command == "CONNECTED" ? "server" : "h"), c.header);
        // encode() must write each kept carriage return so that it reads back as content and is
        // not taken as part of the line end.
        expectEncodingReadsBack(frames.first(), c.wire);
    }
}

// Frames from a seeded generator of awkward bytes: every frame the parser accepts reads back
// from its encoding, and what it refuses it refuses with its own error.
TEST(StompFrameParser, EveryAcceptedFrameReadsBackFromItsEncoding)
{
    // The pieces are line ends, colons, escape starts, NUL, digits, commands and partial headers.
    // Random joins of them split escapes, give content-length odd values and run frames into each
    // other.
    const QByteArray pieces[] = {"\r", "\n", "\r\n", ":", "\\", "\\c", "\\n", "\\r", QByteArray(1, '\0'),
                                 "A", "x", " ", "3", "0", "MESSAGE", "CONNECTED", "CONNECT",
                                 "content-length:", "content-length:2\n", "h:v\n", "\n\n"};
    // A fixed seed makes every run generate the same 20000 inputs, so a failure can be reproduced.
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> count(1, 14);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray input;
        for (int i = count(random); i > 0; --i)
            input += pieces[pick(random)];
        input += nul();
        // The longest input, 14 pieces of 17 bytes plus the NUL, is 239 bytes, so the input alone
        // never passes 256. A declared content-length built from the digit pieces still can.
        StompFrameParser parser(256);
        parser.feed(input);
        try {
            // One input may hold several frames, and each one is checked.
            while (std::optional<StompFrame> frame = parser.next()) {
                ++accepted;
                expectEncodingReadsBack(*frame, input);
            }
        } catch (const StompProtocolError &) {
            // Refusing is fine; any other exception fails the test.
        }
        // Stops at the first failing round, so one fault is not repeated thousands of times in the
        // log.
        if (HasFailure())
            break;
    }
    // Without this floor, the test could pass while the parser refused almost every input and
    // nothing was checked.
    EXPECT_GT(accepted, 2000) << "the generator should make many readable frames";
}

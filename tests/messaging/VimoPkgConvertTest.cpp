/*
 * Tests the text forms that TVimoPkgConvert gives to date and time kinds, colours and byte arrays,
 * and how it registers them with a TVimoJsonCtx. Converters turn a value into text and reverters
 * read text back. The tests pin each form and what malformed text yields: zero, black, empty or a
 * raised exception. Byte arrays are zlib streams in Base64 lines. The later tests register both
 * directions on one context, check that the writers and the SerialFrom readers agree on every
 * value they accept, and check that readers tell an absent member (nullptr) from a JSON null.
 */
#include "messaging/VimoPkgConvert.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <iomanip>
#include <random>

namespace {

// Builds the day-based double that the converters work on from calendar parts. Day 0.0 is
// 1899-12-30 at midnight, as the epoch check below shows, and the time of day is the fraction of a
// day.
double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDateTimeParts({y, mo, d, h, mi, s, ms});
}

TEST(VimoPkgConvertTest, WritesEachDateAndTimeKindInItsOwnForm)
{
    const double v = At(2020, 10, 13, 14, 5, 9, 7);
    EXPECT_EQ(TVimoPkgConvert::DateTimeConverter({v}), "2020-10-13 14:05:09");
    EXPECT_EQ(TVimoPkgConvert::DateTimeHighResConverter({v}), "2020-10-13 14:05:09.007");
    EXPECT_EQ(TVimoPkgConvert::DateConverter({v}), "2020-10-13");
    EXPECT_EQ(TVimoPkgConvert::TimeConverter({v}), "14:05:09");
    EXPECT_EQ(TVimoPkgConvert::TimeConverterHighRes({v}), "14:05:09.007");
    // Zero is the epoch itself, so the full form shows the epoch date and a zero time with three
    // millisecond digits.
    EXPECT_EQ(TVimoPkgConvert::DateTimeHighResConverter({0.0}), "1899-12-30 00:00:00.000");
    // Just before midnight must not round up into a time of 24:00.
    EXPECT_EQ(TVimoPkgConvert::DateTimeHighResConverter({At(2021, 1, 1, 23, 59, 59, 999)}),
              "2021-01-01 23:59:59.999");
}

struct TReadCase {
    const char *Text;
    double Expected;  // NAN: the reading raises
};

TEST(VimoPkgConvertTest, ReadsDateTimesOfTheirShapeAndZeroForOthers)
{
    // Only "y-m-d h:m:s" with one space reads as a value, and it may have unpadded numbers. A 'T'
    // separator, a fraction, a leading space or empty text reads as 0.0. Text of the right shape
    // that names no real date or time (month 13, 30 February, hour 24, minute 60) raises.
    const TReadCase cases[] = {
        {"2020-1-2 3:4:5", At(2020, 1, 2, 3, 4, 5)},
        {"2020-10-13 14:05:09", At(2020, 10, 13, 14, 5, 9)},
        {"2020-10-13T14:05:09", 0.0},
        {"2020-10-13 14:05:09.5", 0.0},
        {" 2020-10-13 14:05:09", 0.0},
        {"", 0.0},
        {"2020-13-01 00:00:00", NAN},
        {"2021-02-30 00:00:00", NAN},
        {"2020-01-01 24:00:00", NAN},
        {"2020-01-01 00:60:00", NAN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // NAN marks the cases that must raise, since no expected value could compare equal to it.
        if (std::isnan(c.Expected))
            EXPECT_ANY_THROW(TVimoPkgConvert::DateTimeReverter(QString::fromUtf8(c.Text)));
        else
            EXPECT_DOUBLE_EQ(TVimoPkgConvert::DateTimeReverter(QString::fromUtf8(c.Text)).Value, c.Expected);
    }
}

TEST(VimoPkgConvertTest, HighResolutionFormsReadTheFractionAsMilliseconds)
{
    // 1899-12-30 is day 0, so base is just the time 12:30:15 as a fraction of a day.
    const double base = At(1899, 12, 30, 12, 30, 15);
    // One millisecond as a fraction of a day, which has 86,400,000 ms. The tolerances of a tenth
    // of this allow for rounding of the double.
    const double ms = 1.0 / 86400000.0;
    // The digits after the point are a count of milliseconds, not a decimal fraction: ".5" adds 5
    // ms, while ".500" adds 500 ms.
    EXPECT_NEAR(TVimoPkgConvert::TimeReverterHighRes("12:30:15.5").Value, base + 5 * ms, ms / 10);
    EXPECT_NEAR(TVimoPkgConvert::TimeReverterHighRes("12:30:15.500").Value, base + 500 * ms, ms / 10);
    EXPECT_NEAR(TVimoPkgConvert::TimeReverterHighRes("12:30:15").Value, base, ms / 10);
    // The plain time form has no fraction, so a fraction makes the whole text read as zero.
    EXPECT_EQ(TVimoPkgConvert::TimeReverter("12:30:15.5").Value, 0.0);
    EXPECT_NEAR(TVimoPkgConvert::DateTimeHighResReverter("2020-10-13 14:05:09.007").Value,
                At(2020, 10, 13, 14, 5, 9, 7), ms / 10);
    // More than three fraction digits is not the high-resolution shape, so the text reads as zero.
    EXPECT_EQ(TVimoPkgConvert::DateTimeHighResReverter("2020-10-13 14:05:09.1234").Value, 0.0);
    EXPECT_DOUBLE_EQ(TVimoPkgConvert::DateReverter("2020-10-13").Value, At(2020, 10, 13));
    // Digits of other scripts are not digits of a date.
    EXPECT_EQ(TVimoPkgConvert::DateReverter(QString::fromUtf8("٢٠٢٠-10-13")).Value, 0.0);
}

TEST(VimoPkgConvertTest, ColoursRoundTripInUpperCaseAndOtherTextsReadAsBlack)
{
    // The reverter accepts lower-case hex after '#', and the converter writes upper case.
    const TColor orange = TVimoPkgConvert::ColorReverter("#ff8000");
    EXPECT_EQ(orange, QColor(255, 128, 0));
    EXPECT_EQ(TVimoPkgConvert::ColorConverter(orange), "#FF8000");
    EXPECT_EQ(TVimoPkgConvert::ColorConverter(Qt::red), "#FF0000");
    // A short code, a missing '#', a non-hex digit and a trailing space all read as black rather
    // than raising.
    for (const char *text : {"#FF80", "FF8000", "#GG8000", "#ff8000 "})
        EXPECT_EQ(TVimoPkgConvert::ColorReverter(QString::fromUtf8(text)), QColor(0, 0, 0)) << text;
}

// A fixed seed makes the bytes the same on every run. Random bytes barely compress, so the zipped
// text spans several lines.
TArrayOfByte RandomBytes(size_t ACount)
{
    std::mt19937 gen(42);
    TArrayOfByte bytes(ACount);
    for (auto &b : bytes)
        b = quint8(gen());
    return bytes;
}

// Removes the CRLF breaks so the text can go to QByteArray::fromBase64 as one run.
QByteArray Unbroken(const QString &AText) { return AText.toLatin1().replace("\r\n", ""); }

TEST(VimoPkgConvertTest, ByteArraysAreZlibStreamsInBase64LinesOf76)
{
    const TArrayOfByte data = RandomBytes(1000);
    const QString text = TVimoPkgConvert::ArrayOfByteZipBase64Converter(data);
    // Every line but the last must hold exactly 76 characters, and the test requires more than two
    // lines.
    const QStringList lines = text.split("\r\n");
    ASSERT_GT(lines.size(), 2);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76) << i;
    EXPECT_LT(lines.last().size(), 76);

    // An independent reading of the stream: zlib header of the default level, then the bytes.
    const QByteArray zipped = QByteArray::fromBase64(Unbroken(text));
    ASSERT_GE(zipped.size(), 2);
    EXPECT_EQ(quint8(zipped[0]), 0x78);
    EXPECT_EQ(quint8(zipped[1]), 0x9C);
    // The buffer is sized to the original length, which uncompress takes as the most it may write.
    TArrayOfByte plain(data.size());
    uLongf size = uLongf(plain.size());
    ASSERT_EQ(uncompress(plain.data(), &size, reinterpret_cast<const Bytef *>(zipped.constData()),
                         uLong(zipped.size())),
              Z_OK);
    EXPECT_EQ(plain, data);
    EXPECT_EQ(TVimoPkgConvert::ArrayOfByteZipBase64Reverter(text), data);
}

TEST(VimoPkgConvertTest, ALineBreakFollowsAlsoTheLastFullLine)
{
    // 114 bytes are exactly two lines of Base64.
    const TArrayOfByte data = RandomBytes(114);
    // Base64 of 57 bytes is 76 characters, so 114 bytes make two full lines: 152 characters plus a
    // CRLF after each, 156 in all. The break also follows the last line when that line is full.
    const QString text = TVimoPkgConvert::ArrayOfByteBase64Converter(data);
    EXPECT_EQ(text.size(), 152 + 4);
    EXPECT_TRUE(text.endsWith("\r\n"));
    EXPECT_EQ(text.mid(76, 2), "\r\n");
    EXPECT_EQ(TVimoPkgConvert::ArrayOfByteBase64Reverter(text), data);

    // A hundred zero bytes zip to less than one line, and a text shorter than a line gets no break
    // at all.
    const QString zeros = TVimoPkgConvert::ArrayOfByteZipBase64Converter(TArrayOfByte(100, 0));
    EXPECT_LT(zeros.size(), 76);
    EXPECT_FALSE(zeros.contains('\n'));
    EXPECT_EQ(TVimoPkgConvert::ArrayOfByteZipBase64Reverter(zeros), TArrayOfByte(100, 0));
}

TEST(VimoPkgConvertTest, EmptyByteArraysAndBrokenTexts)
{
    // Empty input gives empty text, and empty text reads back as an empty array rather than
    // raising.
    EXPECT_EQ(TVimoPkgConvert::ArrayOfByteZipBase64Converter({}), "");
    EXPECT_TRUE(TVimoPkgConvert::ArrayOfByteZipBase64Reverter("").empty());
    EXPECT_EQ(TVimoPkgConvert::ArrayOfByteBase64Converter({}), "");
    // '*' is outside the Base64 alphabet, so the reading raises.
    EXPECT_ANY_THROW(TVimoPkgConvert::ArrayOfByteZipBase64Reverter("eJ*z"));
    // Valid Base64 of something that is not a zlib stream, and a stream cut short.
    EXPECT_ANY_THROW(TVimoPkgConvert::ArrayOfByteZipBase64Reverter("aGVsbG8gd29ybGQ="));
    const QString whole = TVimoPkgConvert::ArrayOfByteZipBase64Converter(RandomBytes(300));
    const QByteArray zipped = QByteArray::fromBase64(Unbroken(whole));
    // Only the first 100 of the zipped bytes are kept, so inflating runs out before the stream
    // ends.
    EXPECT_ANY_THROW(TVimoPkgConvert::ArrayOfByteZipBase64Reverter(QString::fromLatin1(zipped.left(100).toBase64())));
}

// A stream of zeros inflates about a thousandfold: a small text must not fill the memory.
TEST(VimoPkgConvertTest, AByteArrayThatInflatesBeyondReasonIsRefused)
{
    // This is 65 MiB of zeros (65 << 20 bytes), which compress2 at level 9 packs into under 100
    // KiB. The Base64 text is therefore small while its inflated size is large, and the reverter
    // must raise instead of producing it.
    const QByteArray zeros(65 << 20, '\0');
    uLongf size = compressBound(uLong(zeros.size()));
    QByteArray zipped(qsizetype(size), Qt::Uninitialized);
    ASSERT_EQ(compress2(reinterpret_cast<Bytef *>(zipped.data()), &size,
                        reinterpret_cast<const Bytef *>(zeros.constData()), uLong(zeros.size()), 9),
              Z_OK);
    zipped.truncate(qsizetype(size));
    EXPECT_LT(zipped.size(), 100 * 1024);
    EXPECT_ANY_THROW(TVimoPkgConvert::ArrayOfByteZipBase64Reverter(QString::fromLatin1(zipped.toBase64())));
}

TEST(VimoPkgConvertTest, RegistrationReplacesTheMappersOwnDateTimeForm)
{
    const TDateTime when{At(2020, 10, 13, 14, 5, 9)};
    TVimoJsonCtx ctx;
    // Before registration the context writes its own form, with a 'T' and milliseconds.
    EXPECT_EQ(TVimoJsonWriter(ctx).Value(when), "2020-10-13T14:05:09.000");
    TVimoPkgConvert::SerialToInitialize(&ctx);
    TVimoPkgConvert::SerialFromInitialize(&ctx);
    // A null context must be accepted without effect.
    TVimoPkgConvert::SerialToInitialize(nullptr);
    // Registration adds one entry per kind, in this order, for writing and for reading alike.
    const std::vector<std::type_index> order = {typeid(TArrayOfByte), typeid(TColor), typeid(TDate),
                                                typeid(TDateTime), typeid(TStringList), typeid(TTime),
                                                typeid(TDateTimeHighRes), typeid(TTimeHighRes)};
    EXPECT_EQ(ctx.WriterTypes(), order);
    EXPECT_EQ(ctx.ReaderTypes(), order);

    TVimoJsonWriter writer(ctx);
    EXPECT_EQ(writer.Value(when), "2020-10-13 14:05:09");
    // The high-resolution kind keeps the millisecond form even when the milliseconds are zero.
    EXPECT_EQ(writer.Value(TDateTimeHighRes{when.Value}), "2020-10-13 14:05:09.000");
    // An empty byte array is written as null, not as empty text.
    EXPECT_TRUE(writer.Value(TArrayOfByte{}).is_null());
    // A string list is written as a JSON array of its strings.
    EXPECT_EQ(writer.Value(TStringList{"a", "b"}), TVimoJson::parse(R"(["a","b"])"));
    // A value that cannot be written becomes null.
    EXPECT_TRUE(writer.Value(TDateTime{-1e12}).is_null());
}

// Every text that reads as a value writes back as the same text, up to the first and the last
// millisecond of the years 1 and 9999; what lies beyond them is written as null.
TEST(VimoPkgConvertTest, TheRangeWrittenIsTheRangeRead)
{
    TVimoJsonCtx ctx;
    TVimoPkgConvert::SerialToInitialize(&ctx);
    TVimoPkgConvert::SerialFromInitialize(&ctx);
    TVimoJsonWriter writer(ctx);
    const char *const dateTimes[] = {"0001-01-01 00:00:00", "0001-01-01 00:00:01", "0001-01-01 23:59:59",
                                     "0001-01-02 12:00:00", "9999-12-31 23:59:59"};
    for (const char *text : dateTimes) {
        TDateTime value;
        const TVimoJson json(text);
        // Each text is read, then written back, and must come out unchanged.
        ASSERT_TRUE(TVimoPkgConvert::SerialFromDateTime(ctx, &json, value)) << text;
        EXPECT_EQ(writer.Value(value), json) << text;
    }
    for (const char *text : {"0001-01-01 00:00:00.001", "0001-01-01 23:59:59.999", "9999-12-31 23:59:59.999"}) {
        TDateTimeHighRes value;
        const TVimoJson json(text);
        ASSERT_TRUE(TVimoPkgConvert::SerialFromDateTimeHighRes(ctx, &json, value)) << text;
        EXPECT_EQ(writer.Value(value), json) << text;
    }
    for (const char *text : {"0001-01-01", "9999-12-31"}) {
        TDate value;
        const TVimoJson json(text);
        ASSERT_TRUE(TVimoPkgConvert::SerialFromDate(ctx, &json, value)) << text;
        EXPECT_EQ(writer.Value(value), json) << text;
    }
    // Values whose millisecond lies in the years 0 or 10000, also those that only round into them
    // (before 1899 the days count backwards while the time of day counts forwards).
    const double first = At(1, 1, 1), last = At(9999, 12, 31, 23, 59, 59, 999);
    const double ms = 1.0 / 86400000.0;
    // first − 1.0 is midnight of the day before 0001-01-01. Adding 0.6 ms moves the integer part
    // onto 0001-01-01 and leaves a time 0.6 ms short of a day, 23:59:59.9994, which is written as
    // .999.
    EXPECT_EQ(writer.Value(TDateTimeHighRes{first - 1.0 + 0.6 * ms}), TVimoJson("0001-01-01 23:59:59.999"));
    // With 0.4 ms the time is 23:59:59.9996, which rounds to a whole day and so into the year 0.
    // last + 0.6 ms rounds up into the year 10000. Both are written as null.
    for (const double value : {first - 1.0, first - 1.0 + 0.4 * ms, last + ms, last + 0.6 * ms})
        EXPECT_TRUE(writer.Value(TDateTimeHighRes{value}).is_null()) << std::setprecision(17) << value;
}

// What the readers make of each kind of member. Absent (nullptr) differs from null.
TEST(VimoPkgConvertTest, ReadersTellAbsentFromNull)
{
    TVimoJsonCtx ctx;
    TVimoPkgConvert::SerialFromInitialize(&ctx);
    const TVimoJson null(nullptr), number(5), text("2020-10-13 14:05:09"), array = TVimoJson::parse(R"(["a",1])");

    TDateTime dt{7.0};
    // An absent member makes the reader return false. A number or an array is the wrong JSON type
    // and also returns false.
    EXPECT_FALSE(TVimoPkgConvert::SerialFromDateTime(ctx, nullptr, dt));
    EXPECT_FALSE(TVimoPkgConvert::SerialFromDateTime(ctx, &number, dt));
    EXPECT_FALSE(TVimoPkgConvert::SerialFromDateTime(ctx, &array, dt));
    // A JSON null is accepted and resets the value to 0.0.
    EXPECT_TRUE(TVimoPkgConvert::SerialFromDateTime(ctx, &null, dt));
    EXPECT_EQ(dt.Value, 0.0);
    EXPECT_TRUE(TVimoPkgConvert::SerialFromDateTime(ctx, &text, dt));
    EXPECT_DOUBLE_EQ(dt.Value, At(2020, 10, 13, 14, 5, 9));
    const TVimoJson badMonth("2020-13-01 00:00:00");
    // Text of the right shape naming no real date makes the reverter raise, which the reader turns
    // into false.
    EXPECT_FALSE(TVimoPkgConvert::SerialFromDateTime(ctx, &badMonth, dt));

    TDate date;
    const TVimoJson afternoon("2020-10-13");
    EXPECT_TRUE(TVimoPkgConvert::SerialFromDate(ctx, &afternoon, date));
    EXPECT_DOUBLE_EQ(date.Value, At(2020, 10, 13));
    TTime time;
    EXPECT_TRUE(TVimoPkgConvert::SerialFromTime(ctx, &text, time));  // other shape: 0
    EXPECT_EQ(time.Value, 0.0);

    TColor colour = Qt::red;
    // A null resets a colour to black and a byte array to empty, while an absent member still
    // returns false.
    EXPECT_TRUE(TVimoPkgConvert::SerialFromColor(ctx, &null, colour));
    EXPECT_EQ(colour, QColor(0, 0, 0));
    EXPECT_FALSE(TVimoPkgConvert::SerialFromColor(ctx, nullptr, colour));

    TArrayOfByte bytes{1, 2};
    EXPECT_TRUE(TVimoPkgConvert::SerialFromArrayOfByte(ctx, &null, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(TVimoPkgConvert::SerialFromArrayOfByte(ctx, nullptr, bytes));
    const TVimoJson broken("!!!");
    // Text that is not Base64 fails the reading.
    EXPECT_FALSE(TVimoPkgConvert::SerialFromArrayOfByte(ctx, &broken, bytes));

    TStringList list;
    // Array elements are read as their text, so the number 1 becomes "1".
    EXPECT_TRUE(TVimoPkgConvert::SerialFromStringList(ctx, &array, list));
    EXPECT_EQ(list, (TStringList{"a", "1"}));
    EXPECT_TRUE(TVimoPkgConvert::SerialFromStringList(ctx, &null, list));
    EXPECT_TRUE(list.isEmpty());
    // A string is not an array, so the list reader refuses it.
    EXPECT_FALSE(TVimoPkgConvert::SerialFromStringList(ctx, &text, list));
    EXPECT_FALSE(TVimoPkgConvert::SerialFromStringList(ctx, nullptr, list));
}

}  // namespace

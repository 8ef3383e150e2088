/*
 * Converts dates, times, colours, byte arrays and string lists to and from the text forms used in
 * package JSON, and installs these conversions in a mapping context. The Converter and Reverter
 * pairs do the text work. Dates and times go through TDateTimeParts to fixed zero-padded forms and
 * come back through anchored regexes. Colours become "#RRGGBB", and byte arrays go through
 * line-wrapped Base64, optionally after zlib. The SerialTo and SerialFrom functions wrap these for
 * the JSON writer and reader, turning exceptions into nullopt or false. SerialToInitialize and
 * SerialFromInitialize register them with a TVimoJsonCtx and do nothing for nullptr.
 */
#include "messaging/VimoPkgConvert.h"

#include "platform/core/Exception.h"
#include "platform/crypto/Crypto.h"

#include <QRegularExpression>

#include <zlib.h>

#include <cmath>

namespace {

// [0-9] rather than \d: the pattern must not accept digits of other scripts.
const QRegularExpression &DateTimeRe()
{
    // Compiled once, on the first call; the local static's initialisation is thread-safe by the
    // language rules.
    static const QRegularExpression re(QStringLiteral(
        "^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2}) ([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2})$"));
    return re;
}
const QRegularExpression &DateTimeHighResRe()
{
    // Group 7 is the optional fraction and can also match empty; group 8 holds its digits, which
    // is the group DateTimeHighResReverter passes on.
    static const QRegularExpression re(QStringLiteral(
        "^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2}) ([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2})(\\.([0-9]{1,3})|)$"));
    return re;
}
const QRegularExpression &DateRe()
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    return re;
}
const QRegularExpression &TimeRe()
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2})$"));
    return re;
}
const QRegularExpression &TimeHighResRe()
{
    // Groups 1 to 3 are the time, and group 5 holds the fraction digits.
    static const QRegularExpression re(
        QStringLiteral("^([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2})(\\.([0-9]{1,3})|)$"));
    return re;
}
const QRegularExpression &ColorRe()
{
    // Exactly six hex digits in either case, so "#abc" and "#00FF00AA" both fail to match.
    static const QRegularExpression re(QStringLiteral("^#([A-Fa-f0-9]{6})$"));
    return re;
}

// Pads to at least two digits, for example 7 becomes "07". Larger values keep all their digits.
QString Two(int AValue) { return QStringLiteral("%1").arg(AValue, 2, 10, QLatin1Char('0')); }

QString DatePart(const TDateTimeParts &AParts)
{
    // The year is padded to four digits, so year 5, month 3 and day 9 give "0005-03-09".
    return QStringLiteral("%1-%2-%3").arg(AParts.Year, 4, 10, QLatin1Char('0')).arg(Two(AParts.Month), Two(AParts.Day));
}

QString TimePart(const TDateTimeParts &AParts)
{
    return Two(AParts.Hour) + QLatin1Char(':') + Two(AParts.Minute) + QLatin1Char(':') + Two(AParts.Second);
}

QString MSecPart(const TDateTimeParts &AParts)
{
    // Always three digits, for example 7 gives ".007" and 45 gives ".045".
    return QStringLiteral(".%1").arg(AParts.MSec, 3, 10, QLatin1Char('0'));
}

// An unmatched group captures an empty string, which toInt reads as 0.
int Group(const QRegularExpressionMatch &AMatch, int AIndex) { return AMatch.captured(AIndex).toInt(); }

// Date and time parts read from a matched text; AFirstTime is the group of the hour, AMSec the
// group of the milliseconds' digits (0 when the form has none).
double ReadMatch(const QRegularExpressionMatch &AMatch, bool AHasDate, int AFirstTime, int AMSec)
{
    // Parts this form does not carry keep the defaults of TDateTimeParts.
    TDateTimeParts parts;
    if (AHasDate) {
        parts.Year = Group(AMatch, 1);
        parts.Month = Group(AMatch, 2);
        parts.Day = Group(AMatch, 3);
    }
    if (AFirstTime > 0) {
        parts.Hour = Group(AMatch, AFirstTime);
        parts.Minute = Group(AMatch, AFirstTime + 1);
        parts.Second = Group(AMatch, AFirstTime + 2);
    }
    // hasCaptured is needed because the empty alternative leaves the digit group unmatched.
    // "10:20:30" leaves MSec as it is, while "10:20:30.045" gives 45.
    if (AMSec > 0 && AMatch.hasCaptured(AMSec))
        parts.MSec = Group(AMatch, AMSec);
    return EncodeDateTimeParts(parts);
}

double Reverted(const QString &AText, const QRegularExpression &ARe, bool AHasDate, int AFirstTime, int AMSec)
{
    const QRegularExpressionMatch match = ARe.match(AText);
    // Text that fails the pattern reads as 0.0 and raises no error.
    if (!match.hasMatch())
        return 0.0;
    return ReadMatch(match, AHasDate, AFirstTime, AMSec);
}

// Base64 with CR LF after every 76th character, the last included.
QString Base64Lines(const QByteArray &ABytes)
{
    const QByteArray base64 = ABytes.toBase64();
    QByteArray text;
    // Room for two bytes per full line plus two spare.
    text.reserve(base64.size() + base64.size() / 76 * 2 + 2);
    for (qsizetype pos = 0; pos < base64.size(); pos += 76) {
        text.append(base64.mid(pos, 76));
        // A last line of exactly 76 characters also gets CR LF. For example, 152 characters give
        // two lines, each ending in CR LF, while 100 characters end after the 24-character second
        // line with no break.
        if (pos + 76 <= base64.size())
            text.append("\r\n");
    }
    return QString::fromLatin1(text);
}

QByteArray Compress(const TArrayOfByte &AData)
{
    // compressBound is zlib's worst-case size. compress2 then sets size to the bytes it actually
    // wrote, and the buffer is cut to that.
    uLongf size = compressBound(uLong(AData.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, AData.data(), uLong(AData.size()),
                  Z_DEFAULT_COMPRESSION)
        != Z_OK)
        throw vimo::Exception(QStringLiteral("zlib compression failed"));
    out.truncate(qsizetype(size));
    return out;
}

// A package's byte array never comes near this; a stream that inflates past it (a few kilobytes
// can claim gigabytes) is refused rather than filling the memory.
constexpr std::size_t CMaxInflatedSize = 64u << 20;

TArrayOfByte Decompress(const QByteArray &AData)
{
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocators.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw vimo::Exception(QStringLiteral("zlib initialisation failed"));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(AData.constData()));
    stream.avail_in = uInt(AData.size());
    TArrayOfByte out;
    unsigned char chunk[16384];
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            // inflateEnd runs before each throw so that zlib's internal state is released.
            inflateEnd(&stream);
            throw vimo::Exception(QStringLiteral("Invalid zlib data"));
        }
        // Appends only the bytes this pass produced: the chunk size minus the space left unused.
        out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
        // Checked after appending, so the total can pass the limit by at most one chunk before the
        // throw.
        if (out.size() > CMaxInflatedSize) {
            inflateEnd(&stream);
            throw vimo::Exception(QStringLiteral("zlib data larger than %1 MB").arg(CMaxInflatedSize >> 20));
        }
        // A pass that ends with Z_OK, no input left and output space unused cannot progress, so
        // the stream ended early. With avail_out at 0, more output may still be pending and the
        // loop runs again.
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            throw vimo::Exception(QStringLiteral("Truncated zlib data"));
        }
    }
    inflateEnd(&stream);
    return out;
}

QByteArray FromBase64Lines(const QString &AText)
{
    return vimo::crypto::fromBase64(AText.toLatin1());
}

// A writer that swallows every error of the conversion.
template <typename V>
std::optional<TVimoJson> WriteText(QString (*AConvert)(V), const V &AValue)
{
    try {
        // Any exception from the conversion becomes nullopt.
        return TVimoJson(AConvert(AValue).toStdString());
    } catch (...) {
        return std::nullopt;
    }
}

// The reader's table for dates, times and colours: a string converts, null reads as 0,
// anything else fails.
template <typename V>
bool ReadText(V (*ARevert)(const QString &), const TVimoJson *AJson, V &AValue)
{
    if (!AJson)
        return false;
    if (AJson->is_null()) {
        AValue = V{};
        return true;
    }
    if (!AJson->is_string())
        return false;
    try {
        AValue = ARevert(QString::fromStdString(AJson->get<std::string>()));
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

QString TVimoPkgConvert::DateTimeConverter(TDateTime AData)
{
    const TDateTimeParts parts = DecodeDateTimeParts(AData.Value);
    // Seconds resolution: "YYYY-MM-DD hh:mm:ss", with any milliseconds dropped.
    return DatePart(parts) + QLatin1Char(' ') + TimePart(parts);
}

QString TVimoPkgConvert::DateTimeHighResConverter(TDateTimeHighRes AData)
{
    const TDateTimeParts parts = DecodeDateTimeParts(AData.Value);
    return DatePart(parts) + QLatin1Char(' ') + TimePart(parts) + MSecPart(parts);
}

QString TVimoPkgConvert::DateConverter(TDate AData) { return DatePart(DecodeDateTimeParts(AData.Value)); }

QString TVimoPkgConvert::TimeConverter(TTime AData) { return TimePart(DecodeDateTimeParts(AData.Value)); }

QString TVimoPkgConvert::TimeConverterHighRes(TTimeHighRes AData)
{
    const TDateTimeParts parts = DecodeDateTimeParts(AData.Value);
    return TimePart(parts) + MSecPart(parts);
}

QString TVimoPkgConvert::ColorConverter(const TColor &AData)
{
    // arg writes lowercase hex, so toUpper is applied: red 10, green 11 and blue 255 give
    // "#0A0BFF".
    return QStringLiteral("#%1%2%3")
        .arg(AData.red(), 2, 16, QLatin1Char('0'))
        .arg(AData.green(), 2, 16, QLatin1Char('0'))
        .arg(AData.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

TDateTime TVimoPkgConvert::DateTimeReverter(const QString &AData)
{
    // Groups 4 to 6 hold the time; this form has no fraction group.
    return {Reverted(AData, DateTimeRe(), true, 4, 0)};
}

TDateTimeHighRes TVimoPkgConvert::DateTimeHighResReverter(const QString &AData)
{
    return {Reverted(AData, DateTimeHighResRe(), true, 4, 8)};
}

TDate TVimoPkgConvert::DateReverter(const QString &AData) { return {Reverted(AData, DateRe(), true, 0, 0)}; }

TTime TVimoPkgConvert::TimeReverter(const QString &AData) { return {Reverted(AData, TimeRe(), false, 1, 0)}; }

TTimeHighRes TVimoPkgConvert::TimeReverterHighRes(const QString &AData)
{
    // No date groups; the hour is group 1 and the fraction digits are group 5.
    return {Reverted(AData, TimeHighResRe(), false, 1, 5)};
}

TColor TVimoPkgConvert::ColorReverter(const QString &AData)
{
    const QRegularExpressionMatch match = ColorRe().match(AData);
    // Text that does not match reads as black, not as an error.
    if (!match.hasMatch())
        return QColor(0, 0, 0);
    const QString hex = match.captured(1);
    return QColor(hex.mid(0, 2).toInt(nullptr, 16), hex.mid(2, 2).toInt(nullptr, 16),
                  hex.mid(4, 2).toInt(nullptr, 16));
}

QString TVimoPkgConvert::ArrayOfByteZipBase64Converter(const TArrayOfByte &AData)
{
    // Empty input gives an empty string without calling zlib, and the reverter maps an empty
    // string back to an empty array.
    if (AData.empty())
        return QString();
    return Base64Lines(Compress(AData));
}

TArrayOfByte TVimoPkgConvert::ArrayOfByteZipBase64Reverter(const QString &AData)
{
    if (AData.isEmpty())
        return {};
    return Decompress(FromBase64Lines(AData));
}

QString TVimoPkgConvert::ArrayOfByteBase64Converter(const TArrayOfByte &AData)
{
    if (AData.empty())
        return QString();
    return Base64Lines(QByteArray(reinterpret_cast<const char *>(AData.data()), qsizetype(AData.size())));
}

TArrayOfByte TVimoPkgConvert::ArrayOfByteBase64Reverter(const QString &AData)
{
    if (AData.isEmpty())
        return {};
    const QByteArray bytes = FromBase64Lines(AData);
    return TArrayOfByte(bytes.begin(), bytes.end());
}

TArrayOfString TVimoPkgConvert::StringListConverter(const TStringList &AData)
{
    return TArrayOfString(AData.begin(), AData.end());
}

TStringList TVimoPkgConvert::StringListReverter(const TArrayOfString &AData)
{
    return TStringList(AData.begin(), AData.end());
}

std::optional<TVimoJson> TVimoPkgConvert::SerialToArrayOfByte(const TVimoJsonCtx &, const TArrayOfByte &AValue)
{
    // An empty array yields no JSON value rather than an empty string.
    if (AValue.empty())
        return std::nullopt;
    // Compression failures throw from Compress and end up here as nullopt.
    try {
        return TVimoJson(ArrayOfByteZipBase64Converter(AValue).toStdString());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<TVimoJson> TVimoPkgConvert::SerialToColor(const TVimoJsonCtx &, const TColor &AValue)
{
    try {
        return TVimoJson(ColorConverter(AValue).toStdString());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<TVimoJson> TVimoPkgConvert::SerialToDate(const TVimoJsonCtx &, const TDate &AValue)
{
    return WriteText<TDate>(&DateConverter, AValue);
}

std::optional<TVimoJson> TVimoPkgConvert::SerialToDateTime(const TVimoJsonCtx &, const TDateTime &AValue)
{
    return WriteText<TDateTime>(&DateTimeConverter, AValue);
}

std::optional<TVimoJson> TVimoPkgConvert::SerialToStringList(const TVimoJsonCtx &, const TStringList &AValue)
{
    TVimoJson array = TVimoJson::array();
    // Conversion stops at the first failing line, and the array is still returned.
    try {
        for (const QString &line : AValue)
            array.push_back(line.toStdString());
    } catch (...) {
        // The lines written so far stand.
    }
    return array;
}

std::optional<TVimoJson> TVimoPkgConvert::SerialToTime(const TVimoJsonCtx &, const TTime &AValue)
{
    return WriteText<TTime>(&TimeConverter, AValue);
}

std::optional<TVimoJson> TVimoPkgConvert::SerialToDateTimeHighRes(const TVimoJsonCtx &, const TDateTimeHighRes &AValue)
{
    return WriteText<TDateTimeHighRes>(&DateTimeHighResConverter, AValue);
}

std::optional<TVimoJson> TVimoPkgConvert::SerialToTimeHighRes(const TVimoJsonCtx &, const TTimeHighRes &AValue)
{
    return WriteText<TTimeHighRes>(&TimeConverterHighRes, AValue);
}

bool TVimoPkgConvert::SerialFromArrayOfByte(const TVimoJsonCtx &, const TVimoJson *AJson, TArrayOfByte &AValue)
{
    if (!AJson)
        return false;
    // Null clears the array. A non-string fails, and so do bad Base64 or zlib data, because the
    // reverter throws.
    if (AJson->is_null()) {
        AValue.clear();
        return true;
    }
    if (!AJson->is_string())
        return false;
    try {
        AValue = ArrayOfByteZipBase64Reverter(QString::fromStdString(AJson->get<std::string>()));
        return true;
    } catch (...) {
        return false;
    }
}

bool TVimoPkgConvert::SerialFromColor(const TVimoJsonCtx &, const TVimoJson *AJson, TColor &AValue)
{
    // Null is handled here, not in ReadText, because QColor{} is an invalid colour; this way null
    // reads as black, the same as unmatched text.
    if (AJson && AJson->is_null()) {
        AValue = QColor(0, 0, 0);
        return true;
    }
    return ReadText<TColor>(&ColorReverter, AJson, AValue);
}

bool TVimoPkgConvert::SerialFromDate(const TVimoJsonCtx &, const TVimoJson *AJson, TDate &AValue)
{
    if (!ReadText<TDate>(&DateReverter, AJson, AValue))
        return false;
    // Rounds to a whole day number, so any fraction left by the encoding is removed.
    AValue.Value = std::round(AValue.Value);
    return true;
}

bool TVimoPkgConvert::SerialFromDateTime(const TVimoJsonCtx &, const TVimoJson *AJson, TDateTime &AValue)
{
    return ReadText<TDateTime>(&DateTimeReverter, AJson, AValue);
}

bool TVimoPkgConvert::SerialFromStringList(const TVimoJsonCtx &, const TVimoJson *AJson, TStringList &AValue)
{
    // An absent member fails, and so does any type other than null or an array. Null gives an
    // empty list.
    if (!AJson || !(AJson->is_null() || AJson->is_array()))
        return false;
    TStringList list;
    if (AJson->is_array()) {
        // Strings are taken as they are, while numbers and booleans become their JSON text, for
        // example 12 gives "12" and true gives "true". Objects, arrays or null elements fail the
        // reading and leave AValue unchanged, because the list is built separately.
        for (const TVimoJson &element : *AJson) {
            if (element.is_string())
                list.append(QString::fromStdString(element.get<std::string>()));
            else if (element.is_number() || element.is_boolean())
                list.append(QString::fromStdString(element.dump()));
            else
                return false;
        }
    }
    AValue = std::move(list);
    return true;
}

bool TVimoPkgConvert::SerialFromTime(const TVimoJsonCtx &, const TVimoJson *AJson, TTime &AValue)
{
    if (!ReadText<TTime>(&TimeReverter, AJson, AValue))
        return false;
    // Only the fraction of a day is kept, for example 1.25 becomes 0.25.
    AValue.Value -= std::trunc(AValue.Value);
    return true;
}

bool TVimoPkgConvert::SerialFromDateTimeHighRes(const TVimoJsonCtx &, const TVimoJson *AJson, TDateTimeHighRes &AValue)
{
    return ReadText<TDateTimeHighRes>(&DateTimeHighResReverter, AJson, AValue);
}

bool TVimoPkgConvert::SerialFromTimeHighRes(const TVimoJsonCtx &, const TVimoJson *AJson, TTimeHighRes &AValue)
{
    if (!ReadText<TTimeHighRes>(&TimeReverterHighRes, AJson, AValue))
        return false;
    AValue.Value -= std::trunc(AValue.Value);
    return true;
}

void TVimoPkgConvert::SerialToInitialize(TVimoJsonCtx *ACtx)
{
    if (!ACtx)
        return;
    // The existing TDateTime writer is removed before the eight SerialTo functions below are
    // registered.
    ACtx->RemoveWriter<TDateTime>();
    ACtx->RegisterWriter<TArrayOfByte>(&SerialToArrayOfByte);
    ACtx->RegisterWriter<TColor>(&SerialToColor);
    ACtx->RegisterWriter<TDate>(&SerialToDate);
    ACtx->RegisterWriter<TDateTime>(&SerialToDateTime);
    ACtx->RegisterWriter<TStringList>(&SerialToStringList);
    ACtx->RegisterWriter<TTime>(&SerialToTime);
    ACtx->RegisterWriter<TDateTimeHighRes>(&SerialToDateTimeHighRes);
    ACtx->RegisterWriter<TTimeHighRes>(&SerialToTimeHighRes);
}

void TVimoPkgConvert::SerialFromInitialize(TVimoJsonCtx *ACtx)
{
    if (!ACtx)
        return;
    // Mirrors SerialToInitialize, with the TDateTime reader removed before the eight readers are
    // registered.
    ACtx->RemoveReader<TDateTime>();
    ACtx->RegisterReader<TArrayOfByte>(&SerialFromArrayOfByte);
    ACtx->RegisterReader<TColor>(&SerialFromColor);
    ACtx->RegisterReader<TDate>(&SerialFromDate);
    ACtx->RegisterReader<TDateTime>(&SerialFromDateTime);
    ACtx->RegisterReader<TStringList>(&SerialFromStringList);
    ACtx->RegisterReader<TTime>(&SerialFromTime);
    ACtx->RegisterReader<TDateTimeHighRes>(&SerialFromDateTimeHighRes);
    ACtx->RegisterReader<TTimeHighRes>(&SerialFromTimeHighRes);
}

/*
 * Converts values between C++ and nlohmann ordered JSON. The writer and reader first ask the
 * context for a conversion registered for the value's exact type, found by std::type_index, and
 * otherwise use their Standard overloads. Each reader overload returns false to make
 * TVimoJsonReader::Value raise EVimoJsonRead naming the member. Every new context starts with an
 * ISO date-time writer and reader for TDateTime.
 */
#include "messaging/VimoJsonMapper.h"

#include "platform/codepage/Codepage.h"

#include <QDate>
#include <QTime>

namespace {

// The mapper's own date-time form, used until a caller registers another.
std::optional<TVimoJson> StandardDateTimeWriter(const TVimoJsonCtx &, const TDateTime &AValue)
{
    // Splits the stored double into calendar and clock parts so Qt can format them; both
    // directions use Qt::ISODateWithMs, so milliseconds survive the round trip.
    const TDateTimeParts p = DecodeDateTimeParts(AValue.Value);
    const QDateTime dt(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.MSec));
    return TVimoJson(dt.toString(Qt::ISODateWithMs).toStdString());
}

bool StandardDateTimeReader(const TVimoJsonCtx &, const TVimoJson *AJson, TDateTime &AValue)
{
    // An absent member or any non-string, a number included, fails the read, so a TDateTime field
    // read this way cannot be omitted.
    if (!AJson || !AJson->is_string())
        return false;
    const QDateTime dt = QDateTime::fromString(QString::fromStdString(AJson->get<std::string>()), Qt::ISODateWithMs);
    // Text that Qt cannot parse as an ISO date-time fails the read instead of giving a zero value.
    if (!dt.isValid())
        return false;
    AValue.Value = EncodeDateTimeParts({dt.date().year(), dt.date().month(), dt.date().day(),
                                        dt.time().hour(), dt.time().minute(), dt.time().second(),
                                        dt.time().msec()});
    return true;
}

}  // namespace

TVimoJsonCtx::TVimoJsonCtx()
{
    // Registered through the same Put as a caller's registrations, so a later
    // RegisterWriter<TDateTime> or RegisterReader<TDateTime> replaces these.
    RegisterWriter<TDateTime>(StandardDateTimeWriter);
    RegisterReader<TDateTime>(StandardDateTimeReader);
}

std::vector<std::type_index> TVimoJsonCtx::WriterTypes() const
{
    // Put removes an old entry before appending, so registering a type again moves it to the end
    // of this list.
    std::vector<std::type_index> types;
    for (const auto &entry : FWriters)
        types.push_back(entry.Type);
    return types;
}

std::vector<std::type_index> TVimoJsonCtx::ReaderTypes() const
{
    std::vector<std::type_index> types;
    for (const auto &entry : FReaders)
        types.push_back(entry.Type);
    return types;
}

TVimoJson TVimoJsonWriter::Standard(const QByteArray &AValue)
{
    // The bytes are decoded from the ANSI code page first, so the JSON string carries Unicode; the
    // reader reverses this with unicodeToAnsi.
    return vimo::ansiToUnicode(AValue).toStdString();
}

TVimoJson TVimoJsonWriter::Standard(const QStringList &AValue)
{
    // An empty list still gives [] rather than null.
    TVimoJson array = TVimoJson::array();
    for (const QString &line : AValue)
        array.push_back(line.toStdString());
    return array;
}

TVimoJsonReader::TVimoJsonReader(const TVimoJsonCtx &ACtx, const TVimoJson &AObject)
    : FCtx(ACtx), FObject(AObject)
{
}

const TVimoJson *TVimoJsonReader::Member(const char *AName) const
{
    // On a non-object every field reads as absent: texts and lists come back empty, while numbers
    // and booleans fail.
    if (!FObject.is_object())
        return nullptr;
    const auto it = FObject.find(AName);
    return it == FObject.end() ? nullptr : &*it;
}

void TVimoJsonReader::Fail(const char *AName)
{
    // The message names only the member; vector elements report "[]".
    throw EVimoJsonRead(std::string("Cannot read member ") + AName);
}

bool TVimoJsonReader::Standard(const TVimoJson *AJson, QString &AValue)
{
    // Absent and JSON null both read as an empty string, so text fields are optional.
    if (!AJson || AJson->is_null()) {
        AValue.clear();
        return true;
    }
    if (!AJson->is_string())
        return false;
    AValue = QString::fromStdString(AJson->get<std::string>());
    return true;
}

bool TVimoJsonReader::Standard(const TVimoJson *AJson, QByteArray &AValue)
{
    QString text;
    if (!Standard(AJson, text))
        return false;
    AValue = vimo::unicodeToAnsi(text);
    return true;
}

bool TVimoJsonReader::Standard(const TVimoJson *AJson, QStringList &AValue)
{
    // Cleared first, so a failure part-way keeps the elements read so far: ["a", 1] leaves "a" in
    // the list and returns false.
    AValue.clear();
    if (!AJson || AJson->is_null())
        return true;
    if (!AJson->is_array())
        return false;
    for (const TVimoJson &element : *AJson) {
        if (!element.is_string())
            return false;
        AValue.append(QString::fromStdString(element.get<std::string>()));
    }
    return true;
}

bool TVimoJsonReader::Standard(const TVimoJson *AJson, bool &AValue)
{
    // The number 1 and the string "true" are not booleans and fail.
    if (!AJson || !AJson->is_boolean())
        return false;
    AValue = AJson->get<bool>();
    return true;
}

bool TVimoJsonReader::Standard(const TVimoJson *AJson, double &AValue)
{
    // is_number accepts integer and floating values alike, so 3 reads as 3.0.
    if (!AJson || !AJson->is_number())
        return false;
    AValue = AJson->get<double>();
    return true;
}

bool TVimoJsonReader::Standard(const TVimoJson *AJson, QColor &AValue)
{
    quint32 rgb = 0;
    // Goes through the unsigned integer reader, so negative or fractional values fail, and the
    // value must fit 24 bits: 0xFF8000 gives red 0xFF, green 0x80, blue 0x00.
    if (!Standard(AJson, rgb) || rgb > 0xFFFFFFu)
        return false;
    // Alpha is forced to opaque, and the writer masks it away as well, so transparency does not
    // round-trip.
    AValue = QColor::fromRgb(QRgb(0xFF000000u | rgb));
    return true;
}

#pragma once

#include "messaging/VimoJsonMapper.h"
#include "messaging/VimoPkgTypes.h"

#include <QString>

#include <optional>

// The JSON forms the message server expects for dates, times, colours, byte arrays and string
// lists: text conversions of single values, and the writers and readers a mapping context
// calls for fields of those types. A class of class operations only.
class TVimoPkgConvert {
public:
    TVimoPkgConvert() = delete;

    // Text conversions. A reverter given a text of another shape returns 0 without error; one
    // whose parts are out of range (month 13, hour 24) raises.
    static QString DateTimeConverter(TDateTime AData);
    static QString DateTimeHighResConverter(TDateTimeHighRes AData);
    static QString DateConverter(TDate AData);
    static QString TimeConverter(TTime AData);
    static QString TimeConverterHighRes(TTimeHighRes AData);
    static QString ColorConverter(const TColor &AData);
    static TDateTime DateTimeReverter(const QString &AData);
    static TDateTimeHighRes DateTimeHighResReverter(const QString &AData);
    static TDate DateReverter(const QString &AData);
    static TTime TimeReverter(const QString &AData);
    static TTimeHighRes TimeReverterHighRes(const QString &AData);
    static TColor ColorReverter(const QString &AData);
    // zlib stream in Base64, CR LF after every 76th character (also at the very end).
    static QString ArrayOfByteZipBase64Converter(const TArrayOfByte &AData);
    // Raises on invalid Base64 or zlib data.
    static TArrayOfByte ArrayOfByteZipBase64Reverter(const QString &AData);
    static QString ArrayOfByteBase64Converter(const TArrayOfByte &AData);
    static TArrayOfByte ArrayOfByteBase64Reverter(const QString &AData);
    static TArrayOfString StringListConverter(const TStringList &AData);
    static TStringList StringListReverter(const TArrayOfString &AData);

    // Context writers: nothing (the member becomes null) when the value cannot be written.
    static std::optional<TVimoJson> SerialToArrayOfByte(const TVimoJsonCtx &ACtx, const TArrayOfByte &AValue);
    static std::optional<TVimoJson> SerialToColor(const TVimoJsonCtx &ACtx, const TColor &AValue);
    static std::optional<TVimoJson> SerialToDate(const TVimoJsonCtx &ACtx, const TDate &AValue);
    static std::optional<TVimoJson> SerialToDateTime(const TVimoJsonCtx &ACtx, const TDateTime &AValue);
    static std::optional<TVimoJson> SerialToStringList(const TVimoJsonCtx &ACtx, const TStringList &AValue);
    static std::optional<TVimoJson> SerialToTime(const TVimoJsonCtx &ACtx, const TTime &AValue);
    static std::optional<TVimoJson> SerialToDateTimeHighRes(const TVimoJsonCtx &ACtx, const TDateTimeHighRes &AValue);
    static std::optional<TVimoJson> SerialToTimeHighRes(const TVimoJsonCtx &ACtx, const TTimeHighRes &AValue);

    // Context readers: AJson is nullptr when the member is absent. False fails the reading.
    static bool SerialFromArrayOfByte(const TVimoJsonCtx &ACtx, const TVimoJson *AJson, TArrayOfByte &AValue);
    static bool SerialFromColor(const TVimoJsonCtx &ACtx, const TVimoJson *AJson, TColor &AValue);
    static bool SerialFromDate(const TVimoJsonCtx &ACtx, const TVimoJson *AJson, TDate &AValue);
    static bool SerialFromDateTime(const TVimoJsonCtx &ACtx, const TVimoJson *AJson, TDateTime &AValue);
    static bool SerialFromStringList(const TVimoJsonCtx &ACtx, const TVimoJson *AJson, TStringList &AValue);
    static bool SerialFromTime(const TVimoJsonCtx &ACtx, const TVimoJson *AJson, TTime &AValue);
    static bool SerialFromDateTimeHighRes(const TVimoJsonCtx &ACtx, const TVimoJson *AJson, TDateTimeHighRes &AValue);
    static bool SerialFromTimeHighRes(const TVimoJsonCtx &ACtx, const TVimoJson *AJson, TTimeHighRes &AValue);

    // Replace the context's own date-time conversion by the eight above; nothing for none.
    static void SerialToInitialize(TVimoJsonCtx *ACtx);
    static void SerialFromInitialize(TVimoJsonCtx *ACtx);
};

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>


// Text helpers shared by the whole tool. TVimoStrObj is a class of class methods only.
//
// How the tool's value kinds appear here: "8-bit" (ANSI) text is a QByteArray in Windows-1252,
// OEM text a QByteArray in CP850; a variant is a QVariant (an invalid or null QVariant is Null);
// a date-time is a QDateTime, where a time of day without a date lies on 30 December 1899 (the
// day the tool's date-time values count from, so that day at midnight is the value zero);
// money is a double. Positions are 1-based. Numbers follow the process-wide locale (QLocale())
// unless a member says otherwise; month and day names are Swedish. Text that is not the number
// or date it should be raises vimo::EConvertError.

enum class TFormatPersonNrExOption { fpoNone, fpoNoCentury, fpoNoSeparator };
// A set of TFormatPersonNrExOption values, one bit per enumerator.
using TFormatPersonNrExOptions = quint8;
constexpr TFormatPersonNrExOptions personNrExOptionBit(TFormatPersonNrExOption AOption)
{
    return static_cast<TFormatPersonNrExOptions>(1u << static_cast<unsigned>(AOption));
}

enum class TNameOrder { noForEfterNamn, noEfterForNamn };

class TVimoStrObj {
public:
    TVimoStrObj() = delete;

    // ---- Text tests and filters ----
    static bool AnsiCharExists(const QByteArray &AStr, char ACh);
    static int CharCount(const QString &AStr, QChar ACh);
    static QChar FirstCharOfStr(const QString &AString, QChar ADef);
    // AOrig without every character that occurs in AFilterStr (case-sensitive).
    static QString FilterStr(const QString &AOrig, const QString &AFilterStr);
    static QByteArray FilterAnsiStr(const QByteArray &AOrig, const QByteArray &AFilterStr);
    // The decimal digits of AStr, of any script.
    static QString FilterNumerics(const QString &AStr);
    static bool IsStringNumber(const QString &AStr);
    // Position of the last occurrence of ASubStr, 0 when none.
    static int LastPos(const QString &ASubStr, const QString &AStr);
    // Position of the last occurrence of ASubStr that ends at or before position AOffset.
    static int LastPosEx(const QString &ASubStr, const QString &AStr, int AOffset);
    static QString LowerFirstChar(const QString &AStr);
    static QString UpperFirstChar(const QString &AStr);
    // Control characters (codes 0 to 31) written as "#13" and so on.
    static QString FormatLowCharStr(const QString &AStr);
    // Empties the first double-quoted value after each occurrence of ALabel (Password="x"
    // becomes Password=""), so a text can be shown or logged without its secrets.
    static QString ClearStrValue(const QString &AInStr, const QString &ALabel);
    // The text after the last "]" of a driver's error text.
    static QString FilterFDErrorString(const QString &AErrorString);
    // The pieces of AString between the matches of the regular expression ADelimiter.
    static QStringList SplitStr(const QString &ADelimiter, const QString &AString);
    // Between the OEM (CP850) and the ANSI (Windows-1252) code page. A character the target
    // code page lacks raises vimo::CodepageError.
    static QByteArray Oem2Str(const QByteArray &AStr);
    static QByteArray Str2Oem(const QByteArray &AStr);
    static QByteArray Str2Oem(const QString &AStr);

    // ---- GUID texts and number codes ----
    static QString CleanGuid(const QString &AGuidValue);
    static QString AddCurlyBrackets(const QString &AString);
    static QString AddGuidBrackets(const QString &AGuidString);
    // Whether ATest is a GUID in the braced form of 38 characters. Never raises.
    static bool IsValidGuid(const QString &ATest);
    static bool IsValidGuidNoBrackets(const QString &ATest);
    // The 32 hexadecimal digits of a braced GUID text.
    static QString StripGuid(const QString &AGuidStr);
    static QString StrippedGuid();
    // A new GUID's digits in eight groups of four joined by "-".
    static QString GetGUIDPassphrase();
    // Hexadecimal and base-85 numerals. Reading raises vimo::EConvertError for a character that
    // is no digit and vimo::EIntOverflow for a value of 2^63 or more; empty reads as 0.
    static quint64 Hex2Int(const QString &AHex);
    static QString Int2Hex(quint64 AInt);
    // AB0F becomes AB10, ABFF becomes AB100.
    static QString AddOneToLast2DigitHex(const QString &AString);
    static QString Int2Coded(quint64 AInt);
    static quint64 Coded2Int(const QString &AStr);
    // 32 hexadecimal digits as 20 code characters and back; other lengths raise
    // vimo::EConvertError.
    static QString EncodeGuid(const QString &AGuid);
    static QString DecodeGuid(const QString &AGuid);

    // ---- Dates and times ----
    static QString FormatStdDate(const QDateTime &ADate);
    static QString TodayString();
    static QString FormatDateEmptyIfZero(const QDateTime &ADate, const QString &AShowEmptyStr);
    static QString FormatHourMin(const QDateTime &ADateTime);
    static QString FormatDateIntv(const QDateTime &AStart, const QDateTime &ASlut,
                                  const QString &AFmt);
    static QString FormatDatumInterval(const QDateTime &AStart, const QDateTime &AEnd);
    // "Januari - Mars 2024", "December 2023 - Januari 2024".
    static QString FormatMonthInterval(const QDateTime &AStart, const QDateTime &AEnd,
                                       bool AIsShortText);
    static QString FormatHourMinIntval(const QDateTime &ATime1, const QDateTime &ATime2,
                                       bool AShortDay);
    static QString FormatTidbokIntervall(const QDateTime &ATime1, const QDateTime &ATime2);
    // A count of minutes as hours and minutes, "-01:15" for -75.
    static QString FormatHHNN(const QVariant &AMinuteCount, const QString &ADisplayForNull);

    // ---- Money, SQL values and variants ----
    static QString FormatMoney(double AValue);
    static QString FormatIntMoneyNotZero(double AValue, const QString &AZeroString);
    static QString DisplayMoneyValue(const QVariant &AValue);
    static QString DisplayMoneyValue2Dec(const QVariant &AValue);
    // An SQL numeric literal: two decimals after a ".", whatever the locale.
    static QString SqlCurrencyStr(double AValue);
    // "null", or the value as a quoted SQL string literal.
    static QString SqlStrMaybeNull(const QVariant &AValue);
    static QString CoalesceStr(const QVariantList &AArr);
    // Null raises EVimoBasException.
    static QByteArray Var2AnsiStr(const QVariant &AVar);
    static QByteArray Var2AnsiStrNoErr(const QVariant &AVar);
    // The bytes of a byte-array variant read as UTF-16 text, two bytes a character (low byte
    // first); an odd last byte becomes a character of its own.
    static QString GetByteArrAsString(const QVariant &AData);
    static QString GetByteArrAsStringDisplay(const QVariant &AData);

    // ---- Names, person numbers, postal codes and telephone numbers ----
    static QString FormatPatName(const QString &AFornamn, const QString &AEfternamn,
                                 TNameOrder AOrder);
    static QString FormatPersonNr(const QString &S);
    static QString FormatPersonNrEx(const QString &APersonNr, TFormatPersonNrExOptions AOptions);
    static QByteArray FormatPersonNrEx(const QByteArray &APersonNr,
                                       TFormatPersonNrExOptions AOptions);
    // The ten-digit form with a dash; with AInclSekel a twelve-digit number keeps its century.
    static QString FormatPnr(const QString &AString, bool AInclSekel);
    static QString FormatPnr(const QByteArray &AString, bool AInclSekel);
    static QByteArray FormatPnrAnsi(const QByteArray &AString, bool AInclSekel);
    static QDateTime GetDateFromFullPnr(const QString &APnr);
    // "K" or "M" from the last four digits of a person number.
    static QString Pnrstr2GenderChar(const QString &AKontrollSiffra);
    // A twelve-digit person number as six base-36 characters and back.
    static QByteArray Pnr36Compress(const QByteArray &APnr);
    static QString Pnr36Expand(const QString &APnr);
    // "123 45"; characters after the fifth are dropped.
    static QString FormatPostNr(const QByteArray &S, bool ARemoveSpace);
    static QString FormatPostNr(const QString &S, bool ARemoveSpace);
    // "08-123 45 67", "070 123 45 67".
    static QByteArray FormatTelNo(const QByteArray &ATelNr);
    static QByteArray FormatTelNoCond(const QByteArray &ATelNr, bool ADisplay);
    static QString FormatTelNoCondStr(const QByteArray &ATelNr, bool ADisplay);
    static QString FormatTelNoStr(const QByteArray &ATelNr);

    // ---- Geometry as text ----
    static QString PointStr(const QPoint &APoint);
    // Written like a window rectangle: the bottom-right corner is the first point outside.
    static QString RectStr(const QRect &ARect);

    // Joins two texts with ADivider, which stands only between two non-empty parts.
    static QString AddToString(const QString &AOldPart, const QString &ANewPart,
                               const QString &ADivider);
};

// Cuts the first token off AText: the token is everything before the first ADelimiter, and
// AText keeps what follows it. Without a delimiter the whole text is the token and AText empties.
void SplitOffToken(QString &AText, QChar ADelimiter, QString &AToken);

// A new GUID in the braced upper-case form of 38 characters, as 8-bit text.
QByteArray NewGuidAnsi();

// The date part of ADate as "yyyy-mm-dd" (kind 0) or "yyyymmdd" (kind 1). Any other kind is a
// programming error and raises EVimoInternalError rather than yield a wrong date text.
QString FormatDateByKind(quint8 AKind, const QDateTime &ADate);

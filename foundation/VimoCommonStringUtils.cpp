/*
 * Holds the text helpers shared across the tool, as static members of TVimoStrObj built on a few
 * private workers. They cover numerals in any digit table, date patterns through
 * vimo::formatDateTime, money rounding in decimal, ANSI and OEM code-page conversion, GUID and
 * person-number forms, and telephone grouping. Conversions that cannot read their input raise
 * vimo::EConvertError, and numerals that overflow raise vimo::EIntOverflow. Malformed person
 * numbers go through RaiseInfo.
 */
#include "foundation/VimoCommonStringUtils.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/codepage/Codepage.h"
#include "platform/core/ConvertError.h"
#include "platform/core/DateFormat.h"
#include "platform/core/Format.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// ---- Numerals ----

const QString kHexDigits = QStringLiteral("0123456789ABCDEF");

// The digits of the number code: the 85 characters from the double quote (34) to "v" (118).
const QString CodeAlphabet = [] {
    QString alphabet;
    for (char16_t c = 34; c <= 118; ++c)
        alphabet += QChar(c);
    return alphabet;
}();

// Numerals read here must stay below 2^63, so every result also fits a signed 64-bit value.
constexpr quint64 kNumeralLimit = quint64(1) << 63;

// A numeral in the base of the digit table, most significant digit first. A character that is
// no digit is refused: counting it as a zero would turn a typing error into a wrong value.
quint64 ReadNumeral(const QString &AText, const QString &ADigits, bool AIgnoreCase)
{
    const quint64 base = quint64(ADigits.size());
    quint64 value = 0;
    for (const QChar c : AText) {
        const qsizetype digit =
            ADigits.indexOf(AIgnoreCase ? c.toUpper() : c, 0, Qt::CaseSensitive);
        if (digit < 0)
            throw vimo::EConvertError(
                vimo::Format(QStringLiteral("\"%s\" är inte ett giltigt tal"), AText));
        // Checked before multiplying: value * base + digit must not exceed 2^63 - 1. Example in
        // hex: "FF" reads 15, then 15 * 16 + 15 = 255.
        if (value > (kNumeralLimit - 1 - quint64(digit)) / base)
            throw vimo::EIntOverflow();
        value = value * base + quint64(digit);
    }
    return value;
}

// Zero gives an empty string, not a zero digit. Int2Hex handles that case itself, and the number
// code relies on it.
QString WriteNumeral(quint64 AValue, const QString &ADigits)
{
    const quint64 base = quint64(ADigits.size());
    QString numeral;
    for (; AValue > 0; AValue /= base)
        numeral.prepend(ADigits.at(qsizetype(AValue % base)));
    return numeral;
}

// ---- Dates ----

const QDate kDayZero(1899, 12, 30);

QString FormatDate(const QString &APattern, const QDateTime &AValue)
{
    return vimo::formatDateTime(APattern, AValue);
}

// Whether the value carries a date (the date-time value 1 or more).
bool HasDate(const QDateTime &AValue)
{
    // Day zero itself, an invalid value and any earlier date all count as time only.
    return AValue.isValid() && AValue.date() > kDayZero;
}

// Negative for dates before day zero; the day after it gives 1.
qint64 DaysSinceDayZero(const QDate &ADate) { return kDayZero.daysTo(ADate); }

// ---- Conversions ----

QString Ansi(const QByteArray &AText) { return vimo::ansiToUnicode(AText); }
QByteArray ToAnsi(const QString &AText) { return vimo::unicodeToAnsi(AText); }

bool IsNull(const QVariant &AValue) { return !AValue.isValid() || AValue.isNull(); }

double VarToCurrency(const QVariant &AValue)
{
    bool ok = false;
    const double value = AValue.toDouble(&ok);
    if (!ok)
        throw vimo::EConvertError(vimo::Format(QStringLiteral("\"%s\" är inte ett giltigt belopp"),
                                               AValue.toString()));
    return value;
}

// A money amount is a fixed-point value of four decimals. Rounding it in decimal, halves away
// from zero, keeps 2.675 from printing as 2.67 because its nearest double lies just below.
double RoundMoney(double AValue, int ADecimals)
{
    // The magnitude is rounded and the sign put back, so -2.675 gives -2.68. Example: 2.675 with
    // two decimals gives units 26750 and divisor 100; (26750 + 50) / 100 = 268, divided by 100
    // gives 2.68. With zero decimals the divisor is 10000 and the second division is by 1.
    const qint64 units = std::llround(std::fabs(AValue) * 10000);
    qint64 divisor = 1;
    for (int i = ADecimals; i < 4; ++i)
        divisor *= 10;
    const double rounded = double((units + divisor / 2) / divisor) / double(10000 / divisor);
    return AValue < 0 ? -rounded : rounded;
}

// "%0.Nf" with the locale's decimal separator and no thousands separator.
QString FormatFixed(double AValue, int ADecimals)
{
    QLocale locale;
    // Uses the locale's decimal separator but no grouping; 1234.5 with two decimals in a comma
    // locale gives 1234,50.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(RoundMoney(AValue, ADecimals), 'f', ADecimals);
}

QString DisplayMoney(const QVariant &AValue, int ADecimals)
{
    // A null value or an empty string shows as a dash; any other text that is not a number raises
    // in VarToCurrency.
    if (IsNull(AValue) || (AValue.typeId() == QMetaType::QString && AValue.toString().isEmpty()))
        return QStringLiteral("-");
    return FormatFixed(VarToCurrency(AValue), ADecimals);
}

// AOrig without the characters that occur in AFilter; the rest keeps its order.
template <typename Text>
Text WithoutChars(const Text &AOrig, const Text &AFilter)
{
    Text result;
    for (const auto c : AOrig) {
        if (!AFilter.contains(c))
            result += c;
    }
    return result;
}

// ---- Person numbers and telephone numbers ----

QString PnrDigits(QString APnr)
{
    // Only dashes and spaces are removed; other characters stay and fail the later checks.
    APnr.remove(u'-');
    APnr.remove(u' ');
    return APnr;
}

constexpr int kPnr36Length = 6;
const QString kBase36Digits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

QByteArray GroupDigits(const QByteArray &ARun)
{
    if (ARun.size() <= 3)
        return ARun;
    // Groups from the left: a run of 4 or 6 digits splits off 2, any longer run 3, until 3 or
    // fewer remain. Example: 1234567890 becomes 123 456 78 90.
    const qsizetype head = (ARun.size() == 4 || ARun.size() == 6) ? 2 : 3;
    return ARun.left(head) + ' ' + GroupDigits(ARun.mid(head));
}

}  // namespace

// ---- Text tests and filters ----

bool TVimoStrObj::AnsiCharExists(const QByteArray &AStr, char ACh) { return AStr.contains(ACh); }

int TVimoStrObj::CharCount(const QString &AStr, QChar ACh) { return int(AStr.count(ACh)); }

QChar TVimoStrObj::FirstCharOfStr(const QString &AString, QChar ADef)
{
    return AString.isEmpty() ? ADef : AString.at(0);
}

QString TVimoStrObj::FilterStr(const QString &AOrig, const QString &AFilterStr)
{
    return WithoutChars(AOrig, AFilterStr);
}

QByteArray TVimoStrObj::FilterAnsiStr(const QByteArray &AOrig, const QByteArray &AFilterStr)
{
    return WithoutChars(AOrig, AFilterStr);
}

QString TVimoStrObj::FilterNumerics(const QString &AStr)
{
    QString result;
    for (const QChar c : AStr) {
        if (c.isDigit())
            result += c;
    }
    return result;
}

bool TVimoStrObj::IsStringNumber(const QString &AStr)
{
    // Empty text is not a number. QChar::isDigit also accepts non-ASCII decimal digits.
    return !AStr.isEmpty() && FilterNumerics(AStr).size() == AStr.size();
}

int TVimoStrObj::LastPos(const QString &ASubStr, const QString &AStr)
{
    return LastPosEx(ASubStr, AStr, int(AStr.size()));
}

int TVimoStrObj::LastPosEx(const QString &ASubStr, const QString &AStr, int AOffset)
{
    // The result is 1-based and 0 when there is no match, and the match must end within the first
    // AOffset characters. Example: "ab" in "xabab" gives 4 with offset 5 and 2 with offset 4.
    if (ASubStr.isEmpty() || AOffset < ASubStr.size())
        return 0;
    const qsizetype from = qMin<qsizetype>(AOffset, AStr.size()) - ASubStr.size();
    return int(AStr.lastIndexOf(ASubStr, from) + 1);
}

QString TVimoStrObj::LowerFirstChar(const QString &AStr)
{
    if (AStr.isEmpty())
        return AStr;
    // The case is changed by the current locale's rules; the rest of the text is left as it is.
    return QLocale().toLower(AStr.left(1)) + AStr.mid(1);
}

QString TVimoStrObj::UpperFirstChar(const QString &AStr)
{
    if (AStr.isEmpty())
        return AStr;
    return QLocale().toUpper(AStr.left(1)) + AStr.mid(1);
}

QString TVimoStrObj::FormatLowCharStr(const QString &AStr)
{
    QString result;
    for (const QChar c : AStr) {
        // Control characters become # followed by their code; a tab becomes #9.
        if (c.unicode() < 32)
            result += u'#' + QString::number(c.unicode());
        else
            result += c;
    }
    return result;
}

// Empties the first double-quoted value after each occurrence of ALabel. Example: with the label
// id=, the text a="1" id="2" becomes a="1" id="". The quote is searched for anywhere after the
// label, and a quote with no closing partner ends the work.
QString TVimoStrObj::ClearStrValue(const QString &AInStr, const QString &ALabel)
{
    QString result = AInStr;
    if (ALabel.isEmpty())
        return result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype label = result.indexOf(ALabel, from);
        if (label < 0)
            break;
        const qsizetype open = result.indexOf(u'"', label + ALabel.size());
        const qsizetype close = open < 0 ? -1 : result.indexOf(u'"', open + 1);
        if (close < 0)
            break;
        result.remove(open + 1, close - open - 1);
        // Resume after the emptied quotes, so a label right behind them is not passed over.
        from = open + 2;
    }
    return result;
}

QString TVimoStrObj::FilterFDErrorString(const QString &AErrorString)
{
    // Without a ']' lastIndexOf gives -1, so the whole string is returned.
    return AErrorString.mid(AErrorString.lastIndexOf(u']') + 1);
}

QStringList TVimoStrObj::SplitStr(const QString &ADelimiter, const QString &AString)
{
    const QRegularExpression delimiter(ADelimiter);
    if (!delimiter.isValid())
        throw vimo::EConvertError(vimo::Format(
            QStringLiteral("Felaktigt reguljärt uttryck \"%s\": %s"), ADelimiter,
            delimiter.errorString()));
    // ADelimiter is a regular expression. The result always has at least one piece, and adjacent
    // delimiters give empty pieces: "a,,b" split on "," gives a, an empty piece, then b.
    QStringList pieces;
    qsizetype start = 0;
    auto matches = delimiter.globalMatch(AString);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedLength() == 0)
            continue;  // an empty match delimits nothing
        pieces << AString.mid(start, match.capturedStart() - start);
        start = match.capturedEnd();
    }
    pieces << AString.mid(start);
    return pieces;
}

QByteArray TVimoStrObj::Oem2Str(const QByteArray &AStr)
{
    // OEM bytes are read into Unicode and written out in the ANSI code page.
    return vimo::unicodeToAnsi(vimo::toUnicode(AStr, vimo::kOemCodepage));
}

// ANSI bytes go through Unicode before the OEM encoding.
QByteArray TVimoStrObj::Str2Oem(const QByteArray &AStr) { return Str2Oem(Ansi(AStr)); }

QByteArray TVimoStrObj::Str2Oem(const QString &AStr)
{
    return vimo::fromUnicode(AStr, vimo::kOemCodepage);
}

// ---- GUID texts and number codes ----

QString TVimoStrObj::CleanGuid(const QString &AGuidValue)
{
    // Removes every brace, wherever it stands.
    return FilterStr(AGuidValue, QStringLiteral("{}"));
}

QString TVimoStrObj::AddCurlyBrackets(const QString &AString)
{
    // Existing braces are removed first, so they are never doubled.
    return u'{' + CleanGuid(AString) + u'}';
}

QString TVimoStrObj::AddGuidBrackets(const QString &AGuidString)
{
    // An empty string stays empty rather than becoming {}.
    if (AGuidString.isEmpty())
        return AGuidString;
    QString result = AGuidString;
    if (!result.startsWith(u'{'))
        result.prepend(u'{');
    if (!result.endsWith(u'}'))
        result.append(u'}');
    return result;
}

bool TVimoStrObj::IsValidGuid(const QString &ATest)
{
    // Requires both braces and hex groups of 8-4-4-4-12 digits, in either case.
    static const QRegularExpression form(QStringLiteral(
        "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    return form.match(ATest).hasMatch();
}

bool TVimoStrObj::IsValidGuidNoBrackets(const QString &ATest)
{
    return IsValidGuid(AddGuidBrackets(ATest));
}

QString TVimoStrObj::StripGuid(const QString &AGuidStr)
{
    // Drops the first and last characters without checking them, then the dashes, so a braced GUID
    // gives its 32 hex digits.
    return AGuidStr.mid(1, AGuidStr.size() - 2).remove(u'-');
}

// NewGuidAnsi gives upper case with braces, so the result is 32 upper-case hex digits.
QString TVimoStrObj::StrippedGuid() { return StripGuid(Ansi(NewGuidAnsi())); }

QString TVimoStrObj::GetGUIDPassphrase()
{
    const QString digits = StrippedGuid();
    QStringList groups;
    // The 32 digits in eight groups of four, joined by dashes.
    for (qsizetype i = 0; i < digits.size(); i += 4)
        groups << digits.mid(i, 4);
    return groups.join(u'-');
}

// Digits of either case are read; any other character raises, and values of 2^63 or more overflow.
quint64 TVimoStrObj::Hex2Int(const QString &AHex) { return ReadNumeral(AHex, kHexDigits, true); }

QString TVimoStrObj::Int2Hex(quint64 AInt)
{
    return AInt == 0 ? QStringLiteral("0") : WriteNumeral(AInt, kHexDigits);
}

QString TVimoStrObj::AddOneToLast2DigitHex(const QString &AString)
{
    // Only the last two characters are counted up, and a shorter string is taken whole. Examples:
    // AB0F gives AB10, 5 gives 06, and A1FF gives A1100 because no carry is passed to the left.
    const qsizetype head = qMax<qsizetype>(0, AString.size() - 2);
    const QString last = Int2Hex(Hex2Int(AString.mid(head)) + 1);
    return AString.left(head) + last.rightJustified(2, u'0');
}

// Digits of the 85-character code alphabet; zero gives an empty string.
QString TVimoStrObj::Int2Coded(quint64 AInt) { return WriteNumeral(AInt, CodeAlphabet); }

quint64 TVimoStrObj::Coded2Int(const QString &AStr)
{
    return ReadNumeral(AStr, CodeAlphabet, false);
}

QString TVimoStrObj::EncodeGuid(const QString &AGuid)
{
    // Expects 32 hex digits without braces or dashes. Each 8-digit group, at most 2^32 - 1, fits
    // in five code digits since 85^5 = 4,437,053,125. Groups are padded with spaces and prepended,
    // so the last group comes first.
    if (AGuid.size() != 32)
        throw vimo::EConvertError(
            vimo::Format(QStringLiteral("\"%s\" är inte 32 hexadecimala siffror"), AGuid));
    QString result;
    for (qsizetype i = 0; i < 32; i += 8)
        result.prepend(Int2Coded(Hex2Int(AGuid.mid(i, 8))).rightJustified(5, u' '));
    return result;
}

QString TVimoStrObj::DecodeGuid(const QString &AGuid)
{
    // Reverses EncodeGuid with five characters per group. Spaces are trimmed, so an all-space
    // group reads as 0, and prepending restores the original group order.
    if (AGuid.size() != 20)
        throw vimo::EConvertError(
            vimo::Format(QStringLiteral("\"%s\" är ingen kodad GUID"), AGuid));
    QString result;
    for (qsizetype i = 0; i < 20; i += 5) {
        const quint64 group = Coded2Int(AGuid.mid(i, 5).trimmed());
        // Five code digits can hold more than 32 bits, so larger groups are refused.
        if (group > 0xFFFFFFFFu)
            throw vimo::EConvertError(
                vimo::Format(QStringLiteral("\"%s\" är ingen kodad GUID"), AGuid));
        result.prepend(Int2Hex(group).rightJustified(8, u'0'));
    }
    return result;
}

// ---- Dates and times ----

QString TVimoStrObj::FormatStdDate(const QDateTime &ADate)
{
    return FormatDate(QStringLiteral("yy-mm-dd"), ADate);
}

QString TVimoStrObj::TodayString() { return FormatStdDate(QDateTime::currentDateTime()); }

QString TVimoStrObj::FormatDateEmptyIfZero(const QDateTime &ADate, const QString &AShowEmptyStr)
{
    // Invalid values and the exact midnight of day zero count as empty.
    const bool zero = !ADate.isValid() || ADate == QDateTime(kDayZero, QTime(0, 0));
    return zero ? AShowEmptyStr : FormatStdDate(ADate);
}

QString TVimoStrObj::FormatHourMin(const QDateTime &ADateTime)
{
    return FormatDate(QStringLiteral("hh:nn"), ADateTime);
}

QString TVimoStrObj::FormatDateIntv(const QDateTime &AStart, const QDateTime &ASlut,
                                    const QString &AFmt)
{
    // An empty format means full dates.
    const QString pattern = AFmt.isEmpty() ? QStringLiteral("yyyy-mm-dd") : AFmt;
    return vimo::Format(QStringLiteral("%s - %s"), FormatDate(pattern, AStart),
                        FormatDate(pattern, ASlut));
}

QString TVimoStrObj::FormatDatumInterval(const QDateTime &AStart, const QDateTime &AEnd)
{
    QString result = FormatDate(QStringLiteral("yyyy-mm-dd"), AStart);
    // Equal values print one date; an end in the same year is written without its year.
    if (AEnd != AStart) {
        const bool sameYear = AStart.date().year() == AEnd.date().year();
        result += QStringLiteral(" - ") +
                  FormatDate(sameYear ? QStringLiteral("mm-dd") : QStringLiteral("yyyy-mm-dd"),
                             AEnd);
    }
    return result;
}

QString TVimoStrObj::FormatMonthInterval(const QDateTime &AStart, const QDateTime &AEnd,
                                         bool AIsShortText)
{
    // The result is "M1 - M2 Y" within one year, "M1 Y1 - M2 Y2" across years, or "M Y" for a
    // single month.
    const QString monthPattern = AIsShortText ? QStringLiteral("mmm") : QStringLiteral("mmmm");
    const QString y1 = FormatDate(QStringLiteral("yyyy"), AStart);
    const QString y2 = FormatDate(QStringLiteral("yyyy"), AEnd);
    const QString m1 = UpperFirstChar(FormatDate(monthPattern, AStart));
    const QString m2 = UpperFirstChar(FormatDate(monthPattern, AEnd));
    QString result = m1;
    // The same month name in two different years is still a range of months: both are written.
    if (m1 != m2 || y1 != y2) {
        if (y1 != y2)
            result += u' ' + y1;
        result += QStringLiteral(" - ") + m2;
    }
    return result + u' ' + y2;
}

QString TVimoStrObj::FormatHourMinIntval(const QDateTime &ATime1, const QDateTime &ATime2,
                                         bool AShortDay)
{
    QString result;
    // The day name and the date are written only when the first value carries a date; the second
    // value gives only its time.
    if (HasDate(ATime1)) {
        const QString pattern =
            AShortDay ? QStringLiteral("ddd yyyy-mm-dd  ") : QStringLiteral("dddd yyyy-mm-dd  ");
        result = UpperFirstChar(FormatDate(pattern, ATime1));
    }
    return result + vimo::Format(QStringLiteral("%s - %s"), FormatHourMin(ATime1),
                                 FormatHourMin(ATime2));
}

QString TVimoStrObj::FormatTidbokIntervall(const QDateTime &ATime1, const QDateTime &ATime2)
{
    return FormatDate(QStringLiteral("yyyy-mm-dd hh:nn"), ATime1) + QStringLiteral(" - ") +
           FormatDate(QStringLiteral("hh:nn"), ATime2);
}

QString TVimoStrObj::FormatHHNN(const QVariant &AMinuteCount, const QString &ADisplayForNull)
{
    if (IsNull(AMinuteCount))
        return ADisplayForNull;
    bool ok = false;
    const qlonglong count = AMinuteCount.toLongLong(&ok);
    if (!ok)
        throw vimo::EConvertError(vimo::Format(
            QStringLiteral("\"%s\" är inte ett giltigt heltal"), AMinuteCount.toString()));
    // Minute counts: 125 gives 02:05, -90 gives -01:30, and 6000 gives 100:00, since the hours are
    // padded to at least two digits. The magnitude is taken in unsigned arithmetic, so even the
    // most negative count has one.
    const qulonglong minutes = count < 0 ? 0 - qulonglong(count) : qulonglong(count);
    const QString text = QStringLiteral("%1:%2")
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return count < 0 ? u'-' + text : text;
}

// ---- Money, SQL values and variants ----

QString TVimoStrObj::FormatMoney(double AValue)
{
    // The locale's currency format with a stand-in for the symbol, which is then taken out.
    const QChar symbol(0xE000);
    // Rounded in decimal to two places before the locale formats it; trimmed removes the spaces
    // left where the symbol was.
    return QLocale()
        .toCurrencyString(RoundMoney(AValue, 2), QString(symbol), 2)
        .remove(symbol)
        .trimmed();
}

QString TVimoStrObj::FormatIntMoneyNotZero(double AValue, const QString &AZeroString)
{
    // Only an exact zero gives AZeroString; 0.4 rounds to 0 and prints "0", while 2.5 prints 3.
    if (AValue == 0)
        return AZeroString;
    return QString::number(qint64(RoundMoney(AValue, 0)));
}

QString TVimoStrObj::DisplayMoneyValue(const QVariant &AValue) { return DisplayMoney(AValue, 0); }

QString TVimoStrObj::DisplayMoneyValue2Dec(const QVariant &AValue)
{
    return DisplayMoney(AValue, 2);
}

QString TVimoStrObj::SqlCurrencyStr(double AValue)
{
    // QString::number ignores the locale, so the decimal point is always '.', as SQL needs.
    return QString::number(RoundMoney(AValue, 2), 'f', 2);
}

QString TVimoStrObj::SqlStrMaybeNull(const QVariant &AValue)
{
    const QString text = IsNull(AValue) ? QString() : AValue.toString();
    // Null, an empty text or a lone NUL character give the unquoted word null.
    if (text.isEmpty() || text == QString(QChar(0)))
        return QStringLiteral("null");
    QString quoted = text;
    // Quotes are doubled: it's becomes 'it''s'.
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QString TVimoStrObj::CoalesceStr(const QVariantList &AArr)
{
    // Returns the first non-null value's text; an empty list, or one holding only nulls, gives an
    // empty string.
    for (const QVariant &value : AArr) {
        if (!IsNull(value))
            return value.toString();
    }
    return QString();
}

QByteArray TVimoStrObj::Var2AnsiStr(const QVariant &AVar)
{
    if (IsNull(AVar))
        RaiseBasError(QStringLiteral("null-värde när sträng förväntades"));
    return Var2AnsiStrNoErr(AVar);
}

QByteArray TVimoStrObj::Var2AnsiStrNoErr(const QVariant &AVar)
{
    if (IsNull(AVar))
        return QByteArray();
    // Byte arrays pass unchanged; other values are turned into text and then into the ANSI code
    // page.
    if (AVar.typeId() == QMetaType::QByteArray)
        return AVar.toByteArray();
    return ToAnsi(AVar.toString());
}

QString TVimoStrObj::GetByteArrAsString(const QVariant &AData)
{
    if (IsNull(AData))
        return QString();
    const QByteArray bytes = AData.toByteArray();
    QString text;
    text.reserve((bytes.size() + 1) / 2);
    // Each pair of bytes is one UTF-16 unit, low byte first, so the bytes 41 00 give "A". An odd
    // final byte is taken with a zero high byte.
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        const char16_t low = static_cast<unsigned char>(bytes.at(i));
        const char16_t high =
            i + 1 < bytes.size() ? static_cast<unsigned char>(bytes.at(i + 1)) : 0;
        text += QChar(char16_t(low | (high << 8)));
    }
    return text;
}

QString TVimoStrObj::GetByteArrAsStringDisplay(const QVariant &AData)
{
    return FormatLowCharStr(GetByteArrAsString(AData));
}

// ---- Names, person numbers, postal codes and telephone numbers ----

QString TVimoStrObj::FormatPatName(const QString &AFornamn, const QString &AEfternamn,
                                   TNameOrder AOrder)
{
    // noEfterForNamn puts the second name first with a comma; any other order joins the names with
    // a space.
    if (AOrder == TNameOrder::noEfterForNamn)
        return AEfternamn + QStringLiteral(", ") + AFornamn;
    return AFornamn + u' ' + AEfternamn;
}

QString TVimoStrObj::FormatPersonNr(const QString &S)
{
    // Expects twelve digits without a separator: the first eight, a dash, then the next four.
    return vimo::Format(QStringLiteral("%s-%s"), S.mid(0, 8), S.mid(8, 4));
}

QString TVimoStrObj::FormatPersonNrEx(const QString &APersonNr,
                                      TFormatPersonNrExOptions AOptions)
{
    // Accepts two optional century digits, six date digits, an optional dash and four non-space
    // characters. Text of any other shape is returned as it is.
    static const QRegularExpression form(QStringLiteral("^(\\d{2}|)(\\d{6})(-|)(\\S{4})$"));
    const QRegularExpressionMatch match = form.match(APersonNr);
    if (!match.hasMatch())
        return APersonNr;
    QString result;
    // Each option bit leaves out one part: the century digits or the dash.
    if (!(AOptions & personNrExOptionBit(TFormatPersonNrExOption::fpoNoCentury)))
        result += match.captured(1);
    result += match.captured(2);
    if (!(AOptions & personNrExOptionBit(TFormatPersonNrExOption::fpoNoSeparator)))
        result += u'-';
    return result + match.captured(4);
}

QByteArray TVimoStrObj::FormatPersonNrEx(const QByteArray &APersonNr,
                                         TFormatPersonNrExOptions AOptions)
{
    return ToAnsi(FormatPersonNrEx(Ansi(APersonNr), AOptions));
}

QString TVimoStrObj::FormatPnr(const QString &AString, bool AInclSekel)
{
    QString digits = AString;
    digits.remove(u'-');
    // Only dashes are removed. With twelve or more characters, eight or six date digits are taken
    // by AInclSekel, then everything from position 8; with fewer, six characters, a dash and the
    // rest.
    if (digits.size() >= 12) {
        // Only a twelve-digit number has a century to keep.
        const QString date = AInclSekel ? digits.mid(0, 8) : digits.mid(2, 6);
        return vimo::Format(QStringLiteral("%s-%s"), date, digits.mid(8));
    }
    return vimo::Format(QStringLiteral("%s-%s"), digits.mid(0, 6), digits.mid(6));
}

QString TVimoStrObj::FormatPnr(const QByteArray &AString, bool AInclSekel)
{
    return FormatPnr(Ansi(AString), AInclSekel);
}

QByteArray TVimoStrObj::FormatPnrAnsi(const QByteArray &AString, bool AInclSekel)
{
    return ToAnsi(FormatPnr(Ansi(AString), AInclSekel));
}

QDateTime TVimoStrObj::GetDateFromFullPnr(const QString &APnr)
{
    // The first eight digits, after dashes and spaces are removed, are read as year, month and
    // day. A part that is not a number, or a date that does not exist, raises EConvertError.
    const QString digits = PnrDigits(APnr).left(8);
    bool okYear = false, okMonth = false, okDay = false;
    const int year = digits.mid(0, 4).toInt(&okYear);
    const int month = digits.mid(4, 2).toInt(&okMonth);
    const int day = digits.mid(6, 2).toInt(&okDay);
    const QDate date(year, month, day);
    if (!okYear || !okMonth || !okDay || !date.isValid())
        throw vimo::EConvertError(
            vimo::Format(QStringLiteral("\"%s\" är inte ett giltigt datum"), APnr));
    return QDateTime(date, QTime(0, 0));
}

QString TVimoStrObj::Pnrstr2GenderChar(const QString &AKontrollSiffra)
{
    // The third character of the argument decides: an even digit gives K and an odd one M. A
    // string shorter than three gives M, and a non-digit raises.
    if (AKontrollSiffra.size() < 3)
        return QStringLiteral("M");
    const QChar c = AKontrollSiffra.at(2);
    if (c < u'0' || c > u'9')
        throw vimo::EConvertError(
            vimo::Format(QStringLiteral("\"%s\" är inte ett giltigt heltal"), QString(c)));
    return (c.unicode() - u'0') % 2 == 0 ? QStringLiteral("K") : QStringLiteral("M");
}

QByteArray TVimoStrObj::Pnr36Compress(const QByteArray &APnr)
{
    const QString argument = Ansi(APnr);
    const QString digits = PnrDigits(argument);
    const bool wellFormed =
        digits.size() == 12 &&
        std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!wellFormed)
        RaiseInfo(vimo::Format(QStringLiteral("Felaktigt personnr: %s"), argument));
    // The day count times 10000 plus the last four digits, which Pnr36Expand splits again with /
    // and % 10000.
    const qint64 days = DaysSinceDayZero(GetDateFromFullPnr(digits).date());
    const qint64 value = days * 10000 + digits.mid(8).toLongLong();
    // 36^6 = 2,176,782,336, the first value that needs a seventh base-36 digit.
    constexpr qint64 kLimit = qint64(36) * 36 * 36 * 36 * 36 * 36;
    // Six digits hold dates from the end of 1899 for about six centuries; outside them a
    // compressed number would not expand to the same person.
    if (days < 0 || value >= kLimit)
        RaiseInfo(vimo::Format(QStringLiteral("Felaktigt personnr: %s"), argument));
    // Padded with leading zeros to six characters.
    return ToAnsi(WriteNumeral(quint64(value), kBase36Digits).rightJustified(kPnr36Length, u'0'));
}

QString TVimoStrObj::Pnr36Expand(const QString &APnr)
{
    // Any other length gives an empty string rather than an error.
    if (APnr.size() != kPnr36Length)
        return QString();
    // Only digits and upper-case letters count as base-36 digits here, so lower case raises.
    if (!std::all_of(APnr.begin(), APnr.end(), [](QChar c) { return kBase36Digits.contains(c); }))
        RaiseInfo(vimo::Format(QStringLiteral("Felaktigt komprimerat personnr: %s"), APnr));
    const quint64 value = ReadNumeral(APnr, kBase36Digits, false);
    const QDateTime date(kDayZero.addDays(qint64(value / 10000)), QTime(0, 0));
    // Twelve digits without a separator: the date as eight digits, then the four final digits with
    // leading zeros.
    return FormatDate(QStringLiteral("yyyymmdd"), date) +
           QStringLiteral("%1").arg(value % 10000, 4, 10, QLatin1Char('0'));
}

QString TVimoStrObj::FormatPostNr(const QByteArray &S, bool ARemoveSpace)
{
    QByteArray digits = S;
    // Spaces are removed. With more than three characters, the first three, a space and the next
    // two are written.
    digits.replace(" ", "");
    if (!ARemoveSpace && digits.size() > 3)
        return vimo::Format(QStringLiteral("%s %s"), Ansi(digits.mid(0, 3)),
                            Ansi(digits.mid(3, 2)));
    return Ansi(digits);
}

QString TVimoStrObj::FormatPostNr(const QString &S, bool ARemoveSpace)
{
    return FormatPostNr(ToAnsi(S), ARemoveSpace);
}

QByteArray TVimoStrObj::FormatTelNo(const QByteArray &ATelNr)
{
    QByteArray number = ATelNr;
    number.replace(" ", "");
    qsizetype split = -1;
    // Only the first dash or slash counts as the end of the area code; everything up to and
    // including it is kept as typed.
    for (qsizetype i = 0; i < number.size() && split < 0; ++i) {
        if (number.at(i) == '-' || number.at(i) == '/')
            split = i;
    }
    if (split < 0)
        return GroupDigits(number);
    return number.left(split + 1) + GroupDigits(number.mid(split + 1));
}

QByteArray TVimoStrObj::FormatTelNoCond(const QByteArray &ATelNr, bool ADisplay)
{
    if (ADisplay)
        return FormatTelNo(ATelNr);
    // For storage the number only loses its spaces.
    QByteArray number = ATelNr;
    return number.replace(" ", "");
}

QString TVimoStrObj::FormatTelNoCondStr(const QByteArray &ATelNr, bool ADisplay)
{
    return Ansi(FormatTelNoCond(ATelNr, ADisplay));
}

QString TVimoStrObj::FormatTelNoStr(const QByteArray &ATelNr) { return Ansi(FormatTelNo(ATelNr)); }

// ---- Geometry as text ----

QString TVimoStrObj::PointStr(const QPoint &APoint)
{
    return vimo::Format(QStringLiteral("(%d, %d)"), APoint.x(), APoint.y());
}

QString TVimoStrObj::RectStr(const QRect &ARect)
{
    // The corner one past the last pixel: left + width rather than QRect::right(), which is one
    // less.
    const QPoint bottomRight(ARect.left() + ARect.width(), ARect.top() + ARect.height());
    return vimo::Format(QStringLiteral("(%s, %s)"), PointStr(ARect.topLeft()),
                        PointStr(bottomRight));
}

// ---- Joining and cutting ----

QString TVimoStrObj::AddToString(const QString &AOldPart, const QString &ANewPart,
                                 const QString &ADivider)
{
    // The divider goes only between two non-empty parts.
    QString result = AOldPart;
    if (!ANewPart.isEmpty()) {
        if (!result.isEmpty())
            result += ADivider;
        result += ANewPart;
    }
    return result;
}

void SplitOffToken(QString &AText, QChar ADelimiter, QString &AToken)
{
    // Takes the text before the first delimiter and keeps the text after it. With no delimiter the
    // whole text becomes the token and AText is emptied.
    const qsizetype pos = AText.indexOf(ADelimiter);
    if (pos < 0) {
        AToken = AText;
        AText.clear();
        return;
    }
    AToken = AText.left(pos);
    AText = AText.mid(pos + 1);
}

QByteArray NewGuidAnsi()
{
    // Braced and in upper case.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toLatin1();
}

QString FormatDateByKind(quint8 AKind, const QDateTime &ADate)
{
    // Kind 0 gives a dashed date and kind 1 a compact one; any other kind raises, so nothing is
    // returned past the switch.
    switch (AKind) {
    case 0:
        return FormatDate(QStringLiteral("yyyy-mm-dd"), ADate);
    case 1:
        return FormatDate(QStringLiteral("yyyymmdd"), ADate);
    default:
        RaiseInternalClassError(vimo::Format(QStringLiteral("Okänd datumtyp %d"), int(AKind)),
                                QStringLiteral("FormatDateByKind"));
    }
}

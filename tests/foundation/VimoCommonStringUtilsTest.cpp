/*
 * Tests the text utilities of TVimoStrObj and the free helpers beside it, mostly through tables of
 * cases. The areas covered are joining and splitting, hexadecimal and base-85 number codes, GUID
 * forms and their 20-character code, filters and searches, and code pages. They go on to Swedish
 * date and month texts, money and SQL literals under several default locales, variants, person
 * numbers, postal codes and telephone numbers. Locale-dependent checks set the process default
 * through ScopedDefaultLocale, which puts the old locale back at the end of each scope.
 */
#include "foundation/VimoCommonStringUtils.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/codepage/Codepage.h"
#include "platform/core/ConvertError.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

// The divider is added only when both parts are non-empty, so an empty part adds nothing and
// leaves the other part unchanged.
TEST(AddToString, DividerStandsOnlyBetweenTwoNonEmptyParts)
{
    struct Case {
        QString oldPart, newPart, divider, expected;
    };
    const Case cases[] = {
        {"", "", ";", ""},
        {"", "", "\r\r", ""},
        {"", "b", ";", "b"},
        {"a", "", ";", "a"},
        {"a", "b", ";", "a;b"},
        {"a", "b", "", "ab"},
        {"a\rb", "c", "\r\r", "a\rb\r\rc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVimoStrObj::AddToString(c.oldPart, c.newPart, c.divider), c.expected)
            << c.oldPart.toStdString() << " + " << c.newPart.toStdString();
}

TEST(AddToString, BuildsAListStepByStep)
{
    QString text;
    // Folding from an empty text: the first part gets no divider and the empty part is skipped,
    // giving "x; y; z".
    for (const QString &part : {QString("x"), QString(), QString("y"), QString("z")})
        text = TVimoStrObj::AddToString(text, part, "; ");
    EXPECT_EQ(text, "x; y; z");
}

namespace {

// Calls SplitOffToken calls times on a copy of text and collects the tokens. The token starts as
// "garbage" to show that every call overwrites it, even after the text is used up.
QStringList walk(QString text, QChar delimiter, int calls)
{
    QStringList tokens;
    for (int i = 0; i < calls; ++i) {
        QString token = "garbage";
        SplitOffToken(text, delimiter, token);
        tokens << token;
    }
    // Nothing may be left of the text after the last call.
    EXPECT_TRUE(text.isEmpty());
    return tokens;
}

}  // namespace

TEST(SplitOffToken, WalksADelimitedTextFromLeftToRight)
{
    struct Case {
        QString text;
        QChar delimiter;
        QStringList expected;
    };
    const Case cases[] = {
        {"8.0.0.608", '.', {"8", "0", "0", "608", "", ""}},
        {"a;;b", ';', {"a", "", "b", ""}},
        {"abc", ';', {"abc", ""}},
        {"a;", ';', {"a", ""}},
        {";a", ';', {"", "a"}},
        {"", ';', {"", ""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(walk(c.text, c.delimiter, int(c.expected.size())), c.expected)
            << c.text.toStdString();
}

TEST(SplitOffToken, LeavesTheRestAfterTheFirstDelimiter)
{
    QString text = "Server=x;Queue=y;";
    QString token;
    // Only the first delimiter is consumed; the rest keeps its own trailing delimiter.
    SplitOffToken(text, ';', token);
    EXPECT_EQ(token, "Server=x");
    EXPECT_EQ(text, "Queue=y;");
}

TEST(NewGuidAnsi, IsABracedUpperCaseGuidThatDiffersEachCall)
{
    const QRegularExpression form(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    QSet<QByteArray> seen;
    for (int i = 0; i < 50; ++i) {
        const QByteArray guid = NewGuidAnsi();
        // 38 characters: 32 hex digits, four dashes and two braces. The set must end with 50
        // distinct values.
        EXPECT_EQ(guid.size(), 38);
        EXPECT_TRUE(form.match(QString::fromLatin1(guid)).hasMatch()) << guid.constData();
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 50);
}

TEST(FormatDateByKind, WritesTwoDigitMonthAndDayAndIgnoresTheTime)
{
    // One second before midnight, to show that the time never moves the date.
    const QDateTime march5(QDate(2024, 3, 5), QTime(23, 59, 58));
    EXPECT_EQ(FormatDateByKind(0, march5), "2024-03-05");
    EXPECT_EQ(FormatDateByKind(1, march5), "20240305");
    const QDateTime dec31(QDate(1999, 12, 31), QTime(0, 0));
    EXPECT_EQ(FormatDateByKind(0, dec31), "1999-12-31");
    EXPECT_EQ(FormatDateByKind(1, dec31), "19991231");
}

TEST(FormatDateByKind, UnknownKindIsRefusedRatherThanGuessed)
{
    // Kind 0 gives the dashed form and kind 1 the compact one; any other kind throws an internal
    // error.
    EXPECT_THROW(FormatDateByKind(2, QDateTime(QDate(2024, 1, 1), QTime())), EVimoInternalError);
}

// ---- Number codes ----

namespace {

using S = TVimoStrObj;

// 2^63 - 1, the largest value the number codes accept; one more overflows.
constexpr quint64 kMaxNumeral = (quint64(1) << 63) - 1;

// Sets the process-wide locale for one test and puts the old one back.
class ScopedDefaultLocale {
public:
    // FOld is initialised from the current default before the body replaces it, so the destructor
    // restores the locale that was in force.
    explicit ScopedDefaultLocale(const QLocale &ALocale) { QLocale::setDefault(ALocale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(FOld); }

private:
    QLocale FOld;
};

// Local date and time to the minute; hour and minute default to midnight.
QDateTime At(int y, int m, int d, int h = 0, int n = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, n));
}

// A time of day without a date.
QDateTime TimeOnly(int h, int n) { return At(1899, 12, 30, h, n); }

}  // namespace

TEST(NumberCodes, HexadecimalNumeralsReadAndWrite)
{
    struct Case {
        QString text;
        quint64 value;
    };
    // An empty text reads as 0, and lower-case digits and leading zeros are accepted.
    const Case cases[] = {
        {"", 0}, {"0", 0}, {"1F", 31}, {"1f", 31}, {"00FF", 255},
        {"DEADBEEF", 0xDEADBEEF}, {"7FFFFFFFFFFFFFFF", kMaxNumeral},
    };
    for (const auto &c : cases)
        EXPECT_EQ(S::Hex2Int(c.text), c.value) << c.text.toStdString();
    EXPECT_EQ(S::Int2Hex(0), "0");
    EXPECT_EQ(S::Int2Hex(31), "1F");
    EXPECT_EQ(S::Int2Hex(0xDEADBEEF), "DEADBEEF");
    // Writing and then reading gives the value back, up to the largest accepted one.
    for (quint64 v : {quint64(1), quint64(15), quint64(16), quint64(0xABCDEF0123), kMaxNumeral})
        EXPECT_EQ(S::Hex2Int(S::Int2Hex(v)), v) << v;
}

TEST(NumberCodes, ANonDigitOrATooLargeValueIsRefusedInsteadOfMisread)
{
    // Spaces, a 0x prefix and a sign are refused as conversion errors, not skipped.
    for (const QString text : {"12G4", "12G", "G", " 1F", "1F ", "0x1F", "-1"})
        EXPECT_THROW(S::Hex2Int(text), vimo::EConvertError) << text.toStdString();
    // 8000000000000000 is 2^63, one past kMaxNumeral, so it and anything larger overflow.
    EXPECT_THROW(S::Hex2Int("8000000000000000"), vimo::EIntOverflow);
    EXPECT_THROW(S::Hex2Int("FFFFFFFFFFFFFFFF"), vimo::EIntOverflow);
    EXPECT_THROW(S::Hex2Int("1FFFFFFFFFFFFFFFF"), vimo::EIntOverflow);
    // Characters outside the base-85 digits are refused: "w" lies one past the last digit, space
    // and "!" before the first, and DEL after.
    for (const QString text : {"w", " ", "#!", "\x7f"})
        EXPECT_THROW(S::Coded2Int(text), vimo::EConvertError) << text.toStdString();
    // 2^63 can still be written as a code, but reading it back overflows.
    EXPECT_THROW(S::Coded2Int(S::Int2Coded(kMaxNumeral + 1)), vimo::EIntOverflow);
}

TEST(NumberCodes, TheBase85CodeWritesDigitsFromTheDoubleQuoteOnAndReadsThemBack)
{
    struct Case {
        quint64 value;
        QString code;
    };
    // Digit d is the character '"' plus d, most significant first: 1 is "#", 84 is "v", and 85 is
    // "#" followed by '"' (1·85 + 0). Zero has no digits and gives the empty text.
    const Case cases[] = {
        {0, ""}, {1, "#"}, {84, "v"}, {85, "#\""},
        {0x12345678, "'j=Y7"}, {0xFFFFFFFF, "t9X.\""}, {kMaxNumeral, "IgiMqsDuXL"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(S::Int2Coded(c.value), c.code) << c.value;
        EXPECT_EQ(S::Coded2Int(c.code), c.value) << c.value;
    }
    // v = 3v + 7 grows quickly, giving round-trip checks over many magnitudes below a third of the
    // maximum.
    for (quint64 v = 1; v < kMaxNumeral / 3; v = v * 3 + 7)
        EXPECT_EQ(S::Coded2Int(S::Int2Coded(v)), v) << v;
}

TEST(NumberCodes, AddOneToTheLastTwoHexDigits)
{
    struct Case {
        QString text, expected;
    };
    // The last two characters are read as one hex number and replaced by that number plus one, in
    // upper case and at least two digits. So "ABFF" becomes "AB" + "100" and grows by a digit, a
    // single "F" becomes "10", and an empty text counts as 00, giving "01".
    const Case cases[] = {
        {"AB0F", "AB10"}, {"ABFF", "AB100"}, {"AB00", "AB01"}, {"ab0a", "ab0B"},
        {"00", "01"}, {"F", "10"}, {"", "01"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(S::AddOneToLast2DigitHex(c.text), c.expected) << c.text.toStdString();
    // A non-hex character among the last two digits is refused.
    EXPECT_THROW(S::AddOneToLast2DigitHex("AB0G"), vimo::EConvertError);
}

TEST(GuidCodes, EncodeWritesTheLastGroupFirstAndDecodeGivesTheDigitsBackInUpperCase)
{
    // Four groups of eight hex digits, each written as five base-85 characters, last group first
    // and left-padded with spaces. So 12345678 and FFFFFFFF give the codes from the number test,
    // abcd is padded with two spaces, and the zero group becomes five spaces.
    const QString digits = "000000000000abcdFFFFFFFF12345678";
    const QString code = S::EncodeGuid(digits);
    EXPECT_EQ(code, "'j=Y7t9X.\"  ()F     ");
    EXPECT_TRUE(code.endsWith("     "));
    // Decoding gives every digit in upper case, so mixed-case input does not come back unchanged.
    EXPECT_EQ(S::DecodeGuid(code), digits.toUpper());
    // Random stripped GUIDs encode to 20 characters and decode back exactly.
    for (int i = 0; i < 20; ++i) {
        const QString guid = S::StrippedGuid();
        EXPECT_EQ(S::EncodeGuid(guid).size(), 20);
        EXPECT_EQ(S::DecodeGuid(S::EncodeGuid(guid)), guid);
    }
}

TEST(GuidCodes, TextsThatAreNoGuidOrNoCodeAreRefused)
{
    // Wrong length, a braced and dashed GUID, and a non-hex digit are all refused; only 32 bare
    // hex digits encode.
    EXPECT_THROW(S::EncodeGuid("1234"), vimo::EConvertError);
    EXPECT_THROW(S::EncodeGuid("{00000000-0000-0000-0000-000000000000}"), vimo::EConvertError);
    EXPECT_THROW(S::EncodeGuid("0000000000000000000000000000000G"), vimo::EConvertError);
    // A code must be 20 characters long.
    EXPECT_THROW(S::DecodeGuid("short"), vimo::EConvertError);
    // Five code characters can count past 32 bits; such a group is no part of a GUID.
    EXPECT_THROW(S::DecodeGuid("vvvvv" + QString(15, ' ')), vimo::EConvertError);
}

TEST(GuidTexts, BracketsAndValidity)
{
    // Every brace is removed, wherever it stands.
    EXPECT_EQ(S::CleanGuid("{ab}{cd}"), "abcd");
    EXPECT_EQ(S::AddCurlyBrackets("{ab"), "{ab}");
    struct Bracket {
        QString text, expected;
    };
    // Only a missing brace is added, and an empty text stays empty rather than becoming "{}".
    const Bracket brackets[] = {
        {"", ""}, {"x", "{x}"}, {"{x", "{x}"}, {"x}", "{x}"}, {"{x}", "{x}"},
    };
    for (const auto &c : brackets)
        EXPECT_EQ(S::AddGuidBrackets(c.text), c.expected) << c.text.toStdString();

    struct Validity {
        QString text;
        bool braced, bare;
    };
    // IsValidGuid needs the braces. The bare form accepts braced and unbraced texts alike, in
    // either case, but not a short group, a non-hex digit or a moved dash.
    const Validity cases[] = {
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", true, true},
        {"{6f9619ff-8b86-d011-b42d-00c04fc964ff}", true, true},
        {"{00000000-0000-0000-0000-000000000000}", true, true},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", false, true},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964F}", false, false},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FG}", false, false},
        {"{6F9619FF8B86-D011-B42D-00C04FC964FF0}", false, false},
        {"", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(S::IsValidGuid(c.text), c.braced) << c.text.toStdString();
        EXPECT_EQ(S::IsValidGuidNoBrackets(c.text), c.bare) << c.text.toStdString();
    }
}

TEST(GuidTexts, StrippedFormsAndThePassphrase)
{
    // Braces and dashes go, leaving the 32 digits.
    EXPECT_EQ(S::StripGuid("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
              "6F9619FF8B86D011B42D00C04FC964FF");
    const QRegularExpression stripped("^[0-9A-F]{32}$");
    const QRegularExpression passphrase("^[0-9A-F]{4}(-[0-9A-F]{4}){7}$");
    EXPECT_TRUE(stripped.match(S::StrippedGuid()).hasMatch());
    EXPECT_NE(S::StrippedGuid(), S::StrippedGuid());
    const QString phrase = S::GetGUIDPassphrase();
    // Eight groups of four hex digits joined by seven dashes: 32 + 7 = 39 characters.
    EXPECT_EQ(phrase.size(), 39);
    EXPECT_TRUE(passphrase.match(phrase).hasMatch()) << phrase.toStdString();
}

// ---- Text tests and filters ----

TEST(TextFilters, CountsFiltersAndPositions)
{
    EXPECT_TRUE(S::AnsiCharExists("abc", 'b'));
    EXPECT_FALSE(S::AnsiCharExists("abc", 'B'));
    EXPECT_EQ(S::CharCount("a-b-c", '-'), 2);
    EXPECT_EQ(S::FirstCharOfStr("", 'x'), QChar('x'));
    EXPECT_EQ(S::FirstCharOfStr("yz", 'x'), QChar('y'));
    // Every character found in the second text is removed, case-sensitively.
    EXPECT_EQ(S::FilterStr("aAbBa", "a"), "AbB");
    EXPECT_EQ(S::FilterStr("08-123 45", "- "), "0812345");
    EXPECT_EQ(S::FilterAnsiStr("\xe5-\xe4", "-"), QByteArray("\xe5\xe4"));
    // Digits of any script count, so Arabic-Indic digits are kept and a text of them is a number;
    // an empty text is not a number.
    EXPECT_EQ(S::FilterNumerics(QString::fromUtf8("a1b\u0662 3")), QString::fromUtf8("1\u06623"));
    for (const auto &[text, number] : {std::pair<QString, bool>{"", false}, {"123", true},
                                       {"12a", false}, {" 1", false},
                                       {QString::fromUtf8("\u0661\u0662"), true}})
        EXPECT_EQ(S::IsStringNumber(text), number) << text.toStdString();

    struct Pos {
        QString sub, text;
        int offset, expected;
    };
    // Positions are 1-based, and 0 means not found. A match must end at or before the offset: in
    // "abcab" an offset of 5 finds the "ab" at 4, an offset of 4 cuts that one off and finds the
    // one at 1, and an offset of 1 finds none. An offset of 99 acts like the text's length, and an
    // empty search text gives 0.
    const Pos positions[] = {
        {"ab", "abcab", 5, 4}, {"ab", "abcab", 4, 1}, {"ab", "abcab", 1, 0},
        {"x", "abc", 3, 0}, {"", "abc", 3, 0}, {"ab", "abcab", 99, 4},
    };
    for (const auto &c : positions)
        EXPECT_EQ(S::LastPosEx(c.sub, c.text, c.offset), c.expected) << c.offset;
    EXPECT_EQ(S::LastPos("ab", "abcab"), 4);
    // A search text longer than the text is never found.
    EXPECT_EQ(S::LastPos("abc", "ab"), 0);
}

TEST(TextFilters, FirstLettersControlCharactersAndDriverErrors)
{
    EXPECT_EQ(S::LowerFirstChar(QString::fromUtf8("ÅSA")), QString::fromUtf8("åSA"));
    EXPECT_EQ(S::UpperFirstChar(QString::fromUtf8("örjan")), QString::fromUtf8("Örjan"));
    EXPECT_EQ(S::UpperFirstChar(""), "");
    // Characters below 32 become "#" and their decimal code; the space stays as it is.
    EXPECT_EQ(S::FormatLowCharStr(QString("a\rb") + QChar(1) + QChar(0) + " "), "a#13b#1#0 ");
    // The bracketed driver prefixes are removed; a text without them comes back unchanged.
    EXPECT_EQ(S::FilterFDErrorString("[FireDAC][ODBC][SQL Server]Login failed"), "Login failed");
    EXPECT_EQ(S::FilterFDErrorString("plain"), "plain");
}

TEST(TextFilters, ClearStrValueEmptiesEveryLabelledValue)
{
    struct Case {
        QString text, label, expected;
    };
    // Only quoted values are emptied; an unquoted value or one with no closing quote is left as it
    // is.
    const Case cases[] = {
        {"User=\"x\";Password=\"secret\";Other=\"y\"", "Password",
         "User=\"x\";Password=\"\";Other=\"y\""},
        // A second label right behind a long value is not passed over.
        {"Pwd=\"abcdefghijkl\";Pwd=\"z\"", "Pwd", "Pwd=\"\";Pwd=\"\""},
        {"Pwd=\"\" Pwd=\"q\"", "Pwd", "Pwd=\"\" Pwd=\"\""},
        {"Password=unquoted", "Password", "Password=unquoted"},
        {"Password=\"open", "Password", "Password=\"open"},
        {"nothing here", "Password", "nothing here"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(S::ClearStrValue(c.text, c.label), c.expected) << c.text.toStdString();
}

TEST(TextFilters, SplitStrCutsAtTheMatchesOfAPattern)
{
    // The first argument is a regular expression, and empty parts between or after separators are
    // kept.
    EXPECT_EQ(S::SplitStr("\\s*;\\s*", "a ; b;c"), QStringList({"a", "b", "c"}));
    EXPECT_EQ(S::SplitStr(",", "a,,b,"), QStringList({"a", "", "b", ""}));
    // "x*" matches the empty string, and such empty matches do not cut the text.
    EXPECT_EQ(S::SplitStr("x*", "abc"), QStringList({"abc"}));
    EXPECT_EQ(S::SplitStr(",", ""), QStringList({""}));
    // An invalid pattern is reported as a conversion error.
    EXPECT_THROW(S::SplitStr("(", "a(b"), vimo::EConvertError);
}

TEST(CodePages, OemAndAnsiTextConvertThroughTheirCodePages)
{
    // å ä ö É in CP850 and in Windows-1252.
    const QByteArray oem("\x86\x84\x94\x90");
    const QByteArray ansi("\xe5\xe4\xf6\xc9");
    // The conversion works both ways, and Str2Oem also accepts a QString.
    EXPECT_EQ(S::Oem2Str(oem), ansi);
    EXPECT_EQ(S::Str2Oem(ansi), oem);
    EXPECT_EQ(S::Str2Oem(QString::fromUtf8("åäöÉ")), oem);
    EXPECT_EQ(S::Str2Oem(QByteArray()), QByteArray());
    // A box-drawing character has no place in Windows-1252, a euro sign none in CP850.
    EXPECT_THROW(S::Oem2Str("\xc9"), vimo::CodepageError);
    EXPECT_THROW(S::Str2Oem(QString::fromUtf8("€")), vimo::CodepageError);
}

// ---- Dates and times ----

TEST(DateTexts, StandardDatesAndIntervals)
{
    // Two-digit year, month and day; the time is dropped.
    EXPECT_EQ(S::FormatStdDate(At(2024, 3, 5, 13, 14)), "24-03-05");
    // Only exactly midnight on 1899-12-30 counts as the zero date; one minute later it is shown as
    // a date.
    EXPECT_EQ(S::FormatDateEmptyIfZero(At(1899, 12, 30), "ingen"), "ingen");
    EXPECT_EQ(S::FormatDateEmptyIfZero(At(1899, 12, 30, 0, 1), "ingen"), "99-12-30");
    EXPECT_EQ(S::FormatDateEmptyIfZero(At(2001, 2, 3), "ingen"), "01-02-03");
    EXPECT_EQ(S::TodayString(), QDate::currentDate().toString("yy-MM-dd"));
    EXPECT_EQ(S::FormatHourMin(At(2024, 3, 5, 9, 5)), "09:05");
    // An empty format gives yyyy-MM-dd. Otherwise both ends use the given format: "mmmm" gives the
    // Swedish month name, while in "hh:mm" mm means minutes and the quoted "kl" is literal.
    EXPECT_EQ(S::FormatDateIntv(At(2024, 3, 5), At(2024, 4, 7), ""), "2024-03-05 - 2024-04-07");
    EXPECT_EQ(S::FormatDateIntv(At(2024, 3, 5), At(2024, 4, 7), "d mmmm yyyy"),
              "5 mars 2024 - 7 april 2024");
    EXPECT_EQ(S::FormatDateIntv(At(2024, 3, 5, 9, 5), At(2024, 3, 5, 17, 45), "hh:mm 'kl'"),
              "09:05 kl - 17:45 kl");
    // The end shows only its time.
    EXPECT_EQ(S::FormatTidbokIntervall(At(2024, 3, 5, 9, 0), At(2024, 3, 5, 10, 30)),
              "2024-03-05 09:00 - 10:30");

    struct Case {
        QDateTime start, end;
        QString expected;
    };
    // Equal ends give one date. Within a year the end drops its year, even for an end at noon the
    // same day, and across a year change both ends carry it.
    const Case cases[] = {
        {At(2024, 3, 5), At(2024, 3, 5), "2024-03-05"},
        {At(2024, 3, 5), At(2024, 3, 5, 12, 0), "2024-03-05 - 03-05"},
        {At(2024, 3, 5), At(2024, 4, 7), "2024-03-05 - 04-07"},
        {At(2024, 12, 30), At(2025, 1, 2), "2024-12-30 - 2025-01-02"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(S::FormatDatumInterval(c.start, c.end), c.expected) << c.expected.toStdString();
}

TEST(DateTexts, MonthIntervalsInSwedish)
{
    struct Case {
        QDateTime start, end;
        bool isShort;
        QString expected;
    };
    // Within one year the year is written once, at the end, and a single month only once. Across
    // years each month has its own year, and short names take three letters.
    const Case cases[] = {
        {At(2024, 1, 10), At(2024, 3, 2), false, "Januari - Mars 2024"},
        {At(2023, 12, 1), At(2024, 1, 31), false, "December 2023 - Januari 2024"},
        {At(2024, 5, 1), At(2024, 5, 31), false, "Maj 2024"},
        {At(2024, 1, 10), At(2024, 3, 2), true, "Jan - Mar 2024"},
        {At(2023, 12, 1), At(2024, 1, 31), true, "Dec 2023 - Jan 2024"},
        // A whole year from January to January is two months apart, not one.
        {At(2024, 1, 1), At(2025, 1, 1), false, "Januari 2024 - Januari 2025"},
        {At(2024, 6, 1), At(2026, 6, 1), true, "Jun 2024 - Jun 2026"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(S::FormatMonthInterval(c.start, c.end, c.isShort), c.expected)
            << c.expected.toStdString();
}

TEST(DateTexts, HourIntervalsNameTheDayOnlyWhenTheyCarryADate)
{
    // With a date, the weekday comes first, in full or as three letters when the last argument is
    // true, followed by two spaces before the times. A time-only value on the zero date gives just
    // the times.
    EXPECT_EQ(S::FormatHourMinIntval(At(2024, 3, 5, 9, 0), At(2024, 3, 5, 10, 30), false),
              "Tisdag 2024-03-05  09:00 - 10:30");
    EXPECT_EQ(S::FormatHourMinIntval(At(2024, 3, 9, 9, 0), At(2024, 3, 9, 10, 30), true),
              QString::fromUtf8("Lör 2024-03-09  09:00 - 10:30"));
    EXPECT_EQ(S::FormatHourMinIntval(TimeOnly(9, 0), TimeOnly(10, 30), false), "09:00 - 10:30");
}

TEST(DateTexts, MinuteCountsAsHoursAndMinutes)
{
    struct Case {
        QVariant count;
        QString expected;
    };
    // A null variant gives the replacement text. A negative count puts the sign before the hours
    // (-75 gives "-01:15"), hours may exceed two digits, and a text of digits is read as a number:
    // "90" gives "01:30".
    const Case cases[] = {
        {QVariant(), "--"}, {-75, "-01:15"}, {600, "10:00"}, {0, "00:00"},
        {59, "00:59"}, {6000, "100:00"}, {QString("90"), "01:30"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(S::FormatHHNN(c.count, "--"), c.expected) << c.expected.toStdString();
    // A text that is not a number throws instead of giving the replacement.
    EXPECT_THROW(S::FormatHHNN(QString("abc"), "--"), vimo::EConvertError);
}

// ---- Money, SQL values and variants ----

TEST(MoneyTexts, SqlLiteralsIgnoreTheLocale)
{
    // Three locales with different decimal separators; the SQL literals must use "." in all of
    // them.
    for (const QLocale &locale : {QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::Swedish, QLocale::Sweden),
                                  QLocale(QLocale::English, QLocale::UnitedStates)}) {
        ScopedDefaultLocale scoped(locale);
        // Two decimals and no grouping.
        EXPECT_EQ(S::SqlCurrencyStr(1234567.891), "1234567.89") << locale.name().toStdString();
        EXPECT_EQ(S::SqlCurrencyStr(-0.5), "-0.50");
        EXPECT_EQ(S::SqlCurrencyStr(0), "0.00");
        // Amounts of four decimals round in decimal, halves away from zero.
        EXPECT_EQ(S::SqlCurrencyStr(2.675), "2.68");
        EXPECT_EQ(S::SqlCurrencyStr(1.005), "1.01");
        EXPECT_EQ(S::SqlCurrencyStr(-1.005), "-1.01");
        EXPECT_EQ(S::SqlCurrencyStr(1.0049), "1.00");
        // Whole units, halves away from zero: 1234.5 gives 1235 and -2.5 gives -3; zero gives the
        // replacement text.
        EXPECT_EQ(S::FormatIntMoneyNotZero(1234.5, "noll"), "1235");
        EXPECT_EQ(S::FormatIntMoneyNotZero(-2.5, "noll"), "-3");
        EXPECT_EQ(S::FormatIntMoneyNotZero(0, "noll"), "noll");
    }
}

TEST(MoneyTexts, DisplayedAmountsFollowTheLocale)
{
    {
        ScopedDefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
        // The display forms use the locale's decimal separator without grouping; FormatMoney also
        // adds the group separator.
        EXPECT_EQ(S::DisplayMoneyValue2Dec(1234.5), "1234,50");
        EXPECT_EQ(S::DisplayMoneyValue(1234.4), "1234");
        // 2.5 rounds to 3, half away from zero.
        EXPECT_EQ(S::DisplayMoneyValue(2.5), "3");
        EXPECT_EQ(S::DisplayMoneyValue2Dec(2.675), "2,68");
        EXPECT_EQ(S::FormatMoney(1234.5), "1.234,50");
        EXPECT_EQ(S::FormatMoney(-1234.5), "-1.234,50");
    }
    {
        ScopedDefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(S::DisplayMoneyValue2Dec(QString("1234.5")), "1234.50");
        EXPECT_EQ(S::FormatMoney(1234.5), "1,234.50");
    }
    {
        ScopedDefaultLocale swedish(QLocale(QLocale::Swedish, QLocale::Sweden));
        // The Swedish group separator is the no-break space U+00A0.
        EXPECT_EQ(S::FormatMoney(1234.5), QString::fromUtf8("1\u00a0234,50"));
        EXPECT_EQ(S::DisplayMoneyValue2Dec(2), "2,00");
    }
    // Null and an empty text both display as "-".
    for (const QVariant &none : {QVariant(), QVariant(QString())}) {
        EXPECT_EQ(S::DisplayMoneyValue(none), "-");
        EXPECT_EQ(S::DisplayMoneyValue2Dec(none), "-");
    }
    // A text that is not a number throws instead of displaying "-".
    EXPECT_THROW(S::DisplayMoneyValue(QString("tio")), vimo::EConvertError);
}

TEST(SqlTexts, StringLiteralsOrNull)
{
    struct Case {
        QVariant value;
        QString expected;
    };
    // Null, an empty string and a lone NUL character all give SQL null. Quotes inside are doubled,
    // and non-strings are quoted as text.
    const Case cases[] = {
        {QVariant(), "null"}, {QString(), "null"}, {QString(QChar(0)), "null"},
        {QString("O'Brien"), "'O''Brien'"}, {QString("''"), "''''''"}, {5, "'5'"},
        {QString("a b"), "'a b'"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(S::SqlStrMaybeNull(c.value), c.expected) << c.expected.toStdString();
}

TEST(Variants, CoalesceAnsiTextAndByteArrays)
{
    // The first non-null value wins, and 0 counts as a value; no values at all give an empty text.
    EXPECT_EQ(S::CoalesceStr({QVariant(), QVariant(), QString("x"), QString("y")}), "x");
    EXPECT_EQ(S::CoalesceStr({QVariant(), 0}), "0");
    EXPECT_EQ(S::CoalesceStr({QVariant()}), "");
    EXPECT_EQ(S::CoalesceStr({}), "");

    EXPECT_EQ(S::Var2AnsiStr(QString::fromUtf8("åäö")), QByteArray("\xe5\xe4\xf6"));
    EXPECT_EQ(S::Var2AnsiStr(12), QByteArray("12"));
    // The NoErr form turns null into empty bytes, where Var2AnsiStr throws.
    EXPECT_EQ(S::Var2AnsiStrNoErr(QVariant()), QByteArray());
    try {
        S::Var2AnsiStr(QVariant());
        ADD_FAILURE() << "Null was taken for a text";
    } catch (const EVimoBasException &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("null-värde när sträng förväntades"));
    }

    // Bytes are read as UTF-16 little-endian code units, two per character; a trailing odd byte is
    // dropped, as the three-byte case shows.
    EXPECT_EQ(S::GetByteArrAsString(QByteArray("A\0B\0", 4)), "AB");
    EXPECT_EQ(S::GetByteArrAsString(QByteArray("\xe5\x00\x3a\x26", 4)),
              QString::fromUtf8("å\u263a"));
    EXPECT_EQ(S::GetByteArrAsString(QByteArray("A\0B", 3)).size(), 2);
    EXPECT_EQ(S::GetByteArrAsString(QVariant()), "");
    // The display form writes control characters as "#" and their code.
    EXPECT_EQ(S::GetByteArrAsStringDisplay(QByteArray("\r\0A\0", 4)), "#13A");
}

// ---- Names, person numbers, postal codes and telephone numbers ----

TEST(PersonNumbers, NamesAndTheFormsOfAPersonNumber)
{
    // The order value chooses first name first or surname, comma, first name.
    EXPECT_EQ(S::FormatPatName("Anna", "Berg", TNameOrder::noForEfterNamn), "Anna Berg");
    EXPECT_EQ(S::FormatPatName("Anna", "Berg", TNameOrder::noEfterForNamn), "Berg, Anna");
    EXPECT_EQ(S::FormatPersonNr("191212121212"), "19121212-1212");

    const auto noCentury = personNrExOptionBit(TFormatPersonNrExOption::fpoNoCentury);
    const auto noSeparator = personNrExOptionBit(TFormatPersonNrExOption::fpoNoSeparator);
    struct Case {
        QString pnr;
        TFormatPersonNrExOptions options;
        QString expected;
    };
    // Twelve digits get a dash after the date; fpoNoCentury drops the first two digits and
    // fpoNoSeparator the dash. Ten digits get a dash, and no century is added. A "+" separator
    // stays even with fpoNoSeparator, letters in the last four are kept, and texts of an
    // unexpected shape such as "abc" or a seven-digit date come back unchanged.
    const Case cases[] = {
        {"19121212-1212", 0, "19121212-1212"},
        {"191212121212", 0, "19121212-1212"},
        {"19121212-1212", noCentury, "121212-1212"},
        {"19121212-1212", noSeparator, "191212121212"},
        {"19121212-1212", TFormatPersonNrExOptions(noCentury | noSeparator), "1212121212"},
        {"121212-1212", 0, "121212-1212"},
        {"1212121212", noCentury, "121212-1212"},
        {"19121212-TF12", 0, "19121212-TF12"},
        {"121212+1212", noSeparator, "121212+1212"},
        {"1912121-1212", 0, "1912121-1212"},
        {"abc", noCentury, "abc"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(S::FormatPersonNrEx(c.pnr, c.options), c.expected) << c.pnr.toStdString();
        // The byte-array overload must give the same result.
        EXPECT_EQ(S::FormatPersonNrEx(c.pnr.toLatin1(), c.options), c.expected.toLatin1());
    }
}

TEST(PersonNumbers, TenDigitFormWithOrWithoutTheCentury)
{
    struct Case {
        QString pnr;
        bool inclSekel;
        QString expected;
    };
    // Without the century the ten-digit form is given. With it, the century is kept only when the
    // number has one.
    const Case cases[] = {
        {"19121212-1212", false, "121212-1212"},
        {"191212121212", false, "121212-1212"},
        {"121212-1212", false, "121212-1212"},
        {"1212121212", false, "121212-1212"},
        {"19121212-1212", true, "19121212-1212"},
        {"191212121212", true, "19121212-1212"},
        {"1212121212", true, "121212-1212"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(S::FormatPnr(c.pnr, c.inclSekel), c.expected) << c.pnr.toStdString();
        EXPECT_EQ(S::FormatPnr(c.pnr.toLatin1(), c.inclSekel), c.expected);
        EXPECT_EQ(S::FormatPnrAnsi(c.pnr.toLatin1(), c.inclSekel), c.expected.toLatin1());
    }
}

TEST(PersonNumbers, DateAndGenderOfAPersonNumber)
{
    EXPECT_EQ(S::GetDateFromFullPnr("19121212-1212").date(), QDate(1912, 12, 12));
    // The space-separated date still reads, and 29 February is accepted in a leap year.
    EXPECT_EQ(S::GetDateFromFullPnr("2004 02 29-1234").date(), QDate(2004, 2, 29));
    // Month 13, 29 February 2003, non-numbers, an empty text and a letter inside the date all
    // throw.
    for (const QString bad : {"19121312-1212", "20030229-1234", "abc", "", "1912-1x-12"})
        EXPECT_THROW(S::GetDateFromFullPnr(bad), vimo::EConvertError) << bad.toStdString();

    struct Case {
        QString last4, gender;
    };
    // The cases agree with the third of the four digits deciding: odd gives M, even gives K. Texts
    // too short to hold it give M.
    const Case cases[] = {{"1212", "M"}, {"1222", "K"}, {"0000", "K"}, {"12", "M"}, {"", "M"}};
    for (const auto &c : cases)
        EXPECT_EQ(S::Pnrstr2GenderChar(c.last4), c.gender) << c.last4.toStdString();
    // A letter in that place throws.
    EXPECT_THROW(S::Pnrstr2GenderChar("12x2"), vimo::EConvertError);
}

TEST(PersonNumbers, CompressedBase36FormBothWays)
{
    struct Case {
        QByteArray pnr;
        QByteArray code;
        QString expanded;
    };
    // Twelve digits, with the separator or space ignored, become six base-36 characters;
    // 18991230-0000 gives "000000".
    const Case cases[] = {
        {"19121212-1212", "0S5TUK", "191212121212"},
        {"191212121212", "0S5TUK", "191212121212"},
        {"20010101 0009", "63N8I1", "200101010009"},
        {"18991230-0000", "000000", "189912300000"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(S::Pnr36Compress(c.pnr), c.code) << c.pnr.constData();
        EXPECT_EQ(S::Pnr36Expand(QString::fromLatin1(c.code)), c.expanded);
    }
    // Expanding needs exactly six characters; any other length gives an empty text.
    EXPECT_EQ(S::Pnr36Expand("0S5TU"), "");
    EXPECT_EQ(S::Pnr36Expand("0S5TUKK"), "");
}

TEST(PersonNumbers, CompressionRefusesWhatItCannotGiveBack)
{
    // Wrong length, a letter, and dates outside the six base-36 digits.
    for (const QByteArray pnr : {"1912121212", "19121212-12a2", "1912121212123",
                                 "18991229-1212", "25000101-0000"}) {
        // These are raised as EVimoInfo, with the number in the message.
        try {
            S::Pnr36Compress(pnr);
            ADD_FAILURE() << pnr.constData() << " was compressed";
        } catch (const EVimoInfo &e) {
            EXPECT_EQ(e.Message(), "Felaktigt personnr: " + QString::fromLatin1(pnr));
        }
    }
    // An impossible month is a conversion error, not the information error above.
    EXPECT_THROW(S::Pnr36Compress("19121312-1212"), vimo::EConvertError);
    try {
        // Lower-case code characters are refused with the information error.
        S::Pnr36Expand("0s5tuk");
        ADD_FAILURE() << "lower case was expanded";
    } catch (const EVimoInfo &e) {
        EXPECT_EQ(e.Message(), "Felaktigt komprimerat personnr: 0s5tuk");
    }
}

TEST(PostalNumbers, GroupedAfterThreeAndCutAtFive)
{
    struct Case {
        QString text;
        bool removeSpace;
        QString expected;
    };
    // Spaces are dropped, at most five digits kept, and a space put after the third when more
    // follow; removeSpace gives the digits alone.
    const Case cases[] = {
        {"12345", false, "123 45"}, {"123 45", false, "123 45"}, {" 1 2 3 4 5 ", false, "123 45"},
        {"123456", false, "123 45"}, {"1234", false, "123 4"}, {"123", false, "123"},
        {"123 45", true, "12345"}, {"", false, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(S::FormatPostNr(c.text, c.removeSpace), c.expected) << c.text.toStdString();
        EXPECT_EQ(S::FormatPostNr(c.text.toLatin1(), c.removeSpace), c.expected);
    }
}

TEST(TelephoneNumbers, GroupsForEveryLength)
{
    struct Case {
        QByteArray number, expected;
    };
    // Digits are grouped by count: four as 2+2, five 3+2, six 2+2+2, seven 3+2+2, eight 3+3+2,
    // nine 3+2+2+2, ten 3+3+2+2. An area code ending in "-" or "/" is kept with the spaces around
    // it removed, and only the rest is grouped.
    const Case cases[] = {
        {"", ""},
        {"1", "1"},
        {"123", "123"},
        {" 1 2 ", "12"},
        {"1234", "12 34"},
        {"12345", "123 45"},
        {"123456", "12 34 56"},
        {"1234567", "123 45 67"},
        {"12345678", "123 456 78"},
        {"123456789", "123 45 67 89"},
        {"0701234567", "070 123 45 67"},
        {"070 12 345 67", "070 123 45 67"},
        {"08-1234567", "08-123 45 67"},
        {"08 - 123 45 67", "08-123 45 67"},
        {"031/123456", "031/12 34 56"},
        {"08-", "08-"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(S::FormatTelNo(c.number), c.expected) << c.number.constData();
        EXPECT_EQ(S::FormatTelNoStr(c.number), QString::fromLatin1(c.expected));
        EXPECT_EQ(S::FormatTelNoCond(c.number, true), c.expected);
    }
    // With false the number comes back without spaces, with the separator kept.
    EXPECT_EQ(S::FormatTelNoCond("070 123 45 67", false), QByteArray("0701234567"));
    EXPECT_EQ(S::FormatTelNoCondStr("08 - 12", false), "08-12");
}

TEST(GeometryTexts, PointsAndWindowRectangles)
{
    EXPECT_EQ(S::PointStr(QPoint(3, -4)), "(3, -4)");
    // The rectangle is written as its top-left corner and that corner plus its size, so (10, 20)
    // sized 30×40 gives (40, 60), one past QRect's right() and bottom().
    EXPECT_EQ(S::RectStr(QRect(10, 20, 30, 40)), "((10, 20), (40, 60))");
}

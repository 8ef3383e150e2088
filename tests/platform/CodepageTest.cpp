/*
 * Tests conversion between byte strings in the ANSI and OEM code pages and Unicode text, through
 * the generic `toUnicode`/`fromUnicode` pair and the ANSI-specific helpers. They cover exact round
 * trips, how bytes the code page leaves undefined are decoded, the error raised for a character
 * with no byte in the target page, and input long enough to need many bytes.
 */
#include "platform/codepage/Codepage.h"

#include <gtest/gtest.h>

namespace {

using vimo::fromUnicode;
using vimo::toUnicode;

// Each row is checked in both directions, so one byte string must decode to exactly its text and
// encode back to the same bytes; the empty row requires empty input to give empty output both
// ways.
TEST(Codepage, RoundTripsTheCharactersEachCodePageHolds)
{
    struct Row {
        const char *codepage;
        QByteArray bytes;
        QString text;
    } rows[] = {
        {vimo::kAnsiCodepage, QByteArray("\xE5\xE4\xF6\xC5\xC4\xD6", 6), QStringLiteral("åäöÅÄÖ")},
        {vimo::kAnsiCodepage, QByteArray("\x80\x96\x85", 3), QStringLiteral("€–…")},
        {vimo::kOemCodepage, QByteArray("\x86\x84\x94\x8F\x8E\x99", 6), QStringLiteral("åäöÅÄÖ")},
        {vimo::kOemCodepage, QByteArray("abc 123", 7), QStringLiteral("abc 123")},
        {vimo::kAnsiCodepage, QByteArray(), QString()},
    };
    for (const Row &r : rows) {
        // The code page name is streamed into the failure message so a failing row can be told
        // apart.
        EXPECT_EQ(toUnicode(r.bytes, r.codepage), r.text) << r.codepage;
        EXPECT_EQ(fromUnicode(r.text, r.codepage), r.bytes) << r.codepage;
    }
}

// The expected string uses, for each byte, the code point with the same number, so these bytes
// decode unchanged instead of failing.
TEST(Codepage, UndefinedWindows1252BytesDecodeToTheirOwnValue)
{
    const QByteArray bytes("a\x81z\x8D\x8F\x90\x9D", 7);
    EXPECT_EQ(vimo::ansiToUnicode(bytes),
              QString::fromUtf16(u"a\u0081z\u008D\u008F\u0090\u009D"));
}

// Positions are counted from 1: in "ok Ω" the Ω is the fourth character, so position 4. A lone
// high surrogate in the second place is unmappable too and is named as position 2.
TEST(Codepage, UnmappableCharacterRaisesNamingIt)
{
    struct Row {
        const char *codepage;
        QString text;
        const char *named;
    } rows[] = {
        {vimo::kAnsiCodepage, QStringLiteral("ok Ω"), "U+03A9 at position 4"},
        {vimo::kOemCodepage, QStringLiteral("€"), "U+20AC at position 1"},
        {vimo::kAnsiCodepage, QString::fromUtf16(u"x\xD800y"), "U+D800 at position 2"},
    };
    for (const Row &r : rows) {
        try {
            fromUnicode(r.text, r.codepage);
            // This line is reached only when `fromUnicode` returned without throwing.
            ADD_FAILURE() << "no error for " << r.named;
        } catch (const vimo::CodepageError &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(r.named))) << e.what();
        }
    }
}

TEST(Codepage, LongTextCrossesTheConversionBuffer)
{
    // 5000 copies of a character the ANSI page holds plus four ASCII letters: at one byte per
    // character that gives 5004 bytes, and decoding must give back the whole text.
    const QString text = QString(5000, QChar(u'å')) + QStringLiteral("slut");
    const QByteArray bytes = vimo::unicodeToAnsi(text);
    EXPECT_EQ(bytes.size(), 5004);
    EXPECT_EQ(vimo::ansiToUnicode(bytes), text);
}

}  // namespace

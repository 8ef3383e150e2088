/*
 * Tests RtfReader::read, which fills a QTextDocument from RTF text, and RtfReader::isRtf. Helpers
 * wrap a body in a typical header, turn the result into block texts joined by '|', and fetch the
 * format of a word, so most tests are tables of input and expected output. The cases cover
 * paragraphs, character and paragraph formatting, code-page and Unicode escapes, skipped
 * destinations, damaged input and very deep nesting. They also cover how many change signals a
 * long paragraph causes, plain text without the header, and replacing earlier content.
 */
#include "platform/rtf/RtfReader.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

using vimo::RtfReader;

namespace {

// A document as a word processor writes one: header, font and colour tables, then the body.
QString Rtf(const QString &body)
{
    // Colour index 1 is red and index 2 is navy, with index 0 as the empty auto entry. \fs20 is in
    // half-points, giving the 10 points the format tests expect. The closing \par leaves an empty
    // last block, which is why expected texts end with '|'.
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}"
                          "{\\f1\\froman Times New Roman;}}\r\n"
                          "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\r\n"
                          "\\viewkind4\\uc1\\pard\\f0\\fs20 ")
           + body + QStringLiteral("\\par\r\n}\r\n");
}

QStringList Blocks(const QTextDocument &document)
{
    QStringList blocks;
    // A QTextDocument always has at least one block, so empty content yields one empty string.
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        blocks << b.text();
    return blocks;
}

// The text of every block joined by "|", the way the tests below write expected content.
QString Read(const QString &text)
{
    QTextDocument document;
    RtfReader::read(text, document);
    return Blocks(document).join(QLatin1Char('|'));
}

// The format of the last character of the first occurrence of AWord.
QTextCharFormat FormatOf(const QTextDocument &ADocument, const QString &AWord)
{
    const QTextCursor found = ADocument.find(AWord);
    // The word is streamed into the failure message, so a miss names the word whose later format
    // checks fail.
    EXPECT_FALSE(found.isNull()) << AWord.toStdString();
    return found.charFormat();
}

}  // namespace

TEST(RtfReader, ParagraphsAndLineBreaksAreKept)
{
    // A raw CR LF in the body is ignored, which joins rad and två. \line becomes U+2028 inside a
    // block, while \par ends the block.
    EXPECT_EQ(Read(Rtf(QStringLiteral("Nyheter\\par\r\nRad ett\\line rad\r\ntv\\'e5\\par\\pard Slut"))),
              QString::fromUtf8("Nyheter|Rad ett\u2028radtvå|Slut|"));
}

TEST(RtfReader, CharacterFormattingFollowsControlWordsAndGroups)
{
    QTextDocument document;
    RtfReader::read(Rtf(QStringLiteral(
                        "Normal \\b Fet\\b0  Tunn {\\i Kursiv} EfterGrupp \\ul Under\\ulnone  Ej "
                        "\\uldb Dubbel\\ul0  {\\strike Struken} {\\fs32 Stor} {\\cf1 Röd} "
                        "{\\cf2\\highlight1 Marinpåröd} {\\b\\i\\fs40\\cf1\\plain Vanlig} {\\cf9 Utanför}")),
                    document);
    const struct {
        const char *word;
        bool bold, italic, underline, strike;
        double points;  // 0: the document's own size
        QColor color, background;
    } cases[] = {
        {"Normal", false, false, false, false, 10, {}, {}},
        {"Fet", true, false, false, false, 10, {}, {}},
        {"Tunn", false, false, false, false, 10, {}, {}},
        {"Kursiv", false, true, false, false, 10, {}, {}},
        {"EfterGrupp", false, false, false, false, 10, {}, {}},
        {"Under", false, false, true, false, 10, {}, {}},
        {"Ej", false, false, false, false, 10, {}, {}},
        {"Dubbel", false, false, true, false, 10, {}, {}},
        {"Struken", false, false, false, true, 10, {}, {}},
        {"Stor", false, false, false, false, 16, {}, {}},
        {"Röd", false, false, false, false, 10, QColor(255, 0, 0), {}},
        {"Marinpåröd", false, false, false, false, 10, QColor(0, 0, 128), QColor(255, 0, 0)},
        {"Vanlig", false, false, false, false, 0, {}, {}},
        {"Utanför", false, false, false, false, 10, {}, {}},
    };
    for (const auto &c : cases) {
        const QTextCharFormat f = FormatOf(document, QString::fromUtf8(c.word));
        EXPECT_EQ(f.fontWeight() == QFont::Bold, c.bold) << c.word;
        EXPECT_EQ(f.fontItalic(), c.italic) << c.word;
        EXPECT_EQ(f.fontUnderline(), c.underline) << c.word;
        EXPECT_EQ(f.fontStrikeOut(), c.strike) << c.word;
        EXPECT_EQ(f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : 0.0, c.points)
            << c.word;
        EXPECT_EQ(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor(),
                  c.color)
            << c.word;
        EXPECT_EQ(f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color() : QColor(),
                  c.background)
            << c.word;
    }
}

TEST(RtfReader, ParagraphAlignmentIsKept)
{
    QTextDocument document;
    // \pard returns the second paragraph to left alignment. \qr after the plain \par then applies
    // to the third.
    RtfReader::read(Rtf(QStringLiteral("\\qc Mitten\\par\\pard V\\'e4nster\\par\\qr H\\'f6ger")),
                    document);
    EXPECT_EQ(document.findBlockByNumber(0).blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(document.findBlockByNumber(1).blockFormat().alignment(), Qt::AlignLeft);
    EXPECT_EQ(document.findBlockByNumber(2).blockFormat().alignment(), Qt::AlignRight);
}

TEST(RtfReader, CodePageAndUnicodeCharacters)
{
    // \~, \_ and \- give a no-break space, a no-break hyphen and nothing at all. The escaped
    // braces and backslash come out literally.
    const struct {
        const char *body;
        const char *text;
    } cases[] = {
        {"\\'c5\\'c4\\'d6 \\'e5\\'e4\\'f6", "ÅÄÖ åäö"},
        {"\\'80 \\'96 \\'85", "€ – …"},
        {"\\'41\\'4a", "AJ"},
        {"pris 5\\u8364? kr", "pris 5€ kr"},                       // one replacement skipped
        {"\\uc2\\u8364 EUa", "€a"},                                // two replacements skipped
        {"\\uc0\\u8364 EU", "€EU"},                                // none skipped
        {"\\u8364\\'80 x", "€ x"},                                 // a hex escape is one replacement
        {"{\\u8364}X", "€X"},                                      // a group ends the skipping
        {"{\\uc3 \\u8364 ab}cd", "€cd"},                           // the count ends with its group
        {"\\u-3913?", "\xef\x82\xb7"},                            // negative: the code + 65536
        {"\\u55357?\\u56832?", "\xf0\x9f\x98\x80"},               // a surrogate pair
        {"a\\~b\\_c\\-d \\{\\}\\\\", "a\u00a0b\u2011cd {}\\"},
        {"\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote", "—–•‘’“”"},
        {"a\\tab b", "a\tb"},
        {"r\xc3\xa5 text", "rå text"},                             // characters already decoded
    };
    for (const auto &c : cases)
        EXPECT_EQ(Read(Rtf(QString::fromUtf8(c.body))), QString::fromUtf8(c.text) + QLatin1Char('|'))
            << c.body;
}

TEST(RtfReader, UnknownAndHiddenPartsArePassedOverWithoutLosingText)
{
    // Destinations such as \info, \stylesheet, \pict, headers, footers and footnotes, anything
    // starting with \*, and hidden \v text are dropped. A field keeps only its \fldrslt. \binN
    // skips exactly N raw bytes, so braces inside them are not counted. An unknown control word is
    // dropped along with the one space that ends it, parameter or not.
    const struct {
        const char *body;
        const char *text;
    } cases[] = {
        {"F\\'f6re{\\*\\generator Riched20 10.0;}efter", "Föreefter"},
        {"a{\\info{\\title Titel}{\\author N}}b", "ab"},
        {"a{\\stylesheet{\\s0 Normal;}}b", "ab"},
        {"se {\\pict\\wmetafile8\\picw100\\pich100 0100090000037a}bild", "se bild"},
        {"se {\\*\\shppict{\\pict\\pngblip 89504e47}}{\\nonshppict{\\pict 00}}bild", "se bild"},
        {"{\\field{\\*\\fldinst{HYPERLINK \"http://x\"}}{\\fldrslt{\\ul L\\'e4nk}}} h\\'e4r", "Länk här"},
        {"{\\field{\\fldinst PAGE}{\\fldrslt 3}}", "3"},
        {"data{\\*\\objdata \\bin6 {}}\\\\x} slut", "data slut"},
        {"a\\bin3 ab}c", "ac"},
        {"\\okand\\ordet123 text\\ytterligare-5 mer", "textmer"},
        {"a{\\header Sidhuvud}{\\footer Sidfot}{\\footnote Fotnot}b", "ab"},
        {"a{\\*\\okandmal innehåll {\\b fet}}b", "ab"},
        {"synlig{\\v dold} \\v dold\\v0 synlig", "synlig synlig"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Read(Rtf(QString::fromUtf8(c.body))), QString::fromUtf8(c.text) + QLatin1Char('|'))
            << c.body;
}

TEST(RtfReader, DamagedAndTruncatedDocumentsShowWhatCouldBeRead)
{
    const QString whole = Rtf(QStringLiteral("Rad ett\\par {\\b Rad} tv\\'e5\\par Rad tre"));
    // Cut before tre, the partial third line is kept. Cut inside {\b before Rad, only the first
    // paragraph is kept. Cut after \' or \'e, the unfinished escape is dropped. Cut one character
    // into \par, the lone backslash neither shows nor starts a paragraph. Among the other cases,
    // \'zz keeps zz and surplus closing braces are ignored.
    const struct {
        QString text;
        const char *shown;
    } cases[] = {
        {whole.left(whole.indexOf(QStringLiteral("tre"))), "Rad ett|Rad två|Rad "},
        {whole.left(whole.indexOf(QStringLiteral("{\\b")) + 4), "Rad ett|"},
        {whole.left(whole.indexOf(QStringLiteral("\\'e5")) + 2), "Rad ett|Rad tv"},
        {whole.left(whole.indexOf(QStringLiteral("\\'e5")) + 3), "Rad ett|Rad tv"},
        {whole.left(whole.indexOf(QStringLiteral("\\par Rad tre")) + 1), "Rad ett|Rad två"},
        {QStringLiteral("{\\rtf1 a}} b}}} c"), "a b c"},
        {QStringLiteral("{\\rtf1 a\\'zz b\\'4"), "azz b"},
        {QStringLiteral("{\\rtf1 {\\fonttbl{\\f0 Arial;}"), ""},
        {QStringLiteral("{\\rtf1 \\fs99999999999999999999 stor \\u99999999999?x"), "stor x"},
        {QStringLiteral("{\\rtf1 x\\"), "x"},
        // Counts and words far beyond what RTF allows cost their length and nothing more.
        {QStringLiteral("{\\rtf1 a\\bin99999999999 b}"), "a"},
        {QStringLiteral("{\\rtf1 {\\uc99999999999\\u8364 abc}x}"), "€x"},
        {QStringLiteral("{\\rtf1 \\") + QString(100000, QLatin1Char('b')) + QStringLiteral(" x\\b")
             + QString(100000, QLatin1Char('1')) + QStringLiteral(" y}"),
         "xy"},
        {QStringLiteral("{\\rtf"), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Read(c.text), QString::fromUtf8(c.shown)) << c.text.toStdString();
}

TEST(RtfReader, DeepNestingIsReadWithinBoundsAndKeepsItsText)
{
    // The depth is far beyond what a reader could take if every group cost a stack frame. Popping
    // all 200,000 levels must still leave ytan without the bold.
    const int depth = 200000;
    const QString text = QStringLiteral("{\\rtf1 ") + QString(depth, QLatin1Char('{'))
                         + QStringLiteral("\\b djup") + QString(depth, QLatin1Char('}'))
                         + QStringLiteral(" ytan}");
    QTextDocument document;
    RtfReader::read(text, document);
    EXPECT_EQ(Blocks(document), QStringList{QStringLiteral("djup ytan")});
    // The bold of the deepest group ends with it, however deep it was.
    EXPECT_NE(FormatOf(document, QStringLiteral("ytan")).fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatOf(document, QStringLiteral("djup")).fontWeight(), QFont::Bold);
}

namespace {

// A paragraph of runs bold, italic and plain by turns, as a news text with much emphasis.
QString RunsInOneParagraph(int ARuns)
{
    // Cycling three looks makes run n bold when n % 3 == 0, italic when n % 3 == 1, and plain
    // otherwise. For three runs: w0 bold, w1 italic, w2 plain.
    const char *const looks[] = {"\\b\\i0 ", "\\b0\\i ", "\\b0\\i0 "};
    QString body;
    for (int run = 0; run < ARuns; ++run)
        body += QLatin1String(looks[run % 3]) + QStringLiteral("w%1 ").arg(run);
    return Rtf(body);
}

// Read into the editor that shows it; the number of times the editor was told of a change.
int ChangesWhileReading(const QString &AText, QTextEdit &AMemo)
{
    AMemo.setReadOnly(true);
    int changes = 0;
    // The lambda refers to the local counter, so the connection must be removed before returning,
    // which the disconnect below does.
    const QMetaObject::Connection counting = QObject::connect(
        AMemo.document(), &QTextDocument::contentsChange, [&changes] { ++changes; });
    RtfReader::read(AText, *AMemo.document());
    QObject::disconnect(counting);
    return changes;
}

}  // namespace

// Every run keeps its own formatting, and the editor is told of the new content as often for
// three runs as for three thousand: each telling lays the paragraph out again, which made the
// reading grow with the square of the runs.
TEST(RtfReader, ManyRunsInOneParagraphKeepTheirFormattingAndAreLaidOutOnce)
{
    const int runs = 3000;
    QTextEdit few, many;
    // Equal counts for 3000 runs and for 3 show that the number of change signals does not depend
    // on how many runs a paragraph has.
    EXPECT_EQ(ChangesWhileReading(RunsInOneParagraph(runs), many),
              ChangesWhileReading(RunsInOneParagraph(3), few));

    QStringList mismatches;
    int seen = 0;
    // Neighbouring runs always differ in format, so each run is its own fragment of the first
    // block, and the fragment index matches the run number.
    for (auto it = many.document()->begin().begin(); !it.atEnd(); ++it, ++seen) {
        const QTextFragment fragment = it.fragment();
        const bool bold = fragment.charFormat().fontWeight() == QFont::Bold;
        const bool italic = fragment.charFormat().fontItalic();
        if (fragment.text() != QStringLiteral("w%1 ").arg(seen) || bold != (seen % 3 == 0)
            || italic != (seen % 3 == 1))
            mismatches << fragment.text();
    }
    // An equal count also shows that no run was merged or split.
    EXPECT_EQ(seen, runs);
    EXPECT_TRUE(mismatches.isEmpty()) << mismatches.mid(0, 5).join(QLatin1Char('|')).toStdString();
}

TEST(RtfReader, TextWithoutTheHeaderIsShownAsPlainText)
{
    // Leading whitespace before {\rtf is accepted, but text with braces elsewhere is not RTF. Such
    // text is shown as is, each newline starting a block, and empty input leaves an empty
    // document.
    EXPECT_FALSE(RtfReader::isRtf(QStringLiteral("Bara {\\b text}")));
    EXPECT_TRUE(RtfReader::isRtf(QStringLiteral("\r\n {\\rtf1 x}")));
    EXPECT_EQ(Read(QStringLiteral("Bara {\\b text}\nrad två")),
              QStringLiteral("Bara {\\b text}|rad två"));
    EXPECT_EQ(Read(QString()), QString());
}

TEST(RtfReader, ReadingAgainReplacesTheContent)
{
    QTextDocument document;
    RtfReader::read(Rtf(QStringLiteral("F\\'f6rsta")), document);
    RtfReader::read(Rtf(QStringLiteral("Andra")), document);
    // The second read replaces the first rather than appending, leaving Andra and the empty block
    // from the closing \par.
    EXPECT_EQ(Blocks(document), (QStringList{QStringLiteral("Andra"), QString()}));
}

/*
 * Turns RTF text into a formatted QTextDocument in one pass over the characters. next and
 * controlSequence split the text into tokens: braces, characters, control words with optional
 * parameters, control symbols and \'xx escapes. run hands each token to dispatch, which keeps the
 * current GroupState, pushes it on '{' and pops it on '}'. Characters are gathered into FRun while
 * their look stays the same, and flush inserts them through one QTextCursor; flush must run before
 * each block break and at the end. Colour table entries are collected into FColors, and their
 * indices are resolved only when a run's format is built.
 */
#include "platform/rtf/RtfReader.h"

#include "platform/codepage/Codepage.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <limits>

namespace vimo {

namespace {

// Limits that keep a hostile control word cheap: RTF words have at most 32 letters and
// parameters fit in 16 bits, so longer ones are read to their end but not kept.
constexpr int kMaxWordLetters = 32;
// Digits after the tenth are read but not added, so the value stays far inside qint64 before
// readParameter clamps it to int.
constexpr int kMaxParamDigits = 10;
// Bounds for \fs in half points: 2 is 1 pt and 800 is 400 pt, so \fs24 gives 12 pt.
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 800;
constexpr qreal kDefaultTabStopPixels = 48;  // half an inch at 96 dots per inch

// Text writes to the document, ColorTable collects colours, and Skip drops everything; a group
// inherits its parent's destination, so a skipped group's inner groups are skipped too.
enum class Destination { Text, ColorTable, Skip };

// Formatting that a group inherits from its parent and that ends with the group.
struct GroupState {
    Destination destination = Destination::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;  // \v: text that is not shown
    int halfPoints = 0;  // 0: the document's own size
    int color = 0;       // colour table indices; 0 is the automatic colour
    int highlight = 0;
    int unicodeSkip = 1;  // replacement characters that follow each \uN
    Qt::Alignment align = Qt::AlignLeft;

    // Compares only what charFormat uses; hidden text never reaches a run, and alignment belongs
    // to the block, so neither needs to split a run.
    bool sameLook(const GroupState &other) const
    {
        return bold == other.bold && italic == other.italic && underline == other.underline
               && strike == other.strike && halfPoints == other.halfPoints
               && color == other.color && highlight == other.highlight;
    }
    void plain()
    {
        const GroupState defaults;
        bold = italic = underline = strike = hidden = false;
        halfPoints = defaults.halfPoints;
        color = highlight = 0;
    }
};

// Char and Hex carry ch, Word carries word and an optional param, Symbol carries ch (null for a
// broken \'), and a default Token is End.
struct Token {
    enum Kind { End, Char, Word, Symbol, Hex, Open, Close };
    Token() = default;
    Token(Kind k, QChar c = QChar()) : kind(k), ch(c) {}

    Kind kind = End;
    QChar ch;
    QString word;
    bool hasParam = false;
    int param = 0;
};

// Groups whose content is never shown: tables, document properties, pictures and objects,
// field instructions, headers and footers, and the like.
const QSet<QString> &SkippedDestinations()
{
    // Built once on first call; lookups match the word exactly, case included.
    static const QSet<QString> words = {
        QStringLiteral("fonttbl"),    QStringLiteral("stylesheet"), QStringLiteral("info"),
        QStringLiteral("pict"),       QStringLiteral("object"),     QStringLiteral("objdata"),
        QStringLiteral("fldinst"),    QStringLiteral("header"),     QStringLiteral("headerl"),
        QStringLiteral("headerr"),    QStringLiteral("headerf"),    QStringLiteral("footer"),
        QStringLiteral("footerl"),    QStringLiteral("footerr"),    QStringLiteral("footerf"),
        QStringLiteral("footnote"),   QStringLiteral("annotation"), QStringLiteral("listtable"),
        QStringLiteral("listoverridetable"), QStringLiteral("rsidtbl"), QStringLiteral("revtbl"),
        QStringLiteral("filetbl"),    QStringLiteral("themedata"),  QStringLiteral("colorschememapping"),
        QStringLiteral("datastore"),  QStringLiteral("latentstyles"), QStringLiteral("xmlnstbl"),
        QStringLiteral("generator"),  QStringLiteral("shp"),        QStringLiteral("shpinst"),
        QStringLiteral("nonshppict"), QStringLiteral("pn"),         QStringLiteral("template"),
        QStringLiteral("bkmkstart"),  QStringLiteral("bkmkend"),    QStringLiteral("private"),
    };
    return words;
}

// Every underline style shows as a plain underline.
const QSet<QString> &UnderlineWords()
{
    static const QSet<QString> words = {
        QStringLiteral("ul"),      QStringLiteral("uld"),     QStringLiteral("uldb"),
        QStringLiteral("ulw"),     QStringLiteral("uldash"),  QStringLiteral("uldashd"),
        QStringLiteral("uldashdd"), QStringLiteral("ulwave"), QStringLiteral("ulhwave"),
        QStringLiteral("ulth"),    QStringLiteral("ulthd"),   QStringLiteral("ulldash"),
    };
    return words;
}

// Windows-1252 for the bytes 128..255 that \'xx writes.
QChar AnsiChar(uchar byte)
{
    // Filled on first call by decoding each byte 128..255 through toUnicode; bytes below 128 map
    // to themselves.
    static const std::array<QChar, 128> upper = []() {
        std::array<QChar, 128> table{};
        for (int b = 0; b < 128; ++b)
            table[b] = toUnicode(QByteArray(1, static_cast<char>(b + 128)), kAnsiCodepage).at(0);
        return table;
    }();
    return byte < 128 ? QChar(byte) : upper[byte - 128];
}

// Returns -1 for a character that is not a hexadecimal digit, so one call serves as both the test
// and the value.
int HexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool IsAsciiLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

class Parser {
public:
    Parser(const QString &text, QTextDocument &document) : FText(text), FCursor(&document) {}

    void run();

private:
    Token next();
    Token controlSequence();
    void readParameter(Token &token);
    void dispatch(const Token &token);
    void controlWord(const Token &token);
    bool formatWord(const QString &word, bool on, int param);
    bool textWord(const QString &word);
    void controlSymbol(QChar c);
    void openGroup();
    void closeGroup();
    void emitChar(QChar c);
    void endParagraph();
    void setAlignment(Qt::Alignment align);
    void setColorPart(int &part, int value);
    void flush();
    QColor colorAt(int index) const;
    QTextCharFormat charFormat(const GroupState &state) const;

    // A reference, so the text must outlive the parser; read() builds the parser as a temporary
    // for this reason.
    const QString &FText;
    qsizetype FPos = 0;
    QTextCursor FCursor;
    GroupState FState;
    QList<GroupState> FStack;
    int FUnkeptDepth = 0;  // groups opened beyond kMaxGroupDepth
    int FPendingSkip = 0;
    // Characters that share FRunState's look and wait to be inserted together.
    QString FRun;
    GroupState FRunState;
    QList<QColor> FColors;  // an invalid colour is the automatic one
    // Components of the colour table entry being read; each ';' resets them.
    int FRed = 0, FGreen = 0, FBlue = 0;
    // Tells an entry with no components, which stands for the automatic colour, apart from black.
    bool FColorGiven = false;
};

void Parser::run()
{
    // One edit for the whole text: the document's layout, and the cursor's place on its line,
    // are worked out once at the end. Outside an edit every insertion lays its paragraph out
    // again, which makes a paragraph of many formatting runs cost the square of its runs.
    FCursor.beginEditBlock();
    for (Token token = next(); token.kind != Token::End; token = next()) {
        // A brace cancels pending replacements, so the skip never crosses a group boundary.
        if (token.kind == Token::Open || token.kind == Token::Close) {
            FPendingSkip = 0;
        } else if (FPendingSkip > 0) {
            --FPendingSkip;  // a replacement for the Unicode character just written
            continue;
        }
        dispatch(token);
    }
    // The last run has no following change of look or paragraph to push it out.
    flush();
    FCursor.endEditBlock();
}

Token Parser::next()
{
    while (FPos < FText.size()) {
        const QChar c = FText.at(FPos++);
        switch (c.unicode()) {
        case '{': return {Token::Open};
        case '}': return {Token::Close};
        case '\\': return controlSequence();
        case '\r':
        case '\n':
        case 0: continue;  // line breaks of the file are not text
        // Every other character, blanks included, is text.
        default: return {Token::Char, c};
        }
    }
    return {};
}

Token Parser::controlSequence()
{
    // A backslash at the very end yields End, which stops run.
    if (FPos >= FText.size())
        return {};
    const QChar first = FText.at(FPos);
    if (!IsAsciiLetter(first)) {
        ++FPos;
        if (first != QLatin1Char('\''))
            return {Token::Symbol, first};
        // A broken escape (a digit missing or not hexadecimal) shows nothing and takes with it
        // the digits it has.
        int value = 0;
        int digits = 0;
        // Reads at most two hex digits: \'e9 gives 14*16+9 = 233, which AnsiChar maps.
        while (digits < 2 && FPos < FText.size() && HexValue(FText.at(FPos)) >= 0) {
            value = value * 16 + HexValue(FText.at(FPos++));
            ++digits;
        }
        if (digits < 2)
            return {Token::Symbol};
        return {Token::Hex, AnsiChar(static_cast<uchar>(value))};
    }
    Token token{Token::Word};
    while (FPos < FText.size() && IsAsciiLetter(FText.at(FPos))) {
        if (token.word.size() < kMaxWordLetters)
            token.word += FText.at(FPos);
        ++FPos;
    }
    readParameter(token);
    if (FPos < FText.size() && FText.at(FPos) == QLatin1Char(' '))
        ++FPos;  // the blank that ends a control word belongs to it
    return token;
}

void Parser::readParameter(Token &token)
{
    const bool negative = FPos < FText.size() && FText.at(FPos) == QLatin1Char('-');
    qsizetype p = negative ? FPos + 1 : FPos;
    qint64 value = 0;
    int digits = 0;
    // isDigit also accepts non-ASCII digits, so only code points below 128 count.
    while (p < FText.size() && FText.at(p).isDigit() && FText.at(p).unicode() < 128) {
        if (digits++ < kMaxParamDigits)
            value = value * 10 + (FText.at(p).unicode() - '0');
        ++p;
    }
    // A '-' with no digits after it leaves FPos before the '-', so it is read later as text.
    if (digits == 0)
        return;
    FPos = p;
    // \fs99999999999 is clamped here to 2147483647 and then by \fs's own range to 800; the negated
    // maximum still fits in int.
    value = std::min<qint64>(value, std::numeric_limits<int>::max());
    token.hasParam = true;
    token.param = static_cast<int>(negative ? -value : value);
}

void Parser::dispatch(const Token &token)
{
    switch (token.kind) {
    case Token::Open: openGroup(); break;
    case Token::Close: closeGroup(); break;
    case Token::Char:
    case Token::Hex: emitChar(token.ch); break;
    case Token::Symbol: controlSymbol(token.ch); break;
    case Token::Word: controlWord(token); break;
    case Token::End: break;
    }
}

void Parser::openGroup()
{
    // Beyond the depth no state is saved; the matching '}' only lowers the count, so formatting
    // set in such groups lasts until the deepest kept group closes.
    if (FStack.size() >= RtfReader::kMaxGroupDepth) {
        ++FUnkeptDepth;
        return;
    }
    FStack.append(FState);
}

void Parser::closeGroup()
{
    if (FUnkeptDepth > 0) {
        --FUnkeptDepth;
        return;
    }
    if (FStack.isEmpty())
        return;  // a stray brace of a damaged document
    // Restoring the saved state is how formatting and destinations end with their group.
    FState = FStack.takeLast();
}

void Parser::controlSymbol(QChar c)
{
    switch (c.unicode()) {
    // Everything up to the close of this group is dropped, even a word this reader knows, such as
    // a field instruction.
    case '*': FState.destination = Destination::Skip; break;
    case '~': emitChar(QChar(0x00A0)); break;
    case '_': emitChar(QChar(0x2011)); break;
    case '{':
    case '}':
    case '\\': emitChar(c); break;
    default: break;  // optional hyphens, index marks, a broken \'
    }
}

void Parser::controlWord(const Token &token)
{
    const QString &word = token.word;
    if (word == QLatin1String("bin")) {
        // \bin's data would otherwise be read as tokens; the count is clamped so a negative or too
        // large parameter moves neither before FPos nor past the end.
        FPos += std::clamp<qsizetype>(token.param, 0, FText.size() - FPos);
        return;
    }
    if (SkippedDestinations().contains(word)) {
        FState.destination = Destination::Skip;
        return;
    }
    if (word == QLatin1String("colortbl")) {
        // Only a text group turns into a colour table, so a table inside a skipped group stays
        // skipped.
        if (FState.destination == Destination::Text)
            FState.destination = Destination::ColorTable;
        return;
    }
    if (word == QLatin1String("u")) {
        // Writers put code points above 32767 as negative numbers; anything outside 16 bits is
        // damage and shows nothing.
        if (token.param >= -32768 && token.param <= 65535)
            emitChar(QChar(static_cast<ushort>(token.param < 0 ? token.param + 65536 : token.param)));
        // Set even when nothing was written, so the replacement characters are still dropped.
        FPendingSkip = FState.unicodeSkip;
        return;
    }
    if (word == QLatin1String("uc")) {
        // A negative count acts as zero; the count belongs to the group and is restored when it
        // closes.
        FState.unicodeSkip = std::max(0, token.param);
        return;
    }
    if (FState.destination == Destination::ColorTable) {
        if (word == QLatin1String("red")) setColorPart(FRed, token.param);
        else if (word == QLatin1String("green")) setColorPart(FGreen, token.param);
        else if (word == QLatin1String("blue")) setColorPart(FBlue, token.param);
        // Formatting words inside the colour table are ignored.
        return;
    }
    // A word without a parameter or with a non-zero one turns its property on; \b0 turns bold off.
    const bool on = !token.hasParam || token.param != 0;
    if (!formatWord(word, on, token.param))
        textWord(word);
}

// Character and paragraph formatting; false when the word is none of these.
bool Parser::formatWord(const QString &word, bool on, int param)
{
    if (word == QLatin1String("b")) FState.bold = on;
    else if (word == QLatin1String("i")) FState.italic = on;
    else if (word == QLatin1String("strike")) FState.strike = on;
    else if (word == QLatin1String("v")) FState.hidden = on;
    else if (word == QLatin1String("ulnone")) FState.underline = false;
    else if (UnderlineWords().contains(word)) FState.underline = on;
    else if (word == QLatin1String("fs")) FState.halfPoints = std::clamp(param, kMinHalfPoints, kMaxHalfPoints);
    else if (word == QLatin1String("cf")) FState.color = param;
    else if (word == QLatin1String("highlight") || word == QLatin1String("cb")) FState.highlight = param;
    else if (word == QLatin1String("plain")) FState.plain();
    else if (word == QLatin1String("pard")) setAlignment(Qt::AlignLeft);
    else if (word == QLatin1String("ql")) setAlignment(Qt::AlignLeft);
    else if (word == QLatin1String("qc")) setAlignment(Qt::AlignHCenter);
    else if (word == QLatin1String("qr")) setAlignment(Qt::AlignRight);
    else if (word == QLatin1String("qj")) setAlignment(Qt::AlignJustify);
    else return false;
    return true;
}

// Words that stand for text; false for words this reader does not know.
bool Parser::textWord(const QString &word)
{
    static const QList<std::pair<QString, QChar>> symbols = {
        {QStringLiteral("line"), QChar::LineSeparator}, {QStringLiteral("tab"), QChar('\t')},
        {QStringLiteral("cell"), QChar('\t')},          {QStringLiteral("emdash"), QChar(0x2014)},
        {QStringLiteral("endash"), QChar(0x2013)},      {QStringLiteral("bullet"), QChar(0x2022)},
        {QStringLiteral("lquote"), QChar(0x2018)},      {QStringLiteral("rquote"), QChar(0x2019)},
        {QStringLiteral("ldblquote"), QChar(0x201C)},   {QStringLiteral("rdblquote"), QChar(0x201D)},
        {QStringLiteral("emspace"), QChar(0x2003)},     {QStringLiteral("enspace"), QChar(0x2002)},
    };
    // Table rows, pages and sections end a paragraph, and \cell becomes a tab, so a table reads as
    // tab-separated lines.
    if (word == QLatin1String("par") || word == QLatin1String("row")
        || word == QLatin1String("page") || word == QLatin1String("sect")) {
        endParagraph();
        return true;
    }
    // A linear search over twelve pairs; a word not found is ignored.
    for (const auto &[name, ch] : symbols)
        if (word == name) {
            emitChar(ch);
            return true;
        }
    return false;
}

void Parser::setColorPart(int &part, int value)
{
    // Values outside 0..255 are clamped, and any component marks the entry as given.
    part = std::clamp(value, 0, 255);
    FColorGiven = true;
}

void Parser::emitChar(QChar c)
{
    // Each ';' ends a table entry: "{\colortbl;\red255\green0\blue0;}" gives [automatic, red], so
    // \cf1 is red while index 0 stays automatic.
    if (FState.destination == Destination::ColorTable && c == QLatin1Char(';')) {
        FColors.append(FColorGiven ? QColor(FRed, FGreen, FBlue) : QColor());
        FRed = FGreen = FBlue = 0;
        FColorGiven = false;
    }
    // The colour table's ';', text of skipped groups, hidden text and the null of a broken escape
    // stop here.
    if (FState.destination != Destination::Text || FState.hidden || c.isNull())
        return;
    // A change of look ends the run, so each run becomes one insertText call.
    if (!FRun.isEmpty() && !FRunState.sameLook(FState))
        flush();
    // A new run takes the look of its first character.
    if (FRun.isEmpty())
        FRunState = FState;
    FRun += c;
}

void Parser::endParagraph()
{
    if (FState.destination != Destination::Text)
        return;
    // Pending text must go into the paragraph that is ending.
    flush();
    // The new block copies the current block format, so alignment carries on, and takes the
    // current character format, so an empty paragraph gets the current size.
    FCursor.insertBlock(FCursor.blockFormat(), charFormat(FState));
}

void Parser::setAlignment(Qt::Alignment align)
{
    // Kept in the group state even inside a skipped group, but only a text group changes the block
    // the cursor is in.
    FState.align = align;
    if (FState.destination != Destination::Text)
        return;
    QTextBlockFormat format = FCursor.blockFormat();
    format.setAlignment(align);
    FCursor.setBlockFormat(format);
}

void Parser::flush()
{
    if (FRun.isEmpty())
        return;
    FCursor.insertText(FRun, charFormat(FRunState));
    FRun.clear();
}

QColor Parser::colorAt(int index) const
{
    // Index 0, negative indices and indices past the table give an invalid colour, and charFormat
    // then leaves that colour unset.
    return index > 0 && index < FColors.size() ? FColors.at(index) : QColor();
}

QTextCharFormat Parser::charFormat(const GroupState &state) const
{
    QTextCharFormat format;
    // Weight, italic, underline and strike-out are always set, so a run does not take them from
    // the cursor's previous format.
    format.setFontWeight(state.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(state.italic);
    format.setFontUnderline(state.underline);
    format.setFontStrikeOut(state.strike);
    if (state.halfPoints > 0)
        format.setFontPointSize(state.halfPoints / 2.0);
    if (const QColor color = colorAt(state.color); color.isValid())
        format.setForeground(color);
    if (const QColor color = colorAt(state.highlight); color.isValid())
        format.setBackground(color);
    return format;
}

}  // namespace

bool RtfReader::isRtf(const QString &text)
{
    // Leading blanks are ignored; the header must match in this case.
    return text.trimmed().startsWith(QLatin1String("{\\rtf"));
}

void RtfReader::read(const QString &text, QTextDocument &document)
{
    // Cleared first, so plain and RTF text alike replace the old content.
    document.clear();
    if (!isRtf(text)) {
        document.setPlainText(text);
        return;
    }
    // Word processors put tab stops every half inch unless told otherwise.
    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(kDefaultTabStopPixels);
    document.setDefaultTextOption(option);
    const bool undo = document.isUndoRedoEnabled();
    // Turned off while parsing so the insertions are not recorded as undo steps; the earlier
    // setting is restored afterwards.
    document.setUndoRedoEnabled(false);
    Parser(text, document).run();
    document.setUndoRedoEnabled(undo);
}

}  // namespace vimo

/*
 * Reads a filter condition once into a tree and then tests rows against it. The lexer hands out
 * one token at a time, and the parser reads it by recursive descent with a single token of
 * lookahead. While parsing, field names are resolved to positions through the caller's resolver,
 * and literals are stored in the tree's constant list. Testing walks the tree for each row;
 * comparisons first convert a text literal to the type of the value on the other side. Any
 * unreadable text throws DataSetError with a character position counted from 1, and a blank text
 * builds no tree, so every row matches.
 */
#include "platform/dataset/DataSetFilter.h"

#include "platform/core/Format.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <optional>
#include <vector>

namespace vimo {

namespace {

enum class TokenKind { Name, Text, Number, Symbol, End };

// One lexeme. Position is the index of its first character; an End token carries the text's size,
// so an error there points just past the last character.
struct Token {
    TokenKind kind = TokenKind::End;
    QString text;
    qsizetype position = 0;
    bool bracketed = false;  // [and] is a field called "and", never a keyword
};

bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

[[noreturn]] void failAt(const QString &text, qsizetype position, const QString &why)
{
    // Positions are counted from 1 for the reader, so a fault at index 0 is reported as character
    // 1.
    throw DataSetError(Format("Filtret \"%s\" kan inte läsas vid tecken %d: %s", text,
                              qlonglong(position) + 1, why));
}

// Splits the filter text into names, texts, numbers and operator symbols, one at a time as the
// parser asks, so that a long text is not held a second time as a list of tokens.
class Lexer {
public:
    explicit Lexer(const QString &text) : FText(text), FSize(text.size()) {}

    Token next()
    {
        while (FPos < FSize && FText.at(FPos).isSpace())
            ++FPos;
        Token token;
        token.position = FPos;
        // Past the end after the blanks are skipped: the token stays End, which the parser takes
        // as the end of input.
        if (FPos >= FSize)
            return token;
        const QChar c = FText.at(FPos);
        // A '-' starts a number only when a digit follows at once. "-5" is one Number token, while
        // "- 5" fails in readSymbol, because no symbol begins with '-'.
        if (isNameStart(c))
            readName(token);
        else if (c == u'[')
            readBracketedName(token);
        else if (c == u'\'')
            readText(token);
        else if (c.isDigit() || (c == u'-' && FPos + 1 < FSize && FText.at(FPos + 1).isDigit()))
            readNumber(token);
        else
            readSymbol(token);
        return token;
    }

private:
    void readName(Token &token)
    {
        token.kind = TokenKind::Name;
        const qsizetype start = FPos;
        while (FPos < FSize && isNameChar(FText.at(FPos)))
            ++FPos;
        token.text = FText.mid(start, FPos - start);
    }

    void readBracketedName(Token &token)
    {
        token.kind = TokenKind::Name;
        token.bracketed = true;
        // The name is everything up to the first ']', blanks included, so "[Long name]" gives
        // "Long name". A bracketed name can never contain ']'.
        const qsizetype close = FText.indexOf(u']', FPos + 1);
        if (close < 0)
            failAt(FText, FPos, QStringLiteral("] saknas"));
        token.text = FText.mid(FPos + 1, close - FPos - 1);
        FPos = close + 1;
    }

    // '' inside a text stands for one quote.
    void readText(Token &token)
    {
        token.kind = TokenKind::Text;
        ++FPos;
        for (;;) {
            const qsizetype quote = FText.indexOf(u'\'', FPos);
            // The error points at the opening quote, not at the end of the text.
            if (quote < 0)
                failAt(FText, token.position, QStringLiteral("texten saknar avslutande '"));
            token.text += QStringView(FText).mid(FPos, quote - FPos);
            FPos = quote + 1;
            // A quote followed at once by another is a literal quote: 'it''s' is read as it's. A
            // single quote ends the text.
            if (FPos < FSize && FText.at(FPos) == u'\'') {
                token.text += u'\'';
                ++FPos;
                continue;
            }
            return;
        }
    }

    void readNumber(Token &token)
    {
        token.kind = TokenKind::Number;
        // The first character, a digit or a leading '-', is taken unchecked. After it come digits
        // and dots in any mix, so "1.2.3" is one token, which Parser::operand rejects when it
        // fails to convert.
        const qsizetype start = FPos++;
        while (FPos < FSize && (FText.at(FPos).isDigit() || FText.at(FPos) == u'.'))
            ++FPos;
        token.text = FText.mid(start, FPos - start);
    }

    void readSymbol(Token &token)
    {
        token.kind = TokenKind::Symbol;
        static const QStringList twoChar{QStringLiteral("<>"), QStringLiteral("<="),
                                         QStringLiteral(">=")};
        // Two-character symbols are tried first, so "<=" is not read as "<" followed by "=". At
        // the last character, mid returns a single character and the pair test fails.
        const QString pair = FText.mid(FPos, 2);
        const QChar c = FText.at(FPos);
        if (twoChar.contains(pair)) {
            token.text = pair;
            FPos += 2;
        } else if (QStringLiteral("=<>()").contains(c)) {
            token.text = c;
            ++FPos;
        } else {
            failAt(FText, FPos, Format("okänt tecken '%s'", QString(c)));
        }
    }

    const QString &FText;
    const qsizetype FSize;
    qsizetype FPos = 0;
};

bool isNumeric(const QVariant &value)
{
    // Bool is deliberately absent: Booleans take their own branch in compareValues rather than
    // comparing as numbers.
    switch (value.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &value) { return value.metaType().id() == QMetaType::QString; }

// A text literal read as the type of the value it is compared with, where it reads as one.
QVariant asTypeOf(const QVariant &text, const QVariant &other)
{
    if (isNumeric(other)) {
        bool ok = false;
        // Surrounding blanks are ignored: ' 12 ' against an int field becomes 12.0. Text that does
        // not parse is returned unchanged and is compared as it stands.
        const double number = text.toString().trimmed().toDouble(&ok);
        return ok ? QVariant(number) : text;
    }
    if (other.metaType().id() == QMetaType::QDate) {
        const QDate date = QDate::fromString(text.toString().trimmed(), Qt::ISODate);
        return date.isValid() ? QVariant(date) : text;
    }
    if (other.metaType().id() == QMetaType::QDateTime) {
        QDateTime stamp = QDateTime::fromString(text.toString().trimmed(), Qt::ISODate);
        // The literal takes the field value's time spec, so its wall-clock time is read in the
        // same spec as the value it is compared with.
        stamp.setTimeSpec(other.toDateTime().timeSpec());
        return stamp.isValid() ? QVariant(stamp) : text;
    }
    if (other.metaType().id() == QMetaType::QTime) {
        const QTime time = QTime::fromString(text.toString().trimmed(), Qt::ISODate);
        return time.isValid() ? QVariant(time) : text;
    }
    return text;
}

// <0, 0, >0, or nothing when the two cannot be ordered.
std::optional<int> compareValues(QVariant left, QVariant right)
{
    // Only a text literal facing a non-text value is converted; two texts stay texts. A Bool on
    // the other side is not handled by asTypeOf, so 'true' against a Boolean field stays text and
    // falls into the unordered Bool case below.
    if (isText(left) && !isText(right))
        left = asTypeOf(left, right);
    else if (isText(right) && !isText(left))
        right = asTypeOf(right, left);
    // All numeric types compare as doubles. Int 3 against the literal '3.0' gives 3.0 against 3.0,
    // which is 0.
    if (isNumeric(left) && isNumeric(right)) {
        const double a = left.toDouble();
        const double b = right.toDouble();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    if (left.metaType().id() == QMetaType::Bool || right.metaType().id() == QMetaType::Bool) {
        // A Bool only orders against another Bool. Done = 1 is unordered, so Done = 1 is false and
        // Done <> 1 is true.
        if (left.metaType().id() != right.metaType().id())
            return std::nullopt;
        return int(left.toBool()) - int(right.toBool());
    }
    if (isText(left) && isText(right))
        return left.toString().compare(right.toString(), Qt::CaseSensitive);
    // Anything else, such as two dates or a date against unconvertible text, is left to
    // QVariant::compare. An unordered result becomes nullopt.
    const QPartialOrdering order = QVariant::compare(left, right);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    if (order == QPartialOrdering::Equivalent)
        return 0;
    return std::nullopt;
}

}  // namespace

// A chain of the same operator is one node with a term per child, so neither its length nor
// the order it was written in gives the tree depth; only brackets and "not" do, and the parser
// bounds those. Testing and destroying recurse no deeper than the tree.
struct DataSetFilter::Node {
    enum class Kind : quint8 { Value, IsNull, IsNotNull, Compare, Not, And, Or };
    // The enumerators follow the order of the symbol list in comparisonOp, which casts a list
    // index straight to Op; reordering either side changes what each operator means.
    enum class Op : quint8 { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };

    // A field by its position, or a constant by its place in the tree's list; neither is the
    // literal null. Constants live apart so that a node stays small in a long chain.
    struct Operand {
        // Both set to -1 is how the literal null is represented.
        int field = -1;
        int constant = -1;
    };

    Kind kind = Kind::Value;
    Op op = Op::Equal;
    Operand left;
    Operand right;
    std::vector<Node> children;  // And, Or: the terms; Not: the one it negates
};

// Owns the root and the constants that its operands index. The parser fills the constants while it
// builds the root, so the two belong together.
struct DataSetFilter::Tree {
    Node root;
    std::vector<QVariant> constants;

    QVariant value(const Node::Operand &operand, const DataRow &row) const
    {
        if (operand.field >= 0)
            return row.value(operand.field);
        // An operand that is neither field nor constant is the null literal and yields a null
        // QVariant.
        return operand.constant >= 0 ? constants[size_t(operand.constant)] : QVariant();
    }

    bool test(const Node &node, const DataRow &row) const
    {
        switch (node.kind) {
        case Node::Kind::And:
            // And and Or stop at the first term that decides the result, so later terms are not
            // evaluated.
            for (const Node &term : node.children)
                if (!test(term, row))
                    return false;
            return true;
        case Node::Kind::Or:
            for (const Node &term : node.children)
                if (test(term, row))
                    return true;
            return false;
        case Node::Kind::Not: return !test(node.children.front(), row);
        case Node::Kind::IsNull: return value(node.left, row).isNull();
        case Node::Kind::IsNotNull: return !value(node.left, row).isNull();
        case Node::Kind::Compare: return compare(node, row);
        // A lone operand counts as its truth value; a null field gives false.
        case Node::Kind::Value: return value(node.left, row).toBool();
        }
        // Reached only for a kind outside the enumeration.
        return false;
    }

    bool compare(const Node &node, const DataRow &row) const
    {
        const QVariant a = value(node.left, row);
        const QVariant b = value(node.right, row);
        // A null on either side makes every operator false, <> included. Equality with the null
        // literal never gets here, because the parser turns it into IsNull or IsNotNull.
        if (a.isNull() || b.isNull())
            return false;
        const std::optional<int> order = compareValues(a, b);
        if (!order)
            return node.op == Node::Op::NotEqual;
        switch (node.op) {
        case Node::Op::Equal: return *order == 0;
        case Node::Op::NotEqual: return *order != 0;
        case Node::Op::Less: return *order < 0;
        case Node::Op::Greater: return *order > 0;
        case Node::Op::LessOrEqual: return *order <= 0;
        case Node::Op::GreaterOrEqual: return *order >= 0;
        }
        return false;
    }
};

namespace {

using Node = DataSetFilter::Node;

std::optional<Node::Op> comparisonOp(const Token &token)
{
    static const QStringList symbols{"=", "<>", "<", ">", "<=", ">="};
    // Names, texts and numbers are never operators, even when their text matches a symbol.
    const int index = token.kind == TokenKind::Symbol ? int(symbols.indexOf(token.text)) : -1;
    if (index < 0)
        return std::nullopt;
    return Node::Op(index);
}

// Recursive descent over: or-chain of and-chains of (not) comparisons. Only brackets and "not"
// recurse; the chains are read in a loop.
class Parser {
public:
    // FToken is primed from FLexer in the initialiser list, which works only because FLexer is
    // declared before FToken. The text must outlive the parser, because the lexer keeps a
    // reference to it.
    Parser(const QString &text, const DataSetFilter::FieldResolver &resolve,
           std::vector<QVariant> &constants)
        : FText(text), FLexer(text), FResolve(resolve), FConstants(constants), FToken(FLexer.next())
    {
    }

    Node parse()
    {
        Node root = orExpr();
        // Anything left over, such as a stray ")" or a second operand, ends the parse with an
        // error.
        if (peek().kind != TokenKind::End)
            fail(QStringLiteral("oväntat slut på villkoret"));
        return root;
    }

private:
    const Token &peek() const { return FToken; }
    Token take()
    {
        // The current token is moved out and the next one read in its place; references obtained
        // from peek point at the new token after this call.
        Token token = std::move(FToken);
        FToken = FLexer.next();
        return token;
    }
    [[noreturn]] void fail(const QString &why) const { failAt(FText, peek().position, why); }

    bool isKeyword(const char *word) const
    {
        // Keywords match in any case, but a bracketed name never does, so [not] and [and] resolve
        // as fields.
        return peek().kind == TokenKind::Name && !peek().bracketed
               && peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const char *symbol) const
    {
        return peek().kind == TokenKind::Symbol && peek().text == QLatin1String(symbol);
    }

    static Node unary(Node::Kind kind, Node::Operand operand)
    {
        Node node;
        node.kind = kind;
        node.left = operand;
        return node;
    }

    // term (keyword term)*, as one node of the given kind when there is more than one term.
    Node chain(Node::Kind kind, const char *keyword, Node (Parser::*term)())
    {
        Node first = (this->*term)();
        // A single term is returned as it is, with no one-child And or Or around it.
        if (!isKeyword(keyword))
            return first;
        Node node;
        node.kind = kind;
        node.children.push_back(std::move(first));
        // "a or b and c" becomes Or[a, And[b, c]], and "a and b and c" becomes one And node with
        // three children, read in this loop rather than by recursion.
        while (isKeyword(keyword)) {
            take();
            node.children.push_back((this->*term)());
        }
        node.children.shrink_to_fit();
        return node;
    }

    Node orExpr() { return chain(Node::Kind::Or, "or", &Parser::andExpr); }
    Node andExpr() { return chain(Node::Kind::And, "and", &Parser::notExpr); }

    Node notExpr()
    {
        if (!isKeyword("not"))
            return comparison();
        take();
        // "not" and brackets share one depth counter, so at most 200 of them may be nested
        // together.
        if (++FDepth > kMaxDepth)
            fail(QStringLiteral("för många \"not\" i rad"));
        Node node;
        node.kind = Node::Kind::Not;
        node.children.push_back(notExpr());
        --FDepth;
        return node;
    }

    Node comparison()
    {
        if (isSymbol("(")) {
            if (++FDepth > kMaxDepth)
                fail(QStringLiteral("för många parenteser i varandra"));
            take();
            Node inner = orExpr();
            // The depth is given back once the inner expression is read, so sibling brackets do
            // not add up; only nesting counts.
            --FDepth;
            if (!isSymbol(")"))
                fail(QStringLiteral(") saknas"));
            take();
            return inner;
        }
        const Node::Operand left = operand();
        // "x is null" and "x is not null". Any other word after "is" fails.
        if (isKeyword("is")) {
            take();
            Node::Kind kind = Node::Kind::IsNull;
            if (isKeyword("not")) {
                take();
                kind = Node::Kind::IsNotNull;
            }
            if (!isKeyword("null"))
                fail(QStringLiteral("null väntades"));
            take();
            return unary(kind, left);
        }
        const std::optional<Node::Op> op = comparisonOp(peek());
        // A lone operand, e.g. "not Done", tests the value's truth.
        if (!op)
            return unary(Node::Kind::Value, left);  // a Boolean field or constant on its own
        take();
        const Node::Operand right = operand();
        const bool nullLiteral = right.field < 0 && right.constant < 0;
        // "= null" and "<> null" become null tests. Other operators against null, e.g. "< null",
        // stay comparisons, which are always false at test time.
        if (nullLiteral && (*op == Node::Op::Equal || *op == Node::Op::NotEqual))
            return unary(*op == Node::Op::Equal ? Node::Kind::IsNull : Node::Kind::IsNotNull, left);
        Node node = unary(Node::Kind::Compare, left);
        node.op = *op;
        node.right = right;
        return node;
    }

    Node::Operand operand()
    {
        Node::Operand result;
        // token refers to FToken itself, which take() at the end moves out, so it must not be used
        // after that call.
        const Token &token = peek();
        if (token.kind == TokenKind::Text) {
            result.constant = addConstant(token.text);
        } else if (token.kind == TokenKind::Number) {
            bool ok = false;
            // Numbers are always stored as double, whatever their digits.
            const double number = token.text.toDouble(&ok);
            if (!ok)
                fail(Format("ogiltigt tal %s", token.text));
            result.constant = addConstant(number);
        } else if (isKeyword("null")) {
            // neither field nor constant
        } else if (isKeyword("true") || isKeyword("false")) {
            result.constant =
                addConstant(token.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
        } else if (token.kind == TokenKind::Name) {
            result.field = FResolve(token.text);
            // The resolver's -1 means that no such field exists.
            if (result.field < 0)
                fail(Format("fältet %s finns inte", token.text));
        } else {
            fail(QStringLiteral("fält eller värde väntades"));
        }
        take();
        return result;
    }

    int addConstant(const QVariant &value)
    {
        FConstants.push_back(value);
        // The index into the tree's constant list, which the operand keeps instead of the value.
        return int(FConstants.size() - 1);
    }

    const QString &FText;
    Lexer FLexer;
    const DataSetFilter::FieldResolver &FResolve;
    std::vector<QVariant> &FConstants;
    Token FToken;
    int FDepth = 0;
    // Bounds the recursion of notExpr and comparison, and so the depth of the tree that testing
    // and destruction recurse through.
    static constexpr int kMaxDepth = 200;
};

}  // namespace

DataSetFilter::DataSetFilter(const QString &text, const FieldResolver &resolveField)
{
    // Looked at in place: a long filter is not copied only to find that it is not blank.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
        return;
    // The tree is complete before FTree takes it. If parse throws, the unique_ptr frees the
    // partial tree and the exception leaves the constructor.
    auto tree = std::make_unique<Tree>();
    tree->root = Parser(text, resolveField, tree->constants).parse();
    FTree = std::move(tree);
}

// Defaulted here because Tree is only complete in this file; a unique_ptr to it cannot be
// destroyed or moved where Tree is incomplete.
DataSetFilter::~DataSetFilter() = default;
DataSetFilter::DataSetFilter(DataSetFilter &&) noexcept = default;
DataSetFilter &DataSetFilter::operator=(DataSetFilter &&) noexcept = default;

bool DataSetFilter::matches(const DataRow &row) const
{
    // No tree means a blank filter, which every row passes.
    return !FTree || FTree->test(FTree->root, row);
}

}  // namespace vimo

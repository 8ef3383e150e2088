#include "platform/dataset/DataSetFilter.h"

#include "platform/core/Format.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <optional>
#include <vector>

namespace vimo {

namespace {

enum class TokenKind { Name, Text, Number, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    QString text;
    int position = 0;
};

bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

[[noreturn]] void failAt(const QString &text, int position, const QString &why)
{
    throw DataSetError(Format("Filtret \"%s\" kan inte läsas vid tecken %d: %s", text,
                              position + 1, why));
}

// Splits the filter text into names, texts, numbers and operator symbols.
std::vector<Token> tokenize(const QString &text)
{
    std::vector<Token> tokens;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token token;
        token.position = i;
        if (isNameStart(c)) {
            token.kind = TokenKind::Name;
            while (i < n && isNameChar(text.at(i)))
                token.text += text.at(i++);
        } else if (c == u'[') {
            token.kind = TokenKind::Name;
            const int close = int(text.indexOf(u']', i + 1));
            if (close < 0)
                failAt(text, i, QStringLiteral("] saknas"));
            token.text = text.mid(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == u'\'') {
            token.kind = TokenKind::Text;
            ++i;
            for (;;) {
                if (i >= n)
                    failAt(text, token.position, QStringLiteral("texten saknar avslutande '"));
                if (text.at(i) == u'\'') {
                    if (i + 1 < n && text.at(i + 1) == u'\'') {
                        token.text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                token.text += text.at(i++);
            }
        } else if (c.isDigit() || (c == u'-' && i + 1 < n && text.at(i + 1).isDigit())) {
            token.kind = TokenKind::Number;
            token.text += text.at(i++);
            while (i < n && (text.at(i).isDigit() || text.at(i) == u'.'))
                token.text += text.at(i++);
        } else {
            token.kind = TokenKind::Symbol;
            static const QStringList twoChar{QStringLiteral("<>"), QStringLiteral("<="),
                                             QStringLiteral(">=")};
            const QString pair = text.mid(i, 2);
            if (twoChar.contains(pair)) {
                token.text = pair;
                i += 2;
            } else if (QStringLiteral("=<>()").contains(c)) {
                token.text = c;
                ++i;
            } else {
                failAt(text, i, Format("okänt tecken '%s'", QString(c)));
            }
        }
        tokens.push_back(token);
    }
    Token end;
    end.position = n;
    tokens.push_back(end);
    return tokens;
}

bool isNumeric(const QVariant &value)
{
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
        const double number = text.toString().trimmed().toDouble(&ok);
        return ok ? QVariant(number) : text;
    }
    if (other.metaType().id() == QMetaType::QDate) {
        const QDate date = QDate::fromString(text.toString().trimmed(), Qt::ISODate);
        return date.isValid() ? QVariant(date) : text;
    }
    if (other.metaType().id() == QMetaType::QDateTime) {
        QDateTime stamp = QDateTime::fromString(text.toString().trimmed(), Qt::ISODate);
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
    if (isText(left) && !isText(right))
        left = asTypeOf(left, right);
    else if (isText(right) && !isText(left))
        right = asTypeOf(right, left);
    if (isNumeric(left) && isNumeric(right)) {
        const double a = left.toDouble();
        const double b = right.toDouble();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    if (left.metaType().id() == QMetaType::Bool || right.metaType().id() == QMetaType::Bool) {
        if (left.metaType().id() != right.metaType().id())
            return std::nullopt;
        return int(left.toBool()) - int(right.toBool());
    }
    if (isText(left) && isText(right))
        return left.toString().compare(right.toString(), Qt::CaseSensitive);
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

struct DataSetFilter::Node {
    enum class Kind { Field, Constant, And, Or, Not, Compare, IsNull };
    Kind kind = Kind::Constant;
    int field = -1;
    QVariant constant;
    QString op;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;

    QVariant operand(const DataRow &row) const
    {
        return kind == Kind::Field ? row.value(field) : constant;
    }

    bool test(const DataRow &row) const
    {
        switch (kind) {
        case Kind::And: return left->test(row) && right->test(row);
        case Kind::Or: return left->test(row) || right->test(row);
        case Kind::Not: return !left->test(row);
        case Kind::IsNull: return left->operand(row).isNull() != (op == QLatin1String("not"));
        case Kind::Compare: return compare(row);
        case Kind::Field: return row.value(field).toBool();
        case Kind::Constant: return constant.toBool();
        }
        return false;
    }

    bool compare(const DataRow &row) const
    {
        const QVariant a = left->operand(row);
        const QVariant b = right->operand(row);
        if (a.isNull() || b.isNull())
            return false;
        const std::optional<int> order = compareValues(a, b);
        if (!order)
            return op == QLatin1String("<>");
        if (op == QLatin1String("=")) return *order == 0;
        if (op == QLatin1String("<>")) return *order != 0;
        if (op == QLatin1String("<")) return *order < 0;
        if (op == QLatin1String(">")) return *order > 0;
        if (op == QLatin1String("<=")) return *order <= 0;
        return *order >= 0;
    }
};

namespace {

using Node = DataSetFilter::Node;
using NodePtr = std::unique_ptr<Node>;

// Recursive descent over: or-expression of and-expressions of (not) comparisons.
class Parser {
public:
    Parser(const QString &text, const DataSetFilter::FieldResolver &resolve)
        : FText(text), FTokens(tokenize(text)), FResolve(resolve)
    {
    }

    NodePtr parse()
    {
        NodePtr root = orExpr();
        if (peek().kind != TokenKind::End)
            fail(QStringLiteral("oväntat slut på villkoret"));
        return root;
    }

private:
    const Token &peek() const { return FTokens[FPos]; }
    Token take() { return FTokens[FPos++]; }
    [[noreturn]] void fail(const QString &why) const { failAt(FText, peek().position, why); }

    bool isKeyword(const char *word) const
    {
        return peek().kind == TokenKind::Name && !FBracketed()
               && peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    // A bracketed name is never a keyword: [and] is a field called "and".
    bool FBracketed() const { return FText.at(peek().position) == u'['; }
    bool isSymbol(const char *symbol) const
    {
        return peek().kind == TokenKind::Symbol && peek().text == QLatin1String(symbol);
    }

    static NodePtr binary(Node::Kind kind, NodePtr left, NodePtr right, const QString &op = {})
    {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        node->op = op;
        return node;
    }

    NodePtr orExpr()
    {
        NodePtr node = andExpr();
        while (isKeyword("or")) {
            take();
            node = binary(Node::Kind::Or, std::move(node), andExpr());
        }
        return node;
    }

    NodePtr andExpr()
    {
        NodePtr node = notExpr();
        while (isKeyword("and")) {
            take();
            node = binary(Node::Kind::And, std::move(node), notExpr());
        }
        return node;
    }

    NodePtr notExpr()
    {
        if (isKeyword("not")) {
            take();
            if (++FDepth > kMaxDepth)
                fail(QStringLiteral("för många \"not\" i rad"));
            NodePtr inner = notExpr();
            --FDepth;
            return binary(Node::Kind::Not, std::move(inner), nullptr);
        }
        return comparison();
    }

    NodePtr comparison()
    {
        if (isSymbol("(")) {
            if (++FDepth > kMaxDepth)
                fail(QStringLiteral("för många parenteser i varandra"));
            take();
            NodePtr inner = orExpr();
            --FDepth;
            if (!isSymbol(")"))
                fail(QStringLiteral(") saknas"));
            take();
            return inner;
        }
        NodePtr left = operand();
        if (isKeyword("is")) {
            take();
            QString negated;
            if (isKeyword("not")) {
                take();
                negated = QStringLiteral("not");
            }
            if (!isKeyword("null"))
                fail(QStringLiteral("null väntades"));
            take();
            return binary(Node::Kind::IsNull, std::move(left), nullptr, negated);
        }
        static const QStringList ops{"=", "<>", "<", ">", "<=", ">="};
        if (peek().kind != TokenKind::Symbol || !ops.contains(peek().text)) {
            if (left->kind == Node::Kind::Field || left->kind == Node::Kind::Constant)
                return left;  // a Boolean field or constant on its own
            fail(QStringLiteral("jämförelse väntades"));
        }
        const QString op = take().text;
        NodePtr right = operand();
        const bool nullLiteral = right->kind == Node::Kind::Constant && right->constant.isNull()
                                 && right->op == QLatin1String("null");
        if (nullLiteral && (op == QLatin1String("=") || op == QLatin1String("<>")))
            return binary(Node::Kind::IsNull, std::move(left), nullptr,
                          op == QLatin1String("<>") ? QStringLiteral("not") : QString());
        return binary(Node::Kind::Compare, std::move(left), std::move(right), op);
    }

    NodePtr operand()
    {
        auto node = std::make_unique<Node>();
        const Token &token = peek();
        if (token.kind == TokenKind::Text) {
            node->constant = token.text;
        } else if (token.kind == TokenKind::Number) {
            bool ok = false;
            node->constant = token.text.toDouble(&ok);
            if (!ok)
                fail(Format("ogiltigt tal %s", token.text));
        } else if (isKeyword("null")) {
            node->op = QStringLiteral("null");
        } else if (isKeyword("true") || isKeyword("false")) {
            node->constant = token.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        } else if (token.kind == TokenKind::Name) {
            node->kind = Node::Kind::Field;
            node->field = FResolve(token.text);
            if (node->field < 0)
                fail(Format("fältet %s finns inte", token.text));
        } else {
            fail(QStringLiteral("fält eller värde väntades"));
        }
        take();
        return node;
    }

    const QString &FText;
    std::vector<Token> FTokens;
    const DataSetFilter::FieldResolver &FResolve;
    size_t FPos = 0;
    int FDepth = 0;
    static constexpr int kMaxDepth = 200;
};

}  // namespace

DataSetFilter::DataSetFilter(const QString &text, const FieldResolver &resolveField)
{
    if (!text.trimmed().isEmpty())
        FRoot = Parser(text, resolveField).parse();
}

DataSetFilter::~DataSetFilter() = default;
DataSetFilter::DataSetFilter(DataSetFilter &&) noexcept = default;
DataSetFilter &DataSetFilter::operator=(DataSetFilter &&) noexcept = default;

bool DataSetFilter::matches(const DataRow &row) const
{
    return !FRoot || FRoot->test(row);
}

}  // namespace vimo

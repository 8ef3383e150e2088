/*
 * Splits a T-SQL text into tokens: `next` looks at the character at the shared index, picks one
 * scanner and returns a token, and each scanner moves the index past what it took. `tsqlTokens`
 * calls `next` until the text is used up, and `tsqlCodeTokens` keeps only what is left once blanks
 * and comments are dropped. A quoted run or block comment with no end runs to the end of the text
 * and comes back with `closed` false.
 */
#include "tests/support/TsqlTokens.h"

namespace vimo {

namespace {

// A word may start with `#`, so `#temp` is one word; digits start a Number instead, and `@` is
// caught as a Variable before this test is made.
bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('#'); }
bool isWordPart(QChar c)
{
    // `$` and `@` inside a word keep it whole: `a@b` is one Word.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#') || c == QLatin1Char('$')
           || c == QLatin1Char('@');
}

// A run between `open` and `close` where a doubled `close` stands for one.
TsqlToken quoted(const QString &sql, qsizetype &i, TsqlToken::Kind kind, QChar close)
{
    TsqlToken token;
    token.kind = kind;
    // It stays false unless the closing character is found, so `'abc` with no end yields value
    // `abc`, text `'abc` and closed false.
    token.closed = false;
    const qsizetype start = i;
    ++i;
    while (i < sql.size()) {
        if (sql.at(i) == close) {
            // A doubled close puts one into the value and skips both: `'it''s'` gives value
            // `it's`, while text keeps `'it''s'`.
            if (i + 1 < sql.size() && sql.at(i + 1) == close) {
                token.value += close;
                i += 2;
                continue;
            }
            ++i;
            token.closed = true;
            break;
        }
        token.value += sql.at(i++);
    }
    token.text = sql.mid(start, i - start);
    return token;
}

TsqlToken blockComment(const QString &sql, qsizetype &i)
{
    const qsizetype start = i;
    int depth = 0;
    TsqlToken token;
    token.kind = TsqlToken::Comment;
    token.closed = false;
    while (i < sql.size()) {
        // Near the end `mid` gives a single character, which matches neither pair, so the scan
        // just steps on.
        const QStringView two = QStringView(sql).mid(i, 2);
        if (two == QLatin1String("/*")) {
            ++depth;
            i += 2;
        } else if (two == QLatin1String("*/")) {
            i += 2;
            if (--depth == 0) {
                token.closed = true;
                break;
            }
        } else {
            ++i;
        }
    }
    token.text = token.value = sql.mid(start, i - start);
    return token;
}

template <typename Pred>
TsqlToken run(const QString &sql, qsizetype &i, TsqlToken::Kind kind, Pred part)
{
    // The first character is taken without testing it, so every run moves the index at least one
    // place; `@` or `-` is taken that way. Numbers take dots freely, so `1.2.3` is one token.
    const qsizetype start = i++;
    while (i < sql.size() && part(sql.at(i)))
        ++i;
    TsqlToken token;
    token.kind = kind;
    token.text = token.value = sql.mid(start, i - start);
    return token;
}

TsqlToken next(const QString &sql, qsizetype &i)
{
    const QChar c = sql.at(i);
    // A null QChar at the end makes every two-character test fail.
    const QChar following = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
    if (c == QLatin1Char('\''))
        return quoted(sql, i, TsqlToken::String, QLatin1Char('\''));
    // This must come before the word test, since `N` also starts a word. The `N` is skipped, the
    // quote is scanned, and then `N` goes back onto the text only, not onto the value.
    if ((c == QLatin1Char('N') || c == QLatin1Char('n')) && following == QLatin1Char('\'')) {
        ++i;
        TsqlToken token = quoted(sql, i, TsqlToken::String, QLatin1Char('\''));
        token.text.prepend(c);
        token.national = true;
        return token;
    }
    if (c == QLatin1Char('['))
        return quoted(sql, i, TsqlToken::BracketName, QLatin1Char(']'));
    if (c == QLatin1Char('"'))
        return quoted(sql, i, TsqlToken::QuotedName, QLatin1Char('"'));
    // The line comment stops before `\r` or `\n`, so the line break becomes the next Space token.
    if (c == QLatin1Char('-') && following == QLatin1Char('-'))
        return run(sql, i, TsqlToken::Comment, [](QChar x) { return x != QLatin1Char('\r') && x != QLatin1Char('\n'); });
    if (c == QLatin1Char('/') && following == QLatin1Char('*'))
        return blockComment(sql, i);
    if (c.isSpace())
        return run(sql, i, TsqlToken::Space, [](QChar x) { return x.isSpace(); });
    if (c == QLatin1Char('@'))
        return run(sql, i, TsqlToken::Variable, isWordPart);
    if (isWordStart(c))
        return run(sql, i, TsqlToken::Word, isWordPart);
    if (c.isDigit())
        return run(sql, i, TsqlToken::Number, [](QChar x) { return x.isDigit() || x == QLatin1Char('.'); });
    // Anything else is a one-character Symbol, the default kind.
    TsqlToken token;
    token.text = token.value = QString(c);
    ++i;
    return token;
}

}  // namespace

QVector<TsqlToken> tsqlTokens(const QString &sql)
{
    QVector<TsqlToken> tokens;
    qsizetype i = 0;
    // Each `next` takes at least one character, so the loop ends.
    while (i < sql.size())
        tokens.append(next(sql, i));
    return tokens;
}

QVector<TsqlToken> tsqlCodeTokens(const QString &sql)
{
    QVector<TsqlToken> tokens;
    for (const TsqlToken &token : tsqlTokens(sql))
        if (token.kind != TsqlToken::Space && token.kind != TsqlToken::Comment)
            tokens.append(token);
    return tokens;
}

}  // namespace vimo

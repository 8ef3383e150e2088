/*
 * Splits SQL text into pieces (single code characters, string literals, bracketed or double-quoted
 * names and comments). toPositionalSql uses that split to turn `:name` parameters into `?` markers
 * without touching quoted text or comments. quoteName and quoteString build literals by doubling
 * the closing character.
 */
#include "platform/odbc/SqlText.h"

namespace vimo {

namespace {

bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isNamePart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The quoted run that starts at `from` (the opening quote) and closes with `close`; a doubled
// closing character stays inside the run. Unclosed runs end the text.
SqlPieceSpan quotedPiece(const QString &sql, qsizetype from, SqlPiece kind, QChar close)
{
    // For 'it''s' the pair of quotes at index 3 is skipped in one step, and the piece ends at
    // index 7, just after the final quote.
    qsizetype i = from + 1;
    while (i < sql.size()) {
        if (sql.at(i) == close) {
            if (i + 1 < sql.size() && sql.at(i + 1) == close) {
                i += 2;
                continue;
            }
            return {kind, i + 1, true};
        }
        ++i;
    }
    return {kind, sql.size(), false};
}

// Returns the index of the line break rather than the index past it, so the break itself is copied
// as code.
qsizetype skipLineComment(const QString &sql, qsizetype from)
{
    qsizetype i = from + 2;
    while (i < sql.size() && sql.at(i) != QLatin1Char('\n') && sql.at(i) != QLatin1Char('\r'))
        ++i;
    return i;
}

SqlPieceSpan blockCommentPiece(const QString &sql, qsizetype from)
{
    int depth = 0;
    qsizetype i = from;
    while (i + 1 < sql.size()) {
        const QStringView two = QStringView(sql).mid(i, 2);
        if (two == QLatin1String("/*")) {
            ++depth;
            i += 2;
        } else if (two == QLatin1String("*/")) {
            i += 2;
            if (--depth == 0)
                return {SqlPiece::Comment, i, true};
        } else {
            ++i;
        }
    }
    return {SqlPiece::Comment, sql.size(), false};
}

}  // namespace

SqlPieceSpan sqlPieceAt(const QString &sql, qsizetype i)
{
    // `i` must be a valid index; `next` is a null QChar at the last character, so two-character
    // openers can't match there.
    const QChar c = sql.at(i);
    const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
    if (c == QLatin1Char('\''))
        return quotedPiece(sql, i, SqlPiece::String, QLatin1Char('\''));
    if (c == QLatin1Char('"'))
        return quotedPiece(sql, i, SqlPiece::QuotedName, QLatin1Char('"'));
    if (c == QLatin1Char('['))
        return quotedPiece(sql, i, SqlPiece::BracketName, QLatin1Char(']'));
    if (c == QLatin1Char('-') && next == QLatin1Char('-'))
        return {SqlPiece::Comment, skipLineComment(sql, i), true};
    if (c == QLatin1Char('/') && next == QLatin1Char('*'))
        return blockCommentPiece(sql, i);
    return {SqlPiece::Code, i + 1, true};
}

PositionalSql toPositionalSql(const QString &sql)
{
    PositionalSql result;
    result.sql.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        const SqlPieceSpan piece = sqlPieceAt(sql, i);
        const qsizetype past = piece.end;
        // Quoted pieces and comments are copied unchanged, so a colon inside them never becomes a
        // marker.
        if (piece.kind != SqlPiece::Code) {
            result.sql += QStringView(sql).mid(i, past - i);
            i = past;
            continue;
        }
        const QChar c = sql.at(i);
        const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
        // Tested before the parameter case so that x::int keeps both colons and yields no
        // parameter.
        if (c == QLatin1Char(':') && next == QLatin1Char(':')) {
            result.sql += QLatin1String("::");
            i += 2;
        } else if (c == QLatin1Char(':') && isNameStart(next)) {
            qsizetype end = i + 1;
            while (end < sql.size() && isNamePart(sql.at(end)))
                ++end;
            result.names << sql.mid(i + 1, end - i - 1);
            result.sql += QLatin1Char('?');
            i = end;
        } else {
            result.sql += c;
            ++i;
        }
    }
    return result;
}

QString quoteName(const QString &identifier)
{
    QString doubled = identifier;
    // For a]b the result is [a]]b].
    doubled.replace(QLatin1String("]"), QLatin1String("]]"));
    return QLatin1Char('[') + doubled + QLatin1Char(']');
}

QString quoteString(const QString &text)
{
    QString doubled = text;
    // For it's the result is N'it''s'.
    doubled.replace(QLatin1String("'"), QLatin1String("''"));
    return QLatin1String("N'") + doubled + QLatin1Char('\'');
}

}  // namespace vimo

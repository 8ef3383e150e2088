#pragma once

#include <QString>
#include <QStringList>

namespace vimo {

// What a piece of SQL text is, as far as quoting goes.
enum class SqlPiece { Code, String, BracketName, QuotedName, Comment };

struct SqlPieceSpan {
    SqlPiece kind;
    qsizetype end;  // just past the piece
    bool closed;    // a quoted piece or block comment that has its end before the text's end
};

// The piece that starts at `from`: a string literal ('...', from its opening quote; an N before
// it is code), a name in brackets or double quotes (a doubled closing character stays inside),
// a comment (-- to the end of the line, nested /* */), or else one character of code.
SqlPieceSpan sqlPieceAt(const QString &sql, qsizetype from);

// A statement whose `:name` parameters are replaced by ODBC's `?` markers, with the parameter
// names in marker order (a name used twice appears twice).
struct PositionalSql {
    QString sql;
    QStringList names;
};

// Finds `:name` parameters outside string literals ('...'), quoted identifiers ("..." and
// [...]) and comments (-- to the end of the line, nested /* */). "::" is not a parameter and is
// kept as it stands. A name starts with a letter or "_" and goes on with letters, digits, "_".
PositionalSql toPositionalSql(const QString &sql);

// An identifier between brackets with "]" doubled, like SQL Server's QUOTENAME.
QString quoteName(const QString &identifier);

// A text literal between apostrophes with "'" doubled (N-prefixed for Unicode text).
QString quoteString(const QString &text);

}  // namespace vimo

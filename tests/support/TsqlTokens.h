#pragma once

#include <QString>
#include <QVector>

namespace vimo {

// A small T-SQL tokenizer for tests that check what a text does with names and literals, not
// what it looks like: names in brackets ("]]" stands for "]"), names in double quotes ("" for
// "), string literals ('' for ', an N before the quote makes it national), comments (-- to the
// end of the line, /* */ nested), variables, words, numbers, blanks and single symbols.
struct TsqlToken {
    enum Kind { Word, Variable, Number, BracketName, QuotedName, String, Comment, Space, Symbol };
    Kind kind = Symbol;
    QString text;   // as it stands in the statement
    QString value;  // a name or literal with its quoting undone; the text for the others
    bool national = false;  // a string literal written N'...'
    bool closed = true;     // a quoted name, literal or block comment that has its end
};

QVector<TsqlToken> tsqlTokens(const QString &sql);

// The tokens without blanks and comments.
QVector<TsqlToken> tsqlCodeTokens(const QString &sql);

}  // namespace vimo

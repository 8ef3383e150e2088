#pragma once

#include <QStringView>
#include <QVector>

namespace vimo {

// An ODBC driver does not hand a statement text to the server untouched: it reads it with a
// lexer of its own to rewrite ODBC escapes ("{fn ...}", "{call ...}", "{oj ...}": braces and
// keyword dropped) and to count "?" parameter markers. FreeTDS and Microsoft's driver both do
// so, and their lexer is simpler than SQL Server's: it skips '...', "..." and [...] (a doubled
// closer stays inside), "--" to the next line feed and "/*" to the FIRST "*/", since it does not
// nest block comments as SQL Server does. Where the two disagree (after the inner close of a
// nested comment) the driver reads as code what SQL Server reads as comment.
//
// Returns the first character of `text` that came from elsewhere than the text's author
// (origin[i] >= 0) and does not reach the server as it stands (NUL, which ends the text, or half
// of a surrogate pair standing alone, which the driver cannot convert) or takes part in one of
// the driver's readings, or -1 when there is none:
//  - in the driver's code: "{", "}", "?", an opening "'", "\"" or "[", or half of "--" or "/*";
//    and any character inside an escape of the text's own ("{call &1}"), which the driver rewrites;
//  - in a driver quote: a closer, except a doubled closer whose two halves both came from
//    elsewhere (the quoting done for the place, which the driver keeps as it is);
//  - half of the "*/" that ends the driver's block comment, or the line feed that ends its line
//    comment.
// Such a character may change the text the server receives or how the driver reads the rest of
// it. The author's own escapes and markers are the author's business and not reported.
qsizetype firstDriverReadForeignChar(QStringView text, const QVector<int> &origin);

}  // namespace vimo

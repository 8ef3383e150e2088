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
// it. The author's own escapes and markers are not reported here (see firstDriverReadOwnChar).
qsizetype firstDriverReadForeignChar(QStringView text, const QVector<int> &origin);

// Of a text in which firstDriverReadForeignChar finds nothing: returns the first "{" (an escape)
// or "?" (a parameter marker) of the text's own that the driver reads as code, or -1 when there
// is none (also for a text in which firstDriverReadForeignChar finds a character). The driver
// does not pass such a text on as it stands: FreeTDS rewrites every escape but "{fn ...}", and a
// text that then reads "[EXEC] name 'literal', ..." it sends as a remote procedure call, its
// literals converted to the server's code page (one it cannot convert fails in the driver); a
// marker that no parameter fills fails in the driver. Which texts become calls depends on the
// whole rewritten text, on the driver and on its version, so a text that must reach the server
// exactly as built may hold neither.
qsizetype firstDriverReadOwnChar(QStringView text, const QVector<int> &origin);

}  // namespace vimo

#pragma once

#include <QString>
#include <QStringList>

namespace vimo {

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

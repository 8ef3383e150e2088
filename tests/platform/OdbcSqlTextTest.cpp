/*
 * Checks that toPositionalSql turns ":name" parameters into "?" markers and lists their names in
 * order. It also checks that quoteName and quoteString double their closing character. The table
 * shows that markers are replaced only in code. Colons stay as they are inside string literals,
 * bracketed or double-quoted identifiers, line comments and nested block comments. They also stay
 * after "::", and before a digit or a space. An unclosed literal leaves the rest of the text
 * untouched.
 */
#include "platform/odbc/SqlText.h"

#include <gtest/gtest.h>

using namespace vimo;

namespace {

TEST(OdbcSqlText, NamedParametersBecomeMarkersOnlyInCode)
{
    struct Case {
        const char *sql;
        const char *positional;
        QStringList names;
    };
    // A repeated name such as :a is listed each time it occurs, so names matches the markers one
    // for one.
    const QVector<Case> cases = {
        {"SELECT * FROM Labs WHERE LabNr = :LabNr", "SELECT * FROM Labs WHERE LabNr = ?", {"LabNr"}},
        {"VALUES(:a, :b_2, :a)", "VALUES(?, ?, ?)", {"a", "b_2", "a"}},
        {"SELECT ':x', N'it''s :y'", "SELECT ':x', N'it''s :y'", {}},
        {"SELECT [col:x], \"q:y\" FROM t", "SELECT [col:x], \"q:y\" FROM t", {}},
        {"SELECT [a]]:b] FROM t WHERE c = :c", "SELECT [a]]:b] FROM t WHERE c = ?", {"c"}},
        {"SELECT 1 -- :gone\r\nWHERE x = :x", "SELECT 1 -- :gone\r\nWHERE x = ?", {"x"}},
        {"/* :a /* :b */ :c */ :d", "/* :a /* :b */ :c */ ?", {"d"}},
        {"SELECT CAST(x AS INT)::text, a::b", "SELECT CAST(x AS INT)::text, a::b", {}},
        {"WHERE t = '10:30' AND u = :1 AND v = : w", "WHERE t = '10:30' AND u = :1 AND v = : w", {}},
        {"UPPER(Programname) = UPPER(:programname)", "UPPER(Programname) = UPPER(?)", {"programname"}},
        {"SELECT 'unclosed :x", "SELECT 'unclosed :x", {}},
        {"x=:åäö", "x=?", {"åäö"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const PositionalSql result = toPositionalSql(QString::fromUtf8(c.sql));
        EXPECT_EQ(result.sql, QString::fromUtf8(c.positional));
        EXPECT_EQ(result.names, c.names);
    }
}

TEST(OdbcSqlText, QuoteNameAndQuoteStringDoubleTheirClosingCharacter)
{
    EXPECT_EQ(quoteName(QStringLiteral("a]b")), QStringLiteral("[a]]b]"));
    EXPECT_EQ(quoteName(QStringLiteral("Lab 1")), QStringLiteral("[Lab 1]"));
    // Each "]" is doubled and the result is bracketed: "x]]" becomes "x]]]]" inside "[ ]", giving
    // "[x]]]]]".
    EXPECT_EQ(quoteName(QStringLiteral("x]]")), QStringLiteral("[x]]]]]"));
    EXPECT_EQ(quoteName(QString()), QStringLiteral("[]"));
    EXPECT_EQ(quoteString(QStringLiteral("O'Brien")), QStringLiteral("N'O''Brien'"));
    EXPECT_EQ(quoteString(QStringLiteral("a]b")), QStringLiteral("N'a]b'"));
}

}  // namespace

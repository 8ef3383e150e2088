#include "platform/sqlscript/SqlScriptArguments.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vimo;

namespace {

struct Refusal {
    int number;
    SqlArgumentPlace place;
    // Defaults to None, so cases refused by SQL Server's rules alone give only a number and a
    // place.
    SqlDriverFault byDriver = SqlDriverFault::None;
};

// Returns nullopt when nothing is thrown. Any other exception propagates and fails the test. Only
// the first refusal is seen: in "two names pairing", "x/" followed by "y" forms "/y" across both
// arguments, yet only argument 1 is reported.
std::optional<Refusal> refusalOf(const QStringList &batches, const QStringList &arguments)
{
    try {
        checkSqlArguments(batches, arguments);
    } catch (const SqlArgumentError &e) {
        return Refusal{e.number(), e.place(), e.driverFault()};
    }
    return std::nullopt;
}

}  // namespace

// Each argument against each place where a batch puts it, by the rules of a bare SQL Server
// name and of a block comment; the quoted places and line comments take anything.
TEST(SqlScriptArgumentsTest, AnArgumentIsRefusedOnlyWhereItCannotStand)
{
    using P = SqlArgumentPlace;
    // Marks cases where the argument's own characters fall where the driver reads code or cannot
    // pass them on.
    const SqlDriverFault reads = SqlDriverFault::ReadsValue;
    // Marks cases where an escape or marker of the script's own, in a batch holding an argument,
    // leads to refusal whatever the value, as with "Dux".
    const SqlDriverFault rewrites = SqlDriverFault::RewritesBatch;
    // An empty optional stands for an argument that is accepted.
    const std::optional<Refusal> takes;
    const struct {
        const char *what;
        QStringList batches;
        QStringList arguments;
        // For example, with "USE [&1]; USE &2" and arguments "a b" and "c d", &1 is inside
        // brackets and is fine, but &2 is bare with a blank, so the refusal is number 2 at Code.
        // "&10" names argument 10, which does not exist, so it is never checked. The cases "bare
        // 128 characters" and "bare 129 characters" put the limit for a bare name at 128.
        std::optional<Refusal> refused;
    } cases[] = {
        {"bare plain name", {"USE &1"}, {"Dux_2#$@"}, takes},
        {"bare letter of another script", {"USE &1"}, {"Ärende"}, takes},
        {"bare underscore first", {"USE &1"}, {"_Dux"}, takes},
        {"bare digit first", {"USE &1"}, {"2Dux"}, Refusal{1, P::Code}},
        {"bare variable", {"USE &1"}, {"@Dux"}, Refusal{1, P::Code}},
        {"bare temporary name", {"USE &1"}, {"#Dux"}, Refusal{1, P::Code}},
        {"bare reserved word, any case", {"USE &1"}, {"sElEcT"}, Refusal{1, P::Code}},
        {"bare 128 characters", {"USE &1"}, {QString(128, QLatin1Char('a'))}, takes},
        {"bare 129 characters", {"USE &1"}, {QString(129, QLatin1Char('a'))}, Refusal{1, P::Code}},
        {"bare empty", {"USE &1"}, {""}, Refusal{1, P::Code}},
        {"bare in a later batch", {"USE [&1]", "PRINT 1", "USE &1"}, {"a b"}, Refusal{1, P::Code}},
        {"bare second argument", {"USE [&1]; USE &2"}, {"a b", "c d"}, Refusal{2, P::Code}},
        {"number beyond the arguments", {"SELECT &3 FROM [&1]"}, {"a b"}, takes},
        {"two digits are one number", {"USE [&1]; USE &10"}, {"a b"}, takes},
        {"no arguments", {"USE &1"}, {}, takes},
        {"block comment, plain text", {"/* &1 */ USE [&1]"}, {"Dux O Hara; --x"}, takes},
        {"block comment closed by the name", {"/* &1 */"}, {"x*/ DROP DATABASE y"}, Refusal{1, P::BlockComment}},
        {"block comment opened by the name", {"/* &1 */"}, {"x /* y"}, Refusal{1, P::BlockComment}},
        {"nested block comment", {"/* a /* &1 */ */"}, {"x*/y"}, Refusal{1, P::BlockComment}},
        {"unclosed block comment", {"/* &1"}, {"*/ DROP DATABASE y"}, Refusal{1, P::BlockComment}},
        {"name pairing with the comment's close", {"/* a/&1 */"}, {"*x"}, Refusal{1, P::BlockComment}},
        {"two names pairing", {"/* &1&2 */"}, {"x/", "y"}, Refusal{1, P::BlockComment}},
        {"empty name in a comment", {"/* *&1/ */"}, {""}, Refusal{1, P::BlockComment}},
        {"line comment", {"-- &1\r\nUSE [&1]"}, {"x */ /* y"}, takes},
        {"line comment, line feed in the name", {"-- &1\r\nUSE [&1]"}, {"x\nDROP TABLE t"}, Refusal{1, P::LineComment}},
        {"line comment, carriage return in the name", {"-- &1"}, {"x\rDROP TABLE t"}, Refusal{1, P::LineComment}},
        {"unclosed literal", {"PRINT 'for &1"}, {"x' + (SELECT 1) + '"}, takes},
        {"brackets, literals, double quotes", {"USE [&1]; SELECT N'&1', '&1', \"&1\""}, {"/* x; y */ z"}, takes},
        {"comment marks inside a literal are text", {"SELECT '/*'; USE &1"}, {"Dux"}, takes},
        // The ODBC driver ends a block comment at the first "*/": after the inner close of a
        // nested comment it reads code, rewriting "{...}" and counting "?", where SQL Server
        // still reads comment.
        {"driver: escape after the inner close", {"/* a /* b */ &1 */"}, {"x*{}/ DROP TABLE t --"},
         Refusal{1, P::BlockComment, reads}},
        {"driver: marker after the inner close", {"/* a /* b */ &1 */"}, {"x?y"}, Refusal{1, P::BlockComment, reads}},
        {"driver: quote after the inner close", {"/* a /* b */ &1 */"}, {"O\"Hara"}, Refusal{1, P::BlockComment, reads}},
        {"driver: bracket after the inner close", {"/* a /* b */ &1 */"}, {"x[y"}, Refusal{1, P::BlockComment, reads}},
        {"driver: dashes after the inner close", {"/* a /* b */ &1 */"}, {"x -- y"}, Refusal{1, P::BlockComment, reads}},
        {"driver: line feed ending its line comment", {"/* a /* b */ -- &1 */"}, {"x\n{y}"},
         Refusal{1, P::BlockComment, reads}},
        {"driver: the same before the inner close", {"/* a &1 /* b */ */"}, {"x*{}?'\"[ -- y"}, takes},
        {"driver: closing the script's own quote", {"/* a /* b */ it's &1 */"}, {"x'y"}, Refusal{1, P::BlockComment, reads}},
        {"driver: second argument", {"/* a /* b */ &2 */ USE [&1]"}, {"a{", "x?y"}, Refusal{2, P::BlockComment, reads}},
        {"driver: its characters in brackets and literals", {"USE [&1]; PRINT N'&1', \"&1\", 'a&1"}, {"x{?}--/*'\"[]"},
         takes},
        {"driver: a NUL ends the text", {"USE [&1]"}, {QStringLiteral("x") + QChar(0) + QStringLiteral("y")},
         Refusal{1, P::BracketName, reads}},
        {"driver: half a surrogate pair", {"PRINT N'&1'"}, {QChar(0xD83D) + QStringLiteral("x")},
         Refusal{1, P::String, reads}},
        {"driver: a whole surrogate pair", {"PRINT N'&1'"}, {QStringLiteral("x \U0001F600")}, takes},
        // An escape or marker of the script's own that the driver reads: the batch does not
        // reach the server as built (rewritten, sent as a procedure call, or failing in the
        // driver), whatever the value. Only where the driver reads code, only in a batch that
        // holds an argument.
        {"driver: the script's own escape and marker", {"SELECT {fn NOW()}, ? FROM &1"}, {"Dux"},
         Refusal{1, P::Code, rewrites}},
        {"driver: the script's own escape after the name", {"EXEC dbo.p N'&1', {d '2020-01-02'}"}, {"Dux"},
         Refusal{1, P::String, rewrites}},
        {"driver: the script's own marker", {"SELECT ? FROM [&1]"}, {"Dux"}, Refusal{1, P::BracketName, rewrites}},
        {"driver: the script's own escape, the name in a comment", {"/* &1 */ {call dbo.p}"}, {"Dux"},
         Refusal{1, P::BlockComment, rewrites}},
        {"driver: the script's own escape after the inner close", {"/* a /* b */ {fn x} */ USE [&1]"}, {"Dux"},
         Refusal{1, P::BracketName, rewrites}},
        {"driver: the script's own escape in another batch", {"SELECT {fn NOW()}, ?", "USE [&1]"}, {"Dux"}, takes},
        {"driver: the script's own escape beside a number beyond the arguments", {"SELECT {fn NOW()}, &3"},
         {"Dux"}, takes},
        {"driver: escapes and markers in the script's comments, literals and names",
         {"/* {d '1'} ? */ SELECT '{fn x}?', [a{?], \"{?\" -- {call x}\r\nUSE &1"}, {"Dux"}, takes},
    };
    for (const auto &c : cases) {
        // The label names the failing case in the output, since the loop itself gives no index.
        SCOPED_TRACE(c.what);
        const std::optional<Refusal> refused = refusalOf(c.batches, c.arguments);
        // ASSERT stops here, because the dereferences below need both optionals to hold a value.
        ASSERT_EQ(refused.has_value(), c.refused.has_value());
        // The argument was accepted as expected, so there is nothing more to compare.
        if (!refused)
            continue;
        EXPECT_EQ(refused->number, c.refused->number);
        EXPECT_EQ(refused->place, c.refused->place);
        EXPECT_EQ(refused->byDriver, c.refused->byDriver);
    }
}

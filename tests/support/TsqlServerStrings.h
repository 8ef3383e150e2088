/*
 * Tokenizes a batch with tsqlCodeTokens and walks the tokens at FPos, handling DECLARE/SET and
 * EXEC and skipping the rest. Expressions go through expression, term, quoteName/replace and
 * arguments, which all advance the shared FPos and clear the shared AOk flag on anything they
 * cannot follow. values holds each variable's current value, FLengths the declared lengths, and
 * FBound the values given by bind, used only when an assignment cannot be followed, so bind must
 * come before run. values, executed and failures carry over from one run to the next.
 */
#pragma once

#include "tests/support/TsqlTokens.h"

#include <QMap>
#include <QStringList>

#include <optional>

namespace vimo {

// Follows the string expressions of a batch as SQL Server evaluates them: DECLARE and SET of
// variables from literals, variables, "+", QUOTENAME and REPLACE, with NULL passed on and a
// value cut to its variable's declared length. It records the text that each
// "EXEC sp_executesql @var" runs. A variable whose expression uses anything else keeps the
// value the test gave it beforehand.
class TsqlServerStrings {
public:
    // A name absent from the map has never been assigned; term treats it as unknown.
    QMap<QString, std::optional<QString>> values;  // by upper-case name; nullopt is NULL
    // The text of each sp_executesql call, in order.
    QStringList executed;
    // One message for each EXEC of a variable that is unassigned or NULL.
    QStringList failures;

    void bind(const QString &AName, const QString &AValue) { FBound[AName.toUpper()] = AValue; }

    void run(const QString &ABatch)
    {
        // Only the tokens and position restart; earlier results are kept.
        FTokens = vimo::tsqlCodeTokens(ABatch);
        for (FPos = 0; FPos < FTokens.size();) {
            // Any other token is skipped one at a time, so statements it does not know pass by.
            if (isWord(QStringLiteral("DECLARE")) || isWord(QStringLiteral("SET")))
                assignment();
            else if (isWord(QStringLiteral("EXEC")) || isWord(QStringLiteral("EXECUTE")))
                execute();
            else
                ++FPos;
        }
    }

private:
    bool isWord(const QString &AWord, int AAt = -1) const
    {
        const int at = AAt < 0 ? FPos : AAt;
        return at < FTokens.size() && FTokens.at(at).kind == TsqlToken::Word
               && FTokens.at(at).value.compare(AWord, Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const QString &ASymbol) const
    {
        return FPos < FTokens.size() && FTokens.at(FPos).kind == TsqlToken::Symbol && FTokens.at(FPos).value == ASymbol;
    }

    void assignment()
    {
        ++FPos;
        // "SET NOCOUNT ON" and the like stop here; the loop goes on from this token.
        if (FPos >= FTokens.size() || FTokens.at(FPos).kind != TsqlToken::Variable)
            return;
        const QString name = FTokens.at(FPos++).value.toUpper();
        int length = -1;
        // A type with a parenthesised length, as NVARCHAR(50): Word, "(", Number, ")".
        // NVARCHAR(MAX) records -1, so no cut; a type without parentheses, as INT, leaves any
        // earlier length in place.
        if (FPos + 3 < FTokens.size() && FTokens.at(FPos).kind == TsqlToken::Word && FTokens.at(FPos + 1).value == QLatin1String("(")) {
            if (FTokens.at(FPos + 2).kind == TsqlToken::Number)
                length = FTokens.at(FPos + 2).value.toInt();
            FPos += 4;
            FLengths[name] = length;
        }
        // A DECLARE without "=" leaves the variable unassigned.
        if (!isSymbol(QStringLiteral("=")))
            return;
        ++FPos;
        bool ok = true;
        std::optional<QString> value = expression(ok);
        if (!ok) {
            // Unfollowed: the bound value if there is one, else the old state stays; skipStatement
            // goes to the next ";", or to the end of the batch when none follows.
            if (FBound.contains(name))
                values[name] = FBound.value(name);
            skipStatement();
            return;
        }
        // Only a non-NULL value with a positive length is cut: a later SET @s = 'abcdefg' after
        // DECLARE @s NVARCHAR(5) still gives 'abcde'.
        if (value && FLengths.value(name, -1) > 0)
            value = value->left(FLengths.value(name));
        values[name] = value;
    }

    void execute()
    {
        ++FPos;
        // Another procedure is passed by; the loop goes on after EXEC.
        if (!isWord(QStringLiteral("sp_executesql")))
            return;
        ++FPos;
        // Only a variable is followed; a literal argument records nothing.
        if (FPos >= FTokens.size() || FTokens.at(FPos).kind != TsqlToken::Variable)
            return;
        const QString name = FTokens.at(FPos++).value.toUpper();
        if (!values.contains(name))
            failures << QStringLiteral("runs %1 before it has a value").arg(name);
        else if (!values.value(name))
            failures << QStringLiteral("runs %1 while it is NULL: sp_executesql runs nothing").arg(name);
        else
            executed << *values.value(name);
    }

    void skipStatement()
    {
        while (FPos < FTokens.size() && !isSymbol(QStringLiteral(";")))
            ++FPos;
    }

    std::optional<QString> expression(bool &AOk)
    {
        std::optional<QString> result = term(AOk);
        while (AOk && isSymbol(QStringLiteral("+"))) {
            ++FPos;
            const std::optional<QString> right = term(AOk);
            // NULL on either side makes the sum NULL: 'a' + NULL gives NULL.
            result = result && right ? std::optional<QString>(*result + *right) : std::nullopt;
        }
        return result;
    }

    std::optional<QString> term(bool &AOk)
    {
        if (FPos >= FTokens.size()) {
            AOk = false;
            return std::nullopt;
        }
        const TsqlToken &token = FTokens.at(FPos);
        if (token.kind == TsqlToken::String) {
            ++FPos;
            return token.value;
        }
        if (token.kind == TsqlToken::Variable) {
            ++FPos;
            // A variable never assigned cannot be followed.
            if (!values.contains(token.value.toUpper())) {
                AOk = false;
                return std::nullopt;
            }
            return values.value(token.value.toUpper());
        }
        if (isWord(QStringLiteral("QUOTENAME")))
            return quoteName(AOk);
        if (isWord(QStringLiteral("REPLACE")))
            return replace(AOk);
        // Numbers, other functions and any other token are not followed.
        AOk = false;
        return std::nullopt;
    }

    // QUOTENAME(text [, quote]): NULL for a text of more than 128 characters.
    std::optional<QString> quoteName(bool &AOk)
    {
        const QList<std::optional<QString>> args = arguments(AOk);
        // No arguments or more than two cannot be followed.
        if (!AOk || args.isEmpty() || args.size() > 2)
            return AOk = false, std::nullopt;
        if (!args.at(0) || args.at(0)->size() > 128)
            return std::nullopt;
        // A missing or NULL quote gives brackets: QUOTENAME('a]b') gives "[a]]b]"; with '"' as
        // quote, "x" becomes "\"x\"".
        const QString quote = args.size() == 2 && args.at(1) ? *args.at(1) : QStringLiteral("[");
        const QString close = quote == QLatin1String("[") ? QStringLiteral("]") : quote;
        return quote.left(1) + QString(*args.at(0)).replace(close, close + close) + close;
    }

    std::optional<QString> replace(bool &AOk)
    {
        const QList<std::optional<QString>> args = arguments(AOk);
        if (!AOk || args.size() != 3)
            return AOk = false, std::nullopt;
        // Any NULL argument makes the result NULL.
        if (!args.at(0) || !args.at(1) || !args.at(2))
            return std::nullopt;
        // Replaces every occurrence, matching case exactly.
        return QString(*args.at(0)).replace(*args.at(1), *args.at(2));
    }

    QList<std::optional<QString>> arguments(bool &AOk)
    {
        QList<std::optional<QString>> args;
        // Steps past the function name; "(" must follow.
        ++FPos;
        if (!isSymbol(QStringLiteral("(")))
            return AOk = false, args;
        do {
            // Steps past "(" or ","; empty parentheses fail, since term finds ")".
            ++FPos;
            args << expression(AOk);
        } while (AOk && isSymbol(QStringLiteral(",")));
        if (!AOk || !isSymbol(QStringLiteral(")")))
            return AOk = false, args;
        ++FPos;
        return args;
    }

    QVector<TsqlToken> FTokens;
    // Index into FTokens shared by every parsing method; each one leaves it after what it read.
    int FPos = 0;
    QMap<QString, QString> FBound;
    // Kept across runs, so a later batch's SET is still cut to an earlier declaration.
    QMap<QString, int> FLengths;
};

}  // namespace vimo

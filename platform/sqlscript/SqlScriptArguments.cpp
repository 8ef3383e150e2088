/*
 * Decides whether each argument value may stand where a batch puts it, and builds the error that
 * names the offending argument. checkSqlArguments fills each batch holding "&", and checkedBatch
 * then tests three things in order: each use's value against its place, whether the driver's lexer
 * would read any character taken from an argument, and whether the batch keeps an escape or marker
 * of its own that the driver would act on. The first failure throws SqlArgumentError. Otherwise
 * the filled texts come back in batch order.
 */
#include "platform/sqlscript/SqlScriptArguments.h"

#include "platform/core/Format.h"
#include "platform/sqlscript/OdbcDriverScan.h"
#include "platform/sqlscript/SqlArgumentFill.h"

#include <QSet>

namespace vimo {

namespace {

// SQL Server's reserved keywords: bare, such a word is the keyword, not a name.
bool isReservedWord(const QString &word)
{
    // The set is built once, on first use. Lookups upper-case the word, so "select" and "Select"
    // match too.
    static const QSet<QString> words = [] {
        const char *const list[] = {
            "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUTHORIZATION", "BACKUP", "BEGIN", "BETWEEN", "BREAK",
            "BROWSE", "BULK", "BY", "CASCADE", "CASE", "CHECK", "CHECKPOINT", "CLOSE", "CLUSTERED", "COALESCE",
            "COLLATE", "COLUMN", "COMMIT", "COMPUTE", "CONSTRAINT", "CONTAINS", "CONTAINSTABLE", "CONTINUE",
            "CONVERT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
            "CURRENT_USER", "CURSOR", "DATABASE", "DBCC", "DEALLOCATE", "DECLARE", "DEFAULT", "DELETE", "DENY",
            "DESC", "DISK", "DISTINCT", "DISTRIBUTED", "DOUBLE", "DROP", "DUMP", "ELSE", "END", "ERRLVL", "ESCAPE",
            "EXCEPT", "EXEC", "EXECUTE", "EXISTS", "EXIT", "EXTERNAL", "FETCH", "FILE", "FILLFACTOR", "FOR",
            "FOREIGN", "FREETEXT", "FREETEXTTABLE", "FROM", "FULL", "FUNCTION", "GOTO", "GRANT", "GROUP", "HAVING",
            "HOLDLOCK", "IDENTITY", "IDENTITY_INSERT", "IDENTITYCOL", "IF", "IN", "INDEX", "INNER", "INSERT",
            "INTERSECT", "INTO", "IS", "JOIN", "KEY", "KILL", "LEFT", "LIKE", "LINENO", "LOAD", "MERGE", "NATIONAL",
            "NOCHECK", "NONCLUSTERED", "NOT", "NULL", "NULLIF", "OF", "OFF", "OFFSETS", "ON", "OPEN",
            "OPENDATASOURCE", "OPENQUERY", "OPENROWSET", "OPENXML", "OPTION", "OR", "ORDER", "OUTER", "OVER",
            "PERCENT", "PIVOT", "PLAN", "PRECISION", "PRIMARY", "PRINT", "PROC", "PROCEDURE", "PUBLIC", "RAISERROR",
            "READ", "READTEXT", "RECONFIGURE", "REFERENCES", "REPLICATION", "RESTORE", "RESTRICT", "RETURN",
            "REVERT", "REVOKE", "RIGHT", "ROLLBACK", "ROWCOUNT", "ROWGUIDCOL", "RULE", "SAVE", "SCHEMA",
            "SECURITYAUDIT", "SELECT", "SEMANTICKEYPHRASETABLE", "SEMANTICSIMILARITYDETAILSTABLE",
            "SEMANTICSIMILARITYTABLE", "SESSION_USER", "SET", "SETUSER", "SHUTDOWN", "SOME", "STATISTICS",
            "SYSTEM_USER", "TABLE", "TABLESAMPLE", "TEXTSIZE", "THEN", "TO", "TOP", "TRAN", "TRANSACTION", "TRIGGER",
            "TRUNCATE", "TRY_CONVERT", "TSEQUAL", "UNION", "UNIQUE", "UNPIVOT", "UPDATE", "UPDATETEXT", "USE",
            "USER", "VALUES", "VARYING", "VIEW", "WAITFOR", "WHEN", "WHERE", "WHILE", "WITH", "WRITETEXT",
        };
        QSet<QString> set;
        for (const char *w : list)
            set.insert(QLatin1String(w));
        return set;
    }();
    return words.contains(word.toUpper());
}

bool isRegularIdentifier(const QString &value)
{
    // A regular identifier must be nonempty, at most 128 characters long and not a reserved word:
    // "Order" fails, "Orders" passes.
    if (value.isEmpty() || value.size() > 128 || isReservedWord(value))
        return false;
    // Only a letter or "_" may come first. Digits, "@", "$" and "#" may follow, so "t1" and "a#b"
    // pass while "1t" and "#t" fail.
    if (!value.front().isLetter() && value.front() != QLatin1Char('_'))
        return false;
    // Any other character, such as a blank, ".", ";" or a quote, fails the value, so a value in
    // code reads as one single name.
    for (const QChar c : value)
        if (!c.isLetter() && !c.isDigit() && !QStringView(u"_@$#").contains(c))
            return false;
    return true;
}

bool fitsBlockComment(const QString &value)
{
    const QStringView marks(u"/*");
    return !value.isEmpty() && !marks.contains(value.front()) && !marks.contains(value.back())
           && !value.contains(QLatin1String("/*")) && !value.contains(QLatin1String("*/"));
}

QString placeText(SqlArgumentPlace place)
{
    switch (place) {
    case SqlArgumentPlace::Code:
        return QStringLiteral("utan citering");
    case SqlArgumentPlace::BlockComment:
        return QStringLiteral("i en blockkommentar");
    case SqlArgumentPlace::LineComment:
        return QStringLiteral("i en radkommentar");
    default:
        return QStringLiteral("citerat");
    }
}

QString faultText(int number, SqlArgumentPlace place, const QString &value, SqlDriverFault driverFault)
{
    // Driver faults get their own messages. The place appears only in the message for a value that
    // does not fit its place.
    if (driverFault == SqlDriverFault::RewritesBatch)
        return Format(QStringLiteral("Argumentet &%d (\"%s\") skulle inte nå servern oförändrat genom drivrutinen: "
                                     "satsen där skriptet har det innehåller en ODBC-escape ({...}) eller en "
                                     "parametermarkör (?) som drivrutinen läser"),
                      number, value);
    if (driverFault == SqlDriverFault::ReadsValue)
        return Format(QStringLiteral("Argumentet &%d (\"%s\") skulle inte nå servern oförändrat genom drivrutinen "
                                     "där skriptet har det"),
                      number, value);
    return Format(QStringLiteral("Argumentet &%d (\"%s\") kan inte stå %s där skriptet har det"), number, value,
                  placeText(place));
}

QString checkedBatch(const QString &batch, const QStringList &arguments)
{
    // There is one use per replaced "&N", so a value used twice is checked at each of its places,
    // and the first use that fails is the one reported.
    FilledSqlBatch filled = fillSqlArguments(batch, arguments);
    for (const SqlArgumentUse &use : filled.uses)
        if (!sqlArgumentFits(arguments.at(use.number - 1), use.place))
            throw SqlArgumentError(use.number, use.place, arguments.at(use.number - 1));
    // Each value fits where SQL Server reads it; the driver on the way there must read the
    // batch the same way, or what the server receives is not this batch.
    const qsizetype read = firstDriverReadForeignChar(filled.text, filled.origin);
    if (read >= 0) {
        // At a character that came from an argument, origin holds the index of the use that put it
        // there, so the error names the argument whose value the driver would read.
        const SqlArgumentUse &use = filled.uses.at(filled.origin.at(read));
        throw SqlArgumentError(use.number, use.place, arguments.at(use.number - 1), SqlDriverFault::ReadsValue);
    }
    // And it must pass the batch on as it stands: not rewritten, not as a procedure call, not
    // failing in the driver after the script's earlier batches have run.
    if (!filled.uses.isEmpty() && firstDriverReadOwnChar(filled.text, filled.origin) >= 0) {
        // A batch in which no argument was replaced is not checked for its own escapes or markers.
        // When one is found, the batch's first use is named in the error.
        const SqlArgumentUse &use = filled.uses.first();
        throw SqlArgumentError(use.number, use.place, arguments.at(use.number - 1), SqlDriverFault::RewritesBatch);
    }
    return std::move(filled.text);
}

}  // namespace

SqlArgumentError::SqlArgumentError(int number, SqlArgumentPlace place, QString value, SqlDriverFault driverFault)
    : Exception(faultText(number, place, value, driverFault)),
      FNumber(number),
      FPlace(place),
      FValue(std::move(value)),
      FDriverFault(driverFault)
{
}

// In code only a regular identifier fits, so "t; DROP x" fails because of its ";" and blanks.
bool sqlArgumentFits(const QString &value, SqlArgumentPlace place)
{
    if (place == SqlArgumentPlace::Code)
        return isRegularIdentifier(value);
    // In a block comment the value must not open or close a comment, either on its own or together
    // with the characters around it.
    if (place == SqlArgumentPlace::BlockComment)
        return fitsBlockComment(value);
    if (place == SqlArgumentPlace::LineComment)  // a line end would leave the comment
        return !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n'));
    // Quoted places take any value, because the filling doubles every closer, so the value stays
    // inside its literal or name; the driver checks in checkedBatch still apply.
    return true;
}

QStringList checkSqlArguments(const QStringList &batches, const QStringList &arguments)
{
    // With no arguments nothing is filled or checked, and "&1" stays as written in every batch.
    if (arguments.isEmpty())
        return batches;
    QStringList filled;
    filled.reserve(batches.size());
    for (const QString &batch : batches)
        filled.append(batch.contains(QLatin1Char('&')) ? checkedBatch(batch, arguments) : batch);
    return filled;
}

}  // namespace vimo

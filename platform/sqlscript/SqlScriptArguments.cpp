#include "platform/sqlscript/SqlScriptArguments.h"

#include "platform/core/Format.h"
#include "platform/odbc/SqlText.h"

#include <QSet>

namespace vimo {

namespace {

// SQL Server's reserved keywords: bare, such a word is the keyword, not a name.
bool isReservedWord(const QString &word)
{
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
    if (value.isEmpty() || value.size() > 128 || isReservedWord(value))
        return false;
    if (!value.front().isLetter() && value.front() != QLatin1Char('_'))
        return false;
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

SqlArgumentPlace placeOf(const QString &batch, qsizetype from, SqlPiece kind)
{
    switch (kind) {
    case SqlPiece::String:
        return SqlArgumentPlace::String;
    case SqlPiece::BracketName:
        return SqlArgumentPlace::BracketName;
    case SqlPiece::QuotedName:
        return SqlArgumentPlace::QuotedName;
    case SqlPiece::Comment:
        return batch.at(from) == QLatin1Char('/') ? SqlArgumentPlace::BlockComment : SqlArgumentPlace::LineComment;
    case SqlPiece::Code:
        break;
    }
    return SqlArgumentPlace::Code;
}

QString placeText(SqlArgumentPlace place)
{
    switch (place) {
    case SqlArgumentPlace::Code:
        return QStringLiteral("utan citering");
    case SqlArgumentPlace::BlockComment:
        return QStringLiteral("i en blockkommentar");
    default:
        return QStringLiteral("citerat");
    }
}

void checkOne(const QStringList &arguments, QStringView number, SqlArgumentPlace place)
{
    const int n = number.toInt();
    if (n < 1 || n > arguments.size() || sqlArgumentFits(arguments.at(n - 1), place))
        return;
    throw SqlArgumentError(n, place, arguments.at(n - 1));
}

// Each "&N" of the text: "&" and all the digits after it, as the filling reads them.
void checkEach(const QStringList &arguments, QStringView text, SqlArgumentPlace place)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype end = i + 1;
        while (text.at(i) == QLatin1Char('&') && end < text.size() && text.at(end).isDigit())
            ++end;
        if (end - i >= 2)
            checkOne(arguments, text.mid(i + 1, end - i - 1), place);
        i = end - 1;
    }
}

void checkBatch(const QString &batch, const QStringList &arguments)
{
    qsizetype i = 0;
    while (i < batch.size()) {
        const SqlPieceSpan piece = sqlPieceAt(batch, i);
        qsizetype end = piece.end;
        if (piece.kind == SqlPiece::Code) {
            // A code piece is one character: an argument there runs on over the digits.
            while (batch.at(i) == QLatin1Char('&') && end < batch.size() && batch.at(end).isDigit())
                ++end;
        }
        checkEach(arguments, QStringView(batch).mid(i, end - i), placeOf(batch, i, piece.kind));
        i = end;
    }
}

}  // namespace

SqlArgumentError::SqlArgumentError(int number, SqlArgumentPlace place, QString value)
    : Exception(Format(QStringLiteral("Argumentet &%d (\"%s\") kan inte stå %s där skriptet har det"), number, value,
                       placeText(place))),
      FNumber(number),
      FPlace(place),
      FValue(std::move(value))
{
}

bool sqlArgumentFits(const QString &value, SqlArgumentPlace place)
{
    if (place == SqlArgumentPlace::Code)
        return isRegularIdentifier(value);
    if (place == SqlArgumentPlace::BlockComment)
        return fitsBlockComment(value);
    return true;
}

void checkSqlArguments(const QStringList &batches, const QStringList &arguments)
{
    if (arguments.isEmpty())
        return;
    for (const QString &batch : batches)
        if (batch.contains(QLatin1Char('&')))
            checkBatch(batch, arguments);
}

}  // namespace vimo

/*
 * Splits script lines into batches, fills and checks the arguments of every batch before any of
 * them runs, then sends the batches one by one to the connection, spooling each one and the error
 * texts of a failure. execute and checkArguments share one check path through checkSqlArguments,
 * so checkArguments with the same lines, arguments and separator fails exactly where execute
 * would. The static helpers keep no state. runBatch and spool read the connection and handlers set
 * beforehand.
 */
#include "platform/sqlscript/SqlScript.h"

#include "platform/odbc/OdbcError.h"
#include "platform/sqlscript/SqlArgumentFill.h"
#include "platform/sqlscript/SqlScriptArguments.h"

namespace vimo {

namespace {

bool isSeparatorLine(const QString &line, const QString &separator)
{
    // Trimming both sides lets "  go  " count as a separator, while a line such as "GO 5" does not
    // match and stays in the batch.
    return line.trimmed().compare(separator, Qt::CaseInsensitive) == 0;
}

bool isBlank(const QString &text)
{
    for (const QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

bool holdsArgument(QStringView text)
{
    // This is only a quick test for "&" followed by a digit anywhere, even inside quotes or
    // comments; fillSqlArguments decides what is really replaced.
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text.at(i) == QLatin1Char('&') && text.at(i + 1).isDigit())
            return true;
    return false;
}

}  // namespace

QStringList SqlScript::splitBatches(const QStringList &lines, const QString &separator)
{
    static const QString lineEnd = QStringLiteral("\r\n");
    QStringList batches;
    QString current;
    bool hasLines = false;
    // finish drops a batch made only of blank lines and resets for the next one. It runs at each
    // separator and once after the last line, so a script without a trailing "GO" keeps its final
    // batch.
    auto finish = [&] {
        if (hasLines && !isBlank(current))
            batches.append(current);
        current.clear();  // keeps no capacity; each batch grows its own buffer once
        hasLines = false;
    };
    for (const QString &line : lines) {
        if (isSeparatorLine(line, separator)) {
            finish();
            continue;
        }
        // CR LF goes between lines, not after the last one: "SELECT 1" and "FROM t" become "SELECT
        // 1\r\nFROM t".
        if (hasLines)
            current += lineEnd;
        current += line;
        hasLines = true;
    }
    finish();
    return batches;
}

QString SqlScript::substituteArguments(const QString &text, const QStringList &arguments)
{
    // With no arguments or no "&digit", the text is returned untouched. Unlike execute, this path
    // checks no values.
    if (arguments.isEmpty() || !holdsArgument(text))
        return text;
    return fillSqlArguments(text, arguments).text;
}

QStringList SqlScript::splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start).toString());
        // CR followed by LF is one line end: "a\r\nb" gives "a" and "b", not an empty line between
        // them.
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // A text ending in a line end adds no empty last line: "a\n" gives one line.
    if (start < size)
        lines.append(text.mid(start).toString());
    return lines;
}

QStringList SqlScript::errorTexts(const std::exception_ptr &error)
{
    QStringList texts;
    try {
        std::rethrow_exception(error);
    } catch (const OdbcError &e) {
        for (const DbDiagRecord &record : e.records())
            if (!record.isWarning())
                texts.append(record.message);
        if (texts.isEmpty())
            texts.append(e.Message());
    } catch (const Exception &e) {
        texts.append(e.Message());
    } catch (const std::exception &e) {
        texts.append(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        texts.append(QStringLiteral("Okänt fel"));
    }
    return texts;
}

void SqlScript::execute(const QStringList &lines)
{
    if (!FConnection)
        throw Exception(QStringLiteral("Skriptet saknar databasanslutning"));
    // Filled once, while each is checked, before the first batch runs.
    const QStringList batches = checkSqlArguments(splitBatches(lines, FSeparator), FArguments);
    // A batch that throws ends the loop; the batches before it have already run on the connection.
    for (const QString &batch : batches)
        runBatch(batch);
}

void SqlScript::checkArguments(const QStringList &lines, const QStringList &arguments) const
{
    (void)checkSqlArguments(splitBatches(lines, FSeparator), arguments);
}

void SqlScript::runBatch(const QString &batch)
{
    spool(batch);
    try {
        FConnection->execute(batch);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The handler sees the error before the ERROR lines are spooled, and the bare throw passes
        // the original exception on to the caller unchanged.
        if (FError)
            FError(error);
        for (const QString &text : errorTexts(error))
            spool(QStringLiteral("ERROR: ") + text);
        throw;
    }
}

void SqlScript::spool(const QString &text)
{
    if (FSpool)
        FSpool(text);
}

}  // namespace vimo

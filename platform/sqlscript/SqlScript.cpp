#include "platform/sqlscript/SqlScript.h"

#include "platform/odbc/OdbcError.h"
#include "platform/odbc/SqlText.h"
#include "platform/sqlscript/SqlScriptArguments.h"

namespace vimo {

namespace {

bool isSeparatorLine(const QString &line, const QString &separator)
{
    return line.trimmed().compare(separator, Qt::CaseInsensitive) == 0;
}

bool isBlank(const QString &text)
{
    for (const QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

bool isArgumentAt(const QString &text, qsizetype i)
{
    return text.at(i) == QLatin1Char('&') && i + 1 < text.size() && text.at(i + 1).isDigit();
}

// "&1", "&2", ... replaced as they stand, wherever they are.
QString fillArguments(QStringView text, const QStringList &arguments)
{
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i + 1;
        while (text.at(i) == QLatin1Char('&') && end < text.size() && text.at(end).isDigit())
            ++end;
        if (end - i < 2) {
            result += text.at(i++);
            continue;
        }
        const int number = text.mid(i + 1, end - i - 1).toInt();
        if (number >= 1 && number <= arguments.size())
            result += arguments.at(number - 1);
        else
            result += text.mid(i, end - i);
        i = end;
    }
    return result;
}

bool holdsArgument(QStringView text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text.at(i) == QLatin1Char('&') && text.at(i + 1).isDigit())
            return true;
    return false;
}

// A closed quoted name or literal with its arguments filled in, quoted again for its place.
QString fillQuoted(const QString &piece, SqlPiece kind, const QStringList &arguments)
{
    const QChar close = piece.back();
    QString content = piece.mid(1, piece.size() - 2);
    if (!holdsArgument(content))
        return piece;
    content.replace(QString(2, close), QString(close));
    const QString filled = fillArguments(content, arguments);
    if (kind == SqlPiece::BracketName)
        return quoteName(filled);
    if (kind == SqlPiece::String)
        return quoteString(filled).mid(1);  // an N before the literal is the text's own
    return close + QString(filled).replace(close, QString(2, close)) + close;
}

}  // namespace

QStringList SqlScript::splitBatches(const QStringList &lines, const QString &separator)
{
    static const QString lineEnd = QStringLiteral("\r\n");
    QStringList batches;
    QString current;
    bool hasLines = false;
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
    if (arguments.isEmpty() || !holdsArgument(text))
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const SqlPieceSpan piece = sqlPieceAt(text, i);
        qsizetype end = piece.end;
        if (piece.kind == SqlPiece::Code && isArgumentAt(text, i)) {
            while (end < text.size() && text.at(end).isDigit())
                ++end;
            result += fillArguments(QStringView(text).mid(i, end - i), arguments);
        } else if (piece.kind == SqlPiece::Code) {
            result += text.at(i);
        } else if (piece.kind == SqlPiece::Comment || !piece.closed) {
            result += fillArguments(QStringView(text).mid(i, end - i), arguments);
        } else {
            result += fillQuoted(text.mid(i, end - i), piece.kind, arguments);
        }
        i = end;
    }
    return result;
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
        if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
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
    const QStringList batches = splitBatches(lines, FSeparator);
    checkSqlArguments(batches, FArguments);
    for (const QString &batch : batches)
        runBatch(substituteArguments(batch, FArguments));
}

void SqlScript::checkArguments(const QStringList &lines, const QStringList &arguments) const
{
    checkSqlArguments(splitBatches(lines, FSeparator), arguments);
}

void SqlScript::runBatch(const QString &batch)
{
    spool(batch);
    try {
        FConnection->execute(batch);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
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

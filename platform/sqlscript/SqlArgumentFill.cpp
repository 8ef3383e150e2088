#include "platform/sqlscript/SqlArgumentFill.h"

#include "platform/odbc/SqlText.h"

namespace vimo {

namespace {

SqlArgumentPlace placeOf(QChar first, SqlPiece kind)
{
    switch (kind) {
    case SqlPiece::String:
        return SqlArgumentPlace::String;
    case SqlPiece::BracketName:
        return SqlArgumentPlace::BracketName;
    case SqlPiece::QuotedName:
        return SqlArgumentPlace::QuotedName;
    case SqlPiece::Comment:
        return first == QLatin1Char('/') ? SqlArgumentPlace::BlockComment : SqlArgumentPlace::LineComment;
    case SqlPiece::Code:
        break;
    }
    return SqlArgumentPlace::Code;
}

QChar closerOf(SqlPiece kind)
{
    if (kind == SqlPiece::BracketName)
        return QLatin1Char(']');
    return kind == SqlPiece::String ? QLatin1Char('\'') : QLatin1Char('"');
}

// The length of the "&N" at `i` ("&" and all the digits after it), or 0 when there is none.
qsizetype argumentLengthAt(QStringView text, qsizetype i)
{
    qsizetype end = i + 1;
    while (text.at(i) == QLatin1Char('&') && end < text.size() && text.at(end).isDigit())
        ++end;
    return end - i >= 2 ? end - i : 0;
}

class Filler {
public:
    Filler(const QStringList &arguments, FilledSqlBatch &out) : FArguments(arguments), FOut(out) {}

    // Appends `text` with its arguments filled in; `place` is where SQL Server reads them.
    void fill(QStringView text, SqlArgumentPlace place)
    {
        qsizetype i = 0;
        while (i < text.size()) {
            const qsizetype length = argumentLengthAt(text, i);
            const int number = length ? text.mid(i + 1, length - 1).toInt() : 0;
            if (number < 1 || number > FArguments.size()) {
                const qsizetype own = length ? length : 1;
                append(text.mid(i, own), -1);
                i += own;
                continue;
            }
            FOut.uses.append({number, place});
            append(FArguments.at(number - 1), int(FOut.uses.size() - 1));
            i += length;
        }
    }

    // A quoted name or literal (from its opening character; `closed` when it has its closer):
    // its content read as SQL Server reads it, filled, and quoted again, so that every closer in
    // it, the script's own and the arguments' alike, stands doubled.
    void fillQuoted(QStringView piece, SqlPiece kind, bool closed)
    {
        const QChar close = closerOf(kind);
        QString content = piece.mid(1, piece.size() - (closed ? 2 : 1)).toString();
        content.replace(QString(2, close), QString(close));
        FilledSqlBatch inner;
        Filler(FArguments, inner).fill(content, placeOf(piece.front(), kind));
        const int shift = int(FOut.uses.size());
        FOut.uses += inner.uses;
        append(piece.left(1), -1);
        for (qsizetype k = 0; k < inner.text.size(); ++k) {
            const int origin = inner.origin.at(k) < 0 ? -1 : inner.origin.at(k) + shift;
            const QChar c = inner.text.at(k);
            append(QStringView(&c, 1), origin);
            if (c == close)
                append(QStringView(&c, 1), origin);
        }
        if (closed)
            append(piece.right(1), -1);
    }

private:
    void append(QStringView text, int origin)
    {
        FOut.text += text;
        FOut.origin.insert(FOut.origin.size(), text.size(), origin);
    }

    const QStringList &FArguments;
    FilledSqlBatch &FOut;
};

}  // namespace

FilledSqlBatch fillSqlArguments(const QString &batch, const QStringList &arguments)
{
    FilledSqlBatch out;
    out.text.reserve(batch.size());
    out.origin.reserve(batch.size());
    Filler filler(arguments, out);
    qsizetype i = 0;
    while (i < batch.size()) {
        const SqlPieceSpan piece = sqlPieceAt(batch, i);
        qsizetype end = piece.end;
        if (piece.kind == SqlPiece::Code)  // one character: an argument there runs on over the digits
            end = i + qMax<qsizetype>(1, argumentLengthAt(batch, i));
        const QStringView text = QStringView(batch).mid(i, end - i);
        const bool quoted = piece.kind != SqlPiece::Code && piece.kind != SqlPiece::Comment;
        if (quoted)
            filler.fillQuoted(text, piece.kind, piece.closed);
        else
            filler.fill(text, placeOf(batch.at(i), piece.kind));
        i = end;
    }
    return out;
}

}  // namespace vimo

#include "platform/sqlscript/OdbcDriverScan.h"

namespace vimo {

namespace {

enum class DriverState { Code, Quote, LineComment, BlockComment };

class DriverScan {
public:
    DriverScan(QStringView text, const QVector<int> &origin) : FText(text), FOrigin(origin) {}

    qsizetype run()
    {
        while (FAt < FText.size()) {
            if (foreign(FAt) && !carried(FAt))
                return FAt;
            if (FState == DriverState::Code && FOwnRead < 0 && !foreign(FAt) && isDriverMark(at(FAt)))
                FOwnRead = FAt;
            qsizetype found = -1;
            switch (FState) {
            case DriverState::Code:
                found = code();
                break;
            case DriverState::Quote:
                found = quote();
                break;
            case DriverState::LineComment:
                found = lineComment();
                break;
            case DriverState::BlockComment:
                found = blockComment();
                break;
            }
            if (found >= 0)
                return found;
        }
        return -1;
    }

    // The first "{" or "?" of the text's own that the driver read as code, once run() has read
    // the whole text (it returned -1).
    qsizetype ownRead() const { return FOwnRead; }

private:
    static bool isDriverMark(QChar c) { return c == QLatin1Char('{') || c == QLatin1Char('?'); }

    bool foreign(qsizetype i) const { return i < FOrigin.size() && FOrigin.at(i) >= 0; }
    QChar at(qsizetype i) const { return i < FText.size() ? FText.at(i) : QChar(); }

    // Whether the character reaches the server at all: a statement text ends at its first NUL,
    // and half of a surrogate pair standing alone is no character the driver can convert.
    bool carried(qsizetype i) const
    {
        const QChar c = at(i);
        if (c.isNull())
            return false;
        if (c.isHighSurrogate())
            return at(i + 1).isLowSurrogate();
        if (c.isLowSurrogate())
            return i > 0 && at(i - 1).isHighSurrogate();
        return true;
    }

    // The first foreign one of the `count` characters at FAt, or -1; steps over them.
    qsizetype step(qsizetype count, DriverState next)
    {
        qsizetype found = -1;
        for (qsizetype i = FAt; i < FAt + count && found < 0; ++i)
            if (foreign(i))
                found = i;
        FAt += count;
        FState = next;
        return found;
    }

    qsizetype code()
    {
        // Inside an escape the driver takes the keyword and what follows for its own to rewrite
        // ("{call name(...)}" becomes a procedure call, its parentheses blanks).
        if (FEscapes > 0 && foreign(FAt))
            return FAt;
        const QChar c = at(FAt);
        const QChar next = at(FAt + 1);
        if (c == QLatin1Char('-') && next == QLatin1Char('-'))
            return step(2, DriverState::LineComment);
        if (c == QLatin1Char('/') && next == QLatin1Char('*'))
            return step(2, DriverState::BlockComment);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            FCloser = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            return step(1, DriverState::Quote);
        }
        if (c == QLatin1Char('{'))
            ++FEscapes;
        else if (c == QLatin1Char('}') && FEscapes > 0)
            --FEscapes;
        if (c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('?'))
            return step(1, DriverState::Code);
        ++FAt;
        return -1;
    }

    qsizetype quote()
    {
        if (at(FAt) != FCloser) {
            ++FAt;
            return -1;
        }
        if (at(FAt + 1) != FCloser)
            return step(1, DriverState::Code);
        if (foreign(FAt) && foreign(FAt + 1)) {
            FAt += 2;  // a doubled closer from the quoting: stays inside for the driver too
            return -1;
        }
        return step(2, DriverState::Quote);
    }

    qsizetype lineComment()
    {
        if (at(FAt) == QLatin1Char('\n'))
            return step(1, DriverState::Code);
        ++FAt;
        return -1;
    }

    qsizetype blockComment()
    {
        if (at(FAt) == QLatin1Char('*') && at(FAt + 1) == QLatin1Char('/'))
            return step(2, DriverState::Code);
        ++FAt;
        return -1;
    }

    QStringView FText;
    const QVector<int> &FOrigin;
    DriverState FState = DriverState::Code;
    QChar FCloser;
    int FEscapes = 0;  // escapes of the text's own that the driver is inside, in its code
    qsizetype FAt = 0;
    qsizetype FOwnRead = -1;
};

}  // namespace

qsizetype firstDriverReadForeignChar(QStringView text, const QVector<int> &origin)
{
    return DriverScan(text, origin).run();
}

qsizetype firstDriverReadOwnChar(QStringView text, const QVector<int> &origin)
{
    DriverScan scan(text, origin);
    // A foreign character that the driver reads stops the scan: the text is not passed on as
    // built either way, and the first mark of its own may lie beyond.
    return scan.run() < 0 ? scan.ownRead() : -1;
}

}  // namespace vimo

/*
 * Converts between code-page bytes and QString with iconv, always by way of UTF-16LE. Converter
 * owns one iconv descriptor and drains output through a fixed buffer. toUnicode never fails on bad
 * input: each unconvertible byte becomes the code unit of the same value. fromUnicode raises
 * CodepageError at the first unmappable character.
 */
#include "platform/codepage/Codepage.h"

#include "platform/core/Format.h"

#include <cerrno>
#include <iconv.h>

namespace vimo {

namespace {

// One iconv descriptor for one conversion, closed on every way out.
class Converter {
public:
    Converter(const char *to, const char *from) : FCd(iconv_open(to, from))
    {
        // The reported name is the code-page side, not UTF-16LE, in both directions.
        if (FCd == reinterpret_cast<iconv_t>(-1))
            throw Exception(Format("Code page %s is not available", QString::fromLatin1(
                                       to == kUtf16 ? from : to)));
    }
    ~Converter() { iconv_close(FCd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts as much as it can; returns false at an invalid or unconvertible input sequence,
    // leaving in/inLeft at that sequence.
    bool run(char *&in, size_t &inLeft, QByteArray &out)
    {
        while (inLeft > 0) {
            char buffer[1024];
            char *outPtr = buffer;
            size_t outLeft = sizeof buffer;
            // iconv moves in and inLeft past what it consumed, so the next call resumes where this
            // one stopped.
            const size_t rc = iconv(FCd, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, qsizetype(outPtr - buffer));
            if (rc != size_t(-1))
                continue;
            // E2BIG only means the 1024-byte buffer filled; its contents were appended above, so
            // the loop goes on with it emptied.
            if (errno == E2BIG)
                continue;
            return false;
        }
        return true;
    }

    static constexpr const char *kUtf16 = "UTF-16LE";

private:
    iconv_t FCd;
};

QString fromUtf16Le(const QByteArray &bytes)
{
    return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
}

}  // namespace

QString toUnicode(const QByteArray &bytes, const char *codepage)
{
    Converter conv(Converter::kUtf16, codepage);
    QByteArray data = bytes;
    char *in = data.data();
    size_t inLeft = size_t(data.size());
    QByteArray out;
    while (!conv.run(in, inLeft, out)) {
        // An undefined byte of a single-byte code page: take its own value, as Windows does.
        const char16_t unit = char16_t(static_cast<unsigned char>(*in));
        out.append(reinterpret_cast<const char *>(&unit), 2);
        ++in;
        --inLeft;
    }
    return fromUtf16Le(out);
}

QByteArray fromUnicode(const QString &text, const char *codepage)
{
    Converter conv(codepage, Converter::kUtf16);
    QByteArray data(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    char *in = data.data();
    size_t inLeft = size_t(data.size());
    QByteArray out;
    if (!conv.run(in, inLeft, out)) {
        // in stops at the failing UTF-16 unit, so halving its byte offset gives the index: a stop
        // 6 bytes in is index 3, reported as position 4.
        const qsizetype index = (in - data.data()) / 2;
        throw CodepageError(Format("Character U+%s at position %d has no mapping in code page %s",
                                   QStringLiteral("%1").arg(text.at(index).unicode(), 4, 16,
                                                            QLatin1Char('0')).toUpper(),
                                   int(index + 1), QString::fromLatin1(codepage)));
    }
    return out;
}

}  // namespace vimo

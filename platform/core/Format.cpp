/*
 * FormatList copies the format text and replaces each specifier with its rendered argument;
 * parseSpec reads a specifier into index, alignment, width, precision and type letter. Arguments
 * are taken in order unless a specifier names an index, and later unnumbered specifiers go on
 * after the last one used. render checks that the argument's type fits the letter, and FormatList
 * pads the result to the width afterwards. A mismatch, a missing argument or an unknown letter
 * raises Exception with the whole format.
 */
#include "platform/core/Format.h"

#include "platform/core/Exception.h"

namespace vimo {

namespace {

struct Specifier {
    // -1 in index, width and precision means that part was not given.
    int index = -1;
    bool leftAlign = false;
    int width = -1;
    int precision = -1;
    QChar type;
};

[[noreturn]] void formatError(const QString &format)
{
    throw Exception(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// Answers -1 and leaves pos where it was when no digit stands there; otherwise pos ends after the
// last digit.
int readNumber(const QString &f, int &pos)
{
    int value = 0;
    bool any = false;
    while (pos < f.size() && f[pos].isDigit()) {
        value = value * 10 + f[pos].digitValue();
        ++pos;
        any = true;
    }
    return any ? value : -1;
}

// Parses the part after '%' up to and including the type letter.
Specifier parseSpec(const QString &f, int &pos)
{
    Specifier specifier;
    const int start = pos;
    int n = readNumber(f, pos);
    // Digits are an index only when a colon follows; otherwise they are read again as the width:
    // in "%5d" 5 is the width, in "%0:s" 0 is the index.
    if (n >= 0 && pos < f.size() && f[pos] == u':') {
        specifier.index = n;
        ++pos;
    } else {
        pos = start;
    }
    if (pos < f.size() && f[pos] == u'-') {
        specifier.leftAlign = true;
        ++pos;
    }
    specifier.width = readNumber(f, pos);
    // A dot without digits leaves precision at -1, as if none was given.
    if (pos < f.size() && f[pos] == u'.') {
        ++pos;
        specifier.precision = readNumber(f, pos);
    }
    // A format ending right after "%" or its flags has no type letter and raises.
    if (pos >= f.size())
        formatError(f);
    // Type letters are case-insensitive: "%S" works like "%s".
    specifier.type = f[pos].toLower();
    ++pos;
    return specifier;
}

bool isIntegral(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short:
    case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &v)
{
    // Only these three types pass for "%s"; a number there raises.
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray
           || v.typeId() == QMetaType::QChar;
}

QString render(const Specifier &specifier, const QVariant &v, const QString &format)
{
    switch (specifier.type.unicode()) {
    case 's': {
        if (!isText(v))
            formatError(format);
        QString s = v.toString();
        // For strings the precision is a maximum length: "%.3s" on "abcdef" gives "abc".
        if (specifier.precision >= 0)
            s.truncate(specifier.precision);
        return s;
    }
    case 'd': case 'u': {
        if (!isIntegral(v))
            formatError(format);
        // "%u" also goes through toLongLong, so a negative value keeps its minus sign.
        QString s = QString::number(v.toLongLong());
        // Precision sets a minimum digit count, with zeros after the sign: "%.4d" on -7 gives
        // "-0007".
        if (specifier.precision > 0) {
            const bool neg = s.startsWith(u'-');
            QString digits = neg ? s.mid(1) : s;
            digits = digits.rightJustified(specifier.precision, u'0');
            s = neg ? u'-' + digits : digits;
        }
        return s;
    }
    case 'x': {
        if (!isIntegral(v))
            formatError(format);
        // Upper-case hex, padded with zeros to the precision: "%.4x" on 255 gives "00FF".
        QString s = QString::number(v.toULongLong(), 16).toUpper();
        return specifier.precision > 0 ? s.rightJustified(specifier.precision, u'0') : s;
    }
    case 'f': case 'n': case 'g': case 'e': {
        // Integer arguments are accepted by the float letters and turned into doubles.
        if (!isIntegral(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float)
            formatError(format);
        // Without a precision "f", "n" and "e" write two decimals and "g" writes up to 15
        // significant digits; "n" is written like "f".
        const int prec = specifier.precision >= 0 ? specifier.precision : 2;
        if (specifier.type == u'g')
            return QString::number(v.toDouble(), 'g', specifier.precision >= 0 ? prec : 15);
        if (specifier.type == u'e')
            return QString::number(v.toDouble(), 'e', prec);
        return QString::number(v.toDouble(), 'f', prec);
    }
    default:
        formatError(format);
    }
}

}  // namespace

QString FormatList(const QString &format, const QVector<QVariant> &args)
{
    QString out;
    out.reserve(format.size() + 16);
    int next = 0;
    int pos = 0;
    while (pos < format.size()) {
        const QChar c = format[pos++];
        if (c != u'%') {
            out += c;
            continue;
        }
        // "%%" writes one percent sign and uses no argument.
        if (pos < format.size() && format[pos] == u'%') {
            out += u'%';
            ++pos;
            continue;
        }
        const Specifier specifier = parseSpec(format, pos);
        const int index = specifier.index >= 0 ? specifier.index : next;
        if (index >= args.size())
            formatError(format);
        // A numbered specifier moves the running position too: "%1:s %s" uses arguments 1 and then
        // 2.
        next = index + 1;
        QString s = render(specifier, args[index], format);
        // Width only pads with spaces, never cuts: "%5d" on 42 gives "   42", "%-5d" gives "42
        // ".
        if (specifier.width > s.size())
            s = specifier.leftAlign ? s.leftJustified(specifier.width) : s.rightJustified(specifier.width);
        out += s;
    }
    return out;
}

}  // namespace vimo

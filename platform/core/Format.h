#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

namespace vimo {

// Delphi-style Format: "%s", "%d", "%u", "%x", "%f", "%.2f", "%5d", "%-5s", "%0:s" and "%%".
// The system's quoted texts keep their format specifiers, so they are filled here rather than
// rewritten as QString::arg placeholders. A specifier that does not match its argument, or a
// missing argument, raises vimo::Exception (as the original raised EConvertError).
QString FormatList(const QString &format, const QVector<QVariant> &args);

namespace detail {
inline QVariant toVariant(const char *text) { return QString::fromUtf8(text); }
inline QVariant toVariant(const QString &text) { return text; }
inline QVariant toVariant(const QByteArray &text) { return QString::fromUtf8(text); }
template <typename T>
QVariant toVariant(const T &value) { return QVariant::fromValue(value); }
}  // namespace detail

template <typename... Args>
QString Format(const QString &format, const Args &...args)
{
    return FormatList(format, QVector<QVariant>{detail::toVariant(args)...});
}

}  // namespace vimo

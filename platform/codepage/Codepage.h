#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QString>

namespace vimo {

// The 8-bit code pages the tool meets: "ANSI" text of the Windows programs it manages is
// Windows-1252, console ("OEM") text is CP850.
inline constexpr const char *kAnsiCodepage = "WINDOWS-1252";
inline constexpr const char *kOemCodepage = "CP850";

// A character that the target code page cannot hold. Raised rather than written as "?", so that
// no text is silently changed on its way to a file or a program.
class CodepageError : public Exception {
public:
    using Exception::Exception;
};

// Decodes 8-bit text. Windows-1252 leaves five byte values undefined; like Windows, they decode
// to the control characters of the same number, so every byte string decodes.
QString toUnicode(const QByteArray &bytes, const char *codepage);

// Encodes text; raises CodepageError naming the first character the code page lacks.
QByteArray fromUnicode(const QString &text, const char *codepage);

inline QString ansiToUnicode(const QByteArray &bytes) { return toUnicode(bytes, kAnsiCodepage); }
inline QByteArray unicodeToAnsi(const QString &text) { return fromUnicode(text, kAnsiCodepage); }

}  // namespace vimo

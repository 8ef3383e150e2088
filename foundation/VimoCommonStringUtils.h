#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Text helpers shared by the whole tool. TVimoStrObj is a class of class methods only.

enum class TFormatPersonNrExOption { fpoNone, fpoNoCentury, fpoNoSeparator };
// A set of TFormatPersonNrExOption values, one bit per enumerator.
using TFormatPersonNrExOptions = quint8;
constexpr TFormatPersonNrExOptions personNrExOptionBit(TFormatPersonNrExOption AOption)
{
    return static_cast<TFormatPersonNrExOptions>(1u << static_cast<unsigned>(AOption));
}

enum class TNameOrder { noForEfterNamn, noEfterForNamn };

class TVimoStrObj {
public:
    TVimoStrObj() = delete;

    // Joins two texts with ADivider, which stands only between two non-empty parts.
    static QString AddToString(const QString &AOldPart, const QString &ANewPart,
                               const QString &ADivider);
};

// Cuts the first token off AText: the token is everything before the first ADelimiter, and
// AText keeps what follows it. Without a delimiter the whole text is the token and AText empties.
void SplitOffToken(QString &AText, QChar ADelimiter, QString &AToken);

// A new GUID in the braced upper-case form of 38 characters, as 8-bit text.
QByteArray NewGuidAnsi();

// The date part of ADate as "yyyy-mm-dd" (kind 0) or "yyyymmdd" (kind 1). Any other kind is a
// programming error and raises EVimoInternalError rather than yield a wrong date text.
QString FormatDateByKind(quint8 AKind, const QDateTime &ADate);

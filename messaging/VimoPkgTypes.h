#pragma once

#include "messaging/VimoMqMessage.h"  // TArrayOfByte, TArrayOfString

#include <QColor>
#include <QString>
#include <QStringList>

#include <compare>

// Value types of the packages. Date-time values count as the message server does: whole days
// since 30 December 1899, the fraction being the time of day. The kinds are distinct types
// because each has a JSON form of its own, although they hold the same kind of number.

struct TDateTime {
    double Value = 0.0;
    auto operator<=>(const TDateTime &) const = default;
};
struct TDate {
    double Value = 0.0;
    auto operator<=>(const TDate &) const = default;
};
struct TTime {
    double Value = 0.0;
    auto operator<=>(const TTime &) const = default;
};
// Like TDateTime and TTime, but written with milliseconds.
struct TDateTimeHighRes {
    double Value = 0.0;
    auto operator<=>(const TDateTimeHighRes &) const = default;
};
struct TTimeHighRes {
    double Value = 0.0;
    auto operator<=>(const TTimeHighRes &) const = default;
};

using TColor = QColor;
using TStringList = QStringList;

// The parts of a date-time value.
struct TDateTimeParts {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int MSec = 0;
};

// Raises vimo::Exception for a part out of range (month 13, 30 February, hour 24, ...).
double EncodeDateTimeParts(const TDateTimeParts &AParts);
// The parts, rounded to the millisecond. Raises for a value outside the years 1 to 9999, also
// for one that only rounds into the year 0 or 10000.
TDateTimeParts DecodeDateTimeParts(double AValue);

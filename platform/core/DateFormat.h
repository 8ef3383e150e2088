#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vimo {

// The names a date pattern writes: twelve month names and seven day names (Monday first), each in
// a long and a short form.
struct DateNames {
    QStringList longMonths, shortMonths, longDays, shortDays;

    // Swedish names; the short month names are the first three letters of the long ones.
    static const DateNames &swedish();
};

// Formats a date-time with a pattern of the classic Pascal-style formatter, whose letters are
// case-insensitive: "yyyy" and "yy" (year), "m", "mm", "mmm", "mmmm" (month, or minutes right
// after an hour), "d", "dd", "ddd", "dddd" (day, short and long day name), "h", "hh" (hour,
// 0 to 23), "n", "nn" (minutes), "s", "ss" (seconds), "z", "zzz" (milliseconds). Text in single
// or double quotes, and every other character, is written as it stands ("-" and ":" among them).
QString formatDateTime(const QString &pattern, const QDateTime &value,
                       const DateNames &names = DateNames::swedish());

}  // namespace vimo

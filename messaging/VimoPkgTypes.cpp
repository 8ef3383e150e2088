#include "messaging/VimoPkgTypes.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <QDate>

#include <cmath>

namespace {

constexpr qint64 CMSecsPerDay = 86400000;

qint64 EpochJulianDay() { return QDate(1899, 12, 30).toJulianDay(); }

}  // namespace

double EncodeDateTimeParts(const TDateTimeParts &AParts)
{
    const QDate date(AParts.Year, AParts.Month, AParts.Day);
    const bool timeValid = AParts.Hour >= 0 && AParts.Hour < 24 && AParts.Minute >= 0
                           && AParts.Minute < 60 && AParts.Second >= 0 && AParts.Second < 60
                           && AParts.MSec >= 0 && AParts.MSec < 1000;
    if (!date.isValid() || AParts.Year < 1 || !timeValid)
        throw vimo::Exception(vimo::Format(QStringLiteral("Invalid argument to date encode: %d-%d-%d %d:%d:%d.%d"),
                                           AParts.Year, AParts.Month, AParts.Day, AParts.Hour,
                                           AParts.Minute, AParts.Second, AParts.MSec));
    const double days = double(date.toJulianDay() - EpochJulianDay());
    const double time = double(((AParts.Hour * 60 + AParts.Minute) * 60 + AParts.Second) * 1000
                               + AParts.MSec)
                        / double(CMSecsPerDay);
    // Before the epoch the whole days count backwards while the time of day still counts forwards.
    return days < 0 ? days - time : days + time;
}

TDateTimeParts DecodeDateTimeParts(double AValue)
{
    // Years 1 to 9999, like the date-time values of the message server's peers and the years the
    // readers take. Before the epoch the time of day lies below the whole days, so the first day,
    // -693593, reaches down to -693594; the year is checked again after rounding to the millisecond.
    if (!std::isfinite(AValue) || AValue <= -693594.0 || AValue >= 2958466.0)
        throw vimo::Exception(QStringLiteral("Invalid date-time value"));
    qint64 days = qint64(std::trunc(AValue));
    qint64 msecs = qint64(std::llround(std::fabs(AValue - std::trunc(AValue)) * CMSecsPerDay));
    if (msecs >= CMSecsPerDay) {
        msecs -= CMSecsPerDay;
        days += AValue < 0 ? -1 : 1;
    }
    const QDate date = QDate::fromJulianDay(EpochJulianDay() + days);
    if (date.year() < 1 || date.year() > 9999)
        throw vimo::Exception(QStringLiteral("Invalid date-time value"));
    TDateTimeParts parts;
    parts.Year = date.year();
    parts.Month = date.month();
    parts.Day = date.day();
    parts.Hour = int(msecs / 3600000);
    parts.Minute = int(msecs / 60000 % 60);
    parts.Second = int(msecs / 1000 % 60);
    parts.MSec = int(msecs % 1000);
    return parts;
}

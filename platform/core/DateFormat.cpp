/*
 * formatDateTime walks the pattern once: quoted text is copied without its quotes, each run of one
 * letter (in either case) goes to a Formatter, and whatever the Formatter refuses is copied
 * unchanged. The Formatter takes the date and time of one value and the month and day names of a
 * DateNames. It also remembers whether the last run it wrote was an hour, so that a following "m"
 * or "mm" means minutes. DateNames::swedish builds its names from the Swedish locale on its first
 * call.
 */
#include "platform/core/DateFormat.h"

#include <QLocale>

namespace vimo {

namespace {

// Pads to at least two digits without cutting: 7 gives "07", 123 stays "123".
QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// One letter writes the plain number, two or more the padded one: at hour 9 "h" gives "9" and "hh"
// gives "09".
QString number(int value, qsizetype count)
{
    return count >= 2 ? twoDigits(value) : QString::number(value);
}

// The length of the run of the same letter (in either case) that starts at position pos.
qsizetype runLength(const QString &pattern, qsizetype pos)
{
    // Case is ignored while counting, so "Mm" is one run of two letters.
    const QChar letter = pattern.at(pos).toLower();
    qsizetype end = pos + 1;
    while (end < pattern.size() && pattern.at(end).toLower() == letter)
        ++end;
    return end - pos;
}

class Formatter {
public:
    Formatter(const QDateTime &value, const DateNames &names)
        : FDate(value.date()), FTime(value.time()), FNames(names)
    {
    }

    // Writes the run of count letters; answers false for a letter that is no pattern letter.
    bool write(QChar letter, qsizetype count, QString &out)
    {
        // Every run clears the hour flag and only an "h" run sets it again; the default branch
        // restores it for refused characters.
        const bool afterHour = FLastWasHour;
        FLastWasHour = false;
        switch (letter.toLower().unicode()) {
        case 'y':
            // Three or more letters write the whole year padded to four digits; one or two write
            // its last two digits, so 2005 gives "05".
            out += count >= 3 ? QStringLiteral("%1").arg(FDate.year(), 4, 10, QLatin1Char('0'))
                              : twoDigits(FDate.year() % 100);
            return true;
        case 'm':
            // After an hour only one or two "m" letters are minutes; "hh:mmm" still writes a short
            // month name, since ":" keeps the flag and the count is three.
            if (afterHour && count <= 2)
                out += number(FTime.minute(), count);
            else
                out += month(count);
            return true;
        case 'd':
            out += day(count);
            return true;
        case 'h':
            out += number(FTime.hour(), count);
            FLastWasHour = true;
            return true;
        case 'n':
            out += number(FTime.minute(), count);
            return true;
        case 's':
            out += number(FTime.second(), count);
            return true;
        case 'z':
            // "z" and "zz" write the milliseconds unpadded; three or more letters pad to three
            // digits, 5 giving "005".
            out += count >= 3 ? QStringLiteral("%1").arg(FTime.msec(), 3, 10, QLatin1Char('0'))
                              : QString::number(FTime.msec());
            return true;
        default:
            // Separators between an hour and "mm" keep "mm" meaning minutes.
            FLastWasHour = afterHour;
            return false;
        }
    }

private:
    QString month(qsizetype count) const
    {
        const int m = FDate.month();
        // Month 1 names the first list entry, hence the index m - 1.
        return numberOrName(m, count, m - 1, FNames.shortMonths, FNames.longMonths);
    }

    QString day(qsizetype count) const
    {
        // QDate numbers Monday 1 to Sunday 7, matching the Monday-first day lists.
        return numberOrName(FDate.day(), count, FDate.dayOfWeek() - 1, FNames.shortDays, FNames.longDays);
    }

    // One or two letters write the number, three the short name, four or more the long name.
    static QString numberOrName(int value, qsizetype count, int nameIndex, const QStringList &shortNames,
                                const QStringList &longNames)
    {
        // QStringList::value answers an empty string for an index beyond the list, so a short list
        // writes nothing instead of failing.
        if (count >= 4)
            return longNames.value(nameIndex);
        if (count == 3)
            return shortNames.value(nameIndex);
        return number(value, count);
    }

    QDate FDate;
    QTime FTime;
    const DateNames &FNames;
    bool FLastWasHour = false;
};

}  // namespace

const DateNames &DateNames::swedish()
{
    // Built once by a function-local static on the first call; every later call shares that
    // object.
    static const DateNames names = [] {
        const QLocale sv(QLocale::Swedish, QLocale::Sweden);
        DateNames result;
        for (int m = 1; m <= 12; ++m) {
            result.longMonths << sv.monthName(m, QLocale::LongFormat);
            // Short month names are cut from the long ones, not taken from the locale's own short
            // form.
            result.shortMonths << result.longMonths.last().left(3);
        }
        for (int d = 1; d <= 7; ++d) {
            result.longDays << sv.dayName(d, QLocale::LongFormat);
            result.shortDays << sv.dayName(d, QLocale::ShortFormat);
        }
        return result;
    }();
    return names;
}

QString formatDateTime(const QString &pattern, const QDateTime &value, const DateNames &names)
{
    Formatter formatter(value, names);
    QString out;
    qsizetype pos = 0;
    while (pos < pattern.size()) {
        const QChar c = pattern.at(pos);
        // A quote runs to the next quote of the same kind; an unclosed quote copies the rest of
        // the pattern, so "'at" writes "at".
        if (c == u'\'' || c == u'"') {
            const qsizetype close = pattern.indexOf(c, pos + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            out += pattern.mid(pos + 1, end - pos - 1);
            pos = end + 1;
            continue;
        }
        // Non-letters are taken one at a time, so each ":" or "-" reaches the refused branch and
        // is copied.
        const qsizetype count = c.isLetter() ? runLength(pattern, pos) : 1;
        // A run of a letter that is no pattern letter, such as "xx", is copied as it stands.
        if (!formatter.write(c, count, out))
            out += pattern.mid(pos, count);
        pos += count;
    }
    return out;
}

}  // namespace vimo

/*
 * Keeps connection settings as ordered name/value pairs found by a linear, case-insensitive search
 * in indexOf. setValue is the only place that adds, replaces or drops a pair, and fromStrings,
 * remove and mergedWith all go through it. As a result, no list holds an empty value or two names
 * that differ only in case.
 */
#include "platform/odbc/ConnectionParams.h"

namespace vimo {

ConnectionParams ConnectionParams::fromStrings(const QStringList &lines)
{
    ConnectionParams params;
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq > 0 also skips a line starting with '=', which has no name; "a=" reaches setValue
        // with an empty value and adds nothing.
        if (eq > 0)
            params.setValue(line.left(eq), line.mid(eq + 1));
    }
    return params;
}

int ConnectionParams::indexOf(const QString &name) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool ConnectionParams::contains(const QString &name) const { return indexOf(name) >= 0; }

QString ConnectionParams::value(const QString &name) const
{
    const int i = indexOf(name);
    return i >= 0 ? FItems.at(i).second : QString();
}

void ConnectionParams::setValue(const QString &name, const QString &value)
{
    const int i = indexOf(name);
    if (value.isEmpty()) {
        if (i >= 0)
            FItems.removeAt(i);
    } else if (i >= 0) {
        // The stored name takes this call's spelling: setting "SERVER" over "Server" keeps the
        // position but renames the pair.
        FItems[i] = {name, value};
    } else {
        FItems.append({name, value});
    }
}

void ConnectionParams::remove(const QString &name) { setValue(name, QString()); }

QStringList ConnectionParams::names() const
{
    QStringList result;
    for (const auto &item : FItems)
        result << item.first;
    return result;
}

QStringList ConnectionParams::toStrings() const
{
    QStringList result;
    for (const auto &item : FItems)
        result << item.first + QLatin1Char('=') + item.second;
    return result;
}

ConnectionParams ConnectionParams::mergedWith(const ConnectionParams &overrides) const
{
    ConnectionParams result = *this;
    for (const auto &item : overrides.FItems)
        result.setValue(item.first, item.second);
    return result;
}

}  // namespace vimo

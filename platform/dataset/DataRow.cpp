/*
 * Keeps a row's values as (field, value) pairs sorted by field index, with no null values stored.
 * find binary-searches that order, and setValue inserts, updates or erases in place to keep it.
 * append pushes onto the end when the field lies beyond the last one.
 */
#include "platform/dataset/DataRow.h"

#include <algorithm>

namespace vimo {

std::vector<DataRow::Entry>::const_iterator DataRow::find(int field) const
{
    return std::lower_bound(FEntries.begin(), FEntries.end(), field,
                            [](const Entry &entry, int wanted) { return entry.first < wanted; });
}

QVariant DataRow::value(int field) const
{
    const auto it = find(field);
    return it != FEntries.end() && it->first == field ? it->second : QVariant();
}

void DataRow::setValue(int field, const QVariant &value)
{
    const auto found = find(field);
    // find is const, so its position is rebuilt as a mutable iterator by offset.
    const auto it = FEntries.begin() + (found - FEntries.cbegin());
    const bool present = it != FEntries.end() && it->first == field;
    if (value.isNull()) {
        if (present)
            FEntries.erase(it);
    } else if (present) {
        it->second = value;
    } else {
        FEntries.insert(it, Entry(field, value));
    }
}

void DataRow::append(int field, const QVariant &value)
{
    if (!FEntries.empty() && FEntries.back().first >= field)
        setValue(field, value);
    else if (!value.isNull())
        FEntries.emplace_back(field, value);
}

}  // namespace vimo

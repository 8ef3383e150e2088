#pragma once

#include <QVariant>

#include <utility>
#include <vector>

namespace vimo {

// The values of one row, kept sparse: only the fields that hold a value take memory, so a row of
// a dataset with thousands of fields costs what its values cost, not what its field count costs.
// A null value is the same as no value.
class DataRow {
public:
    using Entry = std::pair<int, QVariant>;

    QVariant value(int field) const;
    // A null value clears the field.
    void setValue(int field, const QVariant &value);
    // Faster than setValue for readers that fill a row in field order; a field at or below the
    // last one filled falls back to setValue.
    void append(int field, const QVariant &value);
    bool isEmpty() const { return FEntries.empty(); }
    // The fields that hold a value, in field order.
    const std::vector<Entry> &entries() const { return FEntries; }
    bool operator==(const DataRow &other) const = default;

private:
    std::vector<Entry>::const_iterator find(int field) const;

    std::vector<Entry> FEntries;
};

}  // namespace vimo

#pragma once

#include "platform/core/Exception.h"
#include "platform/dataset/DataRow.h"

#include <QString>

#include <functional>
#include <memory>

namespace vimo {

// Misuse of an in-memory dataset: an unknown field, a filter text that cannot be read, a change
// outside edit mode, an operation on a closed dataset.
class DataSetError : public Exception {
public:
    using Exception::Exception;
};

// A dataset's filter text, read once and then tested against rows. The text is a condition in
// the form datasets take them:
//   Nr >= 100 and (Name = 'Övre' or [Long name] <> 'x') and not Done and Note is null
// Operators = <> < > <= >=, "is [not] null", and, or, not, parentheses; operands are field names
// (in brackets when they hold blanks), quoted texts ('' for a quote), numbers, true, false and
// null. Texts compare with regard to case; a comparison with a null value is false, except
// "= null" and "<> null", which mean "is null" and "is not null". A text compared with a number,
// date or time field is read as one.
// A chain of and/or terms may be of any length; brackets and "not" nest at most 200 deep
// together. Reading, testing and destroying take time and memory in proportion to the text.
class DataSetFilter {
public:
    // Names a field by its position; -1 for a name that is not a field.
    using FieldResolver = std::function<int(const QString &)>;

    // Raises DataSetError for a text that cannot be read or names a field that does not exist.
    // An empty text lets every row pass.
    DataSetFilter(const QString &text, const FieldResolver &resolveField);
    ~DataSetFilter();
    DataSetFilter(DataSetFilter &&) noexcept;
    DataSetFilter &operator=(DataSetFilter &&) noexcept;

    bool matches(const DataRow &row) const;

    struct Node;
    struct Tree;

private:
    std::unique_ptr<Tree> FTree;
};

}  // namespace vimo

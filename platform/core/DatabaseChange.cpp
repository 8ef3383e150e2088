/*
 * Counts live DatabaseChange marks in one process-wide atomic counter, so nested marks on several
 * threads keep isUnderWay true until the last one ends.
 */
#include "platform/core/DatabaseChange.h"

#include <atomic>

namespace vimo {

namespace {

std::atomic<int> &runningChanges()
{
    static std::atomic<int> count{0};
    return count;
}

}  // namespace

DatabaseChange::DatabaseChange()
{
    ++runningChanges();
}

DatabaseChange::~DatabaseChange()
{
    --runningChanges();
}

bool DatabaseChange::isUnderWay()
{
    return runningChanges().load() > 0;
}

}  // namespace vimo

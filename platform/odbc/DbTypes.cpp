/*
 * Reads statement results: named-column access resolves names case-insensitively through
 * columnIndex, and first and scalar look only at the first result set.
 */
#include "platform/odbc/DbTypes.h"

#include "platform/core/Exception.h"

namespace vimo {

int DbResultSet::columnIndex(const QString &name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant DbResultSet::value(int row, const QString &column) const
{
    const int col = columnIndex(column);
    if (col < 0)
        throw Exception(QStringLiteral("Field '%1' not found").arg(column));
    // Only the column is checked here; row must already be within rows.
    return rows.at(row).at(col);
}

const DbResultSet &DbResult::first() const
{
    if (resultSets.isEmpty())
        throw Exception(QStringLiteral("The statement returned no result set"));
    return resultSets.first();
}

QVariant DbResult::scalar() const
{
    const DbResultSet &set = first();
    // No rows, or a first row with no columns, yields a null QVariant; only a missing result set
    // throws, through first().
    if (set.rows.isEmpty() || set.rows.first().isEmpty())
        return {};
    return set.rows.first().first();
}

}  // namespace vimo

#pragma once

#include "platform/odbc/OdbcError.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace vimo {

// A value for a `:name` parameter of a statement. A null QVariant (of any type) is SQL NULL;
// its type still chooses the SQL type, which matters for SQL Server (a NULL nvarchar cannot go
// into a varbinary column). A device is read from its current position to its end while the
// statement runs, in pieces, so a large file never has to be held in memory.
struct DbParam {
    QString name;
    QVariant value;
    QIODevice *device = nullptr;  // not owned; when set, `value` is ignored and the data is binary

    DbParam() = default;
    DbParam(QString name, QVariant value) : name(std::move(name)), value(std::move(value)) {}
    DbParam(QString name, QIODevice *device) : name(std::move(name)), device(device) {}
};
using DbParams = QVector<DbParam>;

// The rows of one result set. Values are QVariants: integers as qlonglong, bit as bool, text as
// QString, binary as QByteArray, date and time as QDate/QTime/QDateTime, GUID as QUuid; SQL NULL
// is a null QVariant.
struct DbResultSet {
    QStringList columns;
    QVector<QVariantList> rows;

    // Column index by name, ignoring case; -1 when absent.
    int columnIndex(const QString &name) const;
    // The value of a named column; raises vimo::Exception when there is no such column.
    QVariant value(int row, const QString &column) const;
    bool isEmpty() const { return rows.isEmpty(); }
    bool operator==(const DbResultSet &other) const = default;
};

// Everything a statement or batch produced, in order: its result sets, the row counts of its
// other statements, and the informational messages (PRINT, "Changed database context").
struct DbResult {
    QVector<DbResultSet> resultSets;
    QVector<qint64> rowCounts;
    DbDiagRecords messages;

    // The row count of the last statement that reported one; -1 when none did.
    qint64 rowsAffected() const { return rowCounts.isEmpty() ? -1 : rowCounts.last(); }
    // The first result set; raises vimo::Exception when the statement returned none.
    const DbResultSet &first() const;
    // The first column of the first row of the first result set; null when there is no row.
    QVariant scalar() const;
};

}  // namespace vimo

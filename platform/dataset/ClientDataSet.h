#pragma once

#include "platform/core/Exception.h"
#include "platform/odbc/DbTypes.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QVector>

namespace vimo {

// A dataset file that cannot be read: damaged, cut short, of a form we do not read, or holding
// rows that are not plain saved rows.
class DataSetFileError : public Exception {
public:
    using Exception::Exception;
};

// One field of a client dataset as its file declares it.
struct ClientDataSetField {
    QString name;
    QString fieldType;  // "i4", "string", "bin.hex", ...
    QString subType;    // "WideText", "Text", ... or empty
};

// The rows of a file saved by the Delphi client dataset in its XML form: a DATAPACKET with
// METADATA/FIELDS/FIELD declaring the fields and ROWDATA/ROW carrying each row's values as
// attributes named after the fields (XML-escaped, so line breaks arrive as character
// references). Integer fields become qlonglong, boolean fields bool, floating-point fields
// double, everything else text; a value the row does not carry is null.
//
// Rows that record unsaved changes (a change log with deleted or modified rows) would need
// their original rows merged in; they are refused rather than guessed at. Rows marked as
// inserted are read like saved rows. The binary form of the file is recognised by its
// signature and refused with a clear error.
class ClientDataSet {
public:
    static ClientDataSet loadFromDevice(QIODevice &device);
    static ClientDataSet loadFromFile(const QString &fileName);
    static ClientDataSet loadFromBytes(const QByteArray &bytes);

    const QVector<ClientDataSetField> &fields() const { return FFields; }
    // The rows, in file order; columns are the field names in declaration order.
    const DbResultSet &records() const { return FRecords; }
    int recordCount() const { return FRecords.rows.size(); }
    // Field index by name, ignoring case; -1 when absent.
    int fieldIndex(const QString &name) const { return FRecords.columnIndex(name); }
    // Raises DataSetFileError when the file has no such field.
    int requireField(const QString &name) const;
    QVariant value(int row, int field) const { return FRecords.rows.at(row).at(field); }

private:
    class XmlReader;

    QVector<ClientDataSetField> FFields;
    DbResultSet FRecords;
};

}  // namespace vimo

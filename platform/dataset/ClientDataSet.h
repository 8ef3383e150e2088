#pragma once

#include "platform/dataset/DataPacket.h"
#include "platform/dataset/MemDataSet.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QVector>

namespace vimo {

// A file saved by the Delphi client dataset, in either of its forms (binary or XML, told apart by
// the binary form's signature), read into an in-memory dataset. Rows saved with their edits not
// yet merged are read as the dataset shows them: the change log is applied, so only the current
// version of each row is left, in the place of the row it was made from.
class ClientDataSet {
public:
    static ClientDataSet loadFromDevice(QIODevice &device);
    static ClientDataSet loadFromFile(const QString &fileName);
    static ClientDataSet loadFromBytes(const QByteArray &bytes);

    const QVector<ClientDataSetField> &fields() const { return FFields; }
    // The current rows, in order; an open dataset positioned on the first one.
    MemDataSet &dataSet() { return FData; }
    const MemDataSet &dataSet() const { return FData; }
    int recordCount() const { return FData.storedRowCount(); }
    // Field index by name, ignoring case; -1 when absent.
    int fieldIndex(const QString &name) const { return FData.fieldIndex(name); }
    // Raises DataSetFileError when the file has no such field.
    int requireField(const QString &name) const;
    QVariant value(int row, int field) const { return FData.storedRow(row).value(field); }

private:
    explicit ClientDataSet(DataPacket packet);

    QVector<ClientDataSetField> FFields;
    MemDataSet FData;
};

}  // namespace vimo

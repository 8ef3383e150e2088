#pragma once

#include "platform/core/Exception.h"
#include "platform/dataset/DataRow.h"

#include <QString>
#include <QVector>

#include <vector>

namespace vimo {

// A dataset file that cannot be read: damaged, cut short, or using a kind of field we do not read.
class DataSetFileError : public Exception {
public:
    using Exception::Exception;
};

// One field of a client dataset as its file declares it. Both forms of the file report the type
// by the names the XML form uses ("i4", "string", "bin.hex", "date", ...).
struct ClientDataSetField {
    QString name;
    QString fieldType;
    QString subType;  // "Text", "WideText", "Money", ... or empty
};

// A row as the file stores it: its change status, its values, and the fields marked "not
// changed", whose value is that of the row's previous version.
struct StoredDataRow {
    int status = 0;
    DataRow values;
    std::vector<int> unchanged;  // in field order
};

// What a client-dataset file holds, in either form: the fields, the stored rows (current,
// superseded and deleted versions alike) and the change log, a flat list of triplets
// (row, previous version or 0, action), rows counted from 1.
struct DataPacket {
    QVector<ClientDataSetField> fields;
    std::vector<StoredDataRow> rows;
    std::vector<quint32> changeLog;

    // The rows as the dataset shows them: superseded, deleted and unused versions dropped,
    // "not changed" fields taken from the previous version, and each edited row in the place of
    // the row it was first made from. Raises DataSetFileError for a change log that names rows
    // the file lacks or makes a row its own ancestor. The stored rows' values are moved out, so
    // the packet's rows are spent afterwards.
    std::vector<DataRow> takeCurrentRows();
};

}  // namespace vimo

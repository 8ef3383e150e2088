#pragma once

#include "platform/dataset/DataPacket.h"

#include <QIODevice>

namespace vimo {

// Reads a client dataset saved in its XML form: a DATAPACKET with METADATA/FIELDS/FIELD declaring
// the fields (a field's real name in "fieldname" where the writer had to change it to make
// "attrname" a valid XML name), PARAMS carrying the dataset's properties (the change log among
// them) and ROWDATA/ROW carrying each row's values as attributes named after the fields, with its
// change status in RowState. Values become the types the binary form gives: integers qlonglong,
// booleans bool, floating-point values double, dates QDate, times QTime, time stamps QDateTime;
// memos text and other blobs (base64 in the file) bytes; anything else text. A value the row does
// not carry is null. Time and memory grow with the file, not with fields times rows.
DataPacket readXmlDataPacket(QIODevice &device);

}  // namespace vimo

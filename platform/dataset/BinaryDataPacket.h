#pragma once

#include "platform/dataset/DataPacket.h"

#include <QByteArray>

namespace vimo {

// The first bytes of the client dataset's binary form.
inline const QByteArray kBinaryDataPacketSignature = QByteArray::fromHex("9619e0bd");

// Reads a client dataset saved in its binary form: a fixed header, the field descriptors, the
// dataset's properties (the change log among them) and the stored rows, each a status byte, two
// bits per field (value, null, not changed) and the values of the fields that have one.
// Text is Windows-1252, wide text UTF-16; dates become QDate, times QTime, time stamps QDateTime
// (wall-clock values, marked UTC so no time zone moves them), integers qlonglong, floating-point
// values double, memos text and other blobs bytes. Nothing is trusted beyond the bytes that are
// there: every count and length is checked against what is left before it is used, and a file
// that does not end exactly with its last row is damaged.
DataPacket readBinaryDataPacket(const QByteArray &bytes);

}  // namespace vimo

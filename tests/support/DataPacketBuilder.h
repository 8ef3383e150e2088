#pragma once

#include <QByteArray>
#include <QVector>
#include <QtEndian>

// Writes small client-dataset files in the binary form, field by field and row by row, so tests
// can make exactly the file they need (a change log, a damaged header, thousands of fields).
class DataPacketBuilder {
public:
    // A row's cell: a value's bytes, null, or "not changed".
    struct Cell {
        int code = 0;
        QByteArray bytes;
    };
    static Cell null() { return Cell{1, {}}; }
    static Cell unchanged() { return Cell{2, {}}; }
    static Cell i4(qint32 value) { return Cell{0, le<quint32>(quint32(value))}; }
    static Cell text(const QByteArray &bytes) { return Cell{0, char(bytes.size()) + bytes}; }
    static Cell memo(const QByteArray &bytes) { return Cell{0, le<quint32>(quint32(bytes.size())) + bytes}; }

    template <typename T>
    static QByteArray le(T value)
    {
        QByteArray bytes(sizeof(T), '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    }

    // size and type words as the file stores them, with an optional SUBTYPE property.
    DataPacketBuilder &field(const QByteArray &name, quint16 size, quint16 type,
                             const QByteArray &subType = {})
    {
        FFields += char(name.size()) + name + le(size) + le(type) + le<quint16>(0);
        if (subType.isEmpty()) {
            FFields += le<quint16>(0);
        } else {
            const QByteArray value = subType + '\0';
            FFields += le<quint16>(1) + "\x07SUBTYPE" + le<quint16>(2) + le<quint16>(0x49)
                       + le<quint16>(quint16(value.size())) + value;
        }
        ++FColumns;
        return *this;
    }
    DataPacketBuilder &intField(const QByteArray &name) { return field(name, 4, 0x01); }
    DataPacketBuilder &stringField(const QByteArray &name) { return field(name, 1, 0x49); }
    DataPacketBuilder &memoField(const QByteArray &name, const QByteArray &subType = "Text")
    {
        return field(name, 4, 0x4B, subType);
    }

    DataPacketBuilder &changeLog(const QVector<quint32> &triplets)
    {
        FLog = triplets;
        return *this;
    }

    DataPacketBuilder &row(int status, const QVector<Cell> &cells)
    {
        QByteArray codes((FColumns + 3) / 4, '\0');
        QByteArray values;
        for (int i = 0; i < cells.size(); ++i) {
            codes[i / 4] = char(quint8(codes[i / 4]) | (cells[i].code << (2 * (i % 4))));
            values += cells[i].bytes;
        }
        FRows += char(status) + codes + values;
        ++FRowCount;
        return *this;
    }
    // Rows whose every field is null, written in one go.
    DataPacketBuilder &nullRows(int count)
    {
        QByteArray codes((FColumns + 3) / 4, '\x55');
        const QByteArray one = '\0' + codes;
        FRows += one.repeated(count);
        FRowCount += count;
        return *this;
    }

    // The header claims claimedRows rows when given, else as many as were added.
    QByteArray build(qint64 claimedRows = -1) const
    {
        QByteArray properties;
        quint16 propertyCount = 0;
        if (!FLog.isEmpty()) {
            properties += "\x0A" "CHANGE_LOG" + le<quint16>(4) + le<quint16>(0x82)
                          + le<quint32>(quint32(FLog.size()));
            for (quint32 n : FLog)
                properties += le(n);
            ++propertyCount;
        }
        const QByteArray metadata = FFields + le(propertyCount) + properties;
        const quint32 offset = quint32(24 + metadata.size());
        const quint32 flags = offset <= 0xFFFF ? 3 : 1;
        const QByteArray header = QByteArray::fromHex("9619e0bd") + le<quint16>(1) + le<quint16>(0)
                                  + le<quint32>(24) + le<quint16>(quint16(FColumns))
                                  + le<quint32>(quint32(claimedRows < 0 ? FRowCount : claimedRows))
                                  + le<quint32>(flags) + le<quint16>(quint16(flags & 2 ? offset : 0));
        return header + metadata + FRows;
    }

private:
    QByteArray FFields;
    int FColumns = 0;
    QVector<quint32> FLog;
    QByteArray FRows;
    qint64 FRowCount = 0;
};

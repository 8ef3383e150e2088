/*
 * Parses the binary client-dataset form into a DataPacket. A Cursor does every read and checks
 * each length against the bytes left; when the data runs out it raises DataSetFileError through
 * damaged(). Reader walks the file in a fixed order: header, field descriptors, dataset
 * properties, then rows until the end. Each field descriptor yields a ClientDataSetField in
 * FPacket.fields and a FieldCodec in FCodecs at the same index. The row reader depends on that
 * pairing to know how many marker bits each row has and how to decode each value.
 */
#include "platform/dataset/BinaryDataPacket.h"

#include "platform/codepage/Codepage.h"
#include "platform/core/Format.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace vimo {

namespace {

// Base types of the type word's low six bits.
enum BaseType {
    TypeInt = 1, TypeUInt = 2, TypeBool = 3, TypeFloat = 4, TypeDate = 6, TypeTime = 7,
    TypeTimestamp = 8, TypeZString = 9, TypeUnicode = 10, TypeBytes = 11, TypeAdt = 12,
    TypeSingle = 27,
};
// Masks for the field type word. The low six bits give the base type; the higher bits mark
// length-prefixed, array and composite fields.
constexpr quint16 kBaseTypeMask = 0x3F;
constexpr quint16 kVarying = 0x40;
constexpr quint16 kArray = 0x80;
constexpr quint16 kComposite = 0x100;

constexpr quint32 kMetadataPresent = 0x01;
constexpr quint32 kDataOffsetGiven = 0x02;
// Signature 4, major 2, minor 2, header size 4, column count 2, row count 4, flags 4 and data
// offset 2 add up to 24 bytes.
constexpr int kHeaderSize = 24;
constexpr qint64 kMsPerDay = 86400000;

[[noreturn]] void damaged(const QString &why)
{
    throw DataSetFileError(Format("Datamängdsfilen kan inte läsas: %s", why));
}

// A read position in the packet that refuses to pass its end.
class Cursor {
public:
    explicit Cursor(const QByteArray &bytes) : FBytes(bytes) {}

    qsizetype position() const { return FPos; }
    qsizetype remaining() const { return FBytes.size() - FPos; }
    bool atEnd() const { return FPos >= FBytes.size(); }

    // Returns a pointer into the caller's array, not a copy, so it stays valid only while that
    // array lives. A negative count, or one past the end, raises instead of moving.
    const char *take(qint64 count)
    {
        if (count < 0 || count > remaining())
            damaged(Format("filen tar slut vid byte %d", int(FPos)));
        const char *data = FBytes.constData() + FPos;
        FPos += qsizetype(count);
        return data;
    }
    QByteArray bytes(qint64 count)
    {
        const char *data = take(count);
        return QByteArray(data, qsizetype(count));
    }
    quint8 u8() { return quint8(*take(1)); }
    quint16 u16() { return qFromLittleEndian<quint16>(take(2)); }
    quint32 u32() { return qFromLittleEndian<quint32>(take(4)); }
    // An unsigned number of 1, 2 or 4 bytes: the width of a length prefix.
    quint32 prefix(quint16 width)
    {
        // The width is the declared size of the field or property, so a length-prefixed value
        // declared with any other size is damaged.
        switch (width) {
        case 1: return u8();
        case 2: return u16();
        case 4: return u32();
        default: damaged(Format("ogiltig längdprefixbredd %d", int(width)));
        }
    }
    void seekTo(qsizetype position) { FPos = position; }

private:
    // This is a reference, so the Cursor must not outlive the array it reads.
    const QByteArray &FBytes;
    qsizetype FPos = 0;
};

// How one field's values are stored and what they become.
struct FieldCodec {
    quint16 size = 0;
    quint16 type = 0;
    int base() const { return type & kBaseTypeMask; }
    bool varying() const { return type & kVarying; }
};

// Gives the XML form's type names, with the byte width appended for integers (size 4 gives i4). A
// base type not named here gives an empty string.
QString fieldTypeName(const FieldCodec &codec)
{
    const QString width = QString::number(codec.size);
    switch (codec.base()) {
    case TypeInt: return QStringLiteral("i") + width;
    case TypeUInt: return QStringLiteral("ui") + width;
    case TypeBool: return QStringLiteral("boolean");
    case TypeFloat: return QStringLiteral("r8");
    case TypeSingle: return QStringLiteral("r4");
    case TypeDate: return QStringLiteral("date");
    case TypeTime: return QStringLiteral("time");
    case TypeTimestamp: return QStringLiteral("dateTime");
    case TypeZString: return QStringLiteral("string");
    case TypeUnicode: return QStringLiteral("string.uni");
    case TypeBytes: return QStringLiteral("bin.hex");
    case TypeAdt: return QStringLiteral("ADT");
    default: return QString();
    }
}

// Refuses, when the file declares it, a field whose values we could not read correctly.
void checkSupported(const QString &name, const FieldCodec &codec)
{
    const int base = codec.base();
    const quint16 size = codec.size;
    bool ok = false;
    // Composite fields are accepted only as fixed ADT containers, and arrays are never accepted.
    // For text and bytes, a prefixed length needs a prefix width of 1, 2 or 4, while a fixed size
    // may be any width.
    if (codec.type & kComposite)
        ok = base == TypeAdt && !codec.varying();
    else if (codec.type & kArray)
        ok = false;
    else if (base == TypeInt || base == TypeUInt)
        ok = !codec.varying() && (size == 1 || size == 2 || size == 4 || size == 8);
    else if (base == TypeBool)
        ok = !codec.varying() && (size == 1 || size == 2 || size == 4);
    else if (base == TypeFloat)
        ok = !codec.varying() && size == 8;
    else if (base == TypeSingle || base == TypeDate || base == TypeTime)
        ok = !codec.varying() && size == 4;
    else if (base == TypeTimestamp)
        ok = !codec.varying() && size == 8;
    else if (base == TypeZString || base == TypeBytes || base == TypeUnicode)
        ok = !codec.varying() || size == 1 || size == 2 || size == 4;
    if (!ok)
        throw DataSetFileError(Format(
            "Datamängdsfilens fält %s har en typ som inte kan läsas (typ %x, storlek %d)", name,
            int(codec.type), int(size)));
}

// Sign-extends a little-endian integer of 1, 2 or 4 bytes. Any other size reads 8 bytes, which
// checkSupported leaves as the only other possibility.
qint64 signedValue(const char *data, quint16 size)
{
    switch (size) {
    case 1: return qint8(*data);
    case 2: return qFromLittleEndian<qint16>(data);
    case 4: return qFromLittleEndian<qint32>(data);
    default: return qFromLittleEndian<qint64>(data);
    }
}

quint64 unsignedValue(const char *data, quint16 size)
{
    switch (size) {
    case 1: return quint8(*data);
    case 2: return qFromLittleEndian<quint16>(data);
    case 4: return qFromLittleEndian<quint32>(data);
    default: return qFromLittleEndian<quint64>(data);
    }
}

double doubleValue(const char *data)
{
    const quint64 bits = qFromLittleEndian<quint64>(data);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Day 1 is 1 January of year 1 in the proleptic Gregorian calendar.
QDate dateFromDayNumber(qint64 day)
{
    // The Julian day of day 1 is computed once. Day n is n - 1 days after it, so day 2 is 2
    // January of year 1.
    static const qint64 dayOne = QDate(1, 1, 1).toJulianDay();
    return QDate::fromJulianDay(dayOne + day - 1);
}

QVariant timestampValue(const char *data)
{
    const double ms = doubleValue(data);
    // Keeps the value well inside qint64 range before the casts below; NaN and infinities fail
    // here too.
    if (!std::isfinite(ms) || std::fabs(ms) > 1e17)
        damaged(Format("ogiltig tidsstämpel %s", QString::number(ms)));
    const qint64 whole = qint64(std::floor(ms));
    // Floor division keeps the time of day in range even before day 0. For example, ms -1 gives
    // day -1 and msOfDay 86399999, and ms 2*86400000 + 3600000 gives day 2 at 01:00.
    const qint64 day = whole >= 0 ? whole / kMsPerDay : -((-whole + kMsPerDay - 1) / kMsPerDay);
    const qint64 msOfDay = whole - day * kMsPerDay;
    return QDateTime(dateFromDayNumber(day), QTime::fromMSecsSinceStartOfDay(int(msOfDay)), Qt::UTC);
}

QString wideText(const QByteArray &bytes)
{
    // Each UTF-16 little-endian code unit takes two bytes, so an odd byte count cannot be text.
    if (bytes.size() % 2 != 0)
        damaged(QStringLiteral("bred text med udda antal byte"));
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
    return text;
}

// Text values are stored without terminator, though some writers leave NULs at the end.
QByteArray withoutTrailingNuls(QByteArray bytes)
{
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes;
}

class Reader {
public:
    explicit Reader(const QByteArray &bytes) : FIn(bytes) {}

    DataPacket read()
    {
        if (FIn.remaining() < kHeaderSize)
            damaged(QStringLiteral("huvudet i binärt format är avkortat"));
        if (FIn.u32() != 0xBDE01996)
            damaged(QStringLiteral("filen är inte en datamängd i binärt format"));
        const quint16 major = FIn.u16();
        FIn.u16();  // minor version
        const quint32 headerSize = FIn.u32();
        const quint16 columnCount = FIn.u16();
        const quint32 rowCount = FIn.u32();
        const quint32 flags = FIn.u32();
        const quint16 dataOffset = FIn.u16();
        if (major < 1 || major > 3)
            damaged(Format("okänd version %d", int(major)));
        if (!(flags & kMetadataPresent))
            damaged(QStringLiteral("fältbeskrivning saknas"));
        // After the 24 header bytes, remaining() is size - 24, so this bound keeps headerSize
        // within the file. The seek then skips any header bytes this reader does not use.
        if (headerSize < quint32(kHeaderSize) || headerSize > quint32(FIn.remaining() + kHeaderSize))
            damaged(Format("ogiltig rubrikstorlek %u", headerSize));
        FIn.seekTo(qsizetype(headerSize));

        for (int column = 0; column < columnCount; ++column)
            readField();
        readDatasetProperties();
        // dataOffset is checked only when its flag is set, and then it must equal the position
        // where the descriptors and properties ended.
        if ((flags & kDataOffsetGiven) && FIn.position() != dataOffset)
            damaged(Format("raderna börjar vid byte %d, inte vid %d som filen anger",
                           int(FIn.position()), int(dataOffset)));
        // Rows run to the end of the file, so their number is known only afterwards, and it is
        // then checked against rowCount.
        while (!FIn.atEnd())
            readRow();
        if (FPacket.rows.size() != rowCount)
            damaged(Format("filen har %d rader men anger %u", int(FPacket.rows.size()), rowCount));
        return std::move(FPacket);
    }

private:
    QString readName()
    {
        const quint8 length = FIn.u8();
        return ansiToUnicode(FIn.bytes(length));
    }

    void readField()
    {
        ClientDataSetField field;
        field.name = readName();
        FieldCodec codec;
        // After the name, the descriptor holds size, type, attributes and property count, each two
        // bytes, followed by the properties.
        codec.size = FIn.u16();
        codec.type = FIn.u16();
        FIn.u16();  // attributes: none of them changes how values are read
        const quint16 propertyCount = FIn.u16();
        for (int i = 0; i < propertyCount; ++i) {
            const Property property = readProperty();
            if (property.name == QLatin1String("SUBTYPE"))
                field.subType = ansiToUnicode(withoutTrailingNuls(property.value));
        }
        if (field.name.isEmpty())
            damaged(Format("fält %d saknar namn", int(FPacket.fields.size()) + 1));
        checkSupported(field.name, codec);
        field.fieldType = fieldTypeName(codec);
        FPacket.fields.append(field);
        // Appended together with the field, so FCodecs[i] describes FPacket.fields[i].
        FCodecs.push_back(codec);
    }

    struct Property {
        QString name;
        quint16 size = 0;
        quint16 type = 0;
        quint32 count = 1;  // elements of an array
        QByteArray value;
    };

    // Every property can be passed over by its encoded length, known or not.
    Property readProperty()
    {
        Property property;
        property.name = readName();
        property.size = FIn.u16();
        property.type = FIn.u16();
        // An array has a 4-byte element count, then count × size bytes; the product is taken in
        // qint64 so a u32 count times a u16 size cannot overflow. For a length-prefixed property,
        // size is the prefix width. Otherwise, size is the value's length.
        if (property.type & kArray) {
            property.count = FIn.u32();
            property.value = FIn.bytes(qint64(property.count) * property.size);
        } else if (property.type & kVarying) {
            property.value = FIn.bytes(FIn.prefix(property.size));
        } else {
            property.value = FIn.bytes(property.size);
        }
        return property;
    }

    void readDatasetProperties()
    {
        const quint16 count = FIn.u16();
        for (int i = 0; i < count; ++i) {
            const Property property = readProperty();
            if (property.name != QLatin1String("CHANGE_LOG"))
                continue;
            // Only an array of 4-byte numbers is read as the change log. Any other property is
            // passed over using readProperty's length alone.
            if (!(property.type & kArray) || property.size != 4)
                damaged(QStringLiteral("ändringsloggen har fel form"));
            FPacket.changeLog.reserve(property.count);  // its bytes are there: checked above
            for (quint32 k = 0; k < property.count; ++k)
                FPacket.changeLog.push_back(qFromLittleEndian<quint32>(property.value.constData() + 4 * k));
        }
    }

    void readRow()
    {
        StoredDataRow row;
        row.status = FIn.u8();
        const int columns = int(FCodecs.size());
        // Each field takes two marker bits, four fields per byte, rounded up. So 5 fields take 2
        // bytes, and field 4 sits in bits 0–1 of the second byte.
        const char *codes = FIn.take((columns + 3) / 4);
        for (int column = 0; column < columns; ++column) {
            const int code = (quint8(codes[column / 4]) >> (2 * (column % 4))) & 3;
            // Code 0 reads a value, 2 marks the field as not changed, and 3 is damaged. Code 1
            // stores and reads nothing, which leaves the field empty.
            if (code == 0)
                row.values.append(column, readValue(column));
            else if (code == 2)
                row.unchanged.push_back(column);
            else if (code == 3)
                damaged(Format("rad %d har en okänd markering för fältet %s",
                               int(FPacket.rows.size()) + 1, FPacket.fields.at(column).name));
        }
        FPacket.rows.push_back(std::move(row));
    }

    QVariant readValue(int column)
    {
        const FieldCodec &codec = FCodecs[size_t(column)];
        const ClientDataSetField &field = FPacket.fields.at(column);
        switch (codec.base()) {
        case TypeInt: return QVariant(qlonglong(signedValue(FIn.take(codec.size), codec.size)));
        case TypeUInt: {
            const quint64 value = unsignedValue(FIn.take(codec.size), codec.size);
            // Only 8-byte unsigned values can exceed qlonglong, so only they become qulonglong;
            // 4294967295 from 4 bytes stays qlonglong.
            return codec.size == 8 ? QVariant(qulonglong(value)) : QVariant(qlonglong(value));
        }
        case TypeBool: return QVariant(unsignedValue(FIn.take(codec.size), codec.size) != 0);
        case TypeFloat: return QVariant(doubleValue(FIn.take(8)));
        case TypeSingle: {
            const quint32 bits = FIn.u32();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            return QVariant(double(value));
        }
        // The day number is read as signed 32-bit, so values from 2^31 up become days before day
        // 1.
        case TypeDate: return QVariant(dateFromDayNumber(qint32(FIn.u32())));
        case TypeTime: {
            const quint32 ms = FIn.u32();
            // The milliseconds since midnight must fall within one day, that is, below 86400000.
            if (ms >= kMsPerDay)
                damaged(Format("ogiltig tid i fältet %s", field.name));
            return QVariant(QTime::fromMSecsSinceStartOfDay(int(ms)));
        }
        case TypeTimestamp: return timestampValue(FIn.take(8));
        // Composite fields are containers, so a row that gives one a value of its own is damaged.
        case TypeAdt:
            damaged(Format("sammansatta fältet %s har ett eget värde", field.name));
        default: return blobOrText(codec, field);
        }
    }

    QVariant blobOrText(const FieldCodec &codec, const ClientDataSetField &field)
    {
        // A length-prefixed value's width is the codec size (1, 2 or 4); a fixed value takes
        // exactly size bytes.
        const QByteArray bytes =
            codec.varying() ? FIn.bytes(FIn.prefix(codec.size)) : FIn.bytes(codec.size);
        // The order of checks matters. A UTF-16 base or the WideText subtype wins first; then
        // fixed strings lose their trailing NULs; then Text memos are converted whole; anything
        // else stays raw bytes.
        if (codec.base() == TypeUnicode || field.subType == QLatin1String("WideText"))
            return wideText(bytes);
        if (codec.base() == TypeZString)
            return ansiToUnicode(withoutTrailingNuls(bytes));
        if (field.subType == QLatin1String("Text"))
            return ansiToUnicode(bytes);
        return bytes;
    }

    Cursor FIn;
    DataPacket FPacket;
    std::vector<FieldCodec> FCodecs;
};

}  // namespace

DataPacket readBinaryDataPacket(const QByteArray &bytes)
{
    return Reader(bytes).read();
}

}  // namespace vimo

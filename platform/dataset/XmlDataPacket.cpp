/*
 * Parses the XML form of a data packet into a DataPacket in one forward pass with
 * QXmlStreamReader. XmlReader::read requires a DATAPACKET root. It then reads METADATA, whose
 * FIELDS and PARAMS fill the field list, the attribute-to-column map and the change log. After
 * that it reads ROWDATA, where each ROW attribute is looked up in that map and converted by
 * convertValue according to the field's declared type. Because rows depend on the map, ROWDATA
 * before METADATA is rejected, and every fault throws DataSetFileError.
 */
#include "platform/dataset/XmlDataPacket.h"

#include "platform/core/Format.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTime>
#include <QXmlStreamReader>

#include <algorithm>

namespace vimo {

namespace {

bool isIntegerType(const QString &type)
{
    // Matched case-insensitively, so "I4" counts too; every integer width is read as qlonglong by
    // convertValue.
    static const QStringList types{"i1", "i2", "i4", "i8", "ui1", "ui2", "ui4", "ui8"};
    return types.contains(type, Qt::CaseInsensitive);
}

bool isFloatType(const QString &type)
{
    // The fixed-point types are read as double as well.
    static const QStringList types{"r4", "r8", "fixed", "fixedFMT"};
    return types.contains(type, Qt::CaseInsensitive);
}

bool isType(const QString &type, const char *name)
{
    return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// "HH:MM:SSmmm", the milliseconds optional.
QTime readTime(const QString &text)
{
    // Exactly two digits each for hours, minutes and seconds, then up to three digits of
    // milliseconds with no separator.
    static const QRegularExpression pattern(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)(\\d{0,3})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return QTime();
    // The millisecond digits are a fraction padded on the right: "5" becomes "500" (500 ms) and
    // "05" becomes "050" (50 ms).
    const QString ms = match.captured(4);
    // Out-of-range parts such as hour 25 give an invalid QTime, which callers detect with isValid.
    return QTime(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                 ms.isEmpty() ? 0 : ms.leftJustified(3, u'0').toInt());
}

QDate readDate(const QString &text)
{
    // Any length other than 8 gives an invalid date without parsing; an impossible month or day
    // also comes back invalid.
    return text.size() == 8 ? QDate::fromString(text, QStringLiteral("yyyyMMdd")) : QDate();
}

// "YYYYMMDD" alone at midnight, else "YYYYMMDDTHH:MM:SSmmm".
QDateTime readTimestamp(const QString &text)
{
    // The date is read before the length is known; with 8 characters it is returned at midnight
    // and its validity is left to the caller.
    const QDate date = readDate(text.left(8));
    if (text.size() == 8)
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    // At least "T" plus one character must follow the date; readTime then demands the exact time
    // form.
    if (text.size() < 10 || text.at(8) != u'T')
        return QDateTime();
    const QTime time = readTime(text.mid(9));
    // Time stamps are always built in UTC.
    return date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
}

// Chooses the conversion from the field's declared type; trimming is skipped only for base64 and
// plain text, and any failed conversion ends the whole read.
QVariant convertValue(const ClientDataSetField &field, const QString &text)
{
    const QString &type = field.fieldType;
    bool ok = true;
    QVariant value;
    if (isIntegerType(type)) {
        // An empty or blank attribute fails toLongLong, so an integer field cannot carry an empty
        // value.
        value = text.trimmed().toLongLong(&ok);
    } else if (isFloatType(type)) {
        value = text.trimmed().toDouble(&ok);
    } else if (isType(type, "boolean")) {
        const QString lower = text.trimmed().toLower();
        // Only "true" or "false" in any case is accepted; "1" or "yes" throws.
        ok = lower == QLatin1String("true") || lower == QLatin1String("false");
        value = lower == QLatin1String("true");
    } else if (isType(type, "date")) {
        const QDate date = readDate(text.trimmed());
        ok = date.isValid();
        value = date;
    } else if (isType(type, "time")) {
        const QTime time = readTime(text.trimmed());
        ok = time.isValid();
        value = time;
    } else if (isType(type, "dateTime")) {
        const QDateTime stamp = readTimestamp(text.trimmed());
        ok = stamp.isValid();
        value = stamp;
    } else if (isType(type, "bin.hex") && field.subType != QLatin1String("Text")
               && field.subType != QLatin1String("WideText")) {
        // Blobs with a Text or WideText subtype fall through to text; any other bin.hex value must
        // be strict base64, and the decode result converts to false on the first error.
        const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        ok = bool(decoded);
        value = decoded.decoded;
    } else {
        // Unknown types and memos keep the raw, untrimmed text.
        value = text;
    }
    if (!ok)
        throw DataSetFileError(Format("Datamängdsfilen har ett ogiltigt värde \"%s\" i fältet %s",
                                      text.left(100), field.name));
    return value;
}

// Walks the XML once; every structural fault ends in DataSetFileError.
class XmlReader {
public:
    // The reader does not own the device, which must stay open for the whole read.
    explicit XmlReader(QIODevice &device) : FXml(&device) {}

    DataPacket read()
    {
        // Anything but DATAPACKET as the first element is rejected before any other content is
        // looked at.
        if (!FXml.readNextStartElement() || FXml.name() != QLatin1String("DATAPACKET"))
            fail(QStringLiteral("DATAPACKET saknas"));
        // Set once METADATA is read, because rows can only be mapped to columns after
        // FColumnOfAttribute is filled.
        bool seenFields = false;
        while (FXml.readNextStartElement()) {
            if (FXml.name() == QLatin1String("METADATA")) {
                readMetadata();
                seenFields = true;
            } else if (FXml.name() == QLatin1String("ROWDATA")) {
                if (!seenFields)
                    fail(QStringLiteral("ROWDATA före fältbeskrivningen"));
                readRows();
            } else {
                // Unknown top-level elements are skipped with all their content.
                FXml.skipCurrentElement();
            }
        }
        // readNextStartElement also returns false on an XML error, so this check tells a parse
        // error apart from a normal end.
        checkXml();
        if (!seenFields)
            fail(QStringLiteral("fältbeskrivning (METADATA) saknas"));
        // The packet is moved out, so each reader serves one read.
        return std::move(FPacket);
    }

private:
    [[noreturn]] void fail(const QString &why)
    {
        throw DataSetFileError(Format("Datamängdsfilen kan inte läsas: %s", why));
    }

    void checkXml()
    {
        // Adds the reader's current line number to the message.
        if (FXml.hasError())
            fail(Format("%s (rad %d)", FXml.errorString(), int(FXml.lineNumber())));
    }

    void readMetadata()
    {
        while (FXml.readNextStartElement()) {
            if (FXml.name() == QLatin1String("FIELDS"))
                readFields();
            else if (FXml.name() == QLatin1String("PARAMS"))
                readParams();
            else
                FXml.skipCurrentElement();
        }
        checkXml();
    }

    void readFields()
    {
        while (FXml.readNextStartElement()) {
            if (FXml.name() == QLatin1String("FIELD"))
                addField();
            // Reached for FIELD too, since addField only reads attributes; this consumes the rest
            // of the element.
            FXml.skipCurrentElement();
        }
        checkXml();
    }

    void addField()
    {
        // attrname is the key that rows use; fieldname only overrides the displayed name.
        const QXmlStreamAttributes attributes = FXml.attributes();
        const QString attrName = attributes.value(QLatin1String("attrname")).toString();
        ClientDataSetField field;
        field.name = attributes.value(QLatin1String("fieldname")).toString();
        if (field.name.isEmpty())
            field.name = attrName;
        field.fieldType = attributes.value(QLatin1String("fieldtype")).toString();
        field.subType = attributes.value(QLatin1String("SUBTYPE")).toString();
        if (attrName.isEmpty())
            fail(QStringLiteral("ett fält saknar namn"));
        if (FColumnOfAttribute.contains(attrName))
            fail(Format("fältet %s finns två gånger", attrName));
        // The column is the field's index in FPacket.fields, so the map and the list stay in step.
        FColumnOfAttribute.insert(attrName, int(FPacket.fields.size()));
        FPacket.fields.append(field);
    }

    void readParams()
    {
        // Space-separated unsigned numbers, e.g. "1 0 8" gives 1, 0, 8; a missing attribute gives
        // an empty change log.
        const QString log = FXml.attributes().value(QLatin1String("CHANGE_LOG")).toString();
        const QStringList numbers = log.split(u' ', Qt::SkipEmptyParts);
        FPacket.changeLog.reserve(size_t(numbers.size()));
        for (const QString &number : numbers) {
            bool ok = false;
            FPacket.changeLog.push_back(number.toUInt(&ok));
            if (!ok)
                fail(Format("ändringsloggen har ett ogiltigt tal \"%s\"", number.left(20)));
        }
        // Only the attributes of PARAMS are used; any child elements are skipped.
        FXml.skipCurrentElement();
    }

    void readRows()
    {
        while (FXml.readNextStartElement()) {
            if (FXml.name() == QLatin1String("ROW"))
                addRow();
            FXml.skipCurrentElement();
        }
        checkXml();
    }

    // Only the attributes the row carries are visited, so an empty row costs nothing per field.
    void addRow()
    {
        // Attributes come in file order, so values are first collected and then sorted by column
        // before being appended.
        StoredDataRow row;
        std::vector<DataRow::Entry> values;
        const QXmlStreamAttributes attributes = FXml.attributes();
        for (const QXmlStreamAttribute &attribute : attributes) {
            const QString name = attribute.name().toString();
            // An attribute called RowState is always taken as the status and never looked up as a
            // field.
            if (name == QLatin1String("RowState")) {
                row.status = readRowState(attribute.value());
                continue;
            }
            const auto column = FColumnOfAttribute.constFind(name);
            if (column == FColumnOfAttribute.constEnd())
                continue;  // not one of the declared fields
            values.emplace_back(*column, convertValue(FPacket.fields.at(*column),
                                                      attribute.value().toString()));
        }
        // For example, attributes for columns 2 then 0 are reordered to 0, 2.
        std::sort(values.begin(), values.end(),
                  [](const DataRow::Entry &a, const DataRow::Entry &b) { return a.first < b.first; });
        for (const DataRow::Entry &entry : values)
            row.values.append(entry.first, entry.second);
        FPacket.rows.push_back(std::move(row));
    }

    int readRowState(QStringView text)
    {
        bool ok = false;
        const int status = text.trimmed().toInt(&ok);
        // Accepted range is 0 to 255; the message counts rows from 1, using the rows already
        // stored.
        if (!ok || status < 0 || status > 0xFF)
            fail(Format("raden %d har ogiltig ändringsstatus \"%s\"", int(FPacket.rows.size()) + 1,
                        text.left(20).toString()));
        return status;
    }

    QXmlStreamReader FXml;
    DataPacket FPacket;
    // Maps each FIELD's attrname to its column index in FPacket.fields.
    QHash<QString, int> FColumnOfAttribute;
};

}  // namespace

DataPacket readXmlDataPacket(QIODevice &device)
{
    // A fresh reader per call, so no state carries over between files.
    return XmlReader(device).read();
}

}  // namespace vimo

#include "platform/dataset/ClientDataSet.h"

#include "platform/core/Format.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>

namespace vimo {

namespace {

// The first bytes of the client dataset's binary form.
const QByteArray kBinarySignature = QByteArray::fromHex("9619e0bd");

bool isIntegerType(const QString &type)
{
    static const QStringList types{"i1", "i2", "i4", "i8", "ui1", "ui2", "ui4", "ui8"};
    return types.contains(type, Qt::CaseInsensitive);
}

bool isFloatType(const QString &type)
{
    static const QStringList types{"r4", "r8", "fixed", "fixedFMT"};
    return types.contains(type, Qt::CaseInsensitive);
}

QVariant convertValue(const ClientDataSetField &field, const QString &text)
{
    bool ok = true;
    QVariant value;
    if (isIntegerType(field.fieldType)) {
        value = text.trimmed().toLongLong(&ok);
    } else if (isFloatType(field.fieldType)) {
        value = text.trimmed().toDouble(&ok);
    } else if (field.fieldType.compare(QLatin1String("boolean"), Qt::CaseInsensitive) == 0) {
        const QString lower = text.trimmed().toLower();
        ok = lower == QLatin1String("true") || lower == QLatin1String("false");
        value = lower == QLatin1String("true");
    } else {
        value = text;
    }
    if (!ok)
        throw DataSetFileError(Format("Datamängdsfilen har ett ogiltigt värde \"%s\" i fältet %s",
                                      text, field.name));
    return value;
}

}  // namespace

// Walks the XML once; every structural fault ends in DataSetFileError.
class ClientDataSet::XmlReader {
public:
    XmlReader(QIODevice &device, ClientDataSet &target) : FXml(&device), FTarget(target) {}

    void read()
    {
        if (!FXml.readNextStartElement() || FXml.name() != QLatin1String("DATAPACKET"))
            fail(QStringLiteral("DATAPACKET saknas"));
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
                FXml.skipCurrentElement();
            }
        }
        checkXml();
        if (!seenFields)
            fail(QStringLiteral("fältbeskrivning (METADATA) saknas"));
    }

private:
    [[noreturn]] void fail(const QString &why)
    {
        throw DataSetFileError(Format("Datamängdsfilen kan inte läsas: %s", why));
    }

    void checkXml()
    {
        if (FXml.hasError())
            fail(Format("%s (rad %d)", FXml.errorString(), int(FXml.lineNumber())));
    }

    void readMetadata()
    {
        while (FXml.readNextStartElement()) {
            if (FXml.name() == QLatin1String("FIELDS"))
                readFields();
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
            FXml.skipCurrentElement();
        }
        checkXml();
    }

    void addField()
    {
        const QXmlStreamAttributes attributes = FXml.attributes();
        ClientDataSetField field;
        field.name = attributes.value(QLatin1String("attrname")).toString();
        field.fieldType = attributes.value(QLatin1String("fieldtype")).toString();
        field.subType = attributes.value(QLatin1String("SUBTYPE")).toString();
        if (field.name.isEmpty())
            fail(QStringLiteral("ett fält saknar namn"));
        if (FTarget.fieldIndex(field.name) >= 0)
            fail(Format("fältet %s finns två gånger", field.name));
        FTarget.FFields.append(field);
        FTarget.FRecords.columns.append(field.name);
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

    void addRow()
    {
        const QXmlStreamAttributes attributes = FXml.attributes();
        checkRowState(attributes);
        QVariantList row;
        row.reserve(FTarget.FFields.size());
        for (const ClientDataSetField &field : FTarget.FFields) {
            if (attributes.hasAttribute(field.name))
                row.append(convertValue(field, attributes.value(field.name).toString()));
            else
                row.append(QVariant());
        }
        FTarget.FRecords.rows.append(row);
    }

    // A saved row has no state, or the state of an inserted row; anything else belongs to a
    // change log whose original rows we would have to merge.
    void checkRowState(const QXmlStreamAttributes &attributes)
    {
        if (!attributes.hasAttribute(QLatin1String("RowState")))
            return;
        const QString state = attributes.value(QLatin1String("RowState")).toString().trimmed();
        if (state != QLatin1String("0") && state != QLatin1String("4"))
            fail(Format("raden %d har ändringsstatus %s (osparade ändringar)",
                        int(FTarget.FRecords.rows.size()) + 1, state));
    }

    QXmlStreamReader FXml;
    ClientDataSet &FTarget;
};

ClientDataSet ClientDataSet::loadFromDevice(QIODevice &device)
{
    if (device.peek(kBinarySignature.size()) == kBinarySignature)
        throw DataSetFileError(QStringLiteral(
            "Datamängdsfilen är sparad i binärt format, som inte kan läsas; spara den som XML"));
    ClientDataSet result;
    XmlReader(device, result).read();
    return result;
}

ClientDataSet ClientDataSet::loadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw DataSetFileError(Format("Datamängdsfilen %s kan inte öppnas: %s", fileName,
                                      file.errorString()));
    return loadFromDevice(file);
}

ClientDataSet ClientDataSet::loadFromBytes(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return loadFromDevice(buffer);
}

int ClientDataSet::requireField(const QString &name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw DataSetFileError(Format("Datamängdsfilen saknar fältet %s", name));
    return index;
}

}  // namespace vimo

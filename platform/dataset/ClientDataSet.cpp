/*
 * Builds a ClientDataSet from either file form. loadFromFile and loadFromBytes wrap their source
 * in a QIODevice, and loadFromDevice picks the reader by signature. The constructor then registers
 * the fields in the MemDataSet, fills it with the packet's current rows and opens it.
 */
#include "platform/dataset/ClientDataSet.h"

#include "platform/core/Format.h"
#include "platform/dataset/BinaryDataPacket.h"
#include "platform/dataset/XmlDataPacket.h"

#include <QBuffer>
#include <QFile>

namespace vimo {

ClientDataSet::ClientDataSet(DataPacket packet) : FFields(std::move(packet.fields))
{
    for (const ClientDataSetField &field : FFields) {
        // Each name is checked against the fields added so far, so this check must come before
        // addField.
        if (FData.fieldIndex(field.name) >= 0)
            throw DataSetFileError(Format("Datamängdsfilen kan inte läsas: fältet %s finns två gånger",
                                          field.name));
        FData.addField(field.name);
    }
    // takeCurrentRows spends the packet's stored rows; the fields were already moved out in the
    // initializer, and takeCurrentRows does not use them.
    for (DataRow &row : packet.takeCurrentRows())
        FData.appendRow(std::move(row));
    FData.open();
}

ClientDataSet ClientDataSet::loadFromDevice(QIODevice &device)
{
    // peek leaves the bytes unread, so the XML reader still sees the device from its start.
    if (device.peek(kBinaryDataPacketSignature.size()) == kBinaryDataPacketSignature)
        return ClientDataSet(readBinaryDataPacket(device.readAll()));
    return ClientDataSet(readXmlDataPacket(device));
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

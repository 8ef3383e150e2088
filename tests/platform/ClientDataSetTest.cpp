#include "platform/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace vimo;

namespace {

const QString kFixture = QStringLiteral(VIMO_TEST_DATA_DIR "/dataset/dbu-steps.xml");

QByteArray packet(const QByteArray &fields, const QByteArray &rows)
{
    return "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
           + fields + "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

const QByteArray kStepFields =
    "<FIELD attrname=\"nr\" fieldtype=\"i4\"/>"
    "<FIELD attrname=\"SqlText\" fieldtype=\"bin.hex\" SUBTYPE=\"WideText\"/>";

}  // namespace

// A file as the client dataset saves it: rows in order, escaped line breaks and markup
// characters restored, non-ASCII characters from character references, a missing value null.
TEST(ClientDataSetTest, ReadsSavedXmlRowsInOrder)
{
    const ClientDataSet data = ClientDataSet::loadFromFile(kFixture);

    ASSERT_EQ(data.fields().size(), 2);
    EXPECT_EQ(data.fields().at(1).subType, QStringLiteral("WideText"));
    const int nr = data.requireField(QStringLiteral("NR"));
    const int sql = data.requireField(QStringLiteral("sqltext"));
    ASSERT_EQ(data.recordCount(), 3);
    EXPECT_EQ(data.value(0, nr), QVariant(qlonglong(101)));
    EXPECT_EQ(data.value(0, sql).toString(),
              QStringLiteral("CREATE TABLE T1 (a int)\r\nGO\r\nINSERT INTO T1 VALUES (1)"));
    EXPECT_EQ(data.value(1, nr).toLongLong(), 102);
    EXPECT_EQ(data.value(1, sql).toString(),
              QStringLiteral("UPDATE T1 SET a = 2 WHERE a < 2 AND 'x' <> \"y\" -- åäö €"));
    EXPECT_EQ(data.value(2, nr).toLongLong(), 103);
    EXPECT_TRUE(data.value(2, sql).isNull());
}

TEST(ClientDataSetTest, TypedValuesAndUtf8Declaration)
{
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"big\" fieldtype=\"i8\"/><FIELD attrname=\"ok\" fieldtype=\"boolean\"/>"
        "<FIELD attrname=\"amount\" fieldtype=\"r8\"/><FIELD attrname=\"name\" fieldtype=\"string.uni\" WIDTH=\"20\"/>"
        "</FIELDS></METADATA><ROWDATA>"
        "<ROW big=\"9000000000\" ok=\"TRUE\" amount=\"2.5\" name=\"Övre\"/>"
        "</ROWDATA></DATAPACKET>";

    const ClientDataSet data = ClientDataSet::loadFromBytes(xml);

    ASSERT_EQ(data.recordCount(), 1);
    EXPECT_EQ(data.value(0, 0), QVariant(qlonglong(9000000000LL)));
    EXPECT_EQ(data.value(0, 1), QVariant(true));
    EXPECT_EQ(data.value(0, 2), QVariant(2.5));
    EXPECT_EQ(data.value(0, 3), QVariant(QStringLiteral("Övre")));
}

TEST(ClientDataSetTest, EmptyRowDataGivesNoRows)
{
    const ClientDataSet data = ClientDataSet::loadFromBytes(packet(kStepFields, ""));
    EXPECT_EQ(data.recordCount(), 0);
    EXPECT_EQ(data.fieldIndex(QStringLiteral("nr")), 0);
    EXPECT_THROW(data.requireField(QStringLiteral("missing")), DataSetFileError);
}

// Every damaged or unsupported file ends in DataSetFileError, never in a crash or in rows
// that are silently wrong.
TEST(ClientDataSetTest, RefusesDamagedOrUnsupportedFiles)
{
    const QByteArray good = packet(kStepFields, "<ROW nr=\"1\" SqlText=\"SELECT 1\"/>");
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"not xml", "just some text"},
        {"other root element", "<?xml version=\"1.0\"?><TABLE/>"},
        {"cut short in the rows", good.left(good.indexOf("SqlText=") + 12)},
        {"cut short after a row", good.left(good.indexOf("</ROWDATA>"))},
        {"binary form", QByteArray::fromHex("9619e0bd0100000012000000") + QByteArray(64, '\0')},
        {"no field description", "<DATAPACKET><ROWDATA><ROW nr=\"1\"/></ROWDATA></DATAPACKET>"},
        {"field without name", packet("<FIELD fieldtype=\"i4\"/>", "")},
        {"field twice", packet("<FIELD attrname=\"nr\" fieldtype=\"i4\"/><FIELD attrname=\"NR\" fieldtype=\"i4\"/>", "")},
        {"integer that is not one", packet(kStepFields, "<ROW nr=\"12a\" SqlText=\"x\"/>")},
        {"deleted row of a change log", packet(kStepFields, "<ROW RowState=\"2\" nr=\"1\" SqlText=\"x\"/>")},
        {"modified row of a change log", packet(kStepFields, "<ROW RowState=\"8\" nr=\"1\"/>")},
        {"undefined entity", packet(kStepFields, "<ROW nr=\"1\" SqlText=\"&bogus;\"/>")},
        {"mismatched tags", "<DATAPACKET><METADATA><FIELDS></METADATA></FIELDS></DATAPACKET>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ClientDataSet::loadFromBytes(c.bytes), DataSetFileError);
    }
}

TEST(ClientDataSetTest, BinaryFormAndMissingFileNameTheirCause)
{
    QTemporaryDir dir;
    const QString binary = dir.filePath(QStringLiteral("steps.cds"));
    QFile file(binary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromHex("9619e0bd01000000"));
    file.close();

    try {
        ClientDataSet::loadFromFile(binary);
        FAIL() << "binary form accepted";
    } catch (const DataSetFileError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("binärt format"))) << e.what();
    }
    EXPECT_THROW(ClientDataSet::loadFromFile(dir.filePath(QStringLiteral("none.xml"))),
                 DataSetFileError);
}

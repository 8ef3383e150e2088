/*
 * Tests ClientDataSet's loader on both forms a client dataset file can take: XML data packets
 * written by hand through packet, and binary ones assembled with DataPacketBuilder. Each test
 * builds bytes, loads them with loadFromBytes or loadFromFile, and reads cells with value by row
 * and field index, or by name through requireField. Good files must give the right types and
 * values. Change logs must be applied so that only final versions remain, each in its original's
 * position. Every damaged, contradictory or unsupported input must end in DataSetFileError, and
 * memory must follow the file's size when fields are many and rows are empty.
 */
#include "platform/dataset/ClientDataSet.h"
#include "tests/support/DataPacketBuilder.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <QTemporaryDir>

using namespace vimo;

namespace {

// A saved file with two fields and three rows, read by ReadsSavedXmlRowsInOrder.
const QString kFixture = QStringLiteral(VIMO_TEST_DATA_DIR "/dataset/dbu-steps.xml");

// Wraps the given FIELD and ROW markup in the smallest XML packet the loader accepts. The empty
// PARAMS element is there so that tests can replace it with one carrying a CHANGE_LOG attribute.
QByteArray packet(const QByteArray &fields, const QByteArray &rows)
{
    return "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
           + fields + "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// An integer and a wide-text memo stored as bin.hex, the pair most XML cases use.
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
    // Both lookups succeed whatever the case of the declared names.
    const int nr = data.requireField(QStringLiteral("NR"));
    const int sql = data.requireField(QStringLiteral("sqltext"));
    ASSERT_EQ(data.recordCount(), 3);
    // Integers come back as qlonglong, so the expected QVariant is built with that type.
    EXPECT_EQ(data.value(0, nr), QVariant(qlonglong(101)));
    EXPECT_EQ(data.value(0, sql).toString(),
              QStringLiteral("CREATE TABLE T1 (a int)\r\nGO\r\nINSERT INTO T1 VALUES (1)"));
    EXPECT_EQ(data.value(1, nr).toLongLong(), 102);
    EXPECT_EQ(data.value(1, sql).toString(),
              QStringLiteral("UPDATE T1 SET a = 2 WHERE a < 2 AND 'x' <> \"y\" -- åäö €"));
    EXPECT_EQ(data.value(2, nr).toLongLong(), 103);
    // A row without the attribute gives a null value, not an empty string.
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
    // 9000000000 lies beyond the 32-bit range, so an i8 field must be read at 64 bits.
    EXPECT_EQ(data.value(0, 0), QVariant(qlonglong(9000000000LL)));
    EXPECT_EQ(data.value(0, 1), QVariant(true));
    EXPECT_EQ(data.value(0, 2), QVariant(2.5));
    // The bytes of Övre are raw UTF-8, decoded as the declaration says.
    EXPECT_EQ(data.value(0, 3), QVariant(QStringLiteral("Övre")));
}

TEST(ClientDataSetTest, EmptyRowDataGivesNoRows)
{
    const ClientDataSet data = ClientDataSet::loadFromBytes(packet(kStepFields, ""));
    EXPECT_EQ(data.recordCount(), 0);
    // fieldIndex finds a declared name; requireField raises for an unknown one instead of
    // returning a position.
    EXPECT_EQ(data.fieldIndex(QStringLiteral("nr")), 0);
    EXPECT_THROW(data.requireField(QStringLiteral("missing")), DataSetFileError);
}

// Every damaged or unsupported file ends in DataSetFileError, never in a crash or in rows
// that are silently wrong.
TEST(ClientDataSetTest, RefusesDamagedOrUnsupportedFiles)
{
    // A valid packet, whose prefixes supply the cut-short cases.
    const QByteArray good = packet(kStepFields, "<ROW nr=\"1\" SqlText=\"SELECT 1\"/>");
    // "Cut short in the rows" keeps 12 characters from the start of SqlText=, which is 8 long, so
    // the cut falls after the quote and SEL, inside the attribute value. The change log "2 1 8"
    // names a second row where only one exists. "19961399" has month 13. "Field twice" shows that
    // names clash regardless of case.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"not xml", "just some text"},
        {"other root element", "<?xml version=\"1.0\"?><TABLE/>"},
        {"cut short in the rows", good.left(good.indexOf("SqlText=") + 12)},
        {"cut short after a row", good.left(good.indexOf("</ROWDATA>"))},
        {"binary form with a header too short", QByteArray::fromHex("9619e0bd0100000012000000") + QByteArray(64, '\0')},
        {"no field description", "<DATAPACKET><ROWDATA><ROW nr=\"1\"/></ROWDATA></DATAPACKET>"},
        {"field without name", packet("<FIELD fieldtype=\"i4\"/>", "")},
        {"field twice", packet("<FIELD attrname=\"nr\" fieldtype=\"i4\"/><FIELD attrname=\"NR\" fieldtype=\"i4\"/>", "")},
        {"integer that is not one", packet(kStepFields, "<ROW nr=\"12a\" SqlText=\"x\"/>")},
        {"row state that is no number", packet(kStepFields, "<ROW RowState=\"x\" nr=\"1\"/>")},
        {"change log naming a row the file lacks",
         packet(kStepFields, "<ROW nr=\"1\"/>").replace("<PARAMS/>", "<PARAMS CHANGE_LOG=\"2 1 8\"/>")},
        {"change log not in triplets",
         packet(kStepFields, "<ROW nr=\"1\"/>").replace("<PARAMS/>", "<PARAMS CHANGE_LOG=\"1 0\"/>")},
        {"date that is none", packet("<FIELD attrname=\"d\" fieldtype=\"date\"/>", "<ROW d=\"19961399\"/>")},
        {"blob that is not base64", packet("<FIELD attrname=\"b\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>", "<ROW b=\"@@@\"/>")},
        {"undefined entity", packet(kStepFields, "<ROW nr=\"1\" SqlText=\"&bogus;\"/>")},
        {"mismatched tags", "<DATAPACKET><METADATA><FIELDS></METADATA></FIELDS></DATAPACKET>"},
    };
    for (const auto &c : cases) {
        // All cases share one EXPECT line, so the trace names the case in any failure.
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ClientDataSet::loadFromBytes(c.bytes), DataSetFileError);
    }
}

TEST(ClientDataSetTest, CutShortBinaryFormAndMissingFileNameTheirCause)
{
    QTemporaryDir dir;
    const QString binary = dir.filePath(QStringLiteral("steps.cds"));
    QFile file(binary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only a few header bytes are written, so the file ends inside the binary header.
    file.write(QByteArray::fromHex("9619e0bd01000000"));
    file.close();

    try {
        ClientDataSet::loadFromFile(binary);
        FAIL() << "a file cut short in its header accepted";
    } catch (const DataSetFileError &e) {
        // The message must carry the phrase the loader uses for the binary form, so the reader
        // learns which form was being read.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("binärt format"))) << e.what();
    }
    // A missing file raises the same error type rather than giving an empty dataset.
    EXPECT_THROW(ClientDataSet::loadFromFile(dir.filePath(QStringLiteral("none.xml"))),
                 DataSetFileError);
}

namespace {

using B = DataPacketBuilder;

// Reads one column as text and writes NULL for null cells, so nulls and empty strings differ in
// comparisons.
QStringList column(const ClientDataSet &data, const QString &field)
{
    QStringList values;
    const int index = data.requireField(field);
    for (int row = 0; row < data.recordCount(); ++row)
        values << (data.value(row, index).isNull() ? QStringLiteral("NULL")
                                                    : data.value(row, index).toString());
    return values;
}

}  // namespace

// Edits saved without merging: the change log is applied in both forms. A modified row replaces
// its original in the original's place, a chain of edits ends in its last version, a field
// marked "not changed" takes its value from the version before, and deleted rows are gone.
TEST(ClientDataSetTest, ChangeLogIsAppliedInBothForms)
{
    // Stored rows: 1 original (superseded), 2 original, 3 inserted then deleted,
    // 4 first edit of 1 (superseded), 5 second edit of 4 with its memo "not changed".
    const QByteArray binary =
        B().intField("nr").memoField("SqlText", "WideText")
            .changeLog({3, 0, 4, 3, 0, 2, 4, 1, 8, 5, 4, 8})
            .row(0x01, {B::i4(101), B::memo(QByteArray("o\0l\0d\0", 6))})
            .row(0x00, {B::i4(102), B::memo(QByteArray("t\0w\0o\0", 6))})
            .row(0x06, {B::i4(999), B::null()})
            .row(0x09, {B::i4(111), B::memo(QByteArray("n\0e\0w\0", 6))})
            .row(0x08, {B::i4(121), B::unchanged()})
            .build();
    // The XML twin repeats the rows, with RowState attributes and the same change log. Its row 5
    // writes the memo out, so only the binary form exercises the "not changed" rule.
    const QByteArray xml = packet(kStepFields,
                                  "<ROW RowState=\"1\" nr=\"101\" SqlText=\"old\"/>"
                                  "<ROW nr=\"102\" SqlText=\"two\"/>"
                                  "<ROW RowState=\"6\" nr=\"999\"/>"
                                  "<ROW RowState=\"9\" nr=\"111\" SqlText=\"new\"/>"
                                  "<ROW RowState=\"8\" nr=\"121\" SqlText=\"new\"/>")
                               .replace("<PARAMS/>", "<PARAMS CHANGE_LOG=\"3 0 4 3 0 2 4 1 8 5 4 8\"/>");
    // The log reads in triplets: a stored row counted from 1, then its previous version, with 0
    // for none. Row 5 follows 4 and row 4 follows 1, so the chain 1, 4, 5 ends in row 5 (nr 121)
    // at row 1's place. Row 3 has no previous version and, being deleted, leaves nothing. Row 2
    // stands as stored. That gives nr 121 and 102, and SqlText new and two, where row 5's
    // unchanged memo takes new from row 4.
    for (const QByteArray &bytes : {binary, xml}) {
        // The first four bytes, in hex, show in the failure output which form was being read.
        SCOPED_TRACE(bytes.left(4).toHex().constData());
        const ClientDataSet data = ClientDataSet::loadFromBytes(bytes);
        EXPECT_EQ(column(data, QStringLiteral("nr")), QStringList({"121", "102"}));
        EXPECT_EQ(column(data, QStringLiteral("SqlText")), QStringList({"new", "two"}));
    }
}

// A change log that contradicts itself is reported, not followed round in circles.
TEST(ClientDataSetTest, ChangeLogThatCannotBeFollowedIsRefused)
{
    // Every case uses the same three stored rows, so only the log differs. A triplet names a row
    // and then its previous version. {1, 2, 8, 2, 1, 8} makes rows 1 and 2 each other's ancestor,
    // {1, 1, 8} points a row at itself, {4, 1, 8} names a fourth row where there are three, and 0
    // names no row.
    const struct {
        const char *name;
        QVector<quint32> log;
    } cases[] = {
        {"a row its own ancestor", {1, 2, 8, 2, 1, 8}},
        {"a row its own previous version", {1, 1, 8}},
        {"two previous versions of one row", {2, 1, 8, 2, 3, 8}},
        {"a row beyond the last", {4, 1, 8}},
        {"row zero", {0, 1, 8}},
        {"not in triplets", {2, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = B().intField("nr").changeLog(c.log)
                                     .row(0x09, {B::i4(1)}).row(0x08, {B::i4(2)}).row(0x00, {B::i4(3)})
                                     .build();
        EXPECT_THROW(ClientDataSet::loadFromBytes(bytes), DataSetFileError);
    }
}

// Every fault of a binary file ends in DataSetFileError: counts and lengths that claim more than
// the file holds are caught before anything is made of them.
TEST(ClientDataSetTest, DamagedBinaryFilesAreRefused)
{
    // One row holding an integer and a text; the damaged variants start from its exact bytes.
    const B good = B().intField("nr").stringField("name").row(0, {B::i4(1), B::text("a")});
    const QByteArray bytes = good.build();
    QByteArray wrongOffset = bytes;
    // Changing byte 22 by one makes the header's account of where the rows start wrong.
    wrongOffset[22] = char(wrongOffset[22] + 1);
    QByteArray badMagic = bytes;
    badMagic[0] = 'X';
    // A file with a change log of three numbers. The replace below rewrites an eight-byte run in
    // it so that the change log claims more than the file holds.
    QByteArray hugeArray = B().intField("nr").changeLog({1, 0, 4}).row(4, {B::i4(1)}).build();
    hugeArray.replace(QByteArray("\x04\x00\x82\x00\x03\x00\x00\x00", 8),
                      QByteArray("\x04\x00\x82\x00\xff\xff\xff\x7f", 8));
    // In "a text longer than the file" the literal is split after \x7f, because a C++ hex escape
    // swallows every hex digit that follows it, and "abc" would otherwise be read into the escape.
    // 86400000 ms is exactly 24 hours, one past the last millisecond of a day. build(n) writes n
    // as the row count whatever rows were added.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"cut short in a value", bytes.chopped(1)},
        {"a byte after the last row", bytes + '\0'},
        {"more rows claimed than held", good.build(2)},
        {"a huge row count claimed", good.build(0x7fffffff)},
        {"fewer rows claimed than held", good.build(0)},
        {"rows not where the header says", wrongOffset},
        {"other magic", badMagic},
        {"a change log longer than the file", hugeArray},
        {"a text longer than the file", B().stringField("s").row(0, {B::Cell{0, "\x7f" "abc"}}).build()},
        {"a memo longer than the file", B().memoField("m").row(0, {B::Cell{0, B::le<quint32>(0xfffffff0) + "x"}}).build()},
        {"a cell code never written", B().intField("nr").row(0, {B::Cell{3, {}}}).build()},
        {"a field type not read", B().field("bcd", 34, 0x05).build()},
        {"an array field", B().field("arr", 4, 0x8D).build()},
        {"an integer of odd width", B().field("i", 3, 0x01).build()},
        {"a time past midnight", B().field("t", 4, 0x07).row(0, {B::Cell{0, B::le<quint32>(86400000)}}).build()},
        {"a field twice", B().intField("nr").intField("NR").build()},
        {"a field without name", B().intField("").build()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ClientDataSet::loadFromBytes(c.bytes), DataSetFileError);
    }
    // Every shorter piece of a good file is refused too.
    for (qsizetype length = 0; length < bytes.size(); ++length)
        EXPECT_THROW(ClientDataSet::loadFromBytes(bytes.left(length)), DataSetFileError) << length;
}

// Thousands of declared fields and many rows without values: memory and time follow the file's
// size, in both forms (these files would need gigabytes if every row held every field).
TEST(ClientDataSetTest, ManyFieldsAndEmptyRowsCostWhatTheFileHolds)
{
    // 20000 fields times 200001 rows would be about four billion cells if every row held every
    // field, so the loader must keep only the values that rows carry.
    const int fieldCount = 20000;
    const int emptyRows = 200000;
    QByteArray fields;
    B binary;
    for (int i = 0; i < fieldCount; ++i) {
        const QByteArray name = "f" + QByteArray::number(i);
        fields += "<FIELD attrname=\"" + name + "\" fieldtype=\"i4\"/>";
        binary.intField(name);
    }
    // Row 0 is null in every field but the last; nullRows(200) then adds 200 rows without values,
    // 201 rows in all.
    QVector<B::Cell> cells(fieldCount, B::null());
    cells.last() = B::i4(7);
    binary.row(0, cells).nullRows(200);
    // The first XML row sets only f19999, and the rest are empty ROW elements.
    const QByteArray xml = packet(fields, "<ROW f19999=\"7\"/>" + QByteArray("<ROW/>").repeated(emptyRows));

    const ClientDataSet fromXml = ClientDataSet::loadFromBytes(xml);
    ASSERT_EQ(fromXml.recordCount(), emptyRows + 1);
    EXPECT_EQ(fromXml.value(0, fieldCount - 1).toInt(), 7);
    // The last empty row, index 200000, reads null in the last field.
    EXPECT_TRUE(fromXml.value(emptyRows, fieldCount - 1).isNull());

    const ClientDataSet fromBinary = ClientDataSet::loadFromBytes(binary.build());
    ASSERT_EQ(fromBinary.recordCount(), 201);
    // F19999 is found even though the field was declared as f19999.
    EXPECT_EQ(fromBinary.value(0, fromBinary.requireField(QStringLiteral("F19999"))).toInt(), 7);
    EXPECT_TRUE(fromBinary.value(0, 0).isNull());
}

// Value kinds the authentic files do not all show, written as the binary form stores them.
TEST(ClientDataSetTest, BinaryValuesOfEveryKind)
{
    const QByteArray wide = QByteArray("\xd6\x00v\x00r\x00", 6);  // "Övr" in UTF-16
    const QByteArray bytes =
        B().field("i2", 2, 0x01).field("i1", 1, 0x01).field("u4", 4, 0x02).field("b1", 1, 0x03)
            .field("single", 4, 0x1B).field("t", 4, 0x07).field("d", 4, 0x06)
            .field("s2", 2, 0x49).field("padded", 1, 0x49).field("uni", 1, 0x4A)
            .field("blob", 4, 0x4B, "Binary").field("adt", 2, 0x010C).field("first", 1, 0x49)
            .field("last", 1, 0x49)
            .row(0, {B::Cell{0, B::le<qint16>(-2)}, B::Cell{0, QByteArray(1, '\xff')},
                     B::Cell{0, B::le<quint32>(4000000000u)}, B::Cell{0, QByteArray(1, '\x01')},
                     B::Cell{0, B::le<float>(1.5f)}, B::Cell{0, B::le<quint32>(36000250)},
                     B::Cell{0, B::le<quint32>(728993)},
                     B::Cell{0, B::le<quint16>(3) + "\xe5ng"}, B::Cell{0, QByteArray("\x02x\0", 3)},
                     B::Cell{0, char(wide.size()) + wide}, B::memo(QByteArray("\x89PNG\0", 5)),
                     B::unchanged(), B::text("Ada"), B::text("Lovelace")})
            .build();
    const ClientDataSet data = ClientDataSet::loadFromBytes(bytes);
    ASSERT_EQ(data.recordCount(), 1);
    // The single byte 0xff of i1 reads as -1, so one-byte integers are signed. u4's 4000000000
    // lies beyond the signed 32-bit range and still comes back positive as qlonglong. t's 36000250
    // is 10 × 3600000 + 250 milliseconds since midnight, hence 10:00:00.250. The "not changed"
    // cell of adt reads as an empty QVariant, and first and last, which follow it, are still read
    // in place.
    const QVariantList expected = {qlonglong(-2), qlonglong(-1), qlonglong(4000000000LL), true, 1.5,
                                   QTime(10, 0, 0, 250), QDate(1996, 11, 30), QStringLiteral("ång"),
                                   QStringLiteral("x"), QStringLiteral("Övr"),
                                   QByteArray("\x89PNG\0", 5), QVariant(), QStringLiteral("Ada"),
                                   QStringLiteral("Lovelace")};
    for (int f = 0; f < expected.size(); ++f)
        EXPECT_EQ(data.value(0, f), expected[f]) << data.fields()[f].name.toStdString();
    // The binary form's type codes map back to the names the XML form uses, such as i2 and
    // string.uni.
    EXPECT_EQ(data.fields()[0].fieldType, QStringLiteral("i2"));
    EXPECT_EQ(data.fields()[9].fieldType, QStringLiteral("string.uni"));
    EXPECT_EQ(data.fields()[10].subType, QStringLiteral("Binary"));
}

// The XML form's own spellings: dates, times and time stamps without separators where the
// platform writes none, blobs in base64, memos as text, and a field's real name in "fieldname".
TEST(ClientDataSetTest, XmlValuesOfEveryKind)
{
    // The real name State/Prov is in fieldname, while rows use the attrname State_Prov;
    // requireField finds the field by its real name.
    const QByteArray xml = packet(
        "<FIELD attrname=\"State_Prov\" fieldname=\"State/Prov\" fieldtype=\"string\" WIDTH=\"10\"/>"
        "<FIELD attrname=\"t\" fieldtype=\"time\"/><FIELD attrname=\"ts\" fieldtype=\"dateTime\"/>"
        "<FIELD attrname=\"midnight\" fieldtype=\"dateTime\"/><FIELD attrname=\"d\" fieldtype=\"date\"/>"
        "<FIELD attrname=\"blob\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
        "<FIELD attrname=\"memo\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>",
        "<ROW State_Prov=\"HI\" t=\"10:00:00250\" ts=\"19881228T10:30:15000\" midnight=\"19881228\""
        " d=\"19961130\" blob=\"iVBORw==\" memo=\"a&#013;&#010;b\"/>");
    const ClientDataSet data = ClientDataSet::loadFromBytes(xml);
    ASSERT_EQ(data.recordCount(), 1);
    EXPECT_EQ(data.value(0, data.requireField(QStringLiteral("State/Prov"))), QVariant(QStringLiteral("HI")));
    // The milliseconds follow the seconds directly, with no separator: 10:00:00250 is
    // 10:00:00.250.
    EXPECT_EQ(data.value(0, 1), QVariant(QTime(10, 0, 0, 250)));
    // 19881228T10:30:15000 is the date, a T, the time, and 000 milliseconds, read as UTC.
    EXPECT_EQ(data.value(0, 2), QVariant(QDateTime(QDate(1988, 12, 28), QTime(10, 30, 15), Qt::UTC)));
    // A time stamp that gives only a date reads as midnight UTC.
    EXPECT_EQ(data.value(0, 3), QVariant(QDateTime(QDate(1988, 12, 28), QTime(0, 0), Qt::UTC)));
    EXPECT_EQ(data.value(0, 4), QVariant(QDate(1996, 11, 30)));
    // The base64 text decodes to the four bytes expected.
    EXPECT_EQ(data.value(0, 5), QVariant(QByteArray("\x89PNG")));
    // The character references for carriage return and line feed turn back into CRLF.
    EXPECT_EQ(data.value(0, 6), QVariant(QStringLiteral("a\r\nb")));
}

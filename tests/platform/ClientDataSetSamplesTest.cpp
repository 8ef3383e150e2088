/*
 * Reads data files saved by the platform's own client dataset from a shared folder outside the
 * source tree, and checks ClientDataSet against known values in them. Each test first confirms
 * that its samples exist and skips when they do not. It then loads them through sample and reads
 * cells by field name through at. The checks cover binary and XML twins of the same data, values
 * of every kind, change logs applied on load, and files cut short.
 */
#include "platform/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTime>

using namespace vimo;

// Files saved by the platform itself. They are not ours to ship, so they are read where they
// lie, in the shared folder beside the clone, and the tests skip when they are not there.
namespace {

// cleanPath resolves the "..", so the folder named in skip messages reads plainly; the trailing
// slash lets sample names be appended directly.
const QString kSamples = QDir::cleanPath(QStringLiteral(VIMO_SOURCE_DIR "/../shared/data/cds")) + QLatin1Char('/');

// GTEST_SKIP returns from the test, so the macro must stand as its own statement near the top of a
// test body. name must be a string literal, because it is joined to the message text at compile
// time. The if has no braces, so an else written after the macro would bind to it.
#define REQUIRE_SAMPLE(name)                                                                   \
    if (!QFile::exists(kSamples + QStringLiteral(name)))                                       \
    GTEST_SKIP() << "sample file " name " is not on this machine (" << kSamples.toStdString() \
                 << ")"

// A sample that exists but cannot be read raises DataSetFileError from loadFromFile, so the test
// fails rather than skips.
ClientDataSet sample(const char *name) { return ClientDataSet::loadFromFile(kSamples + QLatin1String(name)); }

QVariant at(const ClientDataSet &data, int row, const char *field)
{
    // requireField raises DataSetFileError for a name the file lacks, so a misspelt field fails
    // loudly. Names match without regard to case, as ClientDataSetTest shows.
    return data.value(row, data.requireField(QLatin1String(field)));
}

}  // namespace

// A binary file and the XML file the platform saved from the same data give the same fields
// and the same rows, value for value.
TEST(ClientDataSetSamples, BinaryAndXmlTwinsAgree)
{
    // Field names are not compared: as the custoly check below notes, the binary form keeps names
    // that XML cannot.
    for (const char *twin : {"jvdbgrid_country", "custoly", "reservat"}) {
        SCOPED_TRACE(twin);
        const QString base = kSamples + QLatin1String(twin);
        // A skip here leaves both the loop and the test; twins already compared keep their
        // results.
        if (!QFile::exists(base + ".cds") || !QFile::exists(base + ".xml"))
            GTEST_SKIP() << "sample twins are not on this machine (" << kSamples.toStdString() << ")";
        const ClientDataSet binary = ClientDataSet::loadFromFile(base + ".cds");
        const ClientDataSet xml = ClientDataSet::loadFromFile(base + ".xml");
        ASSERT_EQ(binary.fields().size(), xml.fields().size());
        // Types are compared by position, so both forms must list their fields in the same order.
        for (int f = 0; f < binary.fields().size(); ++f) {
            EXPECT_EQ(binary.fields()[f].fieldType, xml.fields()[f].fieldType) << f;
            EXPECT_EQ(binary.fields()[f].subType, xml.fields()[f].subType) << f;
        }
        ASSERT_EQ(binary.recordCount(), xml.recordCount());
        for (int row = 0; row < binary.recordCount(); ++row)
            for (int f = 0; f < binary.fields().size(); ++f)
                EXPECT_EQ(binary.value(row, f), xml.value(row, f)) << "row " << row << " field " << f;
    }
}

TEST(ClientDataSetSamples, ValuesOfEveryKindReadAsSaved)
{
    REQUIRE_SAMPLE("reservat.cds");
    REQUIRE_SAMPLE("employee.cds");
    REQUIRE_SAMPLE("custoly.cds");
    const ClientDataSet reservat = sample("reservat.cds");
    ASSERT_EQ(reservat.recordCount(), 100);
    // Whole numbers come back as qlonglong and floating values as double.
    EXPECT_EQ(at(reservat, 0, "ResNo"), QVariant(qlonglong(9)));
    EXPECT_EQ(at(reservat, 0, "Amt_Paid"), QVariant(20.0));
    // The 18-digit card number comes back as a string, not as a number.
    EXPECT_EQ(at(reservat, 0, "Card_No"), QVariant(QStringLiteral("770557078235538241")));
    EXPECT_EQ(at(reservat, 0, "Card_Exp"), QVariant(QDate(1996, 11, 30)));
    EXPECT_TRUE(at(reservat, 0, "Pay_Notes").isNull());
    EXPECT_EQ(at(reservat, 0, "Purge_Date"), QVariant(QDate(1996, 6, 30)));
    EXPECT_EQ(at(reservat, 0, "Paid"), QVariant(true));
    EXPECT_EQ(at(reservat, 99, "Pay_Method"), QVariant(QStringLiteral("CASH/CK")));
    EXPECT_TRUE(at(reservat, 99, "Card_No").isNull());
    EXPECT_TRUE(at(reservat, 99, "Paid").isNull());
    // Money fields read as double; their kind shows only in the subtype.
    EXPECT_EQ(reservat.fields()[reservat.requireField(QStringLiteral("Amt_Paid"))].subType,
              QStringLiteral("Money"));

    const ClientDataSet employee = sample("employee.cds");
    ASSERT_EQ(employee.recordCount(), 42);
    // Time stamps come back as UTC QDateTime values, so the expected value is built with Qt::UTC.
    EXPECT_EQ(at(employee, 0, "HireDate").toDateTime(), QDateTime(QDate(1988, 12, 28), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(at(employee, 41, "LastName"), QVariant(QStringLiteral("Guckenheimer")));
    EXPECT_EQ(at(employee, 41, "Salary"), QVariant(32000.0));

    // The binary form keeps names that XML cannot: "State/Prov".
    const ClientDataSet custoly = sample("custoly.cds");
    ASSERT_EQ(custoly.recordCount(), 30);
    EXPECT_EQ(at(custoly, 0, "State/Prov"), QVariant(QStringLiteral("HI")));
    EXPECT_TRUE(at(custoly, 0, "Address2").isNull());
    // The memo is checked by its length of 83 characters, not by its content.
    EXPECT_EQ(at(custoly, 0, "Remarks").toString().size(), 83);
    EXPECT_TRUE(at(custoly, 29, "Remarks").isNull());
}

// Edits kept in the change log: each shows in its final version, where the original row was.
TEST(ClientDataSetSamples, ChangeLogsAreApplied)
{
    REQUIRE_SAMPLE("jvdbgrid_country.cds");
    REQUIRE_SAMPLE("md7_country_changelog.cds");
    REQUIRE_SAMPLE("iconData.cds");
    const ClientDataSet jv = sample("jvdbgrid_country.cds");
    ASSERT_EQ(jv.recordCount(), 18);
    EXPECT_EQ(at(jv, 0, "Name"), QVariant(QStringLiteral("Argentina")));
    EXPECT_EQ(at(jv, 0, "Text").toString().size(), 84);
    // The memo keeps its CRLF line ends as they were saved.
    EXPECT_TRUE(at(jv, 0, "Text").toString().startsWith(QStringLiteral("This is memo line 1\r\n")));

    const ClientDataSet md7 = sample("md7_country_changelog.cds");
    ASSERT_EQ(md7.recordCount(), 18);
    QStringList names;
    for (int row = 0; row < md7.recordCount(); ++row)
        names << at(md7, row, "Name").toString();
    // A spelling that was edited away may not appear anywhere; only final versions are kept.
    EXPECT_FALSE(names.contains(QStringLiteral("Brazilio")));
    EXPECT_EQ(names.first(), QStringLiteral("Argentina"));
    EXPECT_EQ(names.last(), QStringLiteral("Venezuela"));
    const int nicaragua = int(names.indexOf(QStringLiteral("Nicaragua")));
    // Nicaragua stays at position 12, where its original row was, and shows the area from its
    // final version.
    ASSERT_EQ(nicaragua, 12);
    EXPECT_EQ(at(md7, nicaragua, "Area"), QVariant(139001.0));

    // "Not changed" fields come from the version before.
    const ClientDataSet icons = sample("iconData.cds");
    ASSERT_EQ(icons.recordCount(), 8);
    int dateTime = -1;
    for (int row = 0; row < icons.recordCount(); ++row) {
        // ID is null in every row and Icon in none, including rows whose final version left Icon
        // as "not changed".
        EXPECT_TRUE(at(icons, row, "ID").isNull());
        EXPECT_FALSE(at(icons, row, "Icon").isNull()) << row;
        if (at(icons, row, "Description") == QVariant(QStringLiteral("Date & Time")))
            dateTime = row;
    }
    ASSERT_GE(dateTime, 0);
    EXPECT_EQ(at(icons, dateTime, "Category"), QVariant(QStringLiteral("System")));
    EXPECT_EQ(at(icons, dateTime, "SearchTerms"), QVariant(QStringLiteral("Clock\r\nDate\r\nTime\r\nDate Time")));
    const QByteArray png = at(icons, dateTime, "Icon").toByteArray();
    // The PNG blob must arrive whole: 4292 bytes that start with the PNG signature.
    EXPECT_EQ(png.size(), 4292);
    EXPECT_TRUE(png.startsWith("\x89PNG"));
}

// Every shorter piece of an authentic file is refused with a clear error, never read wrongly
// or crashed on.
TEST(ClientDataSetSamples, CutShortSamplesAreRefused)
{
    REQUIRE_SAMPLE("iconData.cds");
    QFile file(kSamples + QStringLiteral("iconData.cds"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Prefixes grow by 97 bytes at a time, starting from the empty one, which keeps the number of
    // loads small on a large file. The full file itself is never among them.
    for (qsizetype length = 0; length < bytes.size(); length += 97)
        EXPECT_THROW(ClientDataSet::loadFromBytes(bytes.left(length)), DataSetFileError) << length;
}

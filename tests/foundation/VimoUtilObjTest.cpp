/*
 * Tests TVimoUtilObj: loading text resources by name in several encodings, writing line files with
 * headers, date checks and small helpers. ResourceTexts compiles a .qrc with rcc once per suite
 * and registers the binary under /vimo/rcdata, so lookups find the files as if they were the
 * program's own. The text-file tests read files back through vimo::ansiToUnicode and split them on
 * CRLF.
 */
#include "foundation/VimoUtilObj.h"

#include "platform/codepage/Codepage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QResource>
#include <QTemporaryDir>

namespace {

// EXPECT instead of ASSERT because a function returning a value cannot use ASSERT; a failed open
// returns empty bytes.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Compiles real resource files with Qt's rcc and mounts them where the program's own
// resources live, under the names a script would have.
class ResourceTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
        // A UTF-8 byte-order mark, then mixed CRLF and lone LF line endings.
        WriteFile(dir->filePath("utf8.sql"), "\xEF\xBB\xBFSELECT 'å'\r\nGO\nSELECT 2\n");
        // High bytes with no byte-order mark, expected to read as åäö through the ANSI code page,
        // plus a "\r\r\n" sequence.
        WriteFile(dir->filePath("ansi.sql"), "CREATE TABLE \xE5\xE4\xF6\r\r\nslut");
        const QString utf16 = QStringLiteral("rad ett\r\nrad två");
        // A UTF-16 byte-order mark followed by the string's code units, two bytes each.
        WriteFile(dir->filePath("utf16.sql"),
                  "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(utf16.utf16()),
                                          utf16.size() * 2));
        WriteFile(dir->filePath("test.qrc"),
                  "<RCC><qresource prefix=\"/vimo/rcdata\">"
                  "<file alias=\"TESTUTF8.sql\">utf8.sql</file>"
                  "<file alias=\"TESTANSI\">ansi.sql</file>"
                  "<file alias=\"TESTUTF16.txt\">utf16.sql</file>"
                  "</qresource></RCC>");
        // rcc is taken from Qt's library-executables folder; its -binary output is what
        // registerResource loads at run time.
        const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/rcc";
        QProcess p;
        p.setWorkingDirectory(dir->path());
        p.start(rcc, {"-binary", "test.qrc", "-o", "test.rcc"});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        ASSERT_TRUE(QResource::registerResource(dir->filePath("test.rcc")));
    }
    static void TearDownTestSuite()
    {
        QResource::unregisterResource(dir->filePath("test.rcc"));
        delete dir;
    }
    // Shared across the suite as a raw pointer, so the directory lives from SetUpTestSuite until
    // TearDownTestSuite deletes it.
    static QTemporaryDir *dir;
};
QTemporaryDir *ResourceTexts::dir = nullptr;

TEST_F(ResourceTexts, LoadsByNameInEveryEncoding)
{
    // Lookup ignores case and the extension: "testutf8" finds TESTUTF8.sql. The byte-order mark is
    // dropped and lone LF becomes CRLF.
    EXPECT_EQ(TVimoUtilObj::LoadStringFromResource("testutf8"),
              QStringLiteral("SELECT 'å'\r\nGO\r\nSELECT 2\r\n"));
    QStringList lines{"old content"};
    // The list is replaced, not appended to; "\r\r\n" yields one empty line between the two texts.
    TVimoUtilObj::LoadStringsFromResource("TESTANSI", lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("CREATE TABLE åäö"), "", "slut"}));
    // A full name with its extension, in another case, matches too.
    TVimoUtilObj::LoadStringsFromResource("TestUtf16.txt", lines);
    EXPECT_EQ(lines, (QStringList{"rad ett", QStringLiteral("rad två")}));
    // FetchAppResString returns the text with its line endings unchanged.
    EXPECT_EQ(TVimoUtilObj::FetchAppResString("TESTANSI"),
              QStringLiteral("CREATE TABLE åäö\r\r\nslut"));
}

TEST_F(ResourceTexts, MissingResourceRaises)
{
    QStringList lines{"kept"};
    // On a miss the list keeps its old content.
    EXPECT_THROW(TVimoUtilObj::LoadStringsFromResource("NOSUCHSCRIPT", lines), EResNotFound);
    EXPECT_EQ(lines, QStringList{"kept"});
    // "TEST" is a prefix of all three names but matches none, so no prefix matching takes place.
    EXPECT_THROW(TVimoUtilObj::LoadStringFromResource("TEST"), EResNotFound);
}

TEST(TextFiles, HeaderLinesAndAppending)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    // The third argument true appends, creating the file when it is missing.
    TVimoUtilObj::WriteStringsToFile({"first"}, path, true);  // no file yet: created
    QStringList lines{QStringLiteral("rad å"), "rad 2"};
    // An empty header puts three lines in front of the list: a blank line, 26 asterisks and a
    // timestamp line. That makes its size 5, and the block is appended after "first".
    TVimoUtilObj::WriteStringsToFileWHeader(lines, path, QString());
    ASSERT_EQ(lines.size(), 5);  // the list keeps its header
    QStringList more{"x"};
    // A named header writes a blank line, "** Körning **", a line the test leaves unchecked, and
    // then the strings.
    TVimoUtilObj::WriteStringsToFileWHeader(more, path, "Körning");

    // The file ends in CRLF, so splitting gives a final empty element, hence 11.
    const QStringList written = vimo::ansiToUnicode(ReadFile(path)).split("\r\n");
    ASSERT_EQ(written.size(), 11) << written.join('|').toStdString();
    EXPECT_EQ(written[0], "first");
    EXPECT_EQ(written[1], "");
    EXPECT_EQ(written[2], QString(26, '*'));
    EXPECT_TRUE(QRegularExpression(R"(^\*\* \d{4}-\d\d-\d\d  \d\d:\d\d:\d\d \*\*$)")
                    .match(written[3])
                    .hasMatch())
        << written[3].toStdString();
    EXPECT_EQ(written[4], QStringLiteral("rad å"));
    EXPECT_EQ(written[5], "rad 2");
    EXPECT_EQ(written[6], "");
    EXPECT_EQ(written[7], QStringLiteral("** Körning **"));
    EXPECT_EQ(written[9], "x");
    EXPECT_EQ(written[10], "");  // the last line is ended too

    // The third argument false replaces the whole file.
    TVimoUtilObj::WriteStringsToFile({"new"}, path, false);
    EXPECT_EQ(ReadFile(path), QByteArray("new\r\n"));
}

TEST(TextFiles, FailuresRaiseAndChangeNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.txt");
    TVimoUtilObj::WriteStringsToFile({"kept"}, path, false);
    // "Ω" cannot be written in the ANSI code page, so CodepageError is raised and the existing
    // file keeps its content.
    EXPECT_THROW(TVimoUtilObj::WriteStringsToFile({QStringLiteral("Ω")}, path, false),
                 vimo::CodepageError);
    EXPECT_EQ(ReadFile(path), QByteArray("kept\r\n"));
    // The missing folders are not created; the write raises EInOutError.
    EXPECT_THROW(TVimoUtilObj::WriteStringsToFile({"a"}, dir.filePath("no/such/dir/f.txt"), false),
                 EInOutError);
}

TEST(UtilObj, WrongDatumString)
{
    // Dates are built from today's midnight. Seven days back passes, eight days back is reported
    // as too old, and the message shows the date as yyyy-MM-dd.
    const QDateTime today = QDate::currentDate().startOfDay();
    const QString day = today.toString("yyyy-MM-dd");
    struct Row {
        QDateTime date;
        QString result;
    } rows[] = {
        {QDateTime(), QString()},
        {today, QString()},
        {today.addSecs(10 * 3600),
         QStringLiteral("Angivet datum (%1) är senare än dagens datum").arg(day)},
        {today.addDays(-7), QString()},
        {today.addDays(-8), QStringLiteral("Angivet datum (%1) är äldre än en vecka")
                                .arg(today.addDays(-8).toString("yyyy-MM-dd"))},
    };
    for (const Row &r : rows)
        EXPECT_EQ(TVimoUtilObj::WrongDatumString(r.date), r.result) << r.date.toString().toStdString();
}

TEST(UtilObj, SmallHelpers)
{
    // False compares without case and true with case; the index of the first match is returned,
    // and -1 when none matches or the list is empty.
    EXPECT_EQ(IndexOfStrInArray({"a", "B"}, "b", false), 1);
    EXPECT_EQ(IndexOfStrInArray({"a", "B"}, "b", true), -1);
    EXPECT_EQ(IndexOfStrInArray({QStringLiteral("å"), "x", "X"}, "x", false), 1);
    EXPECT_EQ(IndexOfStrInArray({}, "x", false), -1);

    int a = 5, b = 2;
    // Swaps so that a is not greater than b; a second call on ordered values changes nothing.
    TVimoUtilObj::OrderInts(a, b);
    EXPECT_EQ(std::pair(a, b), std::pair(2, 5));
    TVimoUtilObj::OrderInts(a, b);
    EXPECT_EQ(std::pair(a, b), std::pair(2, 5));

    // Values with a space, quote or semicolon are quoted, with inner quotes doubled. A trailing
    // empty value adds only its separator, yet a lone empty value becomes "\"\"".
    EXPECT_EQ(TVimoUtilObj::GetSemiColonSepListFromStrings({"a", "b c", "say \"hi\"", "x;y", ""}),
              QStringLiteral("a;\"b c\";\"say \"\"hi\"\"\";\"x;y\";"));
    EXPECT_EQ(TVimoUtilObj::GetSemiColonSepListFromStrings({""}), QStringLiteral("\"\""));

    // Six bytes, 0xE5 followed by " text".
    QByteArray data("\xE5 text", 6);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(3);
    // The whole buffer comes back even though it was positioned at 3, and 0xE5 is decoded as å.
    EXPECT_EQ(TVimoUtilObj::Stream2String(buffer), QStringLiteral("å text"));
}

}  // namespace

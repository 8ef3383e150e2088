/*
 * Tests dotted version comparison and the reading of version resources from sample executables
 * kept in the test data folder. Row tables compare versions part by part, read each file's version
 * through three lookup functions, and check that the running test binary carries its own
 * compiled-in version. TVimoVerInfo reads nothing when constructed and loads on the first getter.
 * Damaged copies written to a temporary folder therefore make that first getter throw EVimoVerInfo
 * with one message per kind of failure, and throw it again on a second try.
 */
#include "foundation/VimoVerInfo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Builds the path of a sample file in the pe subfolder of the folder named by VIMO_TEST_DATA_DIR
// at compile time.
QString PeFile(const char *name)
{
    return QStringLiteral(VIMO_TEST_DATA_DIR "/pe/") + QString::fromLatin1(name);
}

TEST(CompareVerStrings, NumericPartByPart)
{
    struct Row {
        const char *ver1, *ver2;
        int result;
    } rows[] = {
        {"1.10", "1.9", 1},      {"1.9", "1.10", -1},       {"8.0", "8.0.0.0", 0},
        {"8.0.0.1", "8.0", 1},   {"8.0", "8.0.0.1", -1},    {"8.x", "8.0", 0},
        {"", "", 0},             {"", "0.0.1", -1},         {"8..1", "8.0.1", 0},
        {"8.0.0.608", "8.0.0.608", 0}, {"9", "8.99.99.99", 1}, {"7.1", "7.01", 0},
        {"2.99999999999", "2.0", 0},  // out of range counts as 0
    };
    for (const Row &r : rows)
        EXPECT_EQ(TVimoVerUtils::CompareVerStrings(QString::fromLatin1(r.ver1),
                                                   QString::fromLatin1(r.ver2)),
                  r.result)
            << r.ver1 << " vs " << r.ver2;
}

TEST(VimoVerUtils, VersionTextsOfFiles)
{
    // Files without a version block, missing files and an empty name all report false and the text
    // 0.0.0.0. max32.dll shows that each of the four parts can reach 65535.
    struct Row {
        QString file;
        const char *version;
        bool found;
    } rows[] = {
        {PeFile("full64.exe"), "8.1.2.608", true},
        {PeFile("max32.dll"), "65535.65535.65535.65535", true},
        {PeFile("plain64.exe"), "0.0.0.0", false},
        {PeFile("nothing-here.exe"), "0.0.0.0", false},
        {QString(), "0.0.0.0", false},
    };
    for (const Row &r : rows) {
        quint32 major = 1, minor = 1;
        EXPECT_EQ(TVimoVerUtils::GetVersionForFile(r.file, major, minor), r.found) << r.version;
        EXPECT_EQ(TVimoVerUtils::GetVersionStr(major, minor), QString::fromLatin1(r.version));
        EXPECT_EQ(TVimoVerUtils::GetVersionStrForFile(r.file), QString::fromLatin1(r.version));
    }
}

TEST(VimoVerUtils, OwnVersionIsCompiledIn)
{
    const QString own = TVimoVerUtils::GetVersionStrForThisApp();
    EXPECT_TRUE(own.startsWith(QStringLiteral("8.0.0."))) << own.toStdString();
    EXPECT_EQ(TVimoVerUtils::GetVersionStrForFile(QCoreApplication::applicationFilePath()), own);
    TVimoVerInfo info;
    EXPECT_EQ(info.FileVersion(), own);
    // FileMajorVersion packs the first two parts as the high and low 16 bits, so version 8.0 gives
    // 8 << 16.
    EXPECT_EQ(info.FileMajorVersion(), 8u << 16);
    EXPECT_FALSE(info.FileDescription().isEmpty());
    EXPECT_FALSE(info.FileCopyright().isEmpty());
    // The compile date is a ten-character text, in the same year-month-day form that full64.exe
    // yields below.
    EXPECT_EQ(info.CompileDate().size(), 10);
}

TEST(VimoVerInfo, ReadsTheFirstTranslationsStrings)
{
    TVimoVerInfo info = TVimoVerInfo::CreateForFile(PeFile("full64.exe"));
    EXPECT_EQ(info.FileVersion(), QStringLiteral("8.1.2.608"));
    EXPECT_EQ(info.FileMajorVersion(), (8u << 16) | 1u);
    // The minor value packs parts three and four the same way: 2 and 608 give (2 << 16) | 608.
    EXPECT_EQ(info.FileMinorVersion(), (2u << 16) | 608u);
    EXPECT_EQ(info.FileDescription(), QStringLiteral("Vimo Verktyg för åäö"));
    EXPECT_EQ(info.CompileDate(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(info.FileCopyright(), QStringLiteral("Copyright © Vimo"));
    // An index with no entry gives 0 and an empty text rather than an error.
    EXPECT_EQ(info.GetIntByIndex(7), 0u);
    EXPECT_EQ(info.GetStrByIndex(7), QString());

    TVimoVerInfo dll(PeFile("max32.dll"));  // translation 0409/04e4, no CompileDate
    EXPECT_EQ(dll.FileVersion(), QStringLiteral("65535.65535.65535.65535"));
    EXPECT_EQ(dll.FileDescription(), QStringLiteral("Max DLL"));
    EXPECT_EQ(dll.CompileDate(), QString());
    EXPECT_EQ(dll.FileCopyright(), QString());
}

TEST(VimoVerInfo, MissingOrBrokenBlocksRaiseOnFirstAccess)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile good(PeFile("full64.exe"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    QByteArray damaged = good.readAll();
    // The UTF-16LE key of the root version block. The two bytes six and five before it hold the
    // root block's length, and zeroing them makes the block unreadable.
    const QByteArray key("V\0S\0_\0V\0E\0R\0", 12);
    damaged[damaged.indexOf(key) - 6] = 0;  // root length 0 (low byte)
    damaged[damaged.indexOf(key) - 5] = 0;
    const QString damagedPath = dir.filePath(QStringLiteral("damaged.exe"));
    good.seek(0);
    QByteArray noFixed = good.readAll();
    // Zeroing the first byte of this four-byte marker leaves the fixed version data unrecognised,
    // which yields the "fix versionsdata" error.
    noFixed[noFixed.indexOf(QByteArray::fromHex("bd04effe"))] = 0;
    const QString noFixedPath = dir.filePath(QStringLiteral("nofixed.exe"));
    for (const auto &[path, bytes] : {std::pair{damagedPath, damaged}, std::pair{noFixedPath, noFixed}}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    struct Row {
        QString file;
        const char *message;
    } rows[] = {
        {PeFile("plain64.exe"), "Versionsinformation saknas"},
        {dir.filePath(QStringLiteral("missing.exe")), "Versionsinformation saknas"},
        {damagedPath, "Kunde inte läsa versionsinformationen"},
        {PeFile("notrans64.exe"), "Kunde inte läsa translation-data"},
        {noFixedPath, "Kunde inte läsa fix versionsdata"},
    };
    for (const Row &r : rows) {
        TVimoVerInfo info(r.file);  // reads nothing yet
        for (int attempt = 0; attempt < 2; ++attempt) {  // a failed load is tried again
            try {
                // FileDescription stands for any getter that triggers the load. Both attempts must
                // raise the same message, so a failed load is never kept as loaded.
                info.FileDescription();
                ADD_FAILURE() << "no error for " << r.message;
            } catch (const EVimoVerInfo &e) {
                EXPECT_EQ(e.Message(), QString::fromUtf8(r.message));
            }
        }
    }
}

}  // namespace

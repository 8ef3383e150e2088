/*
 * Tests the reader of the version resource in Windows PE images, using sample files from the test
 * data folder and copies of one sample damaged in known places. readFile takes a path and
 * readImage takes the bytes of a whole image; both fill a PeVersionInfo and return a Status. The
 * status is Ok with whatever fixed info, translations and strings could be read, NoVersion when no
 * version block is reached, and Unreadable when the root node's length is zero or runs past the
 * block. Offsets into the image are found by searching it, so the tests follow the sample's layout
 * instead of fixed numbers.
 */
#include "platform/pe/PeVersionInfo.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include <functional>
#include <QtEndian>

namespace {

using vimo::PeVersionInfo;
using Status = PeVersionInfo::Status;

QString PeFile(const char *name)
{
    return QStringLiteral(VIMO_TEST_DATA_DIR "/pe/") + QString::fromLatin1(name);
}

QByteArray ReadAll(const char *name)
{
    QFile f(PeFile(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Searches for the text as UTF-16 bytes, the form keys take inside the version block, and gives -1
// when it is absent; utf16() is in host order, so this matches only on a little-endian host.
qsizetype FindUtf16(const QByteArray &image, const QString &text)
{
    return image.indexOf(QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
}

// Writes a little-endian value over the image at a byte offset with no bounds check, so callers
// must keep the offset and its width inside the image.
void Put16(QByteArray &image, qsizetype at, quint16 v) { qToLittleEndian(v, image.data() + at); }
void Put32(QByteArray &image, qsizetype at, quint32 v) { qToLittleEndian(v, image.data() + at); }

TEST(PeVersionInfo, ReadsFixedInfoStringsAndTranslation)
{
    PeVersionInfo info;
    ASSERT_EQ(PeVersionInfo::readFile(PeFile("full64.exe"), info), Status::Ok);
    ASSERT_TRUE(info.fixedInfo());
    EXPECT_EQ(info.fixedInfo()->fileVersionMS, (8u << 16) | 1u);
    EXPECT_EQ(info.fixedInfo()->fileVersionLS, (2u << 16) | 608u);
    EXPECT_EQ(info.fixedInfo()->productVersionMS, (8u << 16) | 1u);
    ASSERT_EQ(info.translations().size(), 1);
    EXPECT_EQ(info.translations()[0].language, 0x041D);
    EXPECT_EQ(info.translations()[0].codePage, 1200);
    // Keys match without regard to case, both in the hex language and code page part and in the
    // name, and a leading backslash is accepted; a name missing from the table, or a table for a
    // translation the file lacks, gives an empty result.
    EXPECT_EQ(info.stringValue(QStringLiteral("\\StringFileInfo\\041d04b0\\FileDescription")),
              QStringLiteral("Vimo Verktyg för åäö"));
    EXPECT_EQ(info.stringValue(QStringLiteral("StringFileInfo\\041D04B0\\compiledate")),
              QStringLiteral("2024-03-05"));
    EXPECT_EQ(info.stringValue(QStringLiteral("StringFileInfo\\041d04b0\\LegalCopyright")),
              QStringLiteral("Copyright © Vimo"));
    EXPECT_FALSE(info.stringValue(QStringLiteral("StringFileInfo\\041d04b0\\Comments")));
    EXPECT_FALSE(info.stringValue(QStringLiteral("StringFileInfo\\040904b0\\FileDescription")));
}

TEST(PeVersionInfo, ReadsA32BitDll)
{
    PeVersionInfo info;
    ASSERT_EQ(PeVersionInfo::readFile(PeFile("max32.dll"), info), Status::Ok);
    ASSERT_TRUE(info.fixedInfo());
    // Every 16-bit part at its maximum, so the largest version numbers come through intact.
    EXPECT_EQ(info.fixedInfo()->fileVersionMS, 0xFFFFFFFFu);
    EXPECT_EQ(info.fixedInfo()->fileVersionLS, 0xFFFFFFFFu);
    ASSERT_EQ(info.translations().size(), 1);
    EXPECT_EQ(info.translations()[0].codePage, 1252);
    EXPECT_EQ(info.stringValue(QStringLiteral("StringFileInfo\\040904e4\\FileDescription")),
              QStringLiteral("Max DLL"));
}

TEST(PeVersionInfo, FilesWithoutVersionBlock)
{
    // A file with no version resource, a missing file, a file that is not an image and a folder
    // all give NoVersion, not an error status.
    struct Row {
        QString file;
        Status status;
    } rows[] = {
        {PeFile("plain64.exe"), Status::NoVersion},
        {PeFile("missing.exe"), Status::NoVersion},
        {PeFile("make-pe-files.sh"), Status::NoVersion},
        {QStringLiteral(VIMO_TEST_DATA_DIR "/pe"), Status::NoVersion},
    };
    for (const Row &r : rows) {
        PeVersionInfo info;
        EXPECT_EQ(PeVersionInfo::readFile(r.file, info), r.status) << r.file.toStdString();
    }
    PeVersionInfo info;
    // Fixed info without any translation table still counts as Ok.
    ASSERT_EQ(PeVersionInfo::readFile(PeFile("notrans64.exe"), info), Status::Ok);
    EXPECT_TRUE(info.fixedInfo());
    EXPECT_TRUE(info.translations().isEmpty());
}

// Every truncation of a good file either still holds the whole block or gives no version.
TEST(PeVersionInfo, EveryTruncationIsHandled)
{
    const QByteArray good = ReadAll("full64.exe");
    // A node starts 6 bytes before its key, and its first 16-bit word is its length in bytes, so
    // blockEnd is one past the block's last byte.
    const qsizetype root = FindUtf16(good, QStringLiteral("VS_VERSION_INFO")) - 6;
    const qsizetype blockEnd = root + qFromLittleEndian<quint16>(good.constData() + root);
    for (qsizetype len = 0; len < good.size(); ++len) {
        PeVersionInfo info;
        const Status s = PeVersionInfo::readImage(good.left(len), info);
        // A cut that keeps the whole block still reads in full, while every shorter cut, even one
        // that ends inside the block, must give NoVersion.
        if (len >= blockEnd) {
            ASSERT_EQ(s, Status::Ok) << len;
            EXPECT_EQ(info.fixedInfo()->fileVersionLS, (2u << 16) | 608u);
        } else {
            ASSERT_EQ(s, Status::NoVersion) << len;
        }
    }
}

TEST(PeVersionInfo, CorruptionsGiveNoVersionOrAPartialBlock)
{
    const QByteArray good = ReadAll("full64.exe");
    const qsizetype root = FindUtf16(good, QStringLiteral("VS_VERSION_INFO")) - 6;
    const qsizetype sfi = FindUtf16(good, QStringLiteral("StringFileInfo")) - 6;
    // The fixed info is found by its signature bytes, the resource section's file offset by field
    // 20 of its section header, and the PE header by the offset stored at 0x3C.
    const qsizetype fixed = good.indexOf(QByteArray::fromHex("bd04effe"));
    const qsizetype rsrcSection = good.indexOf(QByteArray(".rsrc\0\0\0", 8));
    const quint32 rsrc = qFromLittleEndian<quint32>(good.constData() + rsrcSection + 20);
    const quint32 peOffset = qFromLittleEndian<quint32>(good.constData() + 0x3C);
    ASSERT_GT(root, 0);
    ASSERT_GT(sfi, root);
    ASSERT_GT(rsrcSection, 0);

    struct Row {
        const char *what;
        std::function<void(QByteArray &)> damage;
        Status status;
        // The three flags are checked only for rows that expect Ok; rows that give just a status
        // leave them false.
        bool hasFixed, hasStrings, hasTranslation;
    } rows[] = {
        {"no MZ", [](QByteArray &i) { i[0] = 'X'; }, Status::NoVersion},
        {"PE offset far out", [](QByteArray &i) { Put32(i, 0x3C, 0xFFFFFFF0u); }, Status::NoVersion},
        {"PE offset negative as signed", [](QByteArray &i) { Put32(i, 0x3C, 0x80000000u); },
         Status::NoVersion},
        {"no PE signature", [&](QByteArray &i) { i[peOffset] = 'X'; }, Status::NoVersion},
        {"65535 sections", [&](QByteArray &i) { Put16(i, peOffset + 6, 0xFFFF); },
         Status::NoVersion},
        {"resource directory of 65535+65535 entries, none for versions",
         [&](QByteArray &i) {
             // Both entry counts of the resource root directory are set to their maximum and the
             // first entry's id is changed, so the walk must stop at the image's end and still
             // find no version entry.
             Put16(i, rsrc + 12, 0xFFFF);
             Put16(i, rsrc + 14, 0xFFFF);
             Put32(i, rsrc + 16, 17);
         },
         Status::NoVersion},
        {"version entry points to itself",
         [&](QByteArray &i) { Put32(i, rsrc + 16 + 4, 0x80000000u); }, Status::NoVersion},
        {"version entry points far out",
         [&](QByteArray &i) { Put32(i, rsrc + 16 + 4, 0xFFFFFFF0u); }, Status::NoVersion},
        {"root length zero", [&](QByteArray &i) { Put16(i, root, 0); }, Status::Unreadable},
        {"root length beyond block", [&](QByteArray &i) { Put16(i, root, 0xFFFF); },
         Status::Unreadable},
        {"fixed signature broken", [&](QByteArray &i) { i[fixed] = 0; }, Status::Ok, false, true,
         true},
        {"string part length zero", [&](QByteArray &i) { Put16(i, sfi, 0); }, Status::Ok, true,
         false, false},
        {"string part key without end", [&](QByteArray &i) { Put16(i, sfi, 8); }, Status::Ok, true,
         false, false},
        {"value length far beyond node", [&](QByteArray &i) {
             // Overwrites the value length, 4 bytes before the key, of the compile date string;
             // the row still expects fixed info, strings and a translation.
             Put16(i, FindUtf16(i, QStringLiteral("CompileDate")) - 4, 0xFFFF);
         }, Status::Ok, true, true, true},
    };
    for (const Row &r : rows) {
        QByteArray image = good;
        r.damage(image);
        PeVersionInfo info;
        EXPECT_EQ(PeVersionInfo::readImage(image, info), r.status) << r.what;
        // A failed read is checked only for its status.
        if (r.status != Status::Ok)
            continue;
        EXPECT_EQ(bool(info.fixedInfo()), r.hasFixed) << r.what;
        EXPECT_EQ(bool(info.stringValue(QStringLiteral("StringFileInfo\\041d04b0\\FileDescription"))),
                  r.hasStrings)
            << r.what;
        EXPECT_EQ(!info.translations().isEmpty(), r.hasTranslation) << r.what;
    }
}

// Any single damaged byte, anywhere, must be survived.
TEST(PeVersionInfo, EverySingleByteDamageIsSurvived)
{
    const QByteArray good = ReadAll("max32.dll");
    for (qsizetype at = 0; at < good.size(); ++at) {
        // Each byte in turn takes three values and the result is ignored: the test asks only that
        // every read returns.
        for (char value : {char(0x00), char(0xFF), char(0x80)}) {
            QByteArray image = good;
            image[at] = value;
            PeVersionInfo info;
            PeVersionInfo::readImage(image, info);
        }
    }
    SUCCEED();
}

}  // namespace

/*
 * Checks the cabinet reader against real cabinets built by gcab, both stored and MSZIP-compressed,
 * and against cabinets damaged by hand. Each test makes a cabinet in a QTemporaryDir through
 * makeCabinet, and may rewrite its bytes with patchName or direct writes. It then calls
 * isCabinetFile, extractCabinet or cabinetRelativePath and inspects what landed on disk. Every
 * refused input must surface as CabinetError. Names that climb out of the destination, or that
 * pass through a link, must leave nothing written.
 */
#include "platform/cab/Cabinet.h"

#include "tests/support/GcabCabinet.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using vimo::CabinetError;

namespace {

using Files = CabinetFiles;

// Even seconds and local time: a cabinet keeps each file's time in DOS form, which has only
// two-second steps, so an odd second could not come back equal.
const QDateTime kStamp(QDate(2021, 3, 4), QTime(5, 6, 8), Qt::LocalTime);

// Builds a real cabinet with gcab from the given files.
QString makeCabinet(const QTemporaryDir &tmp, const Files &files, bool zip,
                    const QString &name = QStringLiteral("test.cab"))
{
    // The sources go to a path prefixed "src-" beside the cabinet, so a second cabinet with
    // another name in the same folder gets its own sources.
    return makeCabinetWithGcab(tmp.filePath(QStringLiteral("src-") + name), files, zip,
                               tmp.filePath(name), kStamp);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A missing file reads as the marker text rather than as empty, so it can never compare equal
    // to the empty content of bin/deep/second.txt.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces a stored name in the cabinet's bytes by one of the same length.
void patchName(const QString &cab, const QByteArray &from, const QByteArray &to)
{
    // Keeping the length keeps every offset and size in the cabinet valid, so only the name
    // changes.
    ASSERT_EQ(from.size(), to.size());
    QByteArray bytes = readAll(cab);
    // Only the first occurrence of the name is replaced.
    const qsizetype at = bytes.indexOf(from);
    ASSERT_GE(at, 0);
    bytes.replace(at, from.size(), to);
    QFile f(cab);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList entriesBelow(const QString &folder)
{
    QStringList names;
    QDir dir(folder);
    // Hidden entries are counted too, so a stray dot-file left by extraction would still show.
    for (const QFileInfo &fi :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        names << fi.fileName();
    return names;
}

// prog.exe holds 70003 bytes, more than one 32 KiB cabinet data block, so its contents span
// several blocks. data.dat holds zero and high bytes, and second.txt is empty and two folders
// deep.
const Files kTree{
    {QStringLiteral("readme.txt"), "top level"},
    {QStringLiteral("bin/prog.exe"), QByteArray(70000, 'x') + "end"},
    {QStringLiteral("bin/deep/er/data.dat"), QByteArray("\x00\x01\x02\xff", 4)},
    {QStringLiteral("bin/deep/second.txt"), ""},
};

}  // namespace

// The parameter is the zip flag: false builds a stored cabinet and true an MSZIP one.
class CabinetExtract : public ::testing::TestWithParam<bool> {};

TEST_P(CabinetExtract, KeepsFoldersContentsAndStoredTimes)
{
    QTemporaryDir tmp;
    const QString cab = makeCabinet(tmp, kTree, GetParam());
    ASSERT_TRUE(vimo::isCabinetFile(cab));

    // Neither the destination nor its parents exist yet, so extraction must create the whole
    // chain.
    const QString dest = tmp.filePath(QStringLiteral("out/not/yet/there"));
    vimo::extractCabinet(cab, dest);

    for (const auto &[rel, content] : kTree) {
        const QString path = dest + QLatin1Char('/') + rel;
        EXPECT_EQ(readAll(path), content) << rel.toStdString();
        // Each file's modification time must equal the stamp stored in the cabinet, not the time
        // of extraction.
        EXPECT_EQ(QFileInfo(path).lastModified(), kStamp) << rel.toStdString();
    }
    // Only the two top-level entries may exist: no temporary or extra files beside them.
    EXPECT_EQ(entriesBelow(dest).size(), 2);  // readme.txt and bin
}

INSTANTIATE_TEST_SUITE_P(StoredAndMsZip, CabinetExtract, ::testing::Bool());

TEST(CabinetCheck, TellsCabinetsFromOtherFiles)
{
    QTemporaryDir tmp;
    const QString cab = makeCabinet(tmp, {{QStringLiteral("a.txt"), "a"}}, true);
    const QString text = tmp.filePath(QStringLiteral("plain.txt"));
    // The text starts with the cabinet signature MSCF, so the check must look past the first four
    // bytes to refuse it.
    writeFileWithTime(text, "MSCF but not really a cabinet", kStamp);

    EXPECT_TRUE(vimo::isCabinetFile(cab));
    EXPECT_FALSE(vimo::isCabinetFile(text));
    // A missing path gives false rather than an exception, while extractCabinet raises
    // CabinetError both for it and for the plain file.
    EXPECT_FALSE(vimo::isCabinetFile(tmp.filePath(QStringLiteral("missing.cab"))));
    EXPECT_THROW(vimo::extractCabinet(text, tmp.filePath(QStringLiteral("o1"))), CabinetError);
    EXPECT_THROW(vimo::extractCabinet(tmp.filePath(QStringLiteral("missing.cab")),
                                      tmp.filePath(QStringLiteral("o2"))),
                 CabinetError);
}

TEST(CabinetCheck, DamagedOrTruncatedCabinetRaises)
{
    for (bool zip : {false, true}) {
        QTemporaryDir tmp;
        const QString cab = makeCabinet(tmp, kTree, zip);
        QByteArray bytes = readAll(cab);

        QByteArray damaged = bytes;
        // XOR with 0x5a changes each of the hundred bytes that end 100 bytes before the end of the
        // file; truncation keeps the first half.
        for (qsizetype i = bytes.size() - 200; i < bytes.size() - 100; ++i)
            damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
        QByteArray truncated = bytes.left(bytes.size() / 2);

        // Each broken form overwrites the cabinet in place before extraction is tried, once for
        // stored and once for MSZIP.
        for (const QByteArray &broken : {damaged, truncated}) {
            QFile f(cab);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(broken);
            f.close();
            EXPECT_THROW(vimo::extractCabinet(cab, tmp.filePath(QStringLiteral("out"))),
                         CabinetError)
                << "zip=" << zip << " size=" << broken.size();
        }
    }
}

TEST(CabinetNames, StoredNamesBecomeRelativePathsOrAreRefused)
{
    struct Case {
        const char *stored;
        const char *relative;  // nullptr: refused
    };
    // The rules these cases pin down: backslashes become slashes, and "." and empty segments drop
    // out. Refused are any "..", even one that would stay inside, a leading slash or backslash, a
    // drive letter, and a name left empty.
    const Case cases[] = {
        {"a.txt", "a.txt"},
        {"dir\\sub\\a.txt", "dir/sub/a.txt"},
        {".\\dir\\\\a.txt", "dir/a.txt"},
        {"dir/a.txt", "dir/a.txt"},
        {"..\\a.txt", nullptr},
        {"dir\\..\\..\\a.txt", nullptr},
        {"dir\\..\\a.txt", nullptr},
        {"\\etc\\passwd", nullptr},
        {"/etc/passwd", nullptr},
        {"C:\\Windows\\a.dll", nullptr},
        {"", nullptr},
        {".\\", nullptr},
    };
    for (const Case &c : cases) {
        const QString stored = QString::fromLatin1(c.stored);
        if (c.relative)
            EXPECT_EQ(vimo::cabinetRelativePath(stored), QString::fromLatin1(c.relative))
                << c.stored;
        else
            EXPECT_THROW(vimo::cabinetRelativePath(stored), CabinetError) << c.stored;
    }
}

TEST(CabinetNames, CabinetClimbingOutWritesNothing)
{
    // gcab strips ".." itself, so the hostile names are patched into a real cabinet.
    const std::pair<QByteArray, QByteArray> patches[] = {
        {"zz\\evil.txt", "..\\evil.txt"},
        {"zzzzevil.txt", "\\..\\evil.txt"},
    };
    // Each patch has the same length as the name it replaces, 11 and 12 characters. gcab is given
    // the name with slashes and stores it with backslashes, which is the form patchName searches
    // for.
    for (const auto &[from, to] : patches) {
        QTemporaryDir tmp;
        const Files files{{QStringLiteral("first.txt"), "ok"},
                          {QString::fromLatin1(from).replace(QLatin1Char('\\'), QLatin1Char('/')), "bad"}};
        const QString cab = makeCabinet(tmp, files, true);
        patchName(cab, from, to);
        const QString dest = tmp.filePath(QStringLiteral("box/inner"));
        EXPECT_THROW(vimo::extractCabinet(cab, dest), CabinetError) << to.constData();
        // first.txt comes before the bad name, yet it may not be written either: the names must be
        // refused before any file is extracted.
        EXPECT_TRUE(entriesBelow(dest).isEmpty()) << to.constData();
        // box/evil.txt is where ..\evil.txt would land from box/inner, and evil.txt is the
        // temporary folder's own top.
        EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("box/evil.txt"))));
        EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("evil.txt"))));
    }
}

TEST(CabinetNames, LinkInsideDestinationIsNotFollowed)
{
    QTemporaryDir tmp;
    const QString cab = makeCabinet(tmp, {{QStringLiteral("sub/x.txt"), "x"}}, false);
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    const QString dest = tmp.filePath(QStringLiteral("dest"));
    QDir().mkpath(outside);
    QDir().mkpath(dest);
    // dest/sub is a symbolic link to a folder outside the destination, and the cabinet writes
    // sub/x.txt, so following the link would put x.txt outside.
    ASSERT_TRUE(QFile::link(outside, dest + QStringLiteral("/sub")));

    EXPECT_THROW(vimo::extractCabinet(cab, dest), CabinetError);
    EXPECT_TRUE(entriesBelow(outside).isEmpty());
}

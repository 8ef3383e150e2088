/*
 * Tests TCabHandler, which unpacks a cabinet into its work folder, hands that folder to a usage
 * and then removes it, or copies the unpacked files to a destination. The fixture points VIMO_ROOT
 * into a temporary folder of its own for each test, so the work folder lands there, and puts the
 * old value back afterwards. `cabinet` builds real cabinets with gcab, every file stamped with
 * `kStamp`. The tests check that the folder and the consumed cabinet are gone on every way out,
 * thrown exceptions included.
 */
#include "update/CabHandler.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/cab/Cabinet.h"
#include "tests/support/GcabCabinet.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The time every packed file carries; the copy test expects it back exactly as the copied file's
// modification time.
const QDateTime kStamp(QDate(2020, 1, 2), QTime(3, 4, 6), Qt::LocalTime);

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // The marker makes a missing file fail a content comparison visibly instead of reading as
    // empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList namesIn(const QString &folder)
{
    // Hidden entries count too, and the names are sorted so whole lists can be compared in order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

// Every test runs with its own VIMO_ROOT, so the work folder lives in its temporary folder.
class CabHandler : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOldRoot = qgetenv("VIMO_ROOT");
        // The root is a path inside FTmp that TCabHandler::WorkFolder follows; the tests assert
        // only that the folder starts with FTmp's path.
        qputenv("VIMO_ROOT", FTmp.filePath(QStringLiteral("root")).toUtf8());
    }
    void TearDown() override { qputenv("VIMO_ROOT", FOldRoot); }

    QString cabinet(const CabinetFiles &files, const QString &name = QStringLiteral("in.cab"))
    {
        // The packed files are written under a `src-<name>` folder and the cabinet under `<name>`;
        // the cabinet's path is returned.
        return makeCabinetWithGcab(FTmp.filePath(QStringLiteral("src-") + name), files, true,
                                   FTmp.filePath(name), kStamp);
    }

    QTemporaryDir FTmp;
    QByteArray FOldRoot;
    TCabHandler FHandler;
};

// Two top-level files and one in a sub-folder; the folder copy shows that only top-level files are
// copied.
const CabinetFiles kPackage{
    {QStringLiteral("001.sql"), "select 1"},
    {QStringLiteral("002.sql"), "select 2"},
    {QStringLiteral("sub/deep.txt"), "deep"},
};

}  // namespace

TEST_F(CabHandler, ACabinetHoldingAFileNamedLikeTheTemporaryCopyUnpacksWhole)
{
    // The unpacker's own copy of the cabinet is called tmpfil.cab; a packed file of that name,
    // listed before the others, must not overwrite the copy while it is read.
    CabinetFiles files{{QStringLiteral("tmpfil.cab"), QByteArray(5000, 'x')}};
    // Twenty names from z00 to z19, zero-padded to two digits, each 3000 bytes of its own letter,
    // so 21 entries in all with tmpfil.cab.
    for (int i = 0; i < 20; ++i)
        files[QStringLiteral("z%1.sql").arg(i, 2, 10, QLatin1Char('0'))] = QByteArray(3000, char('a' + i));
    QFile cab(cabinet(files));
    ASSERT_TRUE(cab.open(QIODevice::ReadOnly));

    QStringList names;
    QByteArray last;
    FHandler.UnpackToTempDirectoryAndUse(cab, [&](const QString &folder) {
        names = namesIn(folder);
        last = readAll(folder + QStringLiteral("/z19.sql"));
    });
    EXPECT_EQ(names.size(), 21) << names.join(' ').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("tmpfil.cab")));
    // The last file listed is checked whole, since a copy overwritten mid-read would leave it
    // damaged.
    EXPECT_EQ(last, QByteArray(3000, char('a' + 19)));
    // The temporary copy sits beside the work folder, in its parent, and must be gone too.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(TCabHandler::WorkFolder()).path() + QStringLiteral("/tmpfil.cab")));
}

TEST_F(CabHandler, UsageSeesTheUnpackedFolderWhichIsGoneAfterwards)
{
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    stream.write(readAll(cabinet(kPackage)));  // left at its end: the handler reads from the start

    QString seen;
    QStringList names;
    FHandler.UnpackToTempDirectoryAndUse(stream, [&](const QString &folder) {
        seen = folder;
        names = namesIn(folder);
        EXPECT_EQ(readAll(folder + QStringLiteral("/sub/deep.txt")), "deep");
    });
    EXPECT_EQ(seen, TCabHandler::WorkFolder());
    EXPECT_TRUE(seen.endsWith(QStringLiteral("/_uppack")));
    EXPECT_TRUE(seen.startsWith(FTmp.path())) << seen.toStdString();
    // The sub-folder shows up as the entry `sub`, and no copy of the cabinet is left inside the
    // folder.
    EXPECT_EQ(names, (QStringList{"001.sql", "002.sql", "sub"})) << "tmpfil.cab must be gone";
    // The folder is already removed once the call returns.
    EXPECT_FALSE(QFileInfo::exists(seen));
}

TEST_F(CabHandler, WorkFolderIsRemovedOnEveryWayOut)
{
    const QString work = TCabHandler::WorkFolder();

    // A folder left behind by an earlier run is cleared before extraction.
    QDir().mkpath(work);
    QFile stale(work + QStringLiteral("/stale.sql"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    QBuffer good;
    good.setData(readAll(cabinet(kPackage)));
    good.open(QIODevice::ReadOnly);
    EXPECT_THROW(FHandler.UnpackToTempDirectoryAndUse(good,
                                                      [](const QString &folder) {
                                                          EXPECT_FALSE(QFileInfo::exists(
                                                              folder + QStringLiteral("/stale.sql")));
                                                          throw std::runtime_error("usage failed");
                                                      }),
                 std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(work));

    // A stream that is no cabinet is an error, and the usage never runs.
    QBuffer junk;
    junk.setData("not a cabinet at all");
    junk.open(QIODevice::ReadOnly);
    bool used = false;
    // A stream that is not a cabinet fails with CabinetError before the usage runs, and still
    // leaves no folder.
    EXPECT_THROW(FHandler.UnpackToTempDirectoryAndUse(junk, [&](const QString &) { used = true; }),
                 vimo::CabinetError);
    EXPECT_FALSE(used);
    EXPECT_FALSE(QFileInfo::exists(work));
}

TEST_F(CabHandler, CopyToFolderReplacesSameNamesAndLeavesTheRest)
{
    const QString dest = FTmp.filePath(QStringLiteral("program"));
    QDir().mkpath(dest);
    // Old files get the current time, so seeing kStamp on 001.sql proves it was replaced.
    writeFileWithTime(dest + QStringLiteral("/001.sql"), "old", QDateTime::currentDateTime());
    writeFileWithTime(dest + QStringLiteral("/keep.txt"), "keep", QDateTime::currentDateTime());
    const QString cab = cabinet(kPackage);

    // `true` treats the destination as a folder; the single-path test passes `false` for one
    // file's path.
    FHandler.UnpackAndCopyToDestination(cab, dest, true);  // no trailing delimiter given

    EXPECT_EQ(namesIn(dest), (QStringList{"001.sql", "002.sql", "keep.txt"}))
        << "files of sub-folders are not used";
    EXPECT_EQ(readAll(dest + QStringLiteral("/001.sql")), "select 1");
    EXPECT_EQ(QFileInfo(dest + QStringLiteral("/001.sql")).lastModified(), kStamp);
    EXPECT_EQ(readAll(dest + QStringLiteral("/keep.txt")), "keep");
    // The handler removes the cabinet it was given, even after a successful copy.
    EXPECT_FALSE(QFileInfo::exists(cab)) << "the given cabinet is consumed";
    EXPECT_FALSE(QFileInfo::exists(TCabHandler::WorkFolder()));
}

TEST_F(CabHandler, CopyToSinglePathNeedsExactlyOneFile)
{
    const QString target = FTmp.filePath(QStringLiteral("out/Dux.exe"));
    writeFileWithTime(target, "old program", QDateTime::currentDateTime());

    // The packed name does not matter: Dux.new replaces the file at the target path, Dux.exe.
    FHandler.UnpackAndCopyToDestination(cabinet({{QStringLiteral("Dux.new"), "new program"}}),
                                        target, false);
    EXPECT_EQ(readAll(target), "new program");

    const QString two = cabinet({{QStringLiteral("a.exe"), "a"}, {QStringLiteral("b.exe"), "b"}},
                                QStringLiteral("two.cab"));
    try {
        // With two files the handler throws EVimoInternalError, the target keeps its earlier
        // content, and both the cabinet and the work folder are removed.
        FHandler.UnpackAndCopyToDestination(two, target, false);
        ADD_FAILURE() << "two files copied to one path";
    } catch (const EVimoInternalError &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Internt fel i klassen Käll-katalogen innehåller "
                                                 "flera filer eller ingen fil.:\rFelaktigt anrop"));
    }
    EXPECT_EQ(readAll(target), "new program");
    EXPECT_FALSE(QFileInfo::exists(two));
    EXPECT_FALSE(QFileInfo::exists(TCabHandler::WorkFolder()));
}

TEST_F(CabHandler, DamagedCabinetIsAnErrorForItsFileAndIsConsumed)
{
    const QString cab = cabinet(kPackage);
    QByteArray bytes = readAll(cab);
    // Cutting off the last 10 bytes damages the cabinet; the test expects a CabinetError, nothing
    // in `dest`, and the cabinet removed all the same.
    bytes.truncate(bytes.size() - 10);
    QFile f(cab);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    const QString dest = FTmp.filePath(QStringLiteral("dest"));
    QDir().mkpath(dest);

    EXPECT_THROW(FHandler.UnpackAndCopyToDestination(cab, dest, true), vimo::CabinetError);
    EXPECT_TRUE(namesIn(dest).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(cab));
    EXPECT_FALSE(QFileInfo::exists(TCabHandler::WorkFolder()));
}

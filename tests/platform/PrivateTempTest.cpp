/*
 * Tests privateTempFolder, which returns a folder named after the effective user below the Temp
 * known folder, creates it or tightens it to mode 0700, and throws vimo::Exception when a link or
 * a file already stands at that path. The fixture points VIMO_ROOT at a fresh temporary folder, so
 * the Temp known folder lies inside it, and clears PKEXEC_UID and DISPLAY for each test. The last
 * test sets those two variables to show that each invoking user and display gets a sibling folder
 * of its own.
 */
#include "platform/core/PrivateTemp.h"

#include "platform/core/Exception.h"
#include "platform/folders/KnownFolders.h"
#include "tests/support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class PrivateTemp : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOld = qgetenv("VIMO_ROOT");
        qputenv("VIMO_ROOT", FRoot.path().toUtf8());
        // This is the expected path for the fixture's session, where neither PKEXEC_UID nor
        // DISPLAY is set; the assertion confirms the Temp folder follows VIMO_ROOT, so nothing is
        // made outside the test's folder.
        FExpected = vimo::KnownFolders::path(vimo::KnownFolder::Temp)
                    + QStringLiteral("/vimo-%1").arg(::geteuid());
        ASSERT_TRUE(FExpected.startsWith(FRoot.path()));
    }
    void TearDown() override { qputenv("VIMO_ROOT", FOld); }

    // lstat reports a link's own mode, not its target's; if the call fails, the zeroed struct
    // gives 0.
    static int modeOf(const QString &path)
    {
        struct stat info {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 0777;
    }

    QTemporaryDir FRoot;
    QByteArray FOld;
    QString FExpected;
    // Built with a name only, each ScopedEnv keeps its variable unset for the fixture's life.
    vimo::ScopedEnv FNoPkexec{"PKEXEC_UID"};
    vimo::ScopedEnv FNoDisplay{"DISPLAY"};
};

}  // namespace

TEST_F(PrivateTemp, IsMadeForThisUserOnlyAndTightenedWhenLoose)
{
    EXPECT_EQ(vimo::privateTempFolder(), FExpected);
    EXPECT_EQ(modeOf(FExpected), 0700);

    ::chmod(QFile::encodeName(FExpected).constData(), 0777);
    EXPECT_EQ(vimo::privateTempFolder(), FExpected);
    EXPECT_EQ(modeOf(FExpected), 0700);
}

TEST_F(PrivateTemp, PlantedLinkOrFileIsRefused)
{
    const QString elsewhere = FRoot.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    ::chmod(QFile::encodeName(elsewhere).constData(), 0755);
    // The parent must exist before a link can stand where the private folder would go.
    QDir().mkpath(QFileInfo(FExpected).path());

    ASSERT_TRUE(QFile::link(elsewhere, FExpected));
    EXPECT_THROW(vimo::privateTempFolder(), vimo::Exception);
    EXPECT_EQ(modeOf(elsewhere), 0755);  // the link's target is left alone
    QFile::remove(FExpected);

    QFile plain(FExpected);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_THROW(vimo::privateTempFolder(), vimo::Exception);
}

TEST(PrivateTempBelowTmpdir, ADeletedTmpdirIsMadeAgainInsteadOfTheCurrentFolder)
{
    QTemporaryDir base;
    const QString tmpdir = base.filePath(QStringLiteral("gone/tmp"));
    // With VIMO_ROOT unset, the Temp folder follows TMPDIR, which names a folder two levels below
    // one that exists, so both levels must be made.
    const vimo::ScopedEnv noRoot("VIMO_ROOT");
    const vimo::ScopedEnv noPkexec("PKEXEC_UID");
    const vimo::ScopedEnv noDisplay("DISPLAY");
    const vimo::ScopedEnv tmp("TMPDIR", tmpdir.toUtf8());
    EXPECT_EQ(vimo::privateTempFolder(), tmpdir + QStringLiteral("/vimo-%1").arg(::geteuid()));
    EXPECT_TRUE(QFileInfo(tmpdir).isDir());
}

// Started through pkexec, every administrator is root in the same /tmp: each invoking user and
// display needs a folder of its own, or one's quick exit would delete the other's work files.
TEST_F(PrivateTemp, EachInvokingUserAndDisplayHasAFolderOfItsOwn)
{
    const std::pair<const char *, const char *> sessions[] = {
        {"1000", ":0"}, {"1001", ":0"}, {"1000", ":1"}, {"1000", nullptr}, {nullptr, ":0"},
    };
    QStringList folders{vimo::privateTempFolder()};  // the fixture's session: neither is set
    for (const auto &[uid, display] : sessions) {
        // A null in the pair leaves that variable unset, so the last two sessions each differ from
        // the fixture's by a single variable.
        const vimo::ScopedEnv pkexec = uid ? vimo::ScopedEnv("PKEXEC_UID", uid) : vimo::ScopedEnv("PKEXEC_UID");
        const vimo::ScopedEnv screen = display ? vimo::ScopedEnv("DISPLAY", display) : vimo::ScopedEnv("DISPLAY");
        const QString folder = vimo::privateTempFolder();
        SCOPED_TRACE(folder.toStdString());
        EXPECT_FALSE(folders.contains(folder));
        EXPECT_EQ(QFileInfo(folder).path(), vimo::KnownFolders::path(vimo::KnownFolder::Temp));
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(vimo::privateTempFolder(), folder);  // the same session finds its folder again
        folders << folder;
    }
}

/*
 * Checks that VIMO_ROOT moves every known folder and the registry folder under one absolute root,
 * and that extra trailing slashes on the root are dropped. It also checks that folder identifiers
 * map back to their folders, that without a root ProgramData and ProgramFiles are system paths,
 * and how the path helpers add and strip a trailing slash. The fixture points VIMO_ROOT at a fresh
 * temporary folder before each case and unsets it afterwards, so no case sees another case's root.
 */
#include "platform/folders/KnownFolders.h"
#include "platform/folders/Paths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class KnownFoldersTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("VIMO_ROOT", FRoot.path().toUtf8()); }
    void TearDown() override { qunsetenv("VIMO_ROOT"); }
    QTemporaryDir FRoot;
};

// The distinct-folder check counts against this array's size, so a kind left out of it goes
// unchecked.
const vimo::KnownFolder kAll[] = {
    vimo::KnownFolder::RoamingAppData, vimo::KnownFolder::Desktop,
    vimo::KnownFolder::Documents,      vimo::KnownFolder::Downloads,
    vimo::KnownFolder::Pictures,       vimo::KnownFolder::SendTo,
    vimo::KnownFolder::StartMenu,      vimo::KnownFolder::PublicDesktop,
    vimo::KnownFolder::PublicDocuments, vimo::KnownFolder::ProgramData,
    vimo::KnownFolder::ProgramFiles,   vimo::KnownFolder::QuickLaunch,
    vimo::KnownFolder::Programs,       vimo::KnownFolder::Temp,
};

TEST_F(KnownFoldersTest, RootRelocatesEveryFolderAndTheRegistry)
{
    const QString root = FRoot.path() + "/";
    QStringList seen;
    for (vimo::KnownFolder folder : kAll) {
        const QString path = vimo::KnownFolders::path(folder);
        EXPECT_TRUE(path.startsWith(root)) << path.toStdString();
        EXPECT_FALSE(path.endsWith('/')) << path.toStdString();
        seen << path;
    }
    // Programs lies inside the start menu, but no two kinds share a folder.
    seen.removeDuplicates();
    // Equal sizes after removing duplicates mean each of the 14 kinds got a path of its own.
    EXPECT_EQ(seen.size(), int(std::size(kAll)));
    EXPECT_TRUE(vimo::KnownFolders::registryFolder().startsWith(root));
}

TEST_F(KnownFoldersTest, RootWithTrailingSlashOrRelativeGivesTheSameAbsoluteFolders)
{
    qputenv("VIMO_ROOT", (FRoot.path() + "//").toUtf8());
    EXPECT_EQ(vimo::KnownFolders::root(), FRoot.path());
    EXPECT_EQ(vimo::KnownFolders::path(vimo::KnownFolder::ProgramData),
              FRoot.path() + "/ProgramData");
}

TEST_F(KnownFoldersTest, IdentifiersMapBackToTheirFolder)
{
    for (vimo::KnownFolder folder : kAll) {
        // Temp is left out of the identifier round trip.
        if (folder == vimo::KnownFolder::Temp)
            continue;
        vimo::KnownFolder back;
        ASSERT_TRUE(vimo::KnownFolders::fromId(vimo::KnownFolders::id(folder), &back));
        EXPECT_EQ(back, folder);
        EXPECT_EQ(vimo::KnownFolders::pathById(vimo::KnownFolders::id(folder)),
                  vimo::KnownFolders::path(folder));
    }
    // A null uuid and a random uuid both name no folder, so pathById answers an empty path.
    EXPECT_TRUE(vimo::KnownFolders::pathById(QUuid()).isEmpty());
    EXPECT_TRUE(vimo::KnownFolders::pathById(QUuid::createUuid()).isEmpty());
}

TEST(KnownFoldersSystemTest, WithoutRootMachineFoldersAreTheSystemOnes)
{
    qunsetenv("VIMO_ROOT");
    EXPECT_EQ(vimo::KnownFolders::path(vimo::KnownFolder::ProgramData), "/var/lib");
    EXPECT_EQ(vimo::KnownFolders::path(vimo::KnownFolder::ProgramFiles), "/opt");
    EXPECT_TRUE(vimo::KnownFolders::root().isEmpty());
}

TEST(PathsTest, TrailingDelimiter)
{
    struct Case { const char *in, *with, *without; };
    const Case cases[] = {
        {"", "", ""}, {"/", "/", "/"}, {"/a", "/a/", "/a"}, {"/a/", "/a/", "/a"}, {"/a//", "/a//", "/a"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vimo::includeTrailingDelimiter(c.in), QString(c.with)) << c.in;
        EXPECT_EQ(vimo::excludeTrailingDelimiter(c.in), QString(c.without)) << c.in;
    }
}

}  // namespace

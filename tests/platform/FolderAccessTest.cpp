#include "platform/folders/FolderAccess.h"

#include "tests/support/OrdinaryUserScratch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the checks with the effective ids of an ordinary user ("nobody") when the test runs as
// root, for whom the mode bits decide nothing.
class AsOrdinaryUser {
public:
    AsOrdinaryUser()
    {
        if (::geteuid() != 0)
            return;
        FSwitched = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
        EXPECT_TRUE(FSwitched);
    }
    ~AsOrdinaryUser()
    {
        if (FSwitched) {
            EXPECT_TRUE(::seteuid(0) == 0 && ::setegid(0) == 0);
        }
    }

private:
    bool FSwitched = false;
};

void makeFolder(const QString &path, mode_t mode)
{
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

}  // namespace

TEST(FolderAccess, TheNearestExistingPartOfThePathDecides)
{
    // The ordinary user must reach the folders the cases name.
    const QString root = vimo::ordinaryUserScratchRoot();
    if (root.isEmpty())
        GTEST_SKIP() << "no temporary folder that an ordinary user may enter";
    QTemporaryDir dir(root + QStringLiteral("/vimo-folderaccess-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    makeFolder(dir.path(), 0755);
    makeFolder(dir.filePath("open"), 0777);
    makeFolder(dir.filePath("closed"), 0555);
    QFile file(dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const std::pair<const char *, bool> cases[] = {
        {"open", true},
        {"open/missing/deeper", true},   // what is missing can be made
        {"closed", false},
        {"closed/missing", false},
        {"file", false},                 // a file where the folder should be
        {"file/missing", false},
    };
    const AsOrdinaryUser user;
    for (const auto &[relative, writable] : cases)
        EXPECT_EQ(vimo::canWriteFolder(dir.filePath(relative)), writable) << relative;
    EXPECT_FALSE(vimo::canWriteFolder(QString()));
}

TEST(FolderAccess, RootMayWriteWhereTheModeSaysNo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the case is what root may do";
    QTemporaryDir dir;
    makeFolder(dir.filePath("closed"), 0555);
    EXPECT_TRUE(vimo::canWriteFolder(dir.filePath("closed/missing")));
}

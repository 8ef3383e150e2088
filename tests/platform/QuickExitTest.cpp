#include "platform/app/QuickExit.h"

#include "platform/core/Exception.h"
#include "platform/core/PrivateTemp.h"
#include "tests/support/ChildProcessCase.h"
#include "tests/support/ScopedEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

// The quick end of the tool removes its private temporary folder, and nothing else: a link put
// where the folder should be, before the tool made it or after, is never followed, and the
// folder it points to keeps every file and subfolder.

namespace {

// The child runs the test again from its start: the folder that stands for the machine is the
// parent's.
const char *const CRootVariable = "VIMO_TEST_QUICK_EXIT_ROOT";

enum class Planted { BeforeTheStart, AfterTheToolMadeIt, InsideTheFolder };

class QuickExitTest : public ::testing::TestWithParam<Planted> {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (qEnvironmentVariableIsEmpty(CRootVariable)) {
            FRoot.emplace();
            qputenv(CRootVariable, FRoot->path().toLocal8Bit());
        }
        FRootPath = qEnvironmentVariable(CRootVariable);
        FMachineRoot.emplace("VIMO_ROOT", FRootPath.toLocal8Bit());
        FVictim = FRootPath + QStringLiteral("/home-of-another");
    }
    void TearDown() override
    {
        FMachineRoot.reset();
        if (FRoot)
            qunsetenv(CRootVariable);
    }

    // A folder of someone else's, with a file and a subfolder with a file.
    void MakeVictim()
    {
        ASSERT_TRUE(QDir().mkpath(FVictim + QStringLiteral("/sub")));
        for (const QString &name : {QStringLiteral("/letter.txt"), QStringLiteral("/sub/photo.jpg")}) {
            QFile file(FVictim + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("mine");
        }
    }

    // What the folder holds, one entry a line.
    std::string VictimContent() const
    {
        QStringList found;
        QDirIterator it(FVictim, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next().mid(FVictim.size());
        found.sort();
        return found.join(QLatin1Char('\n')).toStdString();
    }

    std::optional<QTemporaryDir> FRoot;
    QString FRootPath;
    std::optional<vimo::ScopedEnv> FMachineRoot;
    QString FVictim;
};

// In the child: what the tool does before the user's Ja, then the quick end.
void RunToolAndEndQuickly(Planted APlanted, const QString &AVictim)
{
    const QString path = vimo::privateTempFolderPath();
    if (APlanted == Planted::BeforeTheStart) {
        try {
            vimo::privateTempFolder();
            FinishChild(false, "the planted link was taken as the private folder");
        } catch (const vimo::Exception &) {
            // Refused, as it must be; the user may still end the tool.
        }
    } else {
        CheckChild(vimo::privateTempFolder() == path, "no private folder");
        QFile download(path + QStringLiteral("/dlInProgress"));
        CheckChild(download.open(QIODevice::WriteOnly), "no file in the private folder");
        download.close();
        if (APlanted == Planted::AfterTheToolMadeIt) {
            CheckChild(QDir().rename(path, path + QStringLiteral("-moved")), "could not move the folder away");
            CheckChild(QFile::link(AVictim, path), "could not plant the link");
        } else {
            CheckChild(QFile::link(AVictim, path + QStringLiteral("/link")), "could not plant the inner link");
            CheckChild(QDir().mkpath(path + QStringLiteral("/work/deeper")), "no subfolder");
            CheckChild(QFile::link(AVictim + QStringLiteral("/sub"), path + QStringLiteral("/work/deeper/sublink")),
                       "could not plant the deeper link");
        }
    }
    vimo::endProcessNow(0);
}

}  // namespace

TEST_P(QuickExitTest, RemovesOnlyTheToolsOwnFolderAndNeverFollowsALink)
{
    const Planted planted = GetParam();
    const QString path = vimo::privateTempFolderPath();
    ASSERT_TRUE(path.startsWith(FRootPath));
    if (FRoot) {
        MakeVictim();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        if (planted == Planted::BeforeTheStart) {
            ASSERT_TRUE(QFile::link(FVictim, path));
        }
    }
    const std::string before = VictimContent();
    ASSERT_EQ(before, "/letter.txt\n/sub\n/sub/photo.jpg");

    EXPECT_EXIT(RunToolAndEndQuickly(planted, FVictim), ::testing::ExitedWithCode(0), "");

    EXPECT_EQ(VictimContent(), before) << "the link's target lost what it held";
    const QFileInfo atPath(path);
    if (planted == Planted::InsideTheFolder)
        EXPECT_FALSE(atPath.exists() || atPath.isSymLink()) << "the tool's own folder is left behind";
    else
        EXPECT_TRUE(atPath.isSymLink()) << "a link the tool did not make is not the tool's to remove";
}

INSTANTIATE_TEST_SUITE_P(Planted, QuickExitTest,
                         ::testing::Values(Planted::BeforeTheStart, Planted::AfterTheToolMadeIt,
                                           Planted::InsideTheFolder),
                         [](const ::testing::TestParamInfo<Planted> &AInfo) {
                             switch (AInfo.param) {
                             case Planted::BeforeTheStart: return std::string("LinkPlantedBeforeTheStart");
                             case Planted::AfterTheToolMadeIt: return std::string("FolderReplacedByALink");
                             default: return std::string("LinksInsideTheFolder");
                             }
                         });

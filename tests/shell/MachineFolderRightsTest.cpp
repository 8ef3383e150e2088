#include "shell/MachineFolderRights.h"

#include "platform/ui/DialogPresenter.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The tool writes folders that the whole machine shares; started without the right to write
// them it must say so at once, before it writes anything, instead of failing on the first save.

namespace {

class MachineFolderRights : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FRoot.isValid()); }

    // A file where a machine folder should be: nobody, root included, can write below it.
    void Block(const QString &ARelative)
    {
        QDir().mkpath(QFileInfo(FRoot.filePath(ARelative)).path());
        QFile blocker(FRoot.filePath(ARelative));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    QTemporaryDir FRoot;
    vimo::ScopedEnv FVimoRoot{"VIMO_ROOT", FRoot.path().toUtf8()};
    std::shared_ptr<vimo::ScriptedDialogPresenter> FDialogs =
        std::make_shared<vimo::ScriptedDialogPresenter>();
    vimo::ScopedDialogPresenter FScope{FDialogs};
};

}  // namespace

TEST_F(MachineFolderRights, WritableFoldersLetTheStartGoOnWithoutAWord)
{
    EXPECT_TRUE(CheckMachineFolderRights());
    EXPECT_TRUE(FDialogs->shown().isEmpty());
    // The check itself writes nothing.
    EXPECT_TRUE(QDir(FRoot.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(MachineFolderRights, EachFolderThatCannotBeWrittenIsNamedInTheMessage)
{
    struct Case {
        const char *blocked;  // below VIMO_ROOT
        const char *named;    // the folder the message names
    };
    const Case cases[] = {
        {"ProgramData", "ProgramData/Kestrova"},
        {"Program Files/Kestrova", "Program Files/Kestrova"},
        {"Public", "Public/Desktop"},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.blocked);
        QDir(FRoot.path()).removeRecursively();
        QDir().mkpath(FRoot.path());
        Block(QString::fromUtf8(tc.blocked));
        const qsizetype before = FDialogs->shown().size();
        FDialogs->answer(1);
        EXPECT_FALSE(CheckMachineFolderRights());
        ASSERT_EQ(FDialogs->shown().size(), before + 1);
        const vimo::TaskDialogDesc &shown = FDialogs->last();
        EXPECT_EQ(shown.title, "Vimo Verktyg");
        EXPECT_EQ(shown.instruction, "Vimo Verktyg behöver administratörsrättigheter");
        EXPECT_TRUE(shown.content.contains(FRoot.filePath(QString::fromUtf8(tc.named)) + "\r"))
            << shown.content.toStdString();
        EXPECT_TRUE(shown.content.contains("vimoduxverktyg")) << "says how to start it";
        // Only the blocked folder is named.
        EXPECT_EQ(shown.content.count(FRoot.path()), 1) << shown.content.toStdString();
    }
}

#include "shell/MachineFolderRights.h"

#include "platform/ui/DialogPresenter.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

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
    vimo::ScopedEnv FElevation{"VIMO_ELEVATION"};
    // A session that names its cookie file: the root start lines stand as they are.
    vimo::ScopedEnv FXauthority{"XAUTHORITY", "/run/user/1000/session-cookie"};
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

// The command that starts the tool says why it starts without rights: the window then tells the
// administrator what to do, and advice that cannot work (asking again where nothing can ask) is
// not given.
TEST_F(MachineFolderRights, TheMessageSaysWhyTheRightsAreMissingAndWhatWorksThen)
{
    struct Case {
        const char *elevation;  // nullptr: unset, the binary started directly
        const char *instruction;
        const char *says;     // in the content
        const char *saysNot;  // advice that does not fit the case
    };
    const Case cases[] = {
        {nullptr, "Vimo Verktyg behöver administratörsrättigheter",
         "ange administratörens lösenord när det efterfrågas", "su -l"},
        {"refused", "Lösenordet godtogs inte eller frågan stängdes",
         "Försök igen", "su -l"},
        // The lines themselves are tried in RootStartAdviceTest.
        {"unavailable", "Ingenting kunde fråga efter administratörens lösenord",
         "\rsu -l -w DISPLAY,XAUTHORITY -c vimoduxverktyg\r", "Försök igen"},
        // A value of no known case reads as if nobody asked.
        {"something-else", "Vimo Verktyg behöver administratörsrättigheter",
         "ange administratörens lösenord när det efterfrågas", "su -l"},
    };
    Block(QStringLiteral("ProgramData"));
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.elevation ? tc.elevation : "(unset)");
        std::optional<vimo::ScopedEnv> elevation;
        if (tc.elevation)
            elevation.emplace("VIMO_ELEVATION", QByteArray(tc.elevation));
        const qsizetype before = FDialogs->shown().size();
        FDialogs->answer(1);
        EXPECT_FALSE(CheckMachineFolderRights());
        ASSERT_EQ(FDialogs->shown().size(), before + 1);
        const vimo::TaskDialogDesc &shown = FDialogs->last();
        EXPECT_EQ(shown.instruction.toStdString(), tc.instruction);
        EXPECT_TRUE(shown.content.contains(QString::fromUtf8(tc.says))) << shown.content.toStdString();
        EXPECT_FALSE(shown.content.contains(QString::fromUtf8(tc.saysNot))) << shown.content.toStdString();
        EXPECT_TRUE(shown.content.contains(FRoot.filePath("ProgramData/Kestrova") + "\r"))
            << "names the folder:\n" << shown.content.toStdString();
    }
}

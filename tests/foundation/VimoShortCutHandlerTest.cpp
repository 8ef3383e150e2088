/*
 * Tests shortcut creation, which here writes .desktop launcher files into folders under VIMO_ROOT.
 * The fixture points VIMO_ROOT at a temporary directory and keeps VIMO_WINDOWS_RUNNER out of the
 * environment, so the Exec line is built without a runner unless a case sets one. Cases cover how
 * the file name is derived and which folder each location picks. Others cover how the Exec line
 * chooses between the runner, starting the target itself and xdg-open. The rest check known-folder
 * paths and IDs, and ClearDirectory on a folder that does not exist.
 */
#include "foundation/ShellUtils.h"
#include "foundation/VimoShortCutHandler.h"
#include "foundation/VimoKnownFolders.h"
#include "tests/support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("VIMO_ROOT", FRoot.path().toUtf8()); }
    void TearDown() override { qunsetenv("VIMO_ROOT"); }
    // Holds VIMO_WINDOWS_RUNNER unset for the fixture's lifetime, whatever the outer environment
    // holds; the xdg-open expectations depend on that.
    vimo::ScopedEnv FNoRunner{"VIMO_WINDOWS_RUNNER"};
    QString Read(const QString &AFile)
    {
        QFile f(AFile);
        // The open result is not checked; a missing file reads as an empty string, so the caller's
        // contains checks fail instead.
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    QTemporaryDir FRoot;
};

TEST_F(ShortcutTest, FileNameLosesTheTextAfterTheLastDot)
{
    struct Case { const char *name, *source, *file; };
    const Case cases[] = {
        {"Dux 8.0", "/p/vimodux.exe", "Dux 8.desktop"},
        {"VIMO DUX ", "/p/vimodux.exe", "VIMO DUX .desktop"},
        {"", "/p/vimodux.exe", "vimodux.desktop"},
        {"", "/p.d/noext", "noext.desktop"},
    };
    for (const Case &c : cases) {
        TShortCutInfoRecord record;
        record.ShortCutName = c.name;
        record.SourceFileName = c.source;
        EXPECT_EQ(TVimoShortCutHandler::GetShortcutFileName(record), QString(c.file)) << c.name;
    }
}

TEST_F(ShortcutTest, PublicDesktopSubFolderIsCreatedAndTheLauncherWritten)
{
    TShortCutInfoRecord record;
    record.SourceFileName = FRoot.path() + "/Program Files/Kestrova/DUX/vimodux.exe";
    record.WorkingDirectory = FRoot.path() + "/Program Files/Kestrova/DUX";
    record.CmdLineParameters = "/lab 2";
    record.Description = "Dux";
    record.ShortCutName = "Dux 8.0";
    record.Location = TShortCutType::PublicDesktop;
    record.SubFolder = "Kestrova";
    TVimoShortCutHandler::CreateShortcut(record);

    // The file is "Dux 8" because the text after the last dot is dropped, and SubFolder is
    // appended below Public/Desktop.
    const QString file = FRoot.path() + "/Public/Desktop/Kestrova/Dux 8.desktop";
    ASSERT_TRUE(QFile::exists(file));
    const QString text = Read(file);
    // Name carries the trimmed stem, not the full ShortCutName.
    EXPECT_TRUE(text.contains("\nName=Dux 8\n"));
    EXPECT_TRUE(text.contains("\nComment=Dux\n"));
    // No runner of Windows programs: xdg-open takes the program alone.
    EXPECT_TRUE(text.contains("\nExec=xdg-open \"" + record.SourceFileName + "\"\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nPath=" + record.WorkingDirectory + "\n"));

    // A second shortcut of the same name replaces the first.
    record.Description = "Ny";
    // Same name and location map to the same file, which is overwritten.
    TVimoShortCutHandler::CreateShortcut(record);
    EXPECT_TRUE(Read(file).contains("\nComment=Ny\n"));
}

TEST_F(ShortcutTest, TheLauncherStartsWhatItPointsAtWithArgumentsOnlyWhereTheyCanGo)
{
    // The script is made executable by its owner; the last case expects such a target to be
    // started directly, with arguments, instead of through the runner.
    const QString script = FRoot.path() + "/bin/dux-linux";
    QDir().mkpath(FRoot.path() + "/bin");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct Case {
        const char *runner;  // VIMO_WINDOWS_RUNNER, nullptr: not set
        QString target;
        QString exec;
    };
    // The runner string is copied verbatim, with its own arguments. A target holding a space is
    // quoted, and ".EXE" matches regardless of case. An empty runner acts as unset.
    const Case cases[] = {
        {"wine", "/p/vimodux.exe", "wine /p/vimodux.exe /lab 2"},
        {"/usr/bin/wine64 --quiet", "/p/Dux 8/VIMODUX.EXE", "/usr/bin/wine64 --quiet \"/p/Dux 8/VIMODUX.EXE\" /lab 2"},
        {"wine", "/p/start.bat", "wine /p/start.bat /lab 2"},
        {nullptr, "/p/vimodux.exe", "xdg-open /p/vimodux.exe"},
        {"", "/p/vimodux.exe", "xdg-open /p/vimodux.exe"},
        // A document opens in its program, which xdg-open gives no arguments; no runner for it.
        {"wine", "/p/vimodux.pdf", "xdg-open /p/vimodux.pdf"},
        // A Linux program runs itself, with its arguments.
        {"wine", script, (script.contains(' ') ? "\"" + script + "\"" : script) + " /lab 2"},
    };
    for (const Case &c : cases) {
        // The ScopedEnv lives only for one iteration, so each case's runner is gone before the
        // next case starts.
        std::optional<vimo::ScopedEnv> runner;
        if (c.runner)
            runner.emplace("VIMO_WINDOWS_RUNNER", QByteArray(c.runner));
        TShortCutInfoRecord record;
        record.SourceFileName = c.target;
        record.CmdLineParameters = "/lab 2";
        record.ShortCutName = "Dux";
        record.Location = TShortCutType::OtherFolder;
        // For OtherFolder, SubFolder is the whole target folder; the same links/Dux.desktop is
        // rewritten each iteration.
        record.SubFolder = FRoot.path() + "/links";
        TVimoShortCutHandler::CreateShortcut(record);
        const QString text = Read(FRoot.path() + "/links/Dux.desktop");
        EXPECT_TRUE(text.contains("\nExec=" + c.exec + "\n"))
            << (c.runner ? c.runner : "<none>") << "\n" << text.toStdString();
    }
}

TEST_F(ShortcutTest, LocationsPickTheirFolder)
{
    const QString other = FRoot.path() + "/other";
    struct Case { TShortCutType location; QString subFolder; QString folder; };
    const Case cases[] = {
        {TShortCutType::MyDesktop, "", FRoot.path() + "/User/Desktop/"},
        {TShortCutType::MyStartMenu, "Dux", FRoot.path() + "/User/Start Menu/Dux/"},
        {TShortCutType::PublicDesktop, "", FRoot.path() + "/Public/Desktop/"},
        {TShortCutType::OtherFolder, other, other + "/"},
    };
    for (const Case &c : cases) {
        // With this overload the shortcut is named after the source file, giving vimodux.desktop.
        TVimoShortCutHandler::CreateShortcut("/p/vimodux.exe", c.location, c.subFolder);
        EXPECT_TRUE(QFile::exists(c.folder + "vimodux.desktop")) << c.folder.toStdString();
    }
}

TEST_F(ShortcutTest, KnownFoldersEndWithADelimiterAndUnknownKindsGiveNothing)
{
    // Walks each kind from 0 to Programs, relying on the enumerators being contiguous from 0.
    for (int kind = 0; kind <= int(TSpecialFolderKind::Programs); ++kind) {
        const QString path = TVimoSpecialFoldersHandler::GetKnownFolderPath(TSpecialFolderKind(kind));
        EXPECT_TRUE(path.startsWith(FRoot.path() + "/")) << kind;
        EXPECT_TRUE(path.endsWith("/")) << kind;
    }
    EXPECT_EQ(TVimoSpecialFoldersHandler::GetKnownFolderId(TSpecialFolderKind::ProgramData),
              QUuid("{62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}"));
    // 13 lies outside the known kinds, giving a null UUID and an empty path.
    EXPECT_TRUE(TVimoSpecialFoldersHandler::GetKnownFolderId(TSpecialFolderKind(13)).isNull());
    EXPECT_TRUE(TVimoSpecialFoldersHandler::GetKnownFolderPath(TSpecialFolderKind(13)).isEmpty());
    EXPECT_EQ(TShellUtilObj::GetProgramDataPath(), FRoot.path() + "/ProgramData/");
    EXPECT_EQ(TShellUtilObj::GetProgramPath(), FRoot.path() + "/Program Files/");
}

TEST_F(ShortcutTest, ClearDirectoryOfAMissingFolderIsDone)
{
    // A folder that does not exist counts as successfully cleared.
    EXPECT_TRUE(TShellUtilObj::ClearDirectory(FRoot.path() + "/none", "*.*", false, true));
}

}  // namespace

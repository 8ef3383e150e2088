// The local set-up and local download on a private machine (VIMO_ROOT): real settings file,
// real registry hive, real shortcut files.
#include "shell/ProgramExekvering.h"

#include "foundation/BaseSettings.h"
#include "foundation/ProgramSettings.h"
#include "platform/core/Exception.h"
#include "platform/folders/KnownFolders.h"
#include "platform/registry/Registry.h"
#include "shell/VerktygData.h"
#include "tests/support/DuxSettingsFile.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QIODevice>

namespace {

// The set-up copies its values from the key under kOldKey into the one under kNewKey. The tests
// check whether the new key exists, what values it holds, and that the old key is still there
// afterwards.
const QString kOldKey = QStringLiteral("\\SOFTWARE\\Kestrova\\VimoDUX_v7");
const QString kNewKey = QStringLiteral("\\SOFTWARE\\Kestrova\\VimoDUX_SQLVersion");

// The files database as far as the local download reaches it: records what it was asked.
class RecordingFileDM : public ILocalFileDM {
public:
    QString ProgramPath;
    QString ReportPath;
    TLocalCopyingResult Result;

    TLocalCopyingResult DownloadLocalFiles(const TUpdateFileEvent &AEvent, const QString &AProgramPath,
                                           const QString &AReportPath) override
    {
        ProgramPath = AProgramPath;
        ReportPath = AReportPath;
        if (AEvent)
            AEvent(QStringLiteral("VimoDux program"));
        return Result;
    }
    QString GetCurrentVersion(bool) override { return {}; }
    QString GetErrorString() override { return {}; }
    TDataFileStatus FileStatusInDb(const TFileInfo &) override { return TDataFileStatus::Ok; }
    TFilesQuery &GetFilesQuery() override { throw vimo::Exception(QStringLiteral("not here")); }
    std::unique_ptr<QIODevice> GetFileStream(int) override { return nullptr; }
    TLocalVersionResult GetLocalVersion(const QString &) override { return {}; }
    std::unique_ptr<QIODevice> OpenFileContent(int) override { return nullptr; }
    bool QueryLocateNr(int) override { return false; }
    void UpdateFileStorageWithFile(const TFileInfo &, TDataFileStatus, QIODevice &) override {}
};

// SetUp places the program and report folders under the KnownFolders root and writes both into the
// program settings. It creates only the program folder; the report folder is used only as a path.
// Each test builds its objects from the three shared services.
class LocalSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        FRoot = vimo::KnownFolders::root();
        FProgramDir = FRoot + QStringLiteral("/Program Files/Kestrova/DUX/");
        FReportDir = FRoot + QStringLiteral("/ProgramData/Kestrova/DUX/Reports");
        QDir().mkpath(FProgramDir);
        FSettings->SetProgramSettingsValue(TProgramSettingsType::ProgramPath, FProgramDir);
        FSettings->SetProgramSettingsValue(TProgramSettingsType::ReportPath, FReportDir);
    }

    // Each call builds a new TProgFunctions over the same settings, base settings and file DM. A
    // second CheckLocalSetup therefore starts from a fresh object but sees the same stored state.
    TProgFunctions Make() { return TProgFunctions(FSettings, FBase, FFileDM); }

    QString Desktop() const { return vimo::KnownFolders::path(vimo::KnownFolder::PublicDesktop); }
    // Only files are listed, sorted by name, so the expected lists in the tests must be in that
    // order.
    QStringList Shortcuts() const
    {
        return QDir(Desktop()).entryList(QDir::Files, QDir::Name);
    }
    // A failed ASSERT_TRUE ends only this helper, not the calling test.
    void AddProgramFiles(const QStringList &ANames)
    {
        for (const QString &name : ANames)
            ASSERT_TRUE(writeTestFile(FProgramDir + name, "x"));
    }
    // Writes Server=SRV1 under the old key's Database subkey and Forced=1 on the old key itself.
    // The take-over tests look for exactly these two values under the new key.
    static void WriteOldRegistryKey()
    {
        vimo::Registry registry;
        ASSERT_TRUE(registry.openKey(kOldKey + QStringLiteral("\\Database"), true));
        registry.writeString(QStringLiteral("Server"), QStringLiteral("SRV1"));
        ASSERT_TRUE(registry.openKey(kOldKey, false));
        registry.writeInteger(QStringLiteral("Forced"), 1);
    }
    // The old all-users settings file, which the set-up copies beside the current settings file.
    QString OldAllUsersFile() const
    {
        return FRoot + QStringLiteral("/ProgramData/VimoDUX/VimoDUX.ini");
    }

    vimo::DuxSettingsFile FMachine;
    QString FRoot;
    QString FProgramDir;
    QString FReportDir;
    std::shared_ptr<TProgramSettings> FSettings = std::make_shared<TProgramSettings>(QStringLiteral("Dux"));
    std::shared_ptr<TBaseSettings> FBase = std::make_shared<TBaseSettings>(QStringLiteral("Dux"));
    std::shared_ptr<RecordingFileDM> FFileDM = std::make_shared<RecordingFileDM>();
};

}  // namespace

// Each case leaves out one or more of the three services, and the message must name the missing
// one. In the case where all three are missing, the settings are named, so the settings are
// checked before the base settings and the file DM.
TEST_F(LocalSetup, EveryServiceMustBeGivenAndTheMissingOneIsNamed)
{
    struct Case {
        bool Settings, Base, FileDM;
        const char *Named;
    };
    const Case cases[] = {
        {false, true, true, "programinställningar"},
        {true, false, true, "dux-inställningar"},
        {true, true, false, "filöverföring"},
        {false, false, false, "programinställningar"},
    };
    for (const Case &c : cases) {
        try {
            // The constructor alone must throw; reaching ADD_FAILURE means that no check fired for
            // this case.
            TProgFunctions(c.Settings ? FSettings : nullptr, c.Base ? FBase : nullptr,
                           c.FileDM ? FFileDM : nullptr);
            ADD_FAILURE() << "no error for " << c.Named;
        } catch (const vimo::Exception &AError) {
            EXPECT_EQ(AError.Message(),
                      QStringLiteral("Specified argument cannot be nil: ") + QString::fromUtf8(c.Named));
        }
    }
}

// The fake file DM returns Count 3 and a reload file and sends one progress text. The test checks
// that both folders come from the settings, that the result comes back unchanged, and that the
// progress text reaches the caller's callback.
TEST_F(LocalSetup, LocalDownloadCopiesIntoTheFoldersOfTheSettingsAndReportsProgress)
{
    FFileDM->Result.Count = 3;
    FFileDM->Result.TempReloadFile = QStringLiteral("/tmp/new");
    QStringList shown;
    const TLocalCopyingResult result =
        Make().DownloadLocalFiles([&shown](const QString &AText) { shown << AText; });
    EXPECT_EQ(FFileDM->ProgramPath, FProgramDir);
    EXPECT_EQ(FFileDM->ReportPath, FReportDir);
    EXPECT_EQ(result.Count, 3);
    EXPECT_EQ(result.TempReloadFile, QStringLiteral("/tmp/new"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("VimoDux program")});
}

// Seven files and a folder named vimodux.folder go into the program folder, but only four
// shortcuts are expected. The exe, help and manual files get shortcuts named by their kind.
// other.exe and the language file get none. vimodux.desktop points at vimodux.dat.
TEST_F(LocalSetup, ProductFilesGetPublicDesktopShortcutsNamedByKindAndTheLanguageFileNone)
{
    AddProgramFiles({QStringLiteral("VimoDux.exe"), QStringLiteral("vimodux.chm"),
                     QStringLiteral("VIMODUX.pdf"), QStringLiteral("vimodux.lng"),
                     QStringLiteral("vimodux.cfg"), QStringLiteral("vimodux.dat"),
                     QStringLiteral("other.exe")});
    QDir().mkpath(FProgramDir + QStringLiteral("vimodux.folder"));
    Make().CheckLocalSetup();

    // The names keep a space before ".desktop", and the order follows the name sort in Shortcuts.
    EXPECT_EQ(Shortcuts(), (QStringList{QStringLiteral("Hjälp för VIMO DUX .desktop"),
                                        QStringLiteral("Manual för VIMO DUX .desktop"),
                                        QStringLiteral("VIMO DUX .desktop"),
                                        QStringLiteral("vimodux.desktop")}));
    struct Case {
        const char *Shortcut;
        const char *Target;
    };
    const Case cases[] = {
        {"VIMO DUX .desktop", "VimoDux.exe"},
        {"Hjälp för VIMO DUX .desktop", "vimodux.chm"},
        {"Manual för VIMO DUX .desktop", "VIMODUX.pdf"},
        // Two files without a name of their own share one shortcut; the later one wins.
        {"vimodux.desktop", "vimodux.dat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Shortcut);
        // Each shortcut must name the full path of its target and carry a Path= line that sets the
        // program folder as the working folder.
        const QString text =
            QString::fromUtf8(readTestFile(Desktop() + QLatin1Char('/') + QString::fromUtf8(c.Shortcut)));
        EXPECT_TRUE(text.contains(FProgramDir + QString::fromUtf8(c.Target))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Path=") + FProgramDir)) << text.toStdString();
    }
}

// An empty setting names no folder at all: it must not be read as the working folder.
TEST_F(LocalSetup, AMissingProgramFolderStopsTheSetUpBeforeTheOtherSteps)
{
    // The old key is written first so the test can show that it is not taken over when the folder
    // check fails. Both a folder that does not exist and an empty setting must throw. In both
    // cases no new key and no shortcut may appear.
    WriteOldRegistryKey();
    for (const QString &folder : {FRoot + QStringLiteral("/Program Files/Saknas/"), QString()}) {
        FSettings->SetProgramSettingsValue(TProgramSettingsType::ProgramPath, folder);
        EXPECT_THROW(Make().CheckLocalSetup(), vimo::Exception) << '"' << folder.toStdString() << '"';
        EXPECT_FALSE(vimo::Registry().keyExists(kNewKey));
        EXPECT_TRUE(Shortcuts().isEmpty());
    }
}

// With no product files, the old key's Forced and Server values still reach the new key, the old
// key stays, and the old all-users file is copied byte for byte.
TEST_F(LocalSetup, WithoutProductFilesTheRegistryKeyAndSettingsFileAreStillTakenOver)
{
    WriteOldRegistryKey();
    ASSERT_TRUE(writeTestFile(OldAllUsersFile(), "[Database]\nServer=SRV1\n"));
    // The settings store has made its folder, spelt "Dux".
    FMachine.write("[ProgramSettings]\n");
    FSettings->SetProgramSettingsValue(TProgramSettingsType::ProgramPath, FProgramDir);

    Make().CheckLocalSetup();

    EXPECT_TRUE(Shortcuts().isEmpty());
    vimo::Registry registry;
    ASSERT_TRUE(registry.openKey(kNewKey, false));
    EXPECT_EQ(registry.readInteger(QStringLiteral("Forced")), 1);
    ASSERT_TRUE(registry.openKey(kNewKey + QStringLiteral("\\Database"), false));
    EXPECT_EQ(registry.readString(QStringLiteral("Server")), QStringLiteral("SRV1"));
    EXPECT_TRUE(registry.keyExists(kOldKey));
    // Beside the settings file, in the folder as it is spelt on this machine.
    const QString allUsers = QFileInfo(FMachine.fileName()).path() + QStringLiteral("/DuxSettings_AllUsers.ini");
    EXPECT_EQ(readTestFile(allUsers), QByteArray("[Database]\nServer=SRV1\n"));
    // The folder and file name functions must together give the same path the copy went to.
    EXPECT_EQ(GetAllUsersSettingsFolder() + GetAllUsersSettingsFileName(), allUsers);
}

// After the first run, the new key's Forced value is changed to 7 and the new settings file is
// rewritten. A second CheckLocalSetup must keep both, so a take-over that has already happened is
// not repeated over them.
TEST_F(LocalSetup, ASecondRunLeavesTheNewKeyAndTheNewSettingsFileAlone)
{
    WriteOldRegistryKey();
    ASSERT_TRUE(writeTestFile(OldAllUsersFile(), "old"));
    FMachine.write("[ProgramSettings]\n");
    FSettings->SetProgramSettingsValue(TProgramSettingsType::ProgramPath, FProgramDir);
    Make().CheckLocalSetup();

    vimo::Registry registry;
    ASSERT_TRUE(registry.openKey(kNewKey, false));
    registry.writeInteger(QStringLiteral("Forced"), 7);
    const QString allUsers = GetAllUsersSettingsFolder() + GetAllUsersSettingsFileName();
    ASSERT_TRUE(writeTestFile(allUsers, "changed by the user"));
    Make().CheckLocalSetup();

    EXPECT_EQ(registry.readInteger(QStringLiteral("Forced")), 7);
    EXPECT_EQ(readTestFile(allUsers), QByteArray("changed by the user"));
}

// With no old key and no old settings file, the set-up neither throws nor creates the new key or
// the new file.
TEST_F(LocalSetup, NothingToTakeOverIsNoError)
{
    EXPECT_NO_THROW(Make().CheckLocalSetup());
    EXPECT_FALSE(vimo::Registry().keyExists(kNewKey));
    EXPECT_FALSE(QFileInfo::exists(GetAllUsersSettingsFolder() + GetAllUsersSettingsFileName()));
}

// ExecuteWithoutUI throws with the message "Not Implemented" for a set holding only Files.
TEST_F(LocalSetup, ExecuteWithoutUIIsNotImplemented)
{
    try {
        Make().ExecuteWithoutUI(TAutoUpdateSet{TAutoUpdate::Files});
        ADD_FAILURE();
    } catch (const vimo::Exception &AError) {
        EXPECT_EQ(AError.Message(), QStringLiteral("Not Implemented"));
    }
}

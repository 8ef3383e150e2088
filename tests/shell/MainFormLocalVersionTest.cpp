// The main window's tab "Den här datorn" and the version rows of "Din server": the three
// versions compared, the local update with its report and the tool's restart, the update
// instructions. The maker's version page comes from a loopback server.
#include "shell/VerktygMainForm.h"

#include "tests/shell/MainFormTestSupport.h"
#include "tests/support/ChildProcessCase.h"
#include "tests/support/DownloadServerFixture.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPictures.h"

#include "foundation/VimoDlgs.h"
#include "foundation/VimoVerInfo.h"
#include "platform/core/PrivateTemp.h"
#include "platform/tasks/Synchronize.h"
#include "platform/ui/ScreenCursor.h"
#include "shell/CmdParamsHandling.h"
#include "shell/FileListingForm.h"
#include "update/NewsForm.h"
#include "update/RestartUtils.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProcess>
#include <QTextDocument>
#include <QTextEdit>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>

// Readable texts in failure messages.
static void PrintTo(const QString &AText, std::ostream *AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Path on the loopback server where the maker's version page is served. Each test that needs a web
// version puts a page here, and an empty body makes the window find no version and no date.
const QByteArray CVersionPath = "/DUX/VimoInfoDUXv8/VimoDuxInfoDatum.html";
// The exact texts of the row NewVersionExistsLabelItem. They are compared with EXPECT_EQ, so a
// change of wording in the window must be made here too. This one is expected when the files
// database reports NoExeFound for the program path.
const QString CNoProgram = QStringLiteral("Hittar inget program att testa version på");
// Expected when the database finds the program but reports NoVersionInExe.
const QString CNoVersionInfo = QStringLiteral("Ditt program innehåller ingen versionsinformation");
// Expected whenever the server's version comes back empty, whatever this computer's version is.
const QString CUndecided = QStringLiteral(
    "Programmet kan inte avgöra versioner. Försök logga in igen eller verifiera fildatabasen!");
const QString CDiffers = QStringLiteral(
    "Den här datorn har inte samma version som din server. Hämta den snarast genom att trycka "
    "knappen \"Uppdatera lokal version\"");
// Expected when this computer's version equals the server's version.
const QString CSame =
    QStringLiteral("Den här datorn har samma version som din server. Allt verkar ok!");
// The text of ServerVersionInfoItem when the maker's page names a version other than the server's.
// It is empty in every other case of the table.
const QString CNewAtVimo = QStringLiteral(
    "Vimo har en ny version, som du bör uppdatera till! Gå till fliken \"Din server\" och "
    "uppdatera versionen");

QByteArray VersionPage(const QString &AVersion, const QString &ADate)
{
    return QStringLiteral("<html><head><meta DUXVersionDate content=\"%1\">\n"
                          "<meta DUXVersionFull content=\"%2\"></head></html>")
        .arg(ADate, AVersion)
        .toUtf8();
}

// Wraps a version text as a VersionFound result, which is how the database reports a program it
// found with a readable version.
TLocalVersionResult Found(const QString &AVersion)
{
    return {TLocalVersionType::VersionFound, AVersion};
}

// The files database as the window reads it: the server's version and this computer's.
class VersionFileDM : public ILocalFileDM {
public:
    // Returned by each GetCurrentVersion call. Empty means the server's version is unknown.
    QString ServerVersion;
    // Returned for any program path. Tests swap it between refreshes to tell whether a later
    // refresh happened.
    TLocalVersionResult Local;
    // Records each path the window asks about, so a test can check that it asks for the configured
    // program path.
    QStringList LocalAskedFor;
    // Records the flag of each GetCurrentVersion call. Its size counts the version refreshes, and
    // its values show how each refresh was asked for.
    QList<bool> Reconnects;

    // Logs the flag and then returns the scripted version. Every call is logged, even when
    // ServerVersion is empty.
    QString GetCurrentVersion(bool AReconnect) override
    {
        Reconnects << AReconnect;
        return ServerVersion;
    }
    // Logs the path and returns the scripted result, whatever the path.
    TLocalVersionResult GetLocalVersion(const QString &AProgramPath) override
    {
        LocalAskedFor << AProgramPath;
        return Local;
    }
    QString GetErrorString() override { return {}; }
    // Returns a default result. No test in this file scripts this download path.
    TLocalCopyingResult DownloadLocalFiles(const TUpdateFileEvent &, const QString &,
                                           const QString &) override
    {
        return {};
    }
    TDataFileStatus FileStatusInDb(const TFileInfo &) override { return TDataFileStatus::Ok; }
    // Throws instead of handing back a reference, so any use of the query fails loudly rather than
    // touching nothing.
    TFilesQuery &GetFilesQuery() override { throw vimo::Exception(QStringLiteral("not here")); }
    std::unique_ptr<QIODevice> GetFileStream(int) override { return nullptr; }
    std::unique_ptr<QIODevice> OpenFileContent(int) override { return nullptr; }
    bool QueryLocateNr(int) override { return false; }
    void UpdateFileStorageWithFile(const TFileInfo &, TDataFileStatus, QIODevice &) override {}
};

// Settings with fixed folders. The window reads both the program folder and the report folder from
// here.
class FixedProgramSettings : public IProgramSettings {
public:
    // Ends with a slash. Tests compare this text unchanged with the path the window passes to
    // GetLocalVersion and with a tooltip.
    QString ProgramPath = QStringLiteral("/opt/Kestrova/DUX/");
    QString ReportPath = QStringLiteral("/var/lib/Kestrova/DUX/Reports");
    QString GetEmptyText() override { return {}; }
    QVariant GetProgramSettingsValue(TProgramSettingsType AType) override
    {
        // Only ProgramPath selects the program folder; every other settings type returns
        // ReportPath.
        return AType == TProgramSettingsType::ProgramPath ? ProgramPath : ReportPath;
    }
    QString GetSettingsPath() override { return {}; }
    void SetProgramSettingsValue(TProgramSettingsType, const QVariant &) override {}
};

// The local copy and set-up as scripted by a test; it also watches the window while copying,
// on the main thread, where the window lives (the copy itself runs off it).
class ScriptedProgFunctions : public IProgFunctions {
public:
    // The texts handed to the window's progress event, in order. Each one also runs WhileCopying
    // once, so a test can act at a chosen step of the copy.
    QStringList Progress{QStringLiteral("VimoDux program"), QStringLiteral("Rapporter")};
    // Returned after all progress texts when CopyError is empty. Count is the number of packages
    // the report names, and TempReloadFile is the tool's new executable, if any.
    TLocalCopyingResult Result;
    // When not empty, thrown after every progress text has been reported, so even a failed copy
    // shows its progress first.
    QString CopyError;
    // When not empty, thrown from CheckLocalSetup, which the window calls after a successful copy.
    QString SetupError;
    // Runs on the main thread through synchronize while the copy waits on its own thread. The
    // window can therefore be inspected or driven between two progress steps.
    std::function<void(const QString &)> WhileCopying;
    // Counts the set-up checks; the tests expect one per successful copy.
    int SetupCalls = 0;

    TLocalCopyingResult DownloadLocalFiles(const TUpdateFileEvent &AEvent) override
    {
        for (const QString &text : Progress) {
            // The event goes first, so by the time WhileCopying looks, the window already shows
            // this text.
            AEvent(text);
            // The callback runs on the main thread; the copy's thread waits for it, so the copy
            // moves on only after the callback returns.
            if (WhileCopying)
                vimo::synchronize([&] { WhileCopying(text); });
        }
        // Checked only after the loop, so a test of a failed copy still sees every progress step.
        if (!CopyError.isEmpty())
            throw vimo::Exception(CopyError);
        return Result;
    }
    void ExecuteWithoutUI(const TAutoUpdateSet &) override {}
    void CheckLocalSetup() override
    {
        // Counted before the throw, so a failing set-up still counts as one call.
        ++SetupCalls;
        if (!SetupError.isEmpty())
            throw vimo::Exception(SetupError);
    }
};

// A file list of a version, as the download server gives it.
class VersionFileList : public IFileInfoList {
public:
    // Owns the items. The window gets raw pointers through GetItemByIndex, and they stay valid
    // while this list lives.
    std::vector<std::unique_ptr<TFileInfo>> Items;

    // FileNumber is one more than the number of items before the call: the first Add gives 1, the
    // second gives 2.
    void Add(const QString &ADescription, bool ASelected)
    {
        auto item = std::make_unique<TFileInfo>();
        item->FileNumber = int(Items.size()) + 1;
        item->Description = ADescription;
        item->IsSelected = ASelected;
        Items.push_back(std::move(item));
    }
    void CheckCorrectList() const override {}
    int GetCount() const override { return int(Items.size()); }
    // at() throws std::out_of_range for an index outside 0..GetCount()-1 rather than reading past
    // the end.
    TFileInfo *GetItemByIndex(int AIndex) const override { return Items.at(size_t(AIndex)).get(); }
    // No master version item is ever reported.
    TFileInfo *GetMasterVersionItem() const override { return nullptr; }
    bool LocateFileNumber(int) const override { return false; }
    void Setup(const QString &) override {}
    int SentCount() const override { return 0; }
};

class DocumentCloud : public ICloudFileTransfer {
public:
    // The path GetUpdateInstrFileName returns, which is the document the instruction link opens.
    QString InstructionFile;
    // Returned as the news text. The news test fills it with RTF.
    QString News;
    // Shared with the window through GetFileInfoList, so the test can read IsSelected after the
    // user's ticks have been written back into the same items.
    std::shared_ptr<VersionFileList> FileList = std::make_shared<VersionFileList>();
    // Counts how often the window asks for the file list; the test expects exactly one call per
    // "Vad ingår?".
    int FileListCalls = 0;
    QString GetAddonsJsonString() override { return {}; }
    QString GetDownloadNewsInfo() override { return News; }
    std::shared_ptr<IFileInfoList> GetFileInfoList() override
    {
        ++FileListCalls;
        return FileList;
    }
    bool GetForceUpdate() override { return false; }
    QString GetUpdateInstrFileName() override { return InstructionFile; }
    void SetForceUpdate(bool) override {}
    // Returns no list.
    std::shared_ptr<IFileInfoList> UpdateFileStorage(const TDisplayProc &) override
    {
        return nullptr;
    }
};

// Each test gets a temporary machine root, a loopback web server, scripted dialogs and process
// hooks. TearDown puts back every global that SetUp changed.
class LocalVersionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before it is overwritten. TearDown uses isNull to tell an unset variable from a
        // set one.
        FOldRoot = qgetenv("VIMO_ROOT");
        // Points the tool's machine folders at the temporary directory, so nothing outside it is
        // written.
        qputenv("VIMO_ROOT", FRoot.path().toUtf8());
        // The current host is saved first, then every fetch of the maker's page goes to the
        // loopback server's port.
        FWebHost = TVimoWebFetcher::WebHost();
        TVimoWebFetcher::SetWebHost(QStringLiteral("127.0.0.1:%1").arg(FServer.port()));
        // Makes Swedish the default locale for the whole test; TearDown sets it back to C.
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
        // No command-line switches, so the "TEST" switch is off unless a case sets it.
        TCmdParamsHandling::SetParameterSource({});
        // From here on every dialog goes to FDialogs. The scope lives until the fixture is
        // destroyed.
        FDialogScope = std::make_unique<vimo::ScopedDialogPresenter>(FDialogs);
        // Dialogs without a scripted answer are answered OK, so no test waits on a dialog.
        FDialogs->setFallback(mrOk);
        // The four hooks are the tool's executable path, its process id, starting the restart
        // program and ending the tool. The path and the id 4242 come back in the restart arguments
        // checked below.
        TRestartUtils::SetProcessHooks({
            [] { return QStringLiteral("/opt/Kestrova/DUX/VimoDuxVerktyg"); },
            [] { return qint64(4242); },
            [this](const QString &, const QStringList &AArgs, QString &AError) {
                // The arguments and the number of dialogs shown so far are recorded, so a test can
                // check that the report came before the start.
                FRestartArgs = AArgs;
                FDialogsAtRestartStart = int(FDialogs->shown().size());
                // The error is always written; an empty FRestartStartError means the start
                // succeeds.
                AError = FRestartStartError;
                return FRestartStartError.isEmpty();
            },
            [this] {
                // Ending the tool is only counted and noted against the dialogs shown, so the test
                // process goes on.
                ++FQuitCalls;
                FDialogsAtQuit = int(FDialogs->shown().size());
            },
        });
    }
    void TearDown() override
    {
        // The window goes first, while the hooks, parameter source and web host it was built with
        // are still in place.
        FForm.reset();
        TRestartUtils::ResetProcessHooks();
        TCmdParamsHandling::ResetParameterSource();
        QLocale::setDefault(QLocale::c());
        TVimoWebFetcher::SetWebHost(FWebHost);
        // Puts the arrow cursor back, so a cursor left by one test does not carry over into the
        // next.
        vimo::setScreenCursor(Qt::ArrowCursor);
        // An unset variable stays unset instead of becoming set to an empty value.
        if (FOldRoot.isNull())
            qunsetenv("VIMO_ROOT");
        else
            qputenv("VIMO_ROOT", FOldRoot);
    }

    // Makes a new window and injects every shared double. A second call replaces the window that
    // the earlier reference points to.
    TMainForm &CreateForm()
    {
        FForm = std::make_unique<TMainForm>();
        FForm->SetMsSqlDM(FDm);
        FForm->SetMsSqlUtils(std::make_shared<TestMsSqlUtils>(FDm));
        FForm->SetFileDownload(FFileDM);
        FForm->SetProgramSettings(FSettings);
        FForm->SetCloudHandling(FCloud);
        FForm->SetProgFunctions(FProg);
        return *FForm;
    }

    // The picture on the caption of "Din server": its index, -1 for none.
    int VersionTabImage() const
    {
        // An empty icon means no picture, which gives -1.
        const QIcon icon = FForm->SetupTabs->tabIcon(TMainForm::flikVersion);
        if (icon.isNull())
            return -1;
        // Matched by cacheKey, so only the same image object counts, not an equal-looking copy.
        const QList<QIcon> &images = FForm->IndicatorImages();
        for (int index = 0; index < images.size(); ++index) {
            if (images.at(index).cacheKey() == icon.cacheKey())
                return index;
        }
        // An icon that is none of the indicator images gives -2, which no case expects.
        return -2;
    }

    // The new executable as the local copy leaves it in the private temporary folder.
    QString NewExecutableFrom(const QString &ASource)
    {
        // The window looks for the new executable at this fixed name in the private temporary
        // folder.
        const QString path = vimo::privateTempFolder() + QStringLiteral("/tmpReload");
        // Removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(ASource, path));
        return path;
    }

    // This computer at 8.0.0.608, behind the server's 8.0.0.609, and shown so; the next copy
    // brings ACount files, the tool's own new executable ANewProgram among them.
    void ScriptNewToolUpdate(TMainForm &AForm, int ACount, const QString &ANewProgram)
    {
        // The copy will report ACount packages and, with TempReloadFile set, a new executable of
        // the tool.
        FProg->Result.Count = ACount;
        FProg->Result.TempReloadFile = ANewProgram;
        FFileDM->Local = Found("8.0.0.608");
        FFileDM->ServerVersion = QStringLiteral("8.0.0.609");
        // With 608 against 609 the row now shows CDiffers.
        AForm.RefreshVersions(false);
        // After this, any further refresh shows CSame. A test can then tell a refresh after the
        // copy (CSame) from none (the row is unchanged).
        FFileDM->Local = Found("8.0.0.609");
    }

    QTemporaryDir FRoot;
    QByteArray FOldRoot;
    QString FWebHost;
    // The loopback server for the maker's version page. SetUp takes its port.
    DownloadServerFixture FServer;
    std::shared_ptr<vimo::ScriptedDialogPresenter> FDialogs =
        std::make_shared<vimo::ScriptedDialogPresenter>();
    std::unique_ptr<vimo::ScopedDialogPresenter> FDialogScope;
    // Collects the messages that reach the error handler; tests expect it empty or holding exact
    // texts.
    CapturedErrors FErrors;
    std::shared_ptr<TestMsSqlDm> FDm = std::make_shared<TestMsSqlDm>();
    std::shared_ptr<VersionFileDM> FFileDM = std::make_shared<VersionFileDM>();
    std::shared_ptr<FixedProgramSettings> FSettings = std::make_shared<FixedProgramSettings>();
    std::shared_ptr<DocumentCloud> FCloud = std::make_shared<DocumentCloud>();
    std::shared_ptr<ScriptedProgFunctions> FProg = std::make_shared<ScriptedProgFunctions>();
    std::unique_ptr<TMainForm> FForm;
    QStringList FRestartArgs;
    QString FRestartStartError;  // not empty: the restart program cannot be started
    int FQuitCalls = 0;
    // -1 means the hook was never called.
    int FDialogsAtRestartStart = -1;
    int FDialogsAtQuit = -1;
};

// A user who keeps each dialog open a while before answering it.
class SlowReader : public vimo::ScriptedDialogPresenter {
public:
    // Called with the dialog's description before the scripted answer is given. Time spent here is
    // time the user keeps the dialog open.
    std::function<void(const vimo::TaskDialogDesc &)> WhileOpen;
    vimo::TaskDialogOutcome present(const vimo::TaskDialogDesc &ADesc) override
    {
        if (WhileOpen)
            WhileOpen(ADesc);
        // The scripted answer and the record of shown dialogs come from the base class unchanged.
        return ScriptedDialogPresenter::present(ADesc);
    }
};

}  // namespace

// ---- the three versions ------------------------------------------------------------------------

TEST_F(LocalVersionTest, VersionRowsAndTabPictureInEverySituation)
{
    struct Case {
        const char *Name;
        TLocalVersionResult Local;
        const char *Server;
        const char *Web;  // nullptr: the version page cannot be fetched
        // True adds the "TEST" switch to the parameters for this case.
        bool TestSwitch;
        QString LocalText;
        QString ServerText;
        // The index that VersionTabImage must return for this case.
        int Picture;
    };
    // Picture 2 appears whenever the maker's version differs from the server's, 3 whenever the
    // TEST switch is set whatever is known, and -1 when the server's version is unknown or the
    // page cannot be fetched.
    const Case cases[] = {
        {"all three alike", Found("8.0.0.608"), "8.0.0.608", "8.0.0.608", false, CSame, {}, 0},
        {"this computer behind", Found("8.0.0.607"), "8.0.0.608", "8.0.0.608", false, CDiffers, {}, 0},
        {"the maker has a newer one", Found("8.0.0.608"), "8.0.0.608", "8.1.0.1", false, CSame,
         CNewAtVimo, 2},
        {"versions differ only in case", Found("8.0.0.608a"), "8.0.0.608A", "8.0.0.608a", false,
         CDiffers, CNewAtVimo, 2},
        {"no program here", {TLocalVersionType::NoExeFound, {}}, "8.0.0.608", "8.0.0.608", false,
         CNoProgram, {}, 0},
        {"program without version", {TLocalVersionType::NoVersionInExe, {}}, "8.0.0.608",
         "8.0.0.608", false, CNoVersionInfo, {}, 0},
        {"server's version unknown", Found("8.0.0.608"), "", "8.0.0.608", false, CUndecided, {}, -1},
        {"web page out of reach", Found("8.0.0.608"), "8.0.0.608", nullptr, false, CSame, {}, -1},
        {"test services, versions alike", Found("8.0.0.608"), "8.0.0.608", "8.0.0.608", true, CSame,
         {}, 3},
        {"test services, nothing known", Found("8.0.0.608"), "", nullptr, true, CUndecided, {}, 3},
    };
    // One window serves every case, so each refresh must overwrite everything the previous case
    // left in the rows and labels.
    TMainForm &form = CreateForm();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        FFileDM->Local = c.Local;
        FFileDM->ServerVersion = QString::fromUtf8(c.Server);
        if (c.Web)
            FServer.setPage(CVersionPath, VersionPage(QString::fromUtf8(c.Web), QStringLiteral("2026-03-05")));
        else
            FServer.setPage(CVersionPath, QByteArray());
        // Set before each refresh, so a case without the switch also clears a switch left by the
        // case before it.
        TCmdParamsHandling::SetParameterSource(c.TestSwitch ? QStringList{QStringLiteral("TEST")}
                                                            : QStringList());
        // Passes true, which must reach GetCurrentVersion, as the last Reconnects entry shows.
        form.RefreshVersions(true);

        EXPECT_EQ(form.NewVersionExistsLabelItem->text(), c.LocalText);
        EXPECT_EQ(form.ServerVersionInfoItem->text(), c.ServerText);
        EXPECT_EQ(VersionTabImage(), c.Picture);
        EXPECT_EQ(form.CurrentVersionLabel->text(),
                  *c.Server ? QString::fromUtf8(c.Server) : QStringLiteral("<uppgift saknas>"));
        EXPECT_EQ(form.DownloadVersionLabel->text(), c.Web ? QString::fromUtf8(c.Web) : QString());
        EXPECT_EQ(form.DownloadVersionDateLabel->text(),
                  c.Web ? QStringLiteral("2026-03-05") : QString());
    }
    // The window asks for the version of the program in the configured ProgramPath, with its
    // trailing slash.
    EXPECT_EQ(FFileDM->LocalAskedFor.last(), FSettings->ProgramPath);
    EXPECT_EQ(FFileDM->Reconnects.last(), true);
}

TEST_F(LocalVersionTest, AnUnreadableDateOnTheMakersPageDoesNotDisturbTheConnect)
{
    FFileDM->Local = Found("8.0.0.608");
    FFileDM->ServerVersion = QStringLiteral("8.0.0.608");
    // The date text here is not a date. The version must still be read, and the connect must still
    // go through.
    FServer.setPage(CVersionPath, VersionPage(QStringLiteral("8.0.0.608"), QStringLiteral("snart")));
    TMainForm &form = CreateForm();
    form.show();
    // The connect happens during show. A date that cannot be read must not fail it or reach the
    // error handler.
    EXPECT_TRUE(FDm->Connected);
    EXPECT_TRUE(FErrors.Messages.isEmpty()) << FErrors.Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(form.DownloadVersionLabel->text(), QStringLiteral("8.0.0.608"));
    // An unreadable date leaves the date label empty rather than showing the raw text.
    EXPECT_EQ(form.DownloadVersionDateLabel->text(), QString());
    EXPECT_EQ(form.NewVersionExistsLabelItem->text(), CSame);
}

TEST_F(LocalVersionTest, AConnectRefreshesTheVersionsOnlyWhileThisComputersTabIsShown)
{
    FFileDM->Local = Found("8.0.0.608");
    FFileDM->ServerVersion = QStringLiteral("8.0.0.608");
    FServer.setPage(CVersionPath, VersionPage(QStringLiteral("8.0.0.608"), QStringLiteral("2026-03-05")));
    TMainForm &form = CreateForm();
    // Before any connect the rows have nothing to say.
    EXPECT_EQ(form.NewVersionExistsLabelItem->text(), QString());

    form.show();  // the first showing connects
    EXPECT_EQ(form.NewVersionExistsLabelItem->text(), CSame);
    // Exactly one refresh, asked for with false.
    EXPECT_EQ(FFileDM->Reconnects, QList<bool>{false});

    // Switches away from the tab that shows this computer's versions.
    form.SetupTabs->setCurrentIndex(TMainForm::flikDatabas);
    FDm->Reconnect();
    // Still one entry: a reconnect on another tab does not refresh the versions.
    EXPECT_EQ(FFileDM->Reconnects.size(), 1);
}

// ---- "Uppdatera lokal version" -----------------------------------------------------------------

TEST_F(LocalVersionTest, LocalUpdateShowsProgressReportsTheCountAndRefreshesTheRows)
{
    TMainForm &form = CreateForm();
    QStringList shown;
    bool rowVisible = true;
    // Records the progress label and whether its row stays visible at each step of the copy.
    FProg->WhileCopying = [&](const QString &) {
        shown << form.UpdateLabel->text();
        rowVisible = rowVisible && !form.UpdateLabelItem->isHidden();
    };
    FProg->Result.Count = 3;
    FFileDM->Local = Found("8.0.0.608");
    FFileDM->ServerVersion = QStringLiteral("8.0.0.608");
    // Both at 608, so the row shows CSame before the copy.
    form.RefreshVersions(false);
    FFileDM->Local = Found("8.0.0.609");  // what the copy brought

    // The checks below run right after trigger, so the action returns only when the copy, the
    // report and the refresh are done.
    form.FetchLocalFilesAction->trigger();

    // The label showed each progress text in order, one per step.
    EXPECT_EQ(shown, FProg->Progress);
    EXPECT_TRUE(rowVisible);
    // Hidden again once the copy is over.
    EXPECT_TRUE(form.UpdateLabelItem->isHidden());
    EXPECT_EQ(FProg->SetupCalls, 1);
    EXPECT_EQ(FDialogs->instructions(), QStringList{QStringLiteral("Hämtningen klar")});
    EXPECT_EQ(FDialogs->last().content, QStringLiteral("3 paket hämtade och uppackade"));
    // CDiffers comes from the 609 set above, so the rows were refreshed after the copy.
    EXPECT_EQ(form.NewVersionExistsLabelItem->text(), CDiffers);
    EXPECT_TRUE(FErrors.Messages.isEmpty());
    // No new executable was reported, so the tool is not ended.
    EXPECT_EQ(FQuitCalls, 0);
}

// While the local copy runs, what the user clicks or types is ignored: not carried out in the
// middle of the copy, nor after it. A close is refused at once, with a word why.
TEST_F(LocalVersionTest, LocalUpdateIgnoresInputAndRefusesACloseWhileItCopies)
{
    TMainForm &form = CreateForm();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    FProg->Result.Count = 2;
    QTabBar *tabs = form.SetupTabs->tabBar();
    // The centre of the "Din server" tab, mapped into the window's coordinates for the mouse
    // click.
    const QPoint versionTab = tabs->mapTo(&form, tabs->tabRect(TMainForm::flikVersion).center());
    QStringList refusals;
    bool visibleAfterClose = false;
    // Acts only at the first progress step; later steps run without interference.
    FProg->WhileCopying = [&](const QString &AText) {
        if (AText != FProg->Progress.first())
            return;
        // Sent to the window's native handle while the copy is running.
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, versionTab);
        QTest::keyClick(form.windowHandle(), Qt::Key_N, Qt::AltModifier);  // "Nyheter"
        // The copy goes on meanwhile; a button's letter presses the button 100 ms later.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // The close should add exactly one dialog, the refusal, whose instruction is recorded.
        const int before = int(FDialogs->shown().size());
        form.windowHandle()->close();
        if (FDialogs->shown().size() == before + 1)
            refusals << FDialogs->last().instruction;
        // Read right after the close, so it shows whether the close was carried out immediately.
        visibleAfterClose = form.isVisible();
    };

    form.FetchLocalFilesAction->trigger();
    // After the copy, time is given, and events are processed, so that input held back until now
    // would be carried out here.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    // No form, such as "Nyheter", was opened by Alt+N, either during the copy or after it.
    EXPECT_TRUE(FDialogs->formsShown().isEmpty()) << FDialogs->formsShown().join(QLatin1Char(',')).toStdString();
    // The click on the "Din server" tab was not carried out; the window stays on flikProgram.
    EXPECT_EQ(form.SetupTabs->currentIndex(), TMainForm::flikProgram);
    // Exactly one refusal, with this instruction.
    EXPECT_EQ(refusals.join(QLatin1Char(',')).toStdString(), "Programfilerna uppdateras");
    EXPECT_TRUE(visibleAfterClose);
    // The copy still ended with its report.
    EXPECT_EQ(FDialogs->instructions().last(), QStringLiteral("Hämtningen klar"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(FErrors.Messages.isEmpty()) << FErrors.Messages.join(QLatin1Char('\n')).toStdString();
}

// Asked to end from outside (a kill, Ctrl-C) during the copy, the window says that it will end
// once the work is done, the copy and the set-up go on to their end, and the tool ends then
// (status 0), before the copy's report. In a child process, as the tool ends its own process.
TEST_F(LocalVersionTest, AnEndAskedForDuringTheCopyWaitsForItAndComesBeforeTheReport)
{
    // The threadsafe style runs the test again in a fresh process, so the child starts with its
    // own Qt state rather than a forked copy of this one's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must end with status 0 and write "the copy went on" to stderr. Only the second
    // progress step writes that, so the copy carried on after the end was asked for.
    EXPECT_EXIT(
        {
            TMainForm &form = CreateForm();
            form.show();
            FProg->Result.Count = 2;
            FProg->WhileCopying = [&](const QString &AText) {
                if (AText == FProg->Progress.first()) {
                    // Asks the window to end as an outside request would, in the middle of the
                    // copy.
                    form.EndOnRequest();
                    // The only dialog so far must be the notice that the tool ends when the work
                    // is done.
                    CheckChild(FDialogs->instructions() ==
                                   QStringList{QStringLiteral("Verktyget avslutas när arbetet är klart")},
                               "the window did not say that it ends after the work");
                } else {
                    // Reached at the second step. It shows the copy was not cut short by the end
                    // request.
                    std::fprintf(stderr, "the copy went on\n");
                    // The child's own machine: its end leaves no destructor to remove it.
                    FRoot.remove();
                }
            };
            form.FetchLocalFilesAction->trigger();
            FinishChild(false, "the tool did not end after the copy");
        },
        ::testing::ExitedWithCode(0), "the copy went on");
}

// The refusal of a close during the copy has no loop of its own: the copy goes on while it is
// shown, and the user closes it whenever they like, with its OK, Return or Escape, although the
// window takes no other input meanwhile.
TEST_F(LocalVersionTest, TheRefusalDuringTheCopyNeverStopsItAndClosesWithItsOwnKeys)
{
    TMainForm &form = CreateForm();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Refusals are shown here as real dialogs, and ShownRefusal gives the one on screen, if any.
    auto refusals = std::make_shared<RealRefusalsPresenter>();
    refusals->setFallback(mrOk);
    const vimo::ScopedDialogPresenter scope(refusals);
    // Three steps: the first closes the window, the second finds the refusal and closes it, and
    // the third lets the copy run on afterwards.
    FProg->Progress = {QStringLiteral("VimoDux program"), QStringLiteral("Rapporter"), QStringLiteral("Hjälpfiler")};
    // The three ways a user can close the refusal, each tried once in a fresh copy.
    const std::vector<std::pair<const char *, std::function<void(vimo::TaskDialog &)>>> ways = {
        {"Return", [](vimo::TaskDialog &ARefusal) { QTest::keyClick(ARefusal.windowHandle(), Qt::Key_Return); }},
        {"Escape", [](vimo::TaskDialog &ARefusal) { QTest::keyClick(ARefusal.windowHandle(), Qt::Key_Escape); }},
        {"OK", [](vimo::TaskDialog &ARefusal) {
             QAbstractButton *ok = ARefusal.button(mrOk);
             // Clicks the centre of the OK button, mapped into the dialog's coordinates.
             QTest::mouseClick(ARefusal.windowHandle(), Qt::LeftButton, {}, ok->mapTo(&ARefusal, ok->rect().center()));
         }},
    };
    // The same window is used for every way, so the flags are reset and Refusals is cleared at the
    // end of each round.
    for (const auto &[way, closeIt] : ways) {
        SCOPED_TRACE(way);
        bool closeReturned = false;
        bool loopOfItsOwn = false;
        bool shownWhileTheCopyWentOn = false;
        bool closedByTheUser = false;
        // Only a refusal with a loop of its own is seen here: it is answered, or the copy would
        // stand still for good.
        QTimer user;
        // The timer fires only if an event loop runs while close() has not yet returned, which
        // happens only with a modal loop of the refusal's own. It accepts the refusal so the copy
        // cannot hang, and records that this happened.
        QObject::connect(&user, &QTimer::timeout, [&] {
            vimo::TaskDialog *shown = RealRefusalsPresenter::ShownRefusal();
            if (shown && !closeReturned) {
                loopOfItsOwn = true;
                shown->accept();
            }
        });
        // Checks every 20 ms.
        user.start(20);
        FProg->WhileCopying = [&](const QString &AText) {
            if (AText == FProg->Progress.at(0)) {
                form.windowHandle()->close();
                // Set once close() returns. The timer counts a refusal as a loop of its own only
                // while this is still false.
                closeReturned = true;
            } else if (AText == FProg->Progress.at(1)) {
                vimo::TaskDialog *shown = RealRefusalsPresenter::ShownRefusal();
                // The refusal must still be on screen at the next step, so the copy went on while
                // it was shown.
                shownWhileTheCopyWentOn = shown != nullptr;
                if (shown)
                    closeIt(*shown);
                // The refusal must be gone right after the user's key or click.
                closedByTheUser = shown && RealRefusalsPresenter::ShownRefusal() == nullptr;
            }
        };
        form.FetchLocalFilesAction->trigger();
        user.stop();

        // The timer must never have found a refusal while close() was still running.
        EXPECT_FALSE(loopOfItsOwn) << "the refusal stopped the copy until it was answered";
        EXPECT_TRUE(shownWhileTheCopyWentOn);
        EXPECT_TRUE(closedByTheUser);
        EXPECT_EQ(refusals->Refusals.join(QLatin1Char(',')).toStdString(), "Programfilerna uppdateras");
        EXPECT_EQ(refusals->instructions().last(), QStringLiteral("Hämtningen klar"));
        EXPECT_TRUE(form.isVisible());
        refusals->Refusals.clear();
    }
}

// Every failure ends without a restart, even when a new executable came with the copy, and the
// rows are still refreshed.
TEST_F(LocalVersionTest, LocalUpdateThatFailsSaysSoAndNeverRestarts)
{
    struct Case {
        const char *Name;
        QString CopyError;
        QString FileErrors;
        QString SetupError;
        QStringList Dialogs;
        QString Error;
        QString Report;  // the copy's report, when one is shown
    };
    // A copy that returns normally but with an error text for single files.
    const QString fileErrors = QStringLiteral("Fel vid kopiering av Rapporter:\r  Disken är full");
    // A thrown copy error gives no report; file errors give no report either; a failed set-up
    // comes after the report. Each case has exactly one error.
    const Case cases[] = {
        {"the copy itself fails", QStringLiteral("Fildatabasen svarar inte"), {}, {}, {},
         QStringLiteral("Fildatabasen svarar inte"), {}},
        {"single files not copied", {}, fileErrors, {}, {}, fileErrors, {}},
        {"the set-up fails after the copy", {}, {}, QStringLiteral("Sökvägen finns inte: /opt"),
         {QStringLiteral("Hämtningen klar")}, QStringLiteral("Sökvägen finns inte: /opt"),
         QStringLiteral("2 paket hämtade och uppackade")},
    };
    TMainForm &form = CreateForm();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        FErrors.Messages.clear();
        // Dialogs are cumulative over the cases, so only those added by this case are compared.
        const qsizetype dialogsBefore = FDialogs->shown().size();
        FProg->CopyError = c.CopyError;
        FProg->SetupError = c.SetupError;
        FProg->Result.Count = 2;
        FProg->Result.ErrorString = c.FileErrors;
        // The tool's own new executable came too: still no restart after a failure.
        FProg->Result.TempReloadFile = NewExecutableFrom(QCoreApplication::applicationFilePath());
        FFileDM->ServerVersion = QStringLiteral("8.0.0.608");
        FFileDM->Local = Found("8.0.0.608");
        // 608 against 608 gives CSame; with 607 set after it, CDiffers afterwards proves the
        // window refreshed after the failure.
        form.RefreshVersions(false);
        FFileDM->Local = Found("8.0.0.607");

        form.FetchLocalFilesAction->trigger();

        // An empty list means the case showed no dialog at all.
        EXPECT_EQ(FDialogs->instructions().mid(dialogsBefore), c.Dialogs);
        if (!c.Report.isEmpty()) {
            // The report holds only the count, without the restart notice.
            EXPECT_EQ(FDialogs->last().content, c.Report) << "no restart follows, so none is announced";
        }
        EXPECT_EQ(FErrors.Messages, QStringList{c.Error});
        EXPECT_TRUE(form.UpdateLabelItem->isHidden());
        EXPECT_EQ(FQuitCalls, 0);
        // A failure leaves the window out of its restarting state.
        EXPECT_FALSE(form.IsRestarting());
        // The window goes on refreshing: the rows follow the versions.
        EXPECT_EQ(form.NewVersionExistsLabelItem->text(), CDiffers);
    }
}

TEST_F(LocalVersionTest, LocalUpdateWithoutFilesReportsZero)
{
    TMainForm &form = CreateForm();
    // With nothing scripted, the copy reports a count of 0, and the report is still shown.
    form.FetchLocalFilesAction->trigger();
    EXPECT_EQ(FDialogs->last().content, QStringLiteral("0 paket hämtade och uppackade"));
}

TEST_F(LocalVersionTest, NewToolExecutableRestartsTheToolWithoutRefreshingFirst)
{
    TMainForm &form = CreateForm();
    form.show();
    // Four packages and a new executable that can run here.
    ScriptNewToolUpdate(form, 4, NewExecutableFrom(QCoreApplication::applicationFilePath()));
    // Recorded so the check below can show that no refresh followed.
    const QString rowsBefore = form.NewVersionExistsLabelItem->text();

    form.FetchLocalFilesAction->trigger();

    EXPECT_EQ(FDialogs->last().instruction, QStringLiteral("Hämtningen klar"));
    // The restart notice is joined to the count with a carriage return.
    EXPECT_EQ(FDialogs->last().content,
              QStringLiteral("4 paket hämtade och uppackade\rAdministrationsprogrammet har "
                             "uppdaterats - programmet kommer nu att starta om!"));
    EXPECT_EQ(FQuitCalls, 1);
    // Announced before the restart program starts, for it waits only a while for the tool's
    // end; the tool ends right after the start.
    EXPECT_EQ(FDialogsAtRestartStart, 1);
    EXPECT_EQ(FDialogsAtQuit, 1);
    // The arguments are the process id from the hook, the new executable, the tool's own path from
    // the hook and "1", in that order.
    EXPECT_EQ(FRestartArgs, (QStringList{QStringLiteral("4242"), FProg->Result.TempReloadFile,
                                         QStringLiteral("/opt/Kestrova/DUX/VimoDuxVerktyg"),
                                         QStringLiteral("1")}));
    EXPECT_TRUE(form.IsRestarting());
    // The rows are unchanged: with 609 now local, a refresh would have shown CSame.
    EXPECT_EQ(form.NewVersionExistsLabelItem->text(), rowsBefore);
    // Waiting for its end, the window leaves its status line alone.
    const QString status = form.ConnectionInfoLabel->text();
    // A disconnect while the tool waits for its end leaves the status line as it was.
    FDm->Disconnect();
    EXPECT_EQ(form.ConnectionInfoLabel->text(), status);
    EXPECT_TRUE(FErrors.Messages.isEmpty());
}

// The restart program waits only a while for the tool to end. However long the user reads the
// report, the tool is replaced and started again: the real restart program, with a short wait,
// against a stand-in for the tool's process that ends when the window ends the tool.
TEST_F(LocalVersionTest, AReportReadLongerThanTheRestartProgramWaitsStillReplacesTheTool)
{
    // How long the restart program waits for the tool to end. The report is kept open 500 ms
    // longer than this.
    const int waitMs = 2000;
    // The build's probe program. The copy brings it as the new executable, and once started it
    // writes the path it was started from into the marker.
    const QString probe = QStringLiteral(VIMO_RESTARTED_PROBE);
    // The file the restart program must replace, first holding "old tool".
    const QString target = FRoot.filePath(QStringLiteral("Program Files/VimoDuxVerktyg"));
    const QString marker = FRoot.filePath(QStringLiteral("restarted.txt"));
    ASSERT_TRUE(writeTestFile(target, "old tool"));
    QProcess tool;
    // cat waits on its input, so it runs until its input is closed. Its id is given as the tool's
    // process.
    tool.start(QStandardPaths::findExecutable(QStringLiteral("cat")), {});
    ASSERT_TRUE(tool.waitForStarted());
    QProcess restart;
    TRestartUtils::SetProcessHooks({
        [&] { return target; },
        [&] { return tool.processId(); },
        [&](const QString &AProgram, const QStringList &AArgs, QString &AError) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The restart program takes its wait and the marker's path from the environment.
            // offscreen lets it run without a display.
            env.insert(QStringLiteral("VIMO_RESTART_WAIT_MS"), QString::number(waitMs));
            env.insert(QStringLiteral("VIMO_RESTARTED_MARKER"), marker);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            restart.setProcessEnvironment(env);
            restart.start(AProgram, AArgs);
            // A failed start is reported through AError, as the window expects.
            if (restart.waitForStarted())
                return true;
            AError = restart.errorString();
            return false;
        },
        [&] {
            ++FQuitCalls;
            // Closing cat's input ends it, so the process the restart program waits for ends only
            // when the window ends the tool.
            tool.closeWriteChannel();
            tool.waitForFinished();
        },
    });
    auto reader = std::make_shared<SlowReader>();
    reader->setFallback(mrOk);
    bool restartRanDuringReport = false;
    // Notes whether the restart program was already running while the report was open. If so, it
    // first waits for that program to give up, then reads on.
    reader->WhileOpen = [&](const vimo::TaskDialogDesc &) {
        // Read for longer than the restart program waits; when it already runs, until it has
        // given up.
        restartRanDuringReport = restart.state() != QProcess::NotRunning;
        if (restartRanDuringReport)
            restart.waitForFinished(30000);
        // 2500 ms, which is longer than the restart program's 2000 ms wait.
        QThread::msleep(waitMs + 500);
    };
    vimo::ScopedDialogPresenter readerScope(reader);
    TMainForm &form = CreateForm();
    FProg->Result.Count = 1;
    FProg->Result.TempReloadFile = NewExecutableFrom(probe);

    form.FetchLocalFilesAction->trigger();

    ASSERT_EQ(reader->instructions(), QStringList{QStringLiteral("Hämtningen klar")});
    EXPECT_TRUE(reader->last().content.endsWith(QStringLiteral("programmet kommer nu att starta om!")));
    // The restart program started only after the report closed, so its wait began then.
    EXPECT_FALSE(restartRanDuringReport);
    EXPECT_EQ(FQuitCalls, 1);
    // Waits up to 30 s for the restart program, which may still be running.
    if (restart.state() != QProcess::NotRunning) {
        ASSERT_TRUE(restart.waitForFinished(30000));
    }
    EXPECT_EQ(restart.exitCode(), 0) << restart.readAllStandardError().toStdString();
    // The target now holds the probe's bytes, so the tool was replaced.
    EXPECT_TRUE(readTestFile(target) == readTestFile(probe))
        << "the tool's file is still: " << readTestFile(target).left(16).toStdString();
    // The new executable was moved out of the private temporary folder, not copied.
    EXPECT_FALSE(QFileInfo::exists(FProg->Result.TempReloadFile));
    // The probe writes the marker on its own schedule; the test polls every 10 ms, up to 5 s.
    for (int i = 0; i < 500 && !QFileInfo::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The marker names the target, so the probe was started from the replaced file.
    EXPECT_EQ(QString::fromLocal8Bit(readTestFile(marker)).trimmed().toStdString(), target.toStdString());
    EXPECT_TRUE(FErrors.Messages.isEmpty()) << FErrors.Messages.join(QLatin1Char('\n')).toStdString();
}

// The new program is refused, or the restart program cannot be written: the report tells the
// count only, the reason follows, and the window carries on.
TEST_F(LocalVersionTest, ARestartThatDoesNotHappenIsNotAnnounced)
{
    struct Case {
        const char *Name;
        QString Source;          // what the copy brought as the tool's new executable
        bool RestartExeBlocked;  // a folder stands where the restart program is written
        // Part of the single error text; each case has its own reason.
        QString Reason;          // part of the error that reaches the error handler
    };
    // A Windows executable from the test data, which this machine cannot run.
    const QString windowsProgram = QStringLiteral(VIMO_SOURCE_DIR "/tests/data/pe/full64.exe");
    // Where the window writes the restart program; the blocked case puts a folder here.
    const QString restartExe = TRestartUtils::GetRestartExePath();
    const Case cases[] = {
        {"a program this machine cannot run", windowsProgram, false, QStringLiteral("tmpReload")},
        {"the restart program cannot be written", QCoreApplication::applicationFilePath(), true,
         QStringLiteral("Restarter: ") + restartExe},
    };
    TMainForm &form = CreateForm();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        FErrors.Messages.clear();
        const qsizetype dialogsBefore = FDialogs->shown().size();
        const QString newProgram = NewExecutableFrom(c.Source);
        if (c.RestartExeBlocked) {
            // Writing a file below the path makes the path a folder, so the restart program cannot
            // be written there.
            ASSERT_TRUE(writeTestFile(restartExe + QStringLiteral("/in the way"), "a folder"));
        }
        // Refreshes with 608 against 609, then sets 609, so CSame afterwards shows a refresh.
        ScriptNewToolUpdate(form, 1, newProgram);

        form.FetchLocalFilesAction->trigger();

        // Removes the folder before the checks, so a failed ASSERT leaves nothing behind for later
        // cases or tests.
        QDir(restartExe).removeRecursively();
        // Only the report is shown, and it names just the count, so no restart is announced.
        EXPECT_EQ(FDialogs->instructions().mid(dialogsBefore), QStringList{QStringLiteral("Hämtningen klar")});
        EXPECT_EQ(FDialogs->last().content, QStringLiteral("1 paket hämtade och uppackade"));
        ASSERT_EQ(FErrors.Messages.size(), 1);
        // Checked with contains, since the reason is only part of the error text.
        EXPECT_TRUE(FErrors.Messages.first().contains(c.Reason)) << FErrors.Messages.first().toStdString();
        EXPECT_TRUE(FRestartArgs.isEmpty());
        EXPECT_EQ(FQuitCalls, 0);
        // The new executable is kept in the temporary folder when no restart happens.
        EXPECT_TRUE(QFileInfo::exists(newProgram));
        EXPECT_FALSE(form.IsRestarting());
        // The window refreshed after the copy, as it does when no restart follows.
        EXPECT_EQ(form.NewVersionExistsLabelItem->text(), CSame);
    }
}

// The report has announced the restart, then the restart program cannot be started: the reason
// follows, and the tool, which keeps running, goes on following its connection and versions.
TEST_F(LocalVersionTest, ARestartThatCannotStartAfterTheReportSaysWhy)
{
    TMainForm &form = CreateForm();
    form.show();
    // The start hook fails with this text after the report has announced the restart.
    FRestartStartError = QStringLiteral("Åtkomst nekad");
    const QString newProgram = NewExecutableFrom(QCoreApplication::applicationFilePath());
    ScriptNewToolUpdate(form, 1, newProgram);

    form.FetchLocalFilesAction->trigger();

    EXPECT_EQ(FDialogs->instructions(), QStringList{QStringLiteral("Hämtningen klar")});
    EXPECT_EQ(FDialogs->last().content,
              QStringLiteral("1 paket hämtade och uppackade\rAdministrationsprogrammet har "
                             "uppdaterats - programmet kommer nu att starta om!"));
    // The start error and the restart program's path are joined by a carriage return into one
    // error.
    EXPECT_EQ(FErrors.Messages, QStringList{QStringLiteral("Åtkomst nekad\rRestarter: ") +
                                            TRestartUtils::GetRestartExePath()});
    EXPECT_EQ(FQuitCalls, 0);
    // The new executable stays, since the restart program never took it.
    EXPECT_TRUE(QFileInfo::exists(newProgram));
    EXPECT_FALSE(form.IsRestarting());
    EXPECT_EQ(form.NewVersionExistsLabelItem->text(), CSame);
    // Unlike a tool waiting for its end, the status line follows the disconnect again.
    FDm->Disconnect();
    EXPECT_EQ(form.ConnectionInfoLabel->text(), QStringLiteral("Ej ansluten"));
}

// ---- "Vad ingår?" and "Nyheter" ------------------------------------------------------------------

TEST_F(LocalVersionTest, WhatIsIncludedConnectsAndKeepsTheUsersTicksForTheNextUpdate)
{
    // The first package is ticked and the second is not; the user swaps them below.
    FCloud->FileList->Add(QStringLiteral("VimoDux program"), true);
    FCloud->FileList->Add(QStringLiteral("Rapporter"), false);
    TMainForm &form = CreateForm();
    QStringList listed;
    // Reads the rows of the list named FilesCheckListBox, swaps both ticks and accepts. The window
    // must write the ticks back into the shared items.
    FDialogs->answerForm([&listed](QDialog &ADialog) {
        auto *list = ADialog.findChild<QListWidget *>(QStringLiteral("FilesCheckListBox"));
        for (int row = 0; row < list->count(); ++row)
            listed << list->item(row)->text();
        // The user swaps the ticks.
        list->item(0)->setCheckState(Qt::Unchecked);
        list->item(1)->setCheckState(Qt::Checked);
        return int(QDialog::Accepted);
    });
    form.show();  // connected: the command is available
    // Brings the actions up to date with the connection made by show.
    form.UpdateActions();
    // Taken after show, so only connects made by the command itself are counted.
    const int connectsBefore = FDm->ConnectCalls;

    form.PickUpdateVersionUpdatesAction->trigger();

    // The command connects once more before it asks for the list.
    EXPECT_EQ(FDm->ConnectCalls, connectsBefore + 1);
    EXPECT_EQ(FCloud->FileListCalls, 1);
    EXPECT_EQ(FDialogs->formsShown(), QStringList{QStringLiteral("FileListingForm")});
    EXPECT_EQ(listed, (QStringList{QStringLiteral("VimoDux program"), QStringLiteral("Rapporter")}));
    // The swapped ticks were written back into the shared list's items.
    EXPECT_FALSE(FCloud->FileList->Items[0]->IsSelected);
    EXPECT_TRUE(FCloud->FileList->Items[1]->IsSelected);
    EXPECT_TRUE(FErrors.Messages.isEmpty());
}

TEST_F(LocalVersionTest, NewsShowTheDocumentWithTheVersionOfTheLastRefresh)
{
    // RTF with a bold word. The news form must show it as plain text "Nytt i versionen".
    FCloud->News = QStringLiteral("{\\rtf1\\ansi {\\b Nytt} i versionen\\par}");
    FServer.setPage(CVersionPath, VersionPage(QStringLiteral("8.1.0.1"), QStringLiteral("2026-03-05")));
    TMainForm &form = CreateForm();
    struct Shown {
        QString Version, Date, News;
    };
    QList<Shown> shown;
    // Each news dialog is a TNewsForm, so the cast reads its labels and text. Rejecting closes it.
    auto readNews = [&shown](QDialog &ADialog) {
        auto &news = static_cast<TNewsForm &>(ADialog);
        shown << Shown{news.versionLabel->text(), news.DateLabel->text(),
                       news.NewsMemo->toPlainText().trimmed()};
        return int(QDialog::Rejected);
    };
    // Two scripted answers, one for each opening of the news.
    FDialogs->answerForm(readNews).answerForm(readNews);

    // Before any refresh the news show no date, as none has been read yet.
    form.SeeNewsAction->trigger();  // before any refresh: nothing known yet
    form.RefreshVersions(false);
    form.SeeNewsAction->trigger();

    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].Date, QString());
    // The version and date are those of the last refresh, taken from the loopback page.
    EXPECT_EQ(shown[1].Version, QStringLiteral("8.1.0.1"));
    EXPECT_EQ(shown[1].Date, QStringLiteral("2026-03-05"));
    EXPECT_EQ(shown[1].News, QStringLiteral("Nytt i versionen"));
    EXPECT_TRUE(FErrors.Messages.isEmpty());
}

// ---- texts from servers -------------------------------------------------------------------------

// Version texts of the maker's page and of the files database, the copy's progress texts and
// the names of the connection are shown as written: markup in them is not rendered.
TEST_F(LocalVersionTest, TextsFromServersAreShownAsWritten)
{
    // Markup in a server text must be shown as characters, not rendered as bold.
    const QString webVersion = QStringLiteral("<b>8.1.0.1</b>");
    FServer.setPage(CVersionPath, VersionPage(webVersion, QStringLiteral("2026-03-05")));
    FFileDM->ServerVersion = QStringLiteral("<i>8.0.0.608</i>");
    FFileDM->Local = Found("8.0.0.608");
    // Part of the connection text shown in ConnectionInfoLabel.
    FDm->Login = QStringLiteral("<u>VimoDuxAdmin</u>");
    FProg->Progress = {QStringLiteral("<font color=red>VimoDux program</font>")};
    TMainForm &form = CreateForm();
    bool progressAsWritten = false;
    FProg->WhileCopying = [&](const QString &AText) {
        // The label must hold the text unchanged and must not render its markup at that step.
        progressAsWritten = form.UpdateLabel->text() == AText && !vimo::showsMarkup(*form.UpdateLabel);
    };
    QString newsVersion;
    bool newsAsWritten = false;
    FDialogs->answerForm([&](QDialog &ADialog) {
        // The news form's version label, checked the same way.
        const QLabel *label = static_cast<TNewsForm &>(ADialog).versionLabel;
        newsVersion = label->text();
        newsAsWritten = !vimo::showsMarkup(*label);
        return int(QDialog::Rejected);
    });

    // Shows the window, connects and reads the versions that the checks below compare.
    form.show();  // connects, and reads the versions
    form.FetchLocalFilesAction->trigger();
    form.SeeNewsAction->trigger();

    EXPECT_EQ(form.DownloadVersionLabel->text(), webVersion);
    EXPECT_EQ(form.CurrentVersionLabel->text(), FFileDM->ServerVersion);
    EXPECT_TRUE(form.ConnectionInfoLabel->text().contains(FDm->Login));
    // Each of the three labels must show its text literally.
    for (const QLabel *label : {form.DownloadVersionLabel, form.CurrentVersionLabel, form.ConnectionInfoLabel})
        EXPECT_FALSE(vimo::showsMarkup(*label)) << label->text().toStdString();
    EXPECT_TRUE(progressAsWritten);
    EXPECT_EQ(newsVersion, webVersion);
    EXPECT_TRUE(newsAsWritten);
}

// ---- "Uppdateringsinstruktioner" ---------------------------------------------------------------

TEST_F(LocalVersionTest, TheInstructionLinkOpensTheDownloadedDocument)
{
    // A document whose "program" says that it was opened.
    const QString marker = FRoot.filePath(QStringLiteral("opened"));
    // A script, so that "opening" the document runs it and leaves evidence.
    FCloud->InstructionFile = FRoot.filePath(QStringLiteral("Uppdateringsinstruktioner.sh"));
    // Writes its own path ($0) to a .part file and then renames it. The marker therefore appears
    // only once it is complete, and the polling never reads half a line.
    ASSERT_TRUE(writeTestFile(FCloud->InstructionFile,
                              QStringLiteral("#!/bin/sh\necho \"$0\" > \"%1.part\" && mv \"%1.part\" \"%1\"\n")
                                  .arg(marker)
                                  .toUtf8()));
    // Owner-only rights with execute, so the script can be run.
    QFile(FCloud->InstructionFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TMainForm &form = CreateForm();

    // The link text does not choose the file: the marker must name the cloud's instruction file,
    // whatever the text is.
    emit form.UpdateInfoLabel->linkActivated(QStringLiteral("anything"));

    // The script runs in its own process; the test polls every 10 ms, up to 5 s.
    for (int i = 0; i < 500 && !QFileInfo::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readTestFile(marker).trimmed(), FCloud->InstructionFile.toLocal8Bit());
}

// ---- About tab ---------------------------------------------------------------------------------

TEST_F(LocalVersionTest, AboutTabNamesTheProgramItsLegalNoticeAndVersion)
{
    // The running binary's own version data. Both values are asserted non-empty, so the checks
    // below cannot pass on empty texts.
    const TVimoVerInfo info;
    ASSERT_FALSE(info.FileVersion().isEmpty());
    ASSERT_FALSE(info.FileCopyright().isEmpty());
    TMainForm &form = CreateForm();
    EXPECT_TRUE(form.laylblAboutDUXVerktyg->text().startsWith(QStringLiteral("VimoDUX Verktyg")));
    EXPECT_TRUE(form.laylblAboutDUXVerktyg->text().endsWith(info.FileCopyright()));
    EXPECT_EQ(form.laylblVersionInfo->text(), QStringLiteral("Version ") + info.FileVersion());
}

TEST_F(LocalVersionTest, FolderTextsAreShortenedToTheirLabelsWithTheFullPathAsHint)
{
    // A path far too long for the label, so the label must shorten it.
    FSettings->ProgramPath = QStringLiteral(
        "/opt/Kestrova/DUX/en/mycket/lång/sökväg/som/inte/får/plats/på/fliken/till/programfilerna/");
    TMainForm &form = CreateForm();
    form.show();
    form.SetupTabs->setCurrentIndex(TMainForm::flikAbout);
    // Lets the tab lay out, so the label has its real width before the check.
    QCoreApplication::processEvents();
    // The tooltip holds the full path, whatever the label shows.
    EXPECT_EQ(form.ProgramFilesLabel->toolTip(), FSettings->ProgramPath);
    EXPECT_EQ(form.ReportFilesLabel->toolTip(), FSettings->ReportPath);

    const QString shortened = form.ProgramFilesLabel->text();
    EXPECT_NE(shortened, FSettings->ProgramPath);
    // The shortened text fits within the label's width in the label's own font.
    EXPECT_LE(form.ProgramFilesLabel->fontMetrics().horizontalAdvance(shortened),
              form.ProgramFilesLabel->width());
    // U+2026 is the ellipsis character that marks where the text was cut.
    EXPECT_TRUE(shortened.contains(QChar(0x2026))) << shortened.toStdString();
    EXPECT_EQ(form.ProgramFilesLabel->toolTip(), FSettings->ProgramPath);

    // At 2000 pixels the whole path fits, so the label shows it in full again. The shortening
    // follows the width after each resize.
    form.ProgramFilesLabel->resize(2000, form.ProgramFilesLabel->height());
    EXPECT_EQ(form.ProgramFilesLabel->text(), FSettings->ProgramPath);
}

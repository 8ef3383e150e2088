/*
 * Exercises the desktop helpers of TVimoWinUtils on a Unix system. It covers the single-instance
 * check across two processes, the per-user temporary folder below TMPDIR or VIMO_ROOT, fitting a
 * form on a monitor, locating top-level windows by class and title, finding the focused form, PATH
 * editing, file size lookup and environment values. Environment variables are set through
 * ScopedEnv overrides held for each test's scope. The unique-app tests rerun this same binary as a
 * child whose only enabled test calls CheckUniqueApp, with XDG_RUNTIME_DIR pointing at a temporary
 * folder.
 */
#include "foundation/VimoWinUtils.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/app/SingleInstance.h"
#include "tests/support/ScopedEnv.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tells the child process it is the second start. Without it the child test skips itself, so a
// normal run of the suite never reaches CheckUniqueApp.
const char *const kChildEnv = "VIMO_UNIQUE_APP_CHILD";

using EnvOverride = vimo::ScopedEnv;

// Runs this test binary as a second program start that only calls CheckUniqueApp; it exits
// with 3 when CheckUniqueApp returned to it.
int runChildStart(const QString &runtimeFolder)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildEnv, "1");
    env.insert("XDG_RUNTIME_DIR", runtimeFolder);
    child.setProcessEnvironment(env);
    // The filter runs only the child test. The inherited environment plus the two added entries
    // make the child use the same runtime folder, and so the same lock, as the caller.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=UniqueAppChild.CallsCheckUniqueApp"});
    // Keep our event loop running so that a holder in this process can accept the ping.
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    // A 20-second cap ends the wait if the child hangs. The checks below then fail because the
    // child is still running.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(child.state(), QProcess::NotRunning);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    // Exit code 3 means CheckUniqueApp returned to the child. Code 0 is what a second start ends
    // with when another instance holds the lock.
    return child.exitCode();
}

}  // namespace

TEST(UniqueAppChild, CallsCheckUniqueApp)
{
    if (!qEnvironmentVariableIsSet(kChildEnv))
        GTEST_SKIP() << "runs only as the second program start of CheckUniqueAppTest";
    TVimoWinUtils::CheckUniqueApp("Vimo_DUX_Verktyg");
    // std::_Exit ends the process at once, without destructors or gtest's own exit handling, so
    // the code 3 reaches the parent unchanged.
    std::_Exit(3);
}

TEST(CheckUniqueApp, SecondStartEndsWithExitCodeZeroAndPingsTheFirst)
{
    QTemporaryDir runtime;
    EnvOverride xdg("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // The first instance lives in this process and takes the lock before the child starts, so the
    // child finds a holder.
    vimo::SingleInstance first("Vimo_DUX_Verktyg");
    ASSERT_EQ(first.tryAcquire(), vimo::SingleInstance::Outcome::Acquired);

    EXPECT_EQ(runChildStart(runtime.path()), 0);
    // The ping is handled through this process's event loop. qWaitFor keeps processing events
    // until exactly one ping is counted, for at most five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.pingsReceived() == 1; }, 5000));
    EXPECT_TRUE(first.isHolder());
}

TEST(CheckUniqueApp, OnlyStartCarriesOn)
{
    QTemporaryDir runtime;
    // With no holder in this runtime folder, CheckUniqueApp returns and the child exits with 3.
    EXPECT_EQ(runChildStart(runtime.path()), 3);
    // And that start's lock went with its process.
    EnvOverride xdg("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // Acquiring the same name afterwards shows the child's lock was released when its process
    // ended.
    vimo::SingleInstance next("Vimo_DUX_Verktyg");
    EXPECT_EQ(next.tryAcquire(), vimo::SingleInstance::Outcome::Acquired);
}

// The user's temporary folder is the private one below TMPDIR (or below VIMO_ROOT's Temp):
// names in it cannot be taken over by another user of a shared /tmp. These tests run in a
// session that pkexec did not start, without a display (WinTempSession), where it is named by the
// user id alone.
QString privateBelow(const QString &parent)
{
    // geteuid gives the effective user id, so user 1000 below /tmp gets /tmp/vimo-1000.
    return parent + QStringLiteral("/vimo-%1").arg(::geteuid());
}

// Overrides PKEXEC_UID and DISPLAY for the object's lifetime so the folder name depends on the
// user id alone, as privateBelow expects.
struct WinTempSession {
    EnvOverride noPkexec{"PKEXEC_UID"};
    EnvOverride noDisplay{"DISPLAY"};
};

TEST(WinTempDir, FileNameRecreatesADeletedTemporaryFolder)
{
    const WinTempSession session;
    QTemporaryDir root;
    const QString temp = root.filePath("user/tmp");
    EnvOverride noRoot("VIMO_ROOT");
    EnvOverride tmpdir("TMPDIR", temp.toUtf8());
    // The folder does not exist yet, so the first call must create the whole chain down to the
    // private folder.
    ASSERT_FALSE(QDir(temp).exists());

    EXPECT_EQ(TVimoWinUtils::GetWinTempDirFileName("Restart.exe"), privateBelow(temp) + "/Restart.exe");
    EXPECT_TRUE(QDir(privateBelow(temp)).exists());
    EXPECT_EQ(TVimoWinUtils::GetWinTempDir(), privateBelow(temp) + "/");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(privateBelow(temp)).constData(), &info), 0);
    // The private folder gets mode 0700, so only its owner can list or enter it.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A subfolder path with slashes is created level by level below the private folder.
    EXPECT_EQ(TVimoWinUtils::GetWinTempDirFileNameInSubDir("sub/deeper", "a.txt"),
              privateBelow(temp) + "/sub/deeper/a.txt");
    EXPECT_TRUE(QDir(privateBelow(temp) + "/sub/deeper").exists());
}

TEST(WinTempDir, FolderThatCannotBeCreatedRaisesWithItsName)
{
    const WinTempSession session;
    QTemporaryDir root;
    QFile blocker(root.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // A path below an existing regular file cannot be created, which forces the error.
    const QString wanted = root.filePath("file/sub");
    try {
        TVimoWinUtils::ForceDirectoryErrMsg(wanted);
        FAIL() << "no error";
    } catch (const EVimoBasException &e) {
        EXPECT_EQ(e.Message(), "Kunde inte skapa katalogen " + wanted);
    }
    EnvOverride noRoot("VIMO_ROOT");
    EnvOverride tmpdir("TMPDIR", wanted.toUtf8());
    try {
        TVimoWinUtils::GetWinTempDirFileName("Restart.exe");
        FAIL() << "no error";
    } catch (const EVimoBasException &e) {
        // The message names the private folder with its trailing slash, in the same form
        // GetWinTempDir returns.
        EXPECT_EQ(e.Message(), "Kunde inte skapa katalogen " + privateBelow(wanted) + "/");
    }
}

TEST(WinTempDir, VimoTempFileNameIsUniqueAndLeavesNoFile)
{
    const WinTempSession session;
    QTemporaryDir root;
    EnvOverride noRoot("VIMO_ROOT");
    EnvOverride tmpdir("TMPDIR", root.path().toUtf8());
    // Two calls give different names that start with "VIM" inside the private folder, and neither
    // call creates the file.
    const QString a = TVimoWinUtils::GetVimoTempFileName();
    const QString b = TVimoWinUtils::GetVimoTempFileName();
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(privateBelow(root.path()) + "/VIM")) << a.toStdString();
    EXPECT_FALSE(QFile::exists(a));
    // Neither the temporary name nor the folder of a lone file lies in the shared folder.
    EXPECT_TRUE(TVimoWinUtils::GetAppOrTmpPath("x.log").startsWith(privateBelow(root.path()) + "/"));
    EXPECT_TRUE(TVimoWinUtils::GetTempPathDir("sub").startsWith(privateBelow(root.path()) + "/"));
}

TEST(AdjustFormOnMonitor, MovesTheFormInsideTheMonitor)
{
    const QRect monitor = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        QRect form;
        QPoint expected;
    };
    // A form sticking out on the left or top moves to that edge. A 100 by 80 form running off the
    // right and bottom is pulled back to left + width - 100 and top + height - 80. A form already
    // inside stays put.
    const Case cases[] = {
        {QRect(-50, 10, 100, 80), QPoint(monitor.left(), 10)},
        {QRect(10, -20, 100, 80), QPoint(10, monitor.top())},
        {QRect(monitor.right() - 10, monitor.bottom() - 10, 100, 80),
         QPoint(monitor.left() + monitor.width() - 100, monitor.top() + monitor.height() - 80)},
        {QRect(30, 40, 100, 80), QPoint(30, 40)},
        // Larger than the monitor: aligned with its left and top edges.
        {QRect(5, 5, monitor.width() + 200, monitor.height() + 100), monitor.topLeft()},
    };
    for (const auto &c : cases) {
        QWidget form;
        form.setGeometry(c.form);
        TVimoWinUtils::AdjustFormOnMonitor(&form, QPoint(10, 10));
        EXPECT_EQ(form.frameGeometry().topLeft(), c.expected) << c.form.x() << "," << c.form.y();
    }
}

TEST(LocateWindow, FindsOnlyTitledTopLevelWindowsThatMatch)
{
    QWidget main;
    main.setWindowTitle("Vimo Verktyg - server1");
    QLineEdit edit;
    edit.setWindowTitle("Logg");
    QWidget untitled;

    struct Case {
        QString cls, part1, part2;
        QWidget *expected;
    };
    // Titles are matched by substring, with case mattering ("vimo" finds nothing), and both parts
    // must occur. A given class name must fit the widget, an empty first part finds nothing, and
    // the untitled widget is never returned.
    const Case cases[] = {
        {"", "Vimo", "", &main},
        {"", "Vimo", "server1", &main},
        {"", "Vimo", "server2", nullptr},
        {"QWidget", "Verktyg", "", &main},
        {"QLineEdit", "Verktyg", "", nullptr},
        {"QLineEdit", "Logg", "", &edit},
        {"", "", "", nullptr},
        {"", "vimo", "", nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVimoWinUtils::LocateWindow(c.cls, c.part1, c.part2), c.expected)
            << c.cls.toStdString() << "/" << c.part1.toStdString() << "/" << c.part2.toStdString();

    // LocateWindowEx treats the text as a regular expression, and the flag makes matching ignore
    // case. An invalid pattern such as "(" finds nothing rather than throwing.
    EXPECT_EQ(TVimoWinUtils::LocateWindowEx("", "^vimo .*server\\d$", true), &main);
    EXPECT_EQ(TVimoWinUtils::LocateWindowEx("", "^vimo .*server\\d$", false), nullptr);
    EXPECT_EQ(TVimoWinUtils::LocateWindowEx("", "(", true), nullptr);
}

TEST(TryFindOwnerComponent, IsTheFocusedWindowElseTheApplication)
{
    // With no focused widget, the owner falls back to the application object and there is no
    // active form.
    EXPECT_EQ(TVimoWinUtils::TryFindOwnerComponent(), QCoreApplication::instance());
    EXPECT_EQ(TVimoWinUtils::TryFindActiveForm(), nullptr);

    QWidget form;
    auto *edit = new QLineEdit(&form);
    form.show();
    form.activateWindow();
    // Activation and focus arrive asynchronously from the window system. Without these waits the
    // lookups could still see no active form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    // The owner is the top-level form holding the focused editor, not the editor itself.
    EXPECT_EQ(TVimoWinUtils::TryFindOwnerComponent(), &form);
    EXPECT_EQ(TVimoWinUtils::TryFindActiveForm(), &form);
}

TEST(AddPathToLocalEnv, PrependsOnceWithTheListSeparator)
{
    EnvOverride path("PATH", "/usr/bin:/bin");
    // The folder is put in front with ':' as separator. The second call, with the same folder in
    // upper case, changes nothing, so the presence check ignores case.
    TVimoWinUtils::AddPathToLocalEnv("/opt/dux/bin");
    EXPECT_EQ(qgetenv("PATH"), "/opt/dux/bin:/usr/bin:/bin");
    TVimoWinUtils::AddPathToLocalEnv("/OPT/DUX/BIN");
    EXPECT_EQ(qgetenv("PATH"), "/opt/dux/bin:/usr/bin:/bin");
}

TEST(FileSize, SizeOfTheFirstMatchOrMinusOne)
{
    QTemporaryDir root;
    QFile f(root.filePath("data.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1234, 'x'));
    f.close();
    EXPECT_EQ(TVimoWinUtils::FileSize(root.filePath("data.bin")), 1234);
    // A wildcard pattern resolves to its first matching file, and a name with no match gives -1.
    EXPECT_EQ(TVimoWinUtils::FileSize(root.filePath("*.bin")), 1234);
    EXPECT_EQ(TVimoWinUtils::FileSize(root.filePath("missing.bin")), -1);
    EXPECT_TRUE(TVimoWinUtils::IsDirectory(root.path()));
    EXPECT_FALSE(TVimoWinUtils::IsDirectory(root.filePath("data.bin")));
}

TEST(EnvVarValue, IsTrimmedAndEmptyWhenUnset)
{
    EnvOverride client("CLIENTNAME", "  KLIENT7 \t");
    // ClientName reads CLIENTNAME and strips the surrounding spaces and tab.
    EXPECT_EQ(TVimoWinUtils::GetEnvironmentValue(TEnvValueTyp::ClientName), "KLIENT7");
    qunsetenv("VIMO_SURELY_UNSET_VARIABLE");
    // An unset variable yields an empty text, not an error.
    EXPECT_EQ(TVimoWinUtils::GetEnvVarValue("VIMO_SURELY_UNSET_VARIABLE"), "");
}

TEST(WinTempDir, FoldersFollowVimoRoot)
{
    QTemporaryDir root;
    // TMPDIR names a folder that does not exist, so any use of it would show up. The folders must
    // follow VIMO_ROOT instead.
    EnvOverride tmpdir("TMPDIR", "/nonexistent-tmpdir-that-must-not-count");
    EnvOverride vimoRoot("VIMO_ROOT", root.path().toUtf8());
    const QString temp = TVimoWinUtils::GetWinTempDir();
    EXPECT_TRUE(temp.startsWith(root.path() + "/")) << temp.toStdString();
    EXPECT_TRUE(temp.endsWith("/"));
    EXPECT_TRUE(TVimoWinUtils::GetWinTempDirFileName("Restart.exe").startsWith(root.path() + "/"));
    EXPECT_TRUE(TVimoWinUtils::GetCommonAppDataFolder().startsWith(root.path() + "/"));
    // One variant of the common data folder ends with a slash and the other never does.
    EXPECT_TRUE(TVimoWinUtils::GetCommonAppDataFolderWithTrailingDelimiter().endsWith("/"));
    EXPECT_FALSE(TVimoWinUtils::GetCommonAppDataFolder().endsWith("/"));
    // An unknown folder id gives an empty text.
    EXPECT_EQ(TVimoWinUtils::GetSpecialFolder(12345), "");
}

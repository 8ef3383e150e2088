// The display's verdict as Qt gives it while the application object is made, in a program of its
// own (the probe): a start that finds no display says its one line and nothing of Qt's, a
// platform that cannot load is told in Qt's words, a start that goes on passes Qt's words on, a
// display that never answers ends the start at the time given, and one that answers late does not.
#include "tests/support/SilentDisplay.h"
#include "tests/support/SlowDisplay.h"
#include "tests/support/UnloadablePlugin.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kBoundMs = 120000;  // a safety bound, never a speed requirement

struct ProbeRun {
    bool ended = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray out, err;
};

ProbeRun RunProbe(const QStringList &AArgs, const std::function<void(QProcessEnvironment &)> &AEnv)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                             "XAUTHORITY", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_PLUGIN_PATH", "QT_FATAL_WARNINGS"})
        env.remove(QString::fromLatin1(name));
    AEnv(env);
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(VIMO_DISPLAY_REACH_PROBE), AArgs);
    ProbeRun run;
    run.ended = probe.waitForStarted(kBoundMs) && probe.waitForFinished(kBoundMs);
    if (!run.ended) {
        probe.kill();
        probe.waitForFinished(kBoundMs);
    }
    run.status = probe.exitStatus();
    run.exitCode = probe.exitCode();
    run.out = probe.readAllStandardOutput();
    run.err = probe.readAllStandardError();
    return run;
}

std::function<void(QProcessEnvironment &)> Platform(const char *AName)
{
    return [AName](QProcessEnvironment &AEnv) { AEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(AName)); };
}

// Qt's X platform, on the display named.
std::function<void(QProcessEnvironment &)> OnX(const QString &ADisplay)
{
    return [ADisplay](QProcessEnvironment &AEnv) {
        AEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        AEnv.insert(QStringLiteral("DISPLAY"), ADisplay);
    };
}

}  // namespace

// Qt's fatal message after a platform that could not reach its display ends the start with the
// program's line and status; the warnings before it, held back, are not written.
TEST(DisplayReach, APlatformQtCannotStartEndsWithTheLineAlone)
{
    for (const char *platform : {"XCB", "vimonone;xcb"}) {
        SCOPED_TRACE(platform);
        const ProbeRun run = RunProbe({}, Platform(platform));
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_EQ(run.err.toStdString(), "probe: no display\n");
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

// No platform Qt could load (none by that name, or one whose library does not load): that is not
// a missing display, and Qt's own words say what is wrong, with the program's status and no abort.
TEST(DisplayReach, APlatformQtCannotLoadIsToldInQtsWords)
{
    QTemporaryDir plugins;
    ASSERT_TRUE(plugins.isValid());
    ASSERT_TRUE(vimo::MakeUnloadableXcbPlugin(plugins.path()));
    struct Case {
        const char *name;
        const char *named;  // how Qt's words name the platform
        std::function<void(QProcessEnvironment &)> env;
    };
    const Case cases[] = {
        {"no plugin of that name", "\"vimonone\"", Platform("vimonone")},
        {"the X plugin's library does not load", "\"xcb\"",
         [&](QProcessEnvironment &AEnv) {
             AEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
             AEnv.insert(QStringLiteral("QT_PLUGIN_PATH"), plugins.path());
             AEnv.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
         }},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const ProbeRun run = RunProbe({}, tc.env);
        ASSERT_TRUE(run.ended);
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_TRUE(run.err.contains(tc.named)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("probe: no display")) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

// Qt passes over a platform it cannot load and starts the next of the list: its warning about
// the first reaches standard error once the start went through, and the clock no longer runs.
TEST(DisplayReach, AStartThatGoesOnPassesQtsWordsOn)
{
    const ProbeRun run = RunProbe({QStringLiteral("300"), QStringLiteral("900")}, Platform("vimonone;offscreen"));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), "made on offscreen\n");
    EXPECT_TRUE(run.err.contains("\"vimonone\"")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("probe: no display")) << run.err.toStdString();
}

// Something listening where an X server would, that completes the connection and never answers:
// the start ends at the answer time with the line.
TEST(DisplayReach, ADisplayThatNeverAnswersEndsTheStartAtTheTimeGiven)
{
    const vimo::SilentDisplay silent;
    ASSERT_TRUE(silent.isListening());
    const ProbeRun run = RunProbe({QStringLiteral("500")}, OnX(silent.display()));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err.toStdString(), "probe: no display\n");
}

// A display that answers every request, each late (a far link): the start is not given up on,
// however many round trips Qt makes, though together they take longer than the time given.
TEST(DisplayReach, ADisplayThatAnswersLateIsWaitedFor)
{
    if (const QString missing = vimo::XSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const vimo::XSession x;
    ASSERT_TRUE(x.isUp());
    const vimo::SlowDisplay slow(x.display(), std::chrono::milliseconds(100));
    ASSERT_TRUE(slow.isListening());
    const ProbeRun run = RunProbe({QStringLiteral("2000")}, OnX(slow.display()));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), "made on xcb\n");
}

// A compositor's socket that takes the connection and closes it: Qt's Wayland platform ends the
// program itself (_exit, no fatal message) while the object is made. What Qt said then must not
// have been held back with nobody left to pass it on: the user gets Qt's words, not silence.
TEST(DisplayReach, APlatformThatEndsTheProgramItselfKeepsItsWords)
{
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so")))
        GTEST_SKIP() << "no Qt Wayland plugin (qt6-wayland)";
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray path = runtime.filePath(QStringLiteral("wayland-closing")).toLocal8Bit();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // Each connection closed as soon as it is taken; shutting the listener down ends the loop.
    std::thread closer([listener] {
        for (int connection; (connection = ::accept(listener, nullptr, nullptr)) >= 0;)
            ::close(connection);
    });
    const ProbeRun run = RunProbe({}, [&](QProcessEnvironment &AEnv) {
        AEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        AEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        AEnv.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-closing"));
    });
    ::shutdown(listener, SHUT_RDWR);
    closer.join();
    ::close(listener);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(run.err.trimmed().isEmpty()) << "the program ended without a word";
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
}

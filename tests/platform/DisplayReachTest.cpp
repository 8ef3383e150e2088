#include "platform/app/DisplayReach.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/XSession.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace {

using vimo::ScopedEnv;

// Sets (or, for nullptr, clears) a variable for the scope.
std::unique_ptr<ScopedEnv> Env(const char *AName, const char *AValue)
{
    return AValue ? std::make_unique<ScopedEnv>(AName, QByteArray(AValue)) : std::make_unique<ScopedEnv>(AName);
}

// An X display number nobody serves: no socket, no server's lock file.
QByteArray UnservedDisplay()
{
    int number = 4000;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
           QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
        ++number;
    return ":" + QByteArray::number(number);
}

}  // namespace

// Qt's order: its command line, then QT_QPA_PLATFORM, then the session's kind; xcb stays behind a
// Wayland session's choice.
TEST(DisplayReach, TheChoiceIsQtsOwn)
{
    struct Case {
        const char *name;
        std::vector<const char *> args;
        const char *platformEnv;  // nullptr: unset
        const char *sessionType;  // nullptr: unset
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"nothing named", {}, nullptr, nullptr, {"xcb"}},
        {"an X session", {}, nullptr, "x11", {"xcb"}},
        {"a Wayland session", {}, nullptr, "wayland", {"wayland", "xcb"}},
        {"the environment's list, options left off", {}, "wayland-egl:foo=1;xcb", "x11", {"wayland-egl", "xcb"}},
        {"the environment over the session", {}, "offscreen", "wayland", {"offscreen"}},
        {"the command line over the environment", {"-platform", "minimal"}, "xcb", nullptr, {"minimal"}},
        {"the command line's long form", {"UPDATELOCAL", "--platform", "offscreen"}, nullptr, nullptr, {"offscreen"}},
        {"a -platform without a name", {"-platform"}, nullptr, nullptr, {"xcb"}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto platform = Env("QT_QPA_PLATFORM", tc.platformEnv);
        const auto session = Env("XDG_SESSION_TYPE", tc.sessionType);
        std::vector<char *> argv{const_cast<char *>("VimoDuxVerktyg")};
        for (const char *arg : tc.args)
            argv.push_back(const_cast<char *>(arg));
        EXPECT_EQ(vimo::qtPlatformChoice(int(argv.size()), argv.data()), tc.expected);
    }
}

// xcb needs an X server that takes the connection, Wayland a compositor's socket; the first
// platform of the list that can show a window is enough, and platforms of other kinds are not
// judged.
TEST(DisplayReach, APlatformCanShowWindowsOnlyWhereItsDisplayAnswers)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QLocalServer compositor;
    const QString socket = runtime.filePath(QStringLiteral("wayland-test"));
    ASSERT_TRUE(compositor.listen(socket));
    const QByteArray unserved = UnservedDisplay();

    struct Case {
        const char *name;
        QStringList platforms;
        const char *display;         // nullptr: unset
        const char *waylandDisplay;  // nullptr: unset
        bool runtimeSet;
        bool able;
    };
    const QByteArray absoluteSocket = socket.toLocal8Bit();
    const std::vector<Case> cases = {
        {"xcb without DISPLAY", {"xcb"}, nullptr, nullptr, true, false},
        {"xcb on a display nobody serves", {"xcb"}, unserved.constData(), nullptr, true, false},
        {"Wayland at a socket that listens", {"wayland"}, nullptr, "wayland-test", true, true},
        {"Wayland at a socket's own path", {"wayland"}, nullptr, absoluteSocket.constData(), false, true},
        {"Wayland at a name nobody listens on", {"wayland"}, nullptr, "wayland-none", true, false},
        {"Wayland's default name, nobody there", {"wayland"}, nullptr, nullptr, true, false},
        {"Wayland without a runtime folder", {"wayland"}, nullptr, "wayland-test", false, false},
        {"a later platform of the list answers", {"xcb", "wayland"}, unserved.constData(), "wayland-test", true, true},
        {"none of the list answers", {"wayland", "xcb"}, nullptr, "wayland-none", true, false},
        {"offscreen, not judged", {"offscreen"}, nullptr, nullptr, true, true},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto display = Env("DISPLAY", tc.display);
        const auto wayland = Env("WAYLAND_DISPLAY", tc.waylandDisplay);
        const auto handedOver = Env("WAYLAND_SOCKET", nullptr);
        const QByteArray runtimePath = runtime.path().toLocal8Bit();
        const auto runtimeDir = Env("XDG_RUNTIME_DIR", tc.runtimeSet ? runtimePath.constData() : nullptr);
        EXPECT_EQ(vimo::canShowWindows(tc.platforms), tc.able);
    }
}

TEST(DisplayReach, AnXServerThatTakesTheConnectionCanShowWindows)
{
    if (const QString missing = vimo::XSession::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const vimo::XSession x;
    ASSERT_TRUE(x.isUp());
    const ScopedEnv display("DISPLAY", x.display().toLocal8Bit());
    const ScopedEnv authority("XAUTHORITY");
    EXPECT_TRUE(vimo::canShowWindows({QStringLiteral("xcb")}));
}

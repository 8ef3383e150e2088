#include "platform/app/ElevatedStart.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

using vimo::ScopedEnv;

// Every variable of the table set to a value for the test's length, then back as it was.
std::vector<std::unique_ptr<ScopedEnv>> SetAll(std::initializer_list<const char *> ANames)
{
    std::vector<std::unique_ptr<ScopedEnv>> set;
    for (const char *name : ANames)
        set.push_back(std::make_unique<ScopedEnv>(name, QByteArray("/home/caller/lib")));
    return set;
}

}  // namespace

TEST(ElevatedStart, PkexecsStartIsOneWithRightsTheCallerLacks)
{
    {
        const ScopedEnv noPkexec("PKEXEC_UID");
        EXPECT_FALSE(vimo::runsWithRightsCallerLacks());  // the test runs as itself
    }
    const ScopedEnv pkexec("PKEXEC_UID", "1000");
    EXPECT_TRUE(vimo::runsWithRightsCallerLacks());
}

// What names plugins, modules, drivers or programs goes; what only says where to show and in
// which language stays, and the programs come from the system's folders.
TEST(ElevatedStart, DropsWhatLoadsOrRunsTheCallersCodeAndKeepsTheRest)
{
    const auto dropped = {
        "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME",
        "QT_QPA_GENERIC_PLUGINS", "QT_QPA_EGLFS_INTEGRATION", "QT_STYLE_OVERRIDE", "QT_IM_MODULE",
        "QT_XCB_GL_INTEGRATION", "QT_WAYLAND_SHELL_INTEGRATION", "QT_WAYLAND_DECORATION", "GTK_MODULES",
        "GTK3_MODULES", "GIO_EXTRA_MODULES", "OPENSSL_CONF", "OPENSSL_MODULES", "ODBCSYSINI", "ODBCINSTINI",
        "ODBCINI", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "TMPDIR", "VIMO_ODBC_DRIVER", "VIMO_WINDOWS_RUNNER", "VIMO_HELP_VIEWER",
        "VIMO_ROOT", "PROGRAM_OWN_RUNNER"};
    const auto kept = {"DISPLAY", "XAUTHORITY", "LANG", "PKEXEC_UID", "HOME", "QT_SCALE_FACTOR", "QT_FONT_DPI"};
    const auto setDropped = SetAll(dropped);
    const auto setKept = SetAll(kept);
    const ScopedEnv callersPath("PATH", "/home/caller/bin:/usr/bin");

    vimo::dropCallerCodeSettings({"PROGRAM_OWN_RUNNER"});

    for (const char *name : dropped)
        EXPECT_FALSE(qEnvironmentVariableIsSet(name)) << name;
    for (const char *name : kept)
        EXPECT_EQ(qgetenv(name), "/home/caller/lib") << name;
    EXPECT_EQ(qgetenv("PATH"), "/usr/sbin:/usr/bin:/sbin:/bin");
}

// A trial folder the caller gives a start with rights it lacks is neither honoured nor quietly
// dropped: the start is refused. Root's own trial stays a trial.
TEST(ElevatedStart, RefusesTheCallersTrialRootOnlyWhenItLacksTheRights)
{
    struct Case {
        const char *name;
        const char *pkexecUid;  // nullptr: unset
        const char *trialRoot;  // nullptr: unset
        bool refused;
    };
    const Case cases[] = {
        {"a root shell that pkexec left, with a trial", "1000", "/home/caller/trial", true},
        {"under pkexec, no trial", "1000", nullptr, false},
        {"under pkexec, an empty trial folder", "1000", "", false},
        {"root's own shell, with a trial", nullptr, "/root/trial", false},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        std::optional<ScopedEnv> uid = tc.pkexecUid ? std::optional<ScopedEnv>(std::in_place, "PKEXEC_UID", tc.pkexecUid)
                                                    : std::optional<ScopedEnv>(std::in_place, "PKEXEC_UID");
        std::optional<ScopedEnv> root = tc.trialRoot ? std::optional<ScopedEnv>(std::in_place, "VIMO_ROOT", tc.trialRoot)
                                                     : std::optional<ScopedEnv>(std::in_place, "VIMO_ROOT");
        EXPECT_EQ(vimo::refusesCallersTrialRoot(), tc.refused);
    }
}

// Run as root, no bus is left to be looked up through the display: a missing address becomes one
// that connects nowhere, one the environment sets (root's own session's) stays. Another user's
// environment is left as it is.
TEST(ElevatedStart, RootLeavesNoBusToBeLookedUpThroughTheDisplay)
{
    struct Case {
        const char *name;
        const char *given;  // nullptr: unset
        const char *asRoot;
    };
    const Case cases[] = {
        {"unset", nullptr, "disabled:"},
        {"empty", "", "disabled:"},
        {"root's own session's", "unix:path=/run/user/0/bus", "unix:path=/run/user/0/bus"},
    };
    for (const char *bus : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"}) {
        for (const Case &tc : cases) {
            SCOPED_TRACE(std::string(bus) + ": " + tc.name);
            std::optional<ScopedEnv> set = tc.given ? std::optional<ScopedEnv>(std::in_place, bus, tc.given)
                                                    : std::optional<ScopedEnv>(std::in_place, bus);
            vimo::keepRootOffDisplayedBuses();
            if (::geteuid() == 0) {
                EXPECT_EQ(qgetenv(bus), tc.asRoot);
            } else {
                EXPECT_EQ(qEnvironmentVariableIsSet(bus), tc.given != nullptr);
                EXPECT_EQ(qgetenv(bus), tc.given ? QByteArray(tc.given) : QByteArray());
            }
        }
    }
}

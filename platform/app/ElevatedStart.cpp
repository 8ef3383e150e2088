#include "platform/app/ElevatedStart.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>

#include <cstdlib>
#include <cstring>
#include <sys/auxv.h>
#include <unistd.h>

extern char **environ;

namespace vimo {

namespace {

// The folder below which the platform keeps every folder it writes, for a trial or a portable
// install.
const char *const CTrialRoot = "VIMO_ROOT";

// Variables named in full.
const char *const CCodeSettings[] = {
    // Qt: plugin folders, the style, the input method, the GL integration of the X platform,
    // libraries it loads by name.
    "QT_PLUGIN_PATH", "QT_STYLE_OVERRIDE", "QT_IM_MODULE", "QT_IM_MODULES", "QT_XCB_GL_INTEGRATION",
    "QT_VULKAN_LIB", "QT_VULKAN_INSTANCE_LAYERS", "QT_LOAD_TESTABILITY",
    // GTK and GIO, loaded by a GTK platform theme: their modules.
    "GTK_MODULES", "GTK3_MODULES", "GTK_PATH", "GTK_EXE_PREFIX", "GTK_IM_MODULE_FILE", "GIO_EXTRA_MODULES",
    "GIO_MODULE_DIR", "GDK_PIXBUF_MODULE_FILE", "GDK_PIXBUF_MODULEDIR",
    // OpenSSL, under Qt's TLS: a configuration loads engines and providers.
    "OPENSSL_CONF", "OPENSSL_MODULES", "OPENSSL_ENGINES",
    // unixODBC: its driver lists name the driver libraries, and may name a trace library.
    "ODBCSYSINI", "ODBCINSTINI", "ODBCINI",
    // D-Bus: a "unixexec:" address starts a program; Qt's accessibility connects to the second.
    "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
    // A temporary folder of the caller's: what is put there to be installed or run could be
    // swapped there by its owner. The system's own is /tmp.
    "TMPDIR",
    // The platform's own: a driver name unixODBC takes as a library path, the programs it starts
    // (Windows programs, help), and the root below which it finds the programs it starts.
    "VIMO_ODBC_DRIVER", "VIMO_WINDOWS_RUNNER", "VIMO_HELP_VIEWER", CTrialRoot,
};

// Variables named by their start: Qt's platform layer (which platform plugin, from where, its
// theme, generic plugins and integrations) and the Wayland platform's integrations.
const char *const CCodeSettingPrefixes[] = {"QT_QPA_", "QT_WAYLAND_"};

// The buses that root reaches through the display when no address names them: the session bus
// (libdbus runs dbus-launch, which reads the address from the display's selection owner) and the
// accessibility bus (Qt reads the address from the display's root window).
const char *const CDisplayedBuses[] = {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"};

// An address that connects nowhere: libdbus knows no such transport and fails the connection at
// once, where an unset address would make it look for one.
const char *const CNowhere = "disabled:";

// Where root's cursors come from: the X server's own, from no folder at all. libXcursor looks a
// theme up as <folder>/<theme name>, and the name is not root's to choose: where XCURSOR_THEME
// is unset it takes the display's resources (Xcursor.theme), and whenever a theme gives no
// cursor for a shape Qt asks for (no default theme on the machine, or one that lacks the shape,
// as the system's Adwaita lacks some), Qt's X platform hands it the theme that the display's
// settings manager names (XSETTINGS Gtk/CursorThemeName). Any program of the user's can set
// both, and a name with "../" climbs out of any folder into the user's home; Qt has no setting
// that stops it. /dev/null is no folder: every lookup below it fails, whatever the name, and
// the cursor comes from the X server's cursor font or Qt's own bitmaps. "core" is libXcursor's
// name for that font: a shape the font has is taken from it without a lookup. libXcursor's
// default folders would start with the home's (~/.icons), the user's under sudo -E or su.
const char *const CNoCursorFolder = "/dev/null";
const char *const CCoreCursorTheme = "core";

// pkexec's own choice for the programs it starts.
const char *const CSystemPath = "/usr/sbin:/usr/bin:/sbin:/bin";

bool namedByPrefix(const char *entry)
{
    for (const char *prefix : CCodeSettingPrefixes) {
        if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0)
            return true;
    }
    return false;
}

// Collected first: unsetting while walking the environment would move it under our feet.
QList<QByteArray> prefixedNames()
{
    QList<QByteArray> names;
    for (char **entry = environ; entry && *entry; ++entry) {
        if (namedByPrefix(*entry))
            names << QByteArray(*entry, std::strcspn(*entry, "="));
    }
    return names;
}

}  // namespace

bool runsWithRightsCallerLacks()
{
    return std::getenv("PKEXEC_UID") != nullptr || ::getuid() != ::geteuid() || ::getgid() != ::getegid() ||
           ::getauxval(AT_SECURE) != 0;
}

bool refusesCallersTrialRoot()
{
    return runsWithRightsCallerLacks() && !qEnvironmentVariableIsEmpty(CTrialRoot);
}

void dropCallerCodeSettings(std::initializer_list<const char *> programOwn)
{
    for (const QByteArray &name : prefixedNames())
        ::unsetenv(name.constData());
    for (const char *name : CCodeSettings)
        ::unsetenv(name);
    for (const char *name : programOwn)
        ::unsetenv(name);
    ::setenv("PATH", CSystemPath, 1);
}

void keepRootOffDisplayedBuses()
{
    if (::geteuid() != 0)
        return;
    for (const char *name : CDisplayedBuses) {
        if (qEnvironmentVariableIsEmpty(name))
            ::setenv(name, CNowhere, 1);
    }
}

void keepRootOffDesktopsChoices()
{
    // Qt asks the desktop's variables for its theme only when it is aware of the desktop's
    // settings; unaware, its own generic theme is all it knows.
    if (::geteuid() != 0)
        return;
    QGuiApplication::setDesktopSettingsAware(false);
    // Set, not only where unset: the programs started from here as root inherit them.
    ::setenv("XCURSOR_PATH", CNoCursorFolder, 1);
    ::setenv("XCURSOR_THEME", CCoreCursorTheme, 1);
}

}  // namespace vimo

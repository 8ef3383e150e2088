#include "platform/app/DisplayReach.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace vimo {

namespace {

// The platform Qt uses when nothing names one.
const char *const CDefaultPlatform = "xcb";

// Qt's choice before the command line: the session's, then the environment's.
QString platformsFromEnvironment()
{
    if (const QString named = qEnvironmentVariable("QT_QPA_PLATFORM"); !named.isEmpty())
        return named;
    // Qt keeps xcb after a Wayland session's choice, should the session type be wrong.
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        return QStringLiteral("wayland;") + QLatin1String(CDefaultPlatform);
    return QLatin1String(CDefaultPlatform);
}

// "-platform NAME" or "--platform NAME"; the last one counts, as in Qt.
QString platformsFromArguments(int argc, char **argv)
{
    QString named;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            named = QString::fromLocal8Bit(argv[++i]);
    }
    return named;
}

bool reachesX()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
}

// The compositor's socket as libwayland finds it: WAYLAND_DISPLAY (default "wayland-0"), a
// name in XDG_RUNTIME_DIR unless it is a path of its own.
QByteArray waylandSocketPath()
{
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    if (name.startsWith('/'))
        return name;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QByteArray() : runtime + '/' + name;
}

bool reachesWayland()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true;  // a connection the compositor handed over
    const QByteArray path = waylandSocketPath();
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

bool canShowOn(const QString &APlatform)
{
    if (APlatform == QLatin1String("xcb"))
        return reachesX();
    if (APlatform.startsWith(QLatin1String("wayland")))
        return reachesWayland();
    return true;
}

}  // namespace

QStringList qtPlatformChoice(int argc, char **argv)
{
    QString named = platformsFromArguments(argc, argv);
    if (named.isEmpty())
        named = platformsFromEnvironment();
    QStringList platforms;
    for (const QString &entry : named.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        platforms << entry.section(QLatin1Char(':'), 0, 0).trimmed();
    return platforms.isEmpty() ? QStringList{QLatin1String(CDefaultPlatform)} : platforms;
}

bool canShowWindows(const QStringList &APlatforms)
{
    for (const QString &platform : APlatforms) {
        if (canShowOn(platform))
            return true;
    }
    return false;
}

}  // namespace vimo

#include "tests/support/XSession.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace vimo {

namespace {

// Xvfb and the window manager up and settled: on a machine starved of CPU, with other sessions
// starting beside it, that takes far longer than the waits of a test. A safety bound only.
constexpr int kStartBoundMs = 60000;

// One step of a poll: a short wait with events handled, over at once when AProgram (when given)
// ends. True if it has ended.
bool endedMeanwhile(QProcess *AProgram)
{
    constexpr int kStepMs = 20;
    if (AProgram)
        return AProgram->state() == QProcess::NotRunning || AProgram->waitForFinished(kStepMs);
    QEventLoop loop;
    QTimer::singleShot(kStepMs, &loop, &QEventLoop::quit);
    loop.exec();
    return false;
}

// What AProgram has written to its standard output up to and with AEnd; empty if it writes
// no AEnd before ABound passes or it ends.
QByteArray awaitOutput(QProcess &AProgram, const QByteArray &AEnd, const QDeadlineTimer &ABound)
{
    QByteArray output;
    while (!output.contains(AEnd) && !ABound.hasExpired()) {
        if (!AProgram.waitForReadyRead(100) && AProgram.state() == QProcess::NotRunning)
            break;
        output += AProgram.readAllStandardOutput();
    }
    output += AProgram.readAllStandardOutput();
    return output.contains(AEnd) ? output : QByteArray();
}

}  // namespace

QString XSession::missingTool()
{
    for (const char *tool : {"Xvfb", "openbox", "xdotool", "xmessage"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QLatin1String(tool) + QStringLiteral(" is not installed (scripts/install-deps.sh installs it)");
    }
    return {};
}

// A display number of its own: Xvfb picks a free one and writes it out.
XSession::XSession()
{
    QProcess &xvfb = launch(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                     QStringLiteral("-screen"), QStringLiteral("0"),
                                                     QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                                     QStringLiteral("tcp")},
                            {}, QProcess::SeparateChannels);
    const QDeadlineTimer bound(kStartBoundMs);
    const QByteArray number = awaitOutput(xvfb, "\n", bound);
    if (number.isEmpty())
        return;
    FDisplay = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    FConnection = XOpenDisplay(FDisplay.toLatin1().constData());
    int eventBase = 0;
    int errorBase = 0;
    if (!FConnection || !XFixesQueryExtension(FConnection, &eventBase, &errorBase) || !settle())
        FDisplay.clear();
}

// The first key xdotool sends to a fresh display switches the core keyboard over to xdotool's
// device, which every program hears as a changed keyboard mapping. The window manager answers by
// taking its key grabs away and setting them again: a key sent meanwhile (the F4 of an Alt+F4)
// reaches the focused program instead. So a window of the session's own is closed by Alt+F4
// through the window manager, sent again until it goes. The window manager handles its events in
// order, the mapping change before the key that closed the window: its bindings are in place.
bool XSession::settle()
{
    const QDeadlineTimer bound(kStartBoundMs);
    // It runs its start-up command once it manages the screen; a window that maps while it
    // starts may be left unmapped, managed by nobody.
    const QByteArray started = "window manager started";
    // The screen's own arrow is the X server's, as a program run as root shows it (it takes no
    // cursor theme) and the tests start the tool as root: its window and the bare screen agree.
    QProcess &manager = launch(
        QStringLiteral("openbox"), {QStringLiteral("--startup"), QStringLiteral("echo ") + QString::fromLatin1(started)},
        [](QProcessEnvironment &AEnv) {
            AEnv.insert(QStringLiteral("XCURSOR_THEME"), QStringLiteral("core"));
            AEnv.insert(QStringLiteral("XCURSOR_PATH"), QStringLiteral("/dev/null"));
        });
    if (awaitOutput(manager, started, bound).isEmpty())
        return false;
    const QString title = QStringLiteral("XSessionSettles");
    QProcess &window = launch(QStringLiteral("xmessage"), {QStringLiteral("-title"), title, title});
    const QStringList search = {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                QStringLiteral("^") + title + QStringLiteral("$")};
    do {
        // Activated without --sync, which waits for good if the window goes meanwhile; the window
        // manager handles the activation before the key that follows it.
        if (const QString shown = xdotool(search).section(QLatin1Char('\n'), 0, 0); !shown.isEmpty()) {
            xdotool({QStringLiteral("windowactivate"), shown});
            xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
        }
    } while (!window.waitForFinished(250) && !bound.hasExpired());
    // Gone from the screen too, not just ended: the pointer rests on the bare screen now.
    while (!xdotool(search).isEmpty() && !bound.hasExpired())
        endedMeanwhile(nullptr);
    FIdleCursor = cursorShown();
    return window.state() == QProcess::NotRunning && !bound.hasExpired() && !FIdleCursor.isEmpty();
}

XSession::~XSession()
{
    if (FConnection)
        XCloseDisplay(FConnection);
    for (auto it = FProcesses.rbegin(); it != FProcesses.rend(); ++it) {
        if ((*it)->state() == QProcess::NotRunning)
            continue;
        // Asked first, so that Xvfb takes its socket and lock file away with it.
        (*it)->terminate();
        if (!(*it)->waitForFinished(kBoundMs)) {
            (*it)->kill();
            (*it)->waitForFinished(kBoundMs);
        }
    }
}

void XSession::endDisplay()
{
    if (FConnection)
        XCloseDisplay(FConnection);
    FConnection = nullptr;
    // Asked, not killed: Xvfb takes its socket and lock file away with it.
    QProcess &server = *FProcesses.front();
    server.terminate();
    server.waitForFinished(kBoundMs);
}

QProcess &XSession::start(const QString &AProgram, const QStringList &AArgs,
                          const std::function<void(QProcessEnvironment &)> &AEnv,
                          QProcess::ProcessChannelMode AChannels)
{
    return launch(AProgram, AArgs, AEnv, AChannels);
}

QProcess &XSession::launch(const QString &AProgram, const QStringList &AArgs,
                           const std::function<void(QProcessEnvironment &)> &AEnv,
                           QProcess::ProcessChannelMode AChannels)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), FDisplay);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("XAUTHORITY"));
    if (AEnv)
        AEnv(env);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(AChannels);
    process->start(AProgram, AArgs);
    process->waitForStarted(kBoundMs);
    FProcesses.push_back(std::move(process));
    return *FProcesses.back();
}

QString XSession::xdotool(const QStringList &AArgs) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), FDisplay);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), AArgs);
    tool.waitForFinished(kBoundMs);
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

QByteArray XSession::cursorShown() const
{
    if (!FConnection)
        return {};
    XFixesCursorImage *image = XFixesGetCursorImage(FConnection);
    if (!image)
        return {};
    QByteArray shown;
    for (const long value : {long(image->width), long(image->height), long(image->xhot), long(image->yhot)})
        shown += QByteArray::number(qlonglong(value)) + ' ';
    // Each pixel is 32 bits of ARGB in an unsigned long.
    for (int i = 0; i < image->width * image->height; ++i)
        shown += QByteArray::number(qulonglong(image->pixels[i] & 0xffffffffUL), 16) + ',';
    XFree(image);
    return shown;
}

bool XSession::awaitIdleCursor(const QString &AWindow, QProcess *AProgram, int AX, int AY)
{
    // Without --sync, which waits for good when the pointer is there already. xdotool has synced
    // with the display before it ends, so the next look at the cursor finds the pointer moved.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), AWindow, QString::number(AX),
             QString::number(AY)});
    const QDeadlineTimer bound(kBoundMs);
    while (cursorShown() != FIdleCursor) {
        if (bound.hasExpired())
            return false;
        if (endedMeanwhile(AProgram))
            return false;
    }
    return true;
}

}  // namespace vimo

#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

struct _XDisplay;

namespace vimo {

// A private X display (Xvfb) with a window manager (openbox), and real input through xdotool:
// what a window manager and the X event queue do to a program is not what offscreen test input
// does. Everything it starts ends with it. Once up, the window manager's key bindings are in
// place, so a test's first Alt+F4 reaches the window manager.
class XSession {
public:
    static constexpr int kBoundMs = 10000;  // a safety bound, never a speed requirement

    // Why the session cannot run here (a tool missing), or empty.
    static QString missingTool();

    XSession();
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // The display runs and the window manager takes its keys.
    bool isUp() const { return !FDisplay.isEmpty(); }
    // The display's name, as DISPLAY gives it (":<number>").
    QString display() const { return FDisplay; }

    // Starts a program on the display (xcb), its standard error passed on unless AChannels says
    // otherwise; AEnv may add to or change its environment.
    QProcess &start(const QString &AProgram, const QStringList &AArgs = {},
                    const std::function<void(QProcessEnvironment &)> &AEnv = {},
                    QProcess::ProcessChannelMode AChannels = QProcess::ForwardedErrorChannel);
    // The display's server ends, as at a logout or a crash of it: every program on the display
    // loses its connection. The session's own connection goes first.
    void endDisplay();
    // Runs xdotool to its end and gives back what it printed.
    QString xdotool(const QStringList &AArgs) const;

    // The cursor shown now where the pointer is (XFixes), to compare with another: its size, hot
    // spot and pixels. Empty when the display cannot tell.
    QByteArray cursorShown() const;
    // The cursor of a window that leaves it to the window system, as a program that takes input
    // does: the arrow the bare screen shows. A busy program shows its busy cursor instead.
    QByteArray idleCursor() const { return FIdleCursor; }
    // Rests the pointer inside AWindow, at AX,AY from its top-left corner (a place that shows the
    // arrow, no field), and waits until the window shows the idle cursor: it takes input again.
    // False if the bound passes first, or as soon as AProgram (when given) has ended.
    bool awaitIdleCursor(const QString &AWindow, QProcess *AProgram = nullptr, int AX = 2, int AY = 2);

private:
    QProcess &launch(const QString &AProgram, const QStringList &AArgs,
                     const std::function<void(QProcessEnvironment &)> &AEnv = {},
                     QProcess::ProcessChannelMode AChannels = QProcess::ForwardedErrorChannel);
    bool settle();

    QString FDisplay;
    std::vector<std::unique_ptr<QProcess>> FProcesses;
    _XDisplay *FConnection = nullptr;
    QByteArray FIdleCursor;
};

}  // namespace vimo

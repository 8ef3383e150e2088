#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vimo {

// A private X display (Xvfb) with a window manager (openbox), and real input through xdotool:
// what a window manager and the X event queue do to a program is not what offscreen test input
// does. Everything it starts ends with it.
class XSession {
public:
    static constexpr int kBoundMs = 10000;  // a safety bound, never a speed requirement

    // Why the session cannot run here (a tool missing), or empty.
    static QString missingTool();

    XSession();
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    bool isUp() const { return !FDisplay.isEmpty(); }

    // Starts a program on the display (xcb), its standard error passed on; AEnv may add to or
    // change its environment.
    QProcess &start(const QString &AProgram, const QStringList &AArgs = {},
                    const std::function<void(QProcessEnvironment &)> &AEnv = {});
    // Runs xdotool to its end and gives back what it printed.
    QString xdotool(const QStringList &AArgs) const;

private:
    QProcess &launch(const QString &AProgram, const QStringList &AArgs,
                     const std::function<void(QProcessEnvironment &)> &AEnv = {});

    QString FDisplay;
    std::vector<std::unique_ptr<QProcess>> FProcesses;
};

}  // namespace vimo

#include "tests/support/XSession.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

namespace vimo {

QString XSession::missingTool()
{
    for (const char *tool : {"Xvfb", "openbox", "xdotool"}) {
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
                                                     QStringLiteral("tcp")});
    QByteArray number;
    const QDeadlineTimer bound(kBoundMs);
    while (!number.contains('\n') && !bound.hasExpired() && xvfb.state() != QProcess::NotRunning) {
        xvfb.waitForReadyRead(100);
        number += xvfb.readAllStandardOutput();
    }
    if (!number.contains('\n'))
        return;
    FDisplay = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    launch(QStringLiteral("openbox"), {});
    // Lets the window manager take the screen before the first window maps.
    QThread::msleep(300);
}

XSession::~XSession()
{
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

QProcess &XSession::start(const QString &AProgram, const QStringList &AArgs,
                          const std::function<void(QProcessEnvironment &)> &AEnv)
{
    return launch(AProgram, AArgs, AEnv);
}

QProcess &XSession::launch(const QString &AProgram, const QStringList &AArgs,
                           const std::function<void(QProcessEnvironment &)> &AEnv)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), FDisplay);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("XAUTHORITY"));
    // The caller's look and scale would move what the tests click by measure.
    for (const char *look : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_STYLE_OVERRIDE"})
        env.remove(QLatin1String(look));
    if (AEnv)
        AEnv(env);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(AProgram == QLatin1String("Xvfb") ? QProcess::SeparateChannels
                                                                     : QProcess::ForwardedErrorChannel);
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

}  // namespace vimo

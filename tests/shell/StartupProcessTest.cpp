#include "platform/app/SingleInstance.h"
#include "shell/VimoDuxVerktygMain.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <functional>
#include <memory>
#include <thread>
#include <utility>

// Starts the built program as a person would, with every known folder, the registry and the
// single-instance lock inside a temporary folder.

namespace {

constexpr int kBoundMs = 30000;  // a safety bound, never a speed requirement

class StartupProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FRuntime = FDir.filePath(QStringLiteral("run"));
        QDir().mkpath(FRuntime);
        QFile::setPermissions(FRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        // The probe below looks for the lock where the program makes it.
        qputenv("XDG_RUNTIME_DIR", FRuntime.toLocal8Bit());
    }

    void TearDown() override
    {
        for (auto &p : FProcesses)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(kBoundMs);
            }
        if (FOldRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", FOldRuntime);
    }

    QProcess &Start(const QStringList &AArgs = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VIMO_ROOT"), FDir.filePath(QStringLiteral("root")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime);
        env.insert(QStringLiteral("TMPDIR"), FDir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("HOME"), FDir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(VIMO_EXE_PATH), AArgs);
        EXPECT_TRUE(process->waitForStarted(kBoundMs));
        FProcesses.push_back(std::move(process));
        return *FProcesses.back();
    }

    // True once some running instance holds the lock and answers on its socket.
    bool WaitForHolder(const QProcess &AProcess)
    {
        const vimo::SingleInstance probe(QStringLiteral("Vimo_DUX_Verktyg"));
        QDeadlineTimer deadline(kBoundMs);
        while (!deadline.hasExpired()) {
            if (AProcess.state() == QProcess::NotRunning)
                return false;
            if (probe.notifyHolder(200))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    static int Finish(QProcess &AProcess)
    {
        EXPECT_TRUE(AProcess.waitForFinished(kBoundMs)) << "the program did not end";
        EXPECT_EQ(AProcess.exitStatus(), QProcess::NormalExit);
        return AProcess.exitCode();
    }

    QTemporaryDir FDir;
    QString FRuntime;
    QByteArray FOldRuntime;
    std::vector<std::unique_ptr<QProcess>> FProcesses;
};

// A second start hands over to the running tool through the single-instance lock; the running
// window then comes forward, visible, whether it was shown, minimized or hidden.
TEST(SecondStart, ShowsTheRunningWindowWhateverStateItIsIn)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const auto restore = qScopeGuard([&] {
        if (oldRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
    });
    QWidget window;
    vimo::SingleInstance running(QStringLiteral("Vimo_SecondStart"));
    ASSERT_EQ(running.tryAcquire(), vimo::SingleInstance::Outcome::Acquired);
    running.setPingHandler([&] { BringToFront(&window); });

    const std::pair<const char *, std::function<void()>> states[] = {
        {"shown", [&] { window.show(); }},
        {"minimized", [&] { window.showMinimized(); }},
        {"hidden", [&] { window.show(); window.hide(); }},
    };
    for (const auto &[name, putInState] : states) {
        SCOPED_TRACE(name);
        putInState();
        const int pings = running.pingsReceived();
        bool taken = false;
        std::thread secondStart([&] {
            taken = vimo::SingleInstance(QStringLiteral("Vimo_SecondStart")).notifyHolder(kBoundMs);
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return running.pingsReceived() > pings; }, kBoundMs));
        secondStart.join();
        EXPECT_TRUE(taken);
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isMinimized());
    }
}

}  // namespace

TEST_F(StartupProcessTest, UnknownParameterEndsTheStartWithItsMessage)
{
    struct Case {
        QStringList args;
        QString message;
    };
    const std::vector<Case> cases = {
        {{"/x"}, "Parameter /X okänd"},
        {{"test", "-test"}, "Parameter -TEST okänd"},
        // Options that Qt would take for itself are no switches of the tool either.
        {{"-reverse"}, "Parameter -REVERSE okänd"},
        {{"-style", "fusion"}, "Parameter -STYLE okänd"},
        {{"test", "-platform", "offscreen"}, "Parameter -PLATFORM okänd"},
        {{"-session", "abc"}, "Parameter -SESSION okänd"},
    };
    for (const auto &tc : cases) {
        QProcess &p = Start(tc.args);
        EXPECT_NE(Finish(p), 0) << tc.message.toStdString();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_TRUE(err.contains(tc.message)) << err.toStdString();
    }
}

TEST_F(StartupProcessTest, SecondInstanceEndsAtOnceWithExitCodeZero)
{
    // The switches start the tool normally; it then holds the one-instance lock.
    QProcess &first = Start({QStringLiteral("Test"), QStringLiteral("updatelocal")});
    ASSERT_TRUE(WaitForHolder(first)) << first.readAllStandardError().toStdString();
    QProcess &second = Start();
    EXPECT_EQ(Finish(second), 0);
    // The first one is not disturbed by the second start.
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(StartupProcessTest, KilledInstanceDoesNotBlockTheNextStart)
{
    QProcess &first = Start();
    ASSERT_TRUE(WaitForHolder(first));
    first.kill();  // SIGKILL: no clean-up runs, the lock file stays behind
    first.waitForFinished(kBoundMs);

    QProcess &next = Start();
    ASSERT_TRUE(WaitForHolder(next)) << "the stale lock stopped the next start";
    QProcess &another = Start();
    EXPECT_EQ(Finish(another), 0);
    EXPECT_EQ(next.state(), QProcess::Running);
}

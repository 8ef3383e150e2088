#include <QProcess>
#include <gtest/gtest.h>

// An exception that escapes an unguarded event handler reaches the application's handler
// through notify(); the silent abort reaches nobody; the message loop goes on.
TEST(GuardedApplication, EscapingErrorGoesToTheHandlerAndTheLoopGoesOn)
{
    QProcess probe;
    probe.setProcessEnvironment([] {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }());
    probe.start(QStringLiteral(VIMO_GUARDED_APP_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_EQ(out, QStringLiteral("handled: unguarded failure\nloop still running\n"));
}

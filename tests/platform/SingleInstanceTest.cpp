#include "platform/app/SingleInstance.h"

#include "tests/support/ScopedEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using vimo::SingleInstance;

namespace {

// Points the runtime folder at a private temporary folder for the test's lifetime, in a session
// that pkexec did not start, without a display.
class RuntimeFolder {
public:
    RuntimeFolder() : FOld(qgetenv("XDG_RUNTIME_DIR")) { qputenv("XDG_RUNTIME_DIR", FDir.path().toUtf8()); }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", FOld); }
    QString path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    QByteArray FOld;
    vimo::ScopedEnv FNoPkexec{"PKEXEC_UID"};
    vimo::ScopedEnv FNoDisplay{"DISPLAY"};
};

// Who started the tool and on which display, as pkexec leaves it in the environment.
struct Session {
    const char *pkexecUid;  // nullptr: not started through pkexec
    const char *display;    // nullptr: no display
};

std::unique_ptr<SingleInstance> lockIn(const Session &session, const char *name = "Vimo_Test")
{
    const vimo::ScopedEnv uid = session.pkexecUid ? vimo::ScopedEnv("PKEXEC_UID", session.pkexecUid)
                                                  : vimo::ScopedEnv("PKEXEC_UID");
    const vimo::ScopedEnv display = session.display ? vimo::ScopedEnv("DISPLAY", session.display)
                                                    : vimo::ScopedEnv("DISPLAY");
    return std::make_unique<SingleInstance>(name);
}

}  // namespace

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstLetsGo)
{
    RuntimeFolder runtime;
    auto first = std::make_unique<SingleInstance>("Vimo_Test");
    EXPECT_EQ(first->tryAcquire(), SingleInstance::Outcome::Acquired);
    EXPECT_TRUE(first->lockFilePath().startsWith(runtime.path()));

    SingleInstance second("Vimo_Test");
    EXPECT_EQ(second.tryAcquire(), SingleInstance::Outcome::HeldElsewhere);
    EXPECT_FALSE(second.isHolder());

    SingleInstance other("Other_Name");
    EXPECT_EQ(other.tryAcquire(), SingleInstance::Outcome::Acquired);

    first.reset();
    EXPECT_EQ(second.tryAcquire(), SingleInstance::Outcome::Acquired);
}

TEST(SingleInstance, HolderAcceptsThePingOfALaterStartAndActsOnIt)
{
    RuntimeFolder runtime;
    SingleInstance first("Vimo_Test");
    ASSERT_EQ(first.tryAcquire(), SingleInstance::Outcome::Acquired);
    int handled = 0;
    first.setPingHandler([&] { ++handled; });
    SingleInstance second("Vimo_Test");
    ASSERT_EQ(second.tryAcquire(), SingleInstance::Outcome::HeldElsewhere);
    EXPECT_TRUE(second.notifyHolder());
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.pingsReceived() == 1; }, 5000));
    EXPECT_EQ(handled, 1);
}

TEST(SingleInstance, NobodyAnswersWhenNobodyHolds)
{
    RuntimeFolder runtime;
    SingleInstance lonely("Vimo_Test");
    EXPECT_FALSE(lonely.notifyHolder(200));
}

TEST(SingleInstance, LockOfAnotherProcessBlocksWhileItLivesAndNotAfterItIsKilled)
{
    RuntimeFolder runtime;
    SingleInstance probe("Vimo_Test");
    QProcess holder;
    // The shell takes the lock on fd 9 (waiting while a probe below holds it for a moment) and
    // then becomes sleep(1), so one process holds it.
    holder.start("sh", {"-c", "exec 9>\"$0\" && flock 9 && exec sleep 60",
                        probe.lockFilePath()});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        SingleInstance p("Vimo_Test");
        return p.tryAcquire() == SingleInstance::Outcome::HeldElsewhere;
    }, 5000));

    holder.kill();  // a crash: no clean-up runs, the lock file stays behind
    holder.waitForFinished();
    ASSERT_TRUE(QFile::exists(probe.lockFilePath()));
    // The shell's short-lived flock helper shares the lock's open file; on a busy machine it may
    // outlive the shell by a moment.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return probe.tryAcquire() == SingleInstance::Outcome::Acquired; }, 5000));
}

TEST(SingleInstance, LeftoverSocketOfADeadHolderIsReplaced)
{
    RuntimeFolder runtime;
    {
        SingleInstance crashed("Vimo_Test");
        QFile stale(crashed.socketPath());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance first("Vimo_Test");
    ASSERT_EQ(first.tryAcquire(), SingleInstance::Outcome::Acquired);
    SingleInstance second("Vimo_Test");
    EXPECT_TRUE(second.notifyHolder());
}

// Under pkexec every administrator is root and pkexec drops XDG_RUNTIME_DIR, so all their locks
// would meet in one folder: each invoking user and display must still hold a lock of its own,
// and a later start in one session pings only that session's holder.
TEST(SingleInstance, EachInvokingUserAndDisplayHoldsALockOfItsOwn)
{
    RuntimeFolder runtime;
    const Session sessions[] = {
        {"1000", ":0"}, {"1001", ":0"}, {"1000", ":1"}, {"1000", "localhost:10.0"},
        {"1000", nullptr}, {nullptr, ":0"}, {nullptr, nullptr},
    };
    std::vector<std::unique_ptr<SingleInstance>> holders;
    for (const Session &session : sessions) {
        SCOPED_TRACE(std::string(session.pkexecUid ? session.pkexecUid : "-") + " " +
                     (session.display ? session.display : "-"));
        holders.push_back(lockIn(session));
        EXPECT_EQ(holders.back()->tryAcquire(), SingleInstance::Outcome::Acquired);
    }
    for (size_t i = 0; i < std::size(sessions); ++i) {
        auto again = lockIn(sessions[i]);
        EXPECT_EQ(again->tryAcquire(), SingleInstance::Outcome::HeldElsewhere) << i;
        EXPECT_TRUE(again->notifyHolder());
        EXPECT_TRUE(QTest::qWaitFor([&] { return holders[i]->pingsReceived() == 1; }, 5000)) << i;
    }
    for (const auto &holder : holders)
        EXPECT_EQ(holder->pingsReceived(), 1);
}

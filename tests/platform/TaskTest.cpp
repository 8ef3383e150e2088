/*
 * Tests Task's three end states (Completed, Canceled, Exception) and the exception kept with a
 * failed task. They also cover cancelling a task before it starts and while it runs, and a task
 * whose last handle is dropped. The Synchronize tests check that work sent from a task runs on the
 * main thread, and that its exceptions travel back into the task.
 */
#include "platform/tasks/Synchronize.h"
#include "platform/tasks/Task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <future>

namespace {

using vimo::Task;
using vimo::TaskStatus;

class DerivedError : public vimo::Exception {
public:
    DerivedError() : vimo::Exception(QStringLiteral("särskilt fel")) {}
};

TEST(Task, EndStatesAndTheCapturedException)
{
    auto ok = Task::run([] {});
    auto failed = Task::run([] { throw DerivedError(); });
    // Throwing OperationCancelled ends the task as Canceled, not as Exception.
    auto cancelled = Task::run([] { throw vimo::OperationCancelled(); });
    for (const auto &t : {ok, failed, cancelled})
        t->wait();
    EXPECT_EQ(ok->status(), TaskStatus::Completed);
    EXPECT_FALSE(ok->exception());
    EXPECT_EQ(cancelled->status(), TaskStatus::Canceled);
    ASSERT_EQ(failed->status(), TaskStatus::Exception);
    // The wrapper gives the inner exception's message and rethrows it with its own type,
    // DerivedError, not the base class.
    vimo::AggregateException wrapped(failed->exception());
    EXPECT_EQ(wrapped.Message(), QStringLiteral("särskilt fel"));
    EXPECT_THROW(wrapped.rethrowInner(), DerivedError);
}

TEST(Task, CancelBeforeStartSkipsTheAction)
{
    QThreadPool pool;
    // With one thread, the blocker holds the pool, so the queued task is still WaitingToRun when
    // it is cancelled.
    pool.setMaxThreadCount(1);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    auto blocker = Task::run([gate] { gate.wait(); }, &pool);
    std::atomic<bool> ran{false};
    auto queued = Task::run([&] { ran = true; }, &pool);
    EXPECT_EQ(queued->status(), TaskStatus::WaitingToRun);
    queued->cancel();
    release.set_value();
    queued->wait();
    EXPECT_EQ(queued->status(), TaskStatus::Canceled);
    EXPECT_FALSE(ran);
}

TEST(Task, RunningTaskSeesCancelThroughCheckCanceled)
{
    std::promise<void> started, release;
    std::shared_future<void> gate = release.get_future().share();
    std::shared_ptr<Task> task;
    // The action cannot capture the task before Task::run returns, so the pointer reaches it
    // through this promise.
    std::promise<std::shared_ptr<Task>> self;
    auto selfFuture = self.get_future().share();
    task = Task::run([&started, gate, selfFuture] {
        started.set_value();
        // The gate makes sure cancel() has happened before checkCanceled() runs.
        gate.wait();
        selfFuture.get()->checkCanceled();
    });
    self.set_value(task);
    started.get_future().wait();
    task->cancel();
    release.set_value();
    task->wait();
    EXPECT_EQ(task->status(), TaskStatus::Canceled);
}

TEST(Task, PoolKeepsADroppedTaskAlive)
{
    std::promise<void> release, done;
    std::shared_future<void> gate = release.get_future().share();
    auto finished = done.get_future();
    {
        auto dropped = Task::run([gate, &done] {
            gate.wait();
            done.set_value();
        });
    }
    release.set_value();
    finished.wait();
    SUCCEED();
}

TEST(Synchronize, RunsOnTheMainThreadAndCarriesExceptionsBack)
{
    QThread *mainThread = QThread::currentThread();
    std::atomic<bool> onMain{false};
    auto task = Task::run([&] {
        vimo::synchronize([&] { onMain = QThread::currentThread() == mainThread; });
        vimo::synchronize([] { throw DerivedError(); });
    });
    // qWaitFor keeps handling events on the main thread while it polls, and the synchronized work
    // has to run there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return task->isEnded(); }, 30000));
    EXPECT_TRUE(onMain);
    ASSERT_EQ(task->status(), TaskStatus::Exception);
    EXPECT_THROW(std::rethrow_exception(task->exception()), DerivedError);
}

TEST(Synchronize, OnTheMainThreadTheWorkRunsDirectly)
{
    int calls = 0;
    vimo::synchronize([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(vimo::synchronize([] { throw DerivedError(); }), DerivedError);
}

}  // namespace

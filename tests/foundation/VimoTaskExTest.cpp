/*
 * Tests TTaskEx continuations, where ContinueWith attaches a body whose option decides, from the
 * antecedent's outcome, whether it runs. Antecedent builds a task that optionally waits on a gate,
 * then completes, raises through RaiseBasError or throws OperationCancelled. The continuation task
 * itself ends Completed whether or not its body ran. Its body receives the antecedent, so it can
 * read GetStatus and GetExceptObj.
 */
#include "foundation/VimoTaskEx.h"

#include "foundation/VimoBaseExceptions.h"
#include "platform/tasks/Synchronize.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTest>

#include <atomic>
#include <future>

namespace {

using O = TTaskContinuationOptions;
using vimo::TaskStatus;

enum class Outcome { Completes, Fails, IsCancelled };

// A default shared_future is not valid, so without a gate the task runs straight through.
ITaskExPtr Antecedent(Outcome outcome, std::shared_future<void> gate = {})
{
    return TTaskEx::Run([outcome, gate] {
        if (gate.valid())
            gate.wait();
        if (outcome == Outcome::Fails)
            RaiseBasError(QStringLiteral("uppgraderingen föll"));
        if (outcome == Outcome::IsCancelled)
            throw vimo::OperationCancelled();
    });
}

TEST(TaskEx, ContinuationRunsExactlyWhenItsOptionSaysSo)
{
    // Each row says whether the body runs after a completed, faulted or cancelled antecedent; each
    // NotOn option is the complement of the matching OnlyOn option.
    struct Row {
        O option;
        bool completes, fails, cancelled;
    } rows[] = {
        {O::NotOnCompleted, false, true, true},  {O::NotOnFaulted, true, false, true},
        {O::NotOnCanceled, true, true, false},   {O::OnlyOnCompleted, true, false, false},
        {O::OnlyOnFaulted, false, true, false},  {O::OnlyOnCanceled, false, false, true},
    };
    for (const Row &r : rows) {
        const std::pair<Outcome, bool> cases[] = {
            {Outcome::Completes, r.completes}, {Outcome::Fails, r.fails},
            {Outcome::IsCancelled, r.cancelled}};
        for (const auto &[outcome, expected] : cases) {
            std::atomic<int> runs{0};
            ITaskExPtr first = Antecedent(outcome);
            ITaskExPtr next = first->ContinueWith([&](ITaskExPtr) { ++runs; }, r.option);
            next->wait();
            // A skipped body still leaves the continuation Completed.
            EXPECT_EQ(next->GetStatus(), TaskStatus::Completed);
            EXPECT_EQ(runs, expected ? 1 : 0)
                << "option " << int(r.option) << " outcome " << int(outcome);
        }
    }
}

TEST(TaskEx, ContinuationWaitsForTheTaskAndSeesItsFailure)
{
    std::promise<void> release;
    ITaskExPtr first = Antecedent(Outcome::Fails, release.get_future().share());
    // The gate still holds the task, so no failure is recorded yet.
    EXPECT_EQ(first->GetExceptObj(), nullptr);
    std::promise<std::pair<TaskStatus, QString>> seen;
    ITaskExPtr next = first->ContinueWith(
        [&](ITaskExPtr task) {
            seen.set_value({task->GetStatus(), task->GetExceptObj()->Message()});
        },
        O::OnlyOnFaulted);
    // Releasing only after ContinueWith means the continuation was attached to a task still
    // running.
    release.set_value();
    const auto [status, message] = seen.get_future().get();
    EXPECT_EQ(status, TaskStatus::Exception);
    EXPECT_EQ(message, QStringLiteral("uppgraderingen föll"));
    next->wait();
    ASSERT_NE(first->GetExceptObj(), nullptr);
    // rethrowInner raises the original EVimoBasException raised by RaiseBasError.
    EXPECT_THROW(first->GetExceptObj()->rethrowInner(), EVimoBasException);
}

TEST(TaskEx, ContinuationOfAnEndedTaskAndNoFailureRecorded)
{
    ITaskExPtr first = Antecedent(Outcome::Completes);
    first->wait();
    std::atomic<bool> ran{false};
    // Attaching to an already finished task still runs the body.
    first->ContinueWith([&](ITaskExPtr) { ran = true; }, O::OnlyOnCompleted)->wait();
    EXPECT_TRUE(ran);
    EXPECT_EQ(first->GetExceptObj(), nullptr);
}

// The upgrade run's pattern: both references dropped at once, the work reports through
// synchronous calls into the main thread, and a failure inside such a call ends the run.
TEST(TaskEx, DroppedTasksReportThroughTheMainThread)
{
    QStringList log;  // touched only on the main thread
    std::atomic<bool> finished{false};
    {
        // Both run and its continuation handle go out of scope at the end of the block, so the
        // work must proceed with no reference held here.
        ITaskExPtr run = TTaskEx::Run([&] {
            vimo::synchronize([&] { log << QStringLiteral("lab 1"); });
            // RaiseInfo inside the synchronous call propagates into the task, so the third call
            // never runs and the task faults with this message.
            vimo::synchronize([&] { RaiseInfo(QStringLiteral("lab 2 är låst")); });
            vimo::synchronize([&] { log << QStringLiteral("never"); });
        });
        run->ContinueWith(
            [&](ITaskExPtr task) {
                const QString text = task->GetExceptObj()->Message();
                // The continuation runs off the main thread too, so it reaches log only through
                // synchronize.
                vimo::synchronize([&] { log << QStringLiteral("fel: ") + text; });
                finished = true;
            },
            O::OnlyOnFaulted);
    }
    // qWaitFor processes main-thread events while waiting, which the synchronize calls need in
    // order to run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, 30000));
    EXPECT_EQ(log, (QStringList{QStringLiteral("lab 1"), QStringLiteral("fel: lab 2 är låst")}));
}

}  // namespace

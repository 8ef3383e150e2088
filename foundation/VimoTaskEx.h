#pragma once

#include "platform/tasks/Task.h"

#include <functional>
#include <memory>

// Background tasks with a continuation that runs when the first task ended a certain way.

enum class TTaskContinuationOptions {
    NotOnCompleted,
    NotOnFaulted,
    NotOnCanceled,
    OnlyOnCompleted,
    OnlyOnFaulted,
    OnlyOnCanceled
};

class ITaskEx;
using ITaskExPtr = std::shared_ptr<ITaskEx>;

class ITaskEx : public vimo::ITask {
public:
    // The exception that ended this task, recorded when a continuation examined it; empty
    // before that and for a task that did not fail.
    virtual std::shared_ptr<vimo::AggregateException> GetExceptObj() = 0;
    virtual vimo::TaskStatus GetStatus() = 0;
    virtual ITaskExPtr ContinueWith(std::function<void(ITaskExPtr)> AAction,
                                     TTaskContinuationOptions AOptions) = 0;
};

class TTaskEx : public ITaskEx, public std::enable_shared_from_this<TTaskEx> {
public:
    // Starts action on a pool thread and returns at once.
    static ITaskExPtr Run(std::function<void()> action);

    std::shared_ptr<vimo::AggregateException> GetExceptObj() override;
    vimo::TaskStatus GetStatus() override { return FTask->status(); }
    // The continuation occupies a pool thread of its own that waits for this task to end.
    ITaskExPtr ContinueWith(std::function<void(ITaskExPtr)> AAction,
                            TTaskContinuationOptions AOptions) override;

    vimo::TaskStatus status() const override { return FTask->status(); }
    void wait() const override { FTask->wait(); }
    void cancel() override { FTask->cancel(); }
    void checkCanceled() const override { FTask->checkCanceled(); }

    // Whether a continuation with AOptions runs after a task that ended with AStatus.
    static bool ShouldRun(TTaskContinuationOptions AOptions, vimo::TaskStatus AStatus);

private:
    void RecordException();

    std::shared_ptr<vimo::Task> FTask;
    std::mutex FLock;
    std::shared_ptr<vimo::AggregateException> fExceptObj;
};

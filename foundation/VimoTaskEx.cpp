/*
 * Wraps a vimo::Task so that a follow-up action can run once it ends in a chosen way. ContinueWith
 * starts a second pool task that keeps the first alive and waits for it to end. It then stores the
 * first task's exception under the lock and asks ShouldRun whether the action runs.
 */
#include "foundation/VimoTaskEx.h"

ITaskExPtr TTaskEx::Run(std::function<void()> action)
{
    // Must be owned by a shared_ptr, because ContinueWith calls shared_from_this, which needs an
    // existing owner.
    auto task = std::make_shared<TTaskEx>();
    task->FTask = vimo::Task::run(std::move(action));
    return task;
}

std::shared_ptr<vimo::AggregateException> TTaskEx::GetExceptObj()
{
    std::lock_guard<std::mutex> guard(FLock);
    return fExceptObj;
}

void TTaskEx::RecordException()
{
    const std::exception_ptr error = FTask->exception();
    std::lock_guard<std::mutex> guard(FLock);
    fExceptObj = error ? std::make_shared<vimo::AggregateException>(error) : nullptr;
}

bool TTaskEx::ShouldRun(TTaskContinuationOptions AOptions, vimo::TaskStatus AStatus)
{
    using S = vimo::TaskStatus;
    switch (AOptions) {
    case TTaskContinuationOptions::NotOnCompleted: return AStatus != S::Completed;
    case TTaskContinuationOptions::NotOnFaulted: return AStatus != S::Exception;
    case TTaskContinuationOptions::NotOnCanceled: return AStatus != S::Canceled;
    case TTaskContinuationOptions::OnlyOnCompleted: return AStatus == S::Completed;
    case TTaskContinuationOptions::OnlyOnFaulted: return AStatus == S::Exception;
    case TTaskContinuationOptions::OnlyOnCanceled: return AStatus == S::Canceled;
    }
    // Reached only for a value outside the six listed options.
    return false;
}

ITaskExPtr TTaskEx::ContinueWith(std::function<void(ITaskExPtr)> AAction,
                                 TTaskContinuationOptions AOptions)
{
    std::shared_ptr<TTaskEx> antecedent = shared_from_this();
    return Run([antecedent, action = std::move(AAction), AOptions] {
        // The status and the exception are read only after this wait, so both are final.
        vimo::waitReleasingPoolThread(*antecedent->FTask);
        antecedent->RecordException();
        if (ShouldRun(AOptions, antecedent->GetStatus()))
            action(antecedent);
    });
}

#pragma once

#include "platform/core/Exception.h"

#include <QThreadPool>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace vimo {

enum class TaskStatus { Created, WaitingToRun, Running, Completed, Canceled, Exception };

// The exception that ended a task, wrapped so that it can be handed on and examined later. Its
// message is the message of the exception it wraps.
class AggregateException : public Exception {
public:
    explicit AggregateException(std::exception_ptr inner);
    std::exception_ptr innerException() const { return m_inner; }
    [[noreturn]] void rethrowInner() const { std::rethrow_exception(m_inner); }

private:
    std::exception_ptr m_inner;
};

// Raised inside a task's action by checkCanceled() once cancel() was called; ends the task in
// the Canceled status.
class OperationCancelled : public Exception {
public:
    OperationCancelled();
};

class ITask {
public:
    virtual ~ITask() = default;
    virtual TaskStatus status() const = 0;
    virtual void wait() const = 0;
    virtual void cancel() = 0;
    virtual void checkCanceled() const = 0;
};

// A piece of work on a thread pool with an observable end state. The pool's runnable holds its
// own reference, so a started task lives until its action returns even when every caller has
// dropped theirs.
class Task : public ITask, public std::enable_shared_from_this<Task> {
public:
    static std::shared_ptr<Task> run(std::function<void()> action,
                                     QThreadPool *pool = QThreadPool::globalInstance());

    TaskStatus status() const override;
    // Blocks until the task has ended; never raises.
    void wait() const override;
    // A task that has not started yet ends Canceled without running; a running one sees it
    // through checkCanceled().
    void cancel() override;
    void checkCanceled() const override;
    bool isEnded() const;
    // The exception that ended the task; empty unless the status is Exception.
    std::exception_ptr exception() const;

    explicit Task(std::function<void()> action);  // use run()

private:
    void execute();
    void finish(TaskStatus status, std::exception_ptr error);

    std::function<void()> m_action;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_ended;
    TaskStatus m_status = TaskStatus::Created;
    bool m_cancelRequested = false;
    std::exception_ptr m_exception;
};

// Waits for a task from a thread of pool, lending that thread's place back to the pool meanwhile,
// so that a waiting task can never starve the task it waits for.
void waitReleasingPoolThread(const Task &task, QThreadPool *pool = QThreadPool::globalInstance());

}  // namespace vimo

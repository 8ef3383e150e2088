/*
 * Runs a function on a QThreadPool and records how it ended. run marks the task WaitingToRun and
 * gives the pool a lambda holding a reference to it; execute, on a pool thread, returns early if
 * cancellation came first, runs the action and reports through finish, which stores status and
 * exception under m_lock and wakes waiters on m_ended. Cancellation is cooperative: cancel only
 * sets a flag, read before start and by the action through checkCanceled.
 */
#include "platform/tasks/Task.h"

namespace vimo {

namespace {

QString messageOf(const std::exception_ptr &error)
{
    try {
        // Rethrowing recovers the dynamic type: Exception gives its own Message, a std::exception
        // its what(), and any other type a fixed text.
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

}  // namespace

// The base class is initialized before the members, so messageOf reads inner before m_inner moves
// it.
AggregateException::AggregateException(std::exception_ptr inner)
    : Exception(messageOf(inner)), m_inner(std::move(inner))
{
}

OperationCancelled::OperationCancelled() : Exception(QStringLiteral("Operation cancelled")) {}

Task::Task(std::function<void()> action) : m_action(std::move(action)) {}

std::shared_ptr<Task> Task::run(std::function<void()> action, QThreadPool *pool)
{
    auto task = std::make_shared<Task>(std::move(action));
    // Set before start because the pool may run execute at once and move the status on.
    task->m_status = TaskStatus::WaitingToRun;
    pool->start([task] { task->execute(); });
    return task;
}

void Task::execute()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A cancel before start ends the task without running the action.
        if (m_cancelRequested) {
            m_status = TaskStatus::Canceled;
            m_ended.notify_all();
            return;
        }
        m_status = TaskStatus::Running;
    }
    // What the action captured is released before anyone waiting learns of the end.
    std::function<void()> action = std::move(m_action);
    try {
        action();
        action = nullptr;
        finish(TaskStatus::Completed, nullptr);
    } catch (const OperationCancelled &) {
        action = nullptr;
        finish(TaskStatus::Canceled, nullptr);
    } catch (...) {
        std::exception_ptr error = std::current_exception();
        action = nullptr;
        finish(TaskStatus::Exception, std::move(error));
    }
}

void Task::finish(TaskStatus status, std::exception_ptr error)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_status = status;
    m_exception = std::move(error);
    m_ended.notify_all();
}

TaskStatus Task::status() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_status;
}

bool Task::isEnded() const
{
    const TaskStatus s = status();
    return s == TaskStatus::Completed || s == TaskStatus::Canceled || s == TaskStatus::Exception;
}

void Task::wait() const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // The predicate covers spurious wakeups and a task that ended before wait was called.
    m_ended.wait(guard, [this] {
        return m_status == TaskStatus::Completed || m_status == TaskStatus::Canceled
               || m_status == TaskStatus::Exception;
    });
}

void Task::cancel()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Only a flag: a running action is not interrupted, and a task that has already ended keeps
    // its status.
    m_cancelRequested = true;
}

void Task::checkCanceled() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_cancelRequested)
        throw OperationCancelled();
}

std::exception_ptr Task::exception() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_exception;
}

void waitReleasingPoolThread(const Task &task, QThreadPool *pool)
{
    if (task.isEnded())
        return;
    // releaseThread lets the pool start another thread in this one's place while it blocks;
    // reserveThread takes the place back once the task has ended.
    pool->releaseThread();
    task.wait();
    pool->reserveThread();
}

}  // namespace vimo
